// Window control of the calling window.
import { invoke } from './bridge';

export const isMinimized = (): Promise<boolean> => invoke('window.isMinimized', {});
export const minimize = (): Promise<null> => invoke('window.minimize', {});
export const unminimize = (): Promise<null> => invoke('window.unminimize', {});
export const setAlwaysOnTop = (on: boolean): Promise<null> =>
  invoke('window.setAlwaysOnTop', { on });
export const setFocus = (): Promise<null> => invoke('window.setFocus', {});
