// The update engine wired to the real host facilities and the page's window.
import { isInstalledApp } from '../host/bridge';
import { relaunch } from '../host/process';
import { check, downloadAndInstall } from '../host/updater';
import { createUpdateEngine, type UpdateEngine } from './engine';

export function createHostUpdateEngine(): UpdateEngine {
  return createUpdateEngine({
    host: { installed: isInstalledApp, check, downloadAndInstall, relaunch },
    events: window,
    setInterval: (fn, ms) => window.setInterval(fn, ms),
    clearInterval: (id) => window.clearInterval(id as number),
  });
}

let programUpdater: UpdateEngine | null = null;

/**
 * The program's one update state. Its checks run from the program's start (once, then every
 * 6 hours) for the life of the page, whatever the screens mount or unmount.
 */
export function appUpdater(): UpdateEngine {
  programUpdater ??= createHostUpdateEngine();
  return programUpdater;
}
