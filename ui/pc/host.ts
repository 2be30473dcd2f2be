// The bridge's host facilities, served by the installed app's host binding.
import { invoke, isInstalledApp } from '../host/bridge';
import * as appWindow from '../host/window';
import type { PcHost } from './types';

export const appPcHost: PcHost = {
  isInstalledApp,
  pcTool: (name, args) => invoke('pc_tool', { name, args }),
  isMinimized: appWindow.isMinimized,
  minimize: appWindow.minimize,
  unminimize: appWindow.unminimize,
  setAlwaysOnTop: appWindow.setAlwaysOnTop,
  setFocus: appWindow.setFocus,
};
