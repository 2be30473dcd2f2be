import { describe, expect, it } from 'vitest';
import { syncAutostart, type AutostartFacility } from './autostart';

function fakeFacility(registered: boolean, failOn?: 'isEnabled' | 'enable' | 'disable') {
  const calls: string[] = [];
  const facility: AutostartFacility = {
    isEnabled: async () => {
      calls.push('isEnabled');
      if (failOn === 'isEnabled') throw new Error('registry locked');
      return registered;
    },
    enable: async () => {
      calls.push('enable');
      if (failOn === 'enable') throw new Error('no access');
      registered = true;
    },
    disable: async () => {
      calls.push('disable');
      if (failOn === 'disable') throw new Error('no access');
      registered = false;
    },
  };
  return { facility, calls, registered: () => registered };
}

describe('start with the system sync', () => {
  it.each([
    // setting, registered before, calls, registered after
    [undefined, false, ['isEnabled', 'enable'], true], // fresh profile: on by default
    [true, false, ['isEnabled', 'enable'], true],
    [true, true, ['isEnabled'], true],
    [false, true, ['isEnabled', 'disable'], false],
    [false, false, ['isEnabled'], false],
  ] as const)('setting %s with registration %s', async (wanted, before, calls, after) => {
    const f = fakeFacility(before);
    await syncAutostart(wanted, f.facility, () => true);
    expect(f.calls).toEqual(calls);
    expect(f.registered()).toBe(after);
  });

  it('does nothing outside the installed program', async () => {
    const f = fakeFacility(false);
    await syncAutostart(true, f.facility, () => false);
    expect(f.calls).toEqual([]);
  });

  it.each(['isEnabled', 'enable', 'disable'] as const)('ignores a failing %s', async (failOn) => {
    const f = fakeFacility(failOn === 'disable', failOn);
    await expect(
      syncAutostart(failOn === 'disable' ? false : true, f.facility, () => true),
    ).resolves.toBeUndefined();
  });
});
