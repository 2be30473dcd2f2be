// Opens a web link in the user's default browser; in web mode a new tab does the same job.
import { invoke, isInstalledApp } from './bridge';

export async function openUrl(url: string): Promise<void> {
  if (!isInstalledApp()) {
    window.open(url, '_blank', 'noopener');
    return;
  }
  await invoke('opener.openUrl', { url });
}
