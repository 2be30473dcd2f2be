import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, isInstalledApp, listen, NoHostError, runMode } from './bridge';
import { HOST_COMMANDS } from './contract';
import contract from '../../contract/host-commands.json';
import { appVersion } from './version';

afterEach(() => {
  delete window.__ORVO__;
});

describe('host bridge', () => {
  it('runs in web mode without the injected bridge', async () => {
    expect(runMode()).toBe('web');
    expect(isInstalledApp()).toBe(false);
    await expect(invoke('app.version', {})).rejects.toBeInstanceOf(NoHostError);
    expect(await appVersion()).toBe('web');
    const stop = listen('updater.progress', () => {});
    expect(() => stop()).not.toThrow();
  });

  it('treats a half-made bridge object as absent', () => {
    (window as unknown as { __ORVO__: unknown }).__ORVO__ = { invoke: () => null };
    expect(runMode()).toBe('web');
  });

  it('passes commands through and turns string rejections into errors', async () => {
    const calls: [string, unknown][] = [];
    window.__ORVO__ = {
      invoke: vi.fn(async (command: string, args: Record<string, unknown>) => {
        calls.push([command, args]);
        if (command === 'pc_tool') throw 'unknown action nope';
        return '0.1.58';
      }),
      listen: () => () => {},
    };
    expect(runMode()).toBe('app');
    expect(await appVersion()).toBe('0.1.58');
    await expect(invoke('pc_tool', { name: 'nope', args: {} })).rejects.toThrow(
      'unknown action nope',
    );
    expect(calls).toEqual([
      ['app.version', {}],
      ['pc_tool', { name: 'nope', args: {} }],
    ]);
  });

  it('lists the same commands as the shared contract', () => {
    expect([...HOST_COMMANDS].sort()).toEqual(Object.keys(contract.commands).sort());
  });
});
