// Application version of the installed program ("web" outside it).
import { invoke, isInstalledApp } from './bridge';

export async function appVersion(): Promise<string> {
  if (!isInstalledApp()) return 'web';
  return invoke('app.version', {});
}
