// Start with the system (registered with --hidden by the host).
import { invoke } from './bridge';

export const enable = (): Promise<null> => invoke('autostart.enable', {});
export const disable = (): Promise<null> => invoke('autostart.disable', {});
export const isEnabled = (): Promise<boolean> => invoke('autostart.isEnabled', {});
