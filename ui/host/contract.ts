// The host/front-end contract: command names and argument shapes. The host's
// core/contract.h carries the same list; both sides test against contract/host-commands.json.

export interface UpdateInfo {
  version: string;
  notes: string | null;
  pubDate?: string | null;
}

export type UpdaterProgress =
  | { event: 'Started'; contentLength?: number }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

export interface HostCommands {
  pc_tool: { args: { name: string; args: unknown }; result: string };
  'window.isMinimized': { args: Record<string, never>; result: boolean };
  'window.minimize': { args: Record<string, never>; result: null };
  'window.unminimize': { args: Record<string, never>; result: null };
  'window.setAlwaysOnTop': { args: { on: boolean }; result: null };
  'window.setFocus': { args: Record<string, never>; result: null };
  'app.version': { args: Record<string, never>; result: string };
  'opener.openUrl': { args: { url: string }; result: null };
  'autostart.enable': { args: Record<string, never>; result: null };
  'autostart.disable': { args: Record<string, never>; result: null };
  'autostart.isEnabled': { args: Record<string, never>; result: boolean };
  'updater.check': { args: Record<string, never>; result: UpdateInfo | null };
  'updater.downloadAndInstall': { args: Record<string, never>; result: null };
  'process.relaunch': { args: Record<string, never>; result: null };
}

export type HostCommandName = keyof HostCommands;

export const HOST_COMMANDS: readonly HostCommandName[] = [
  'pc_tool',
  'window.isMinimized',
  'window.minimize',
  'window.unminimize',
  'window.setAlwaysOnTop',
  'window.setFocus',
  'app.version',
  'opener.openUrl',
  'autostart.enable',
  'autostart.disable',
  'autostart.isEnabled',
  'updater.check',
  'updater.downloadAndInstall',
  'process.relaunch',
];

export interface HostEvents {
  'updater.progress': UpdaterProgress;
}

/** What the host injects as window.__ORVO__. */
export interface OrvoHostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}
