// Start with the system (registered with --hidden by the host).
import { invoke, isInstalledApp } from './bridge';

export const enable = (): Promise<null> => invoke('autostart.enable', {});
export const disable = (): Promise<null> => invoke('autostart.disable', {});
export const isEnabled = (): Promise<boolean> => invoke('autostart.isEnabled', {});

export interface AutostartFacility {
  isEnabled(): Promise<boolean>;
  enable(): Promise<unknown>;
  disable(): Promise<unknown>;
}

const hostFacility: AutostartFacility = { isEnabled, enable, disable };

/**
 * Brings the registration in line with the owner's `autostart` setting (missing or true = on).
 * Runs only inside the installed program; failures are ignored and tried again at the next
 * start or change of the setting.
 */
export async function syncAutostart(
  wanted: boolean | undefined,
  facility: AutostartFacility = hostFacility,
  installed: () => boolean = isInstalledApp,
): Promise<void> {
  if (!installed()) return;
  try {
    const on = wanted !== false;
    const registered = await facility.isEnabled();
    if (on && !registered) await facility.enable();
    else if (!on && registered) await facility.disable();
  } catch {
    // The setting stays as it is; the next start or change tries again.
  }
}
