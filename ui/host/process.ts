// Process control: relaunch the program (after an update).
import { invoke } from './bridge';

export const relaunch = (): Promise<null> => invoke('process.relaunch', {});
