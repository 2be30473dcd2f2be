// Signed updates: check the manifest, then download, verify and start the installer.
import type { UpdateInfo, UpdaterProgress } from './contract';
import { invoke, listen } from './bridge';

export type { UpdateInfo, UpdaterProgress };

export const check = (): Promise<UpdateInfo | null> => invoke('updater.check', {});

export async function downloadAndInstall(onProgress: (p: UpdaterProgress) => void): Promise<void> {
  const stop = listen('updater.progress', onProgress);
  try {
    await invoke('updater.downloadAndInstall', {});
  } finally {
    stop();
  }
}
