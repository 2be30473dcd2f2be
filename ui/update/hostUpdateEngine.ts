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
