// The front end's PC tool bridge in the real program: screen tools run with the window
// minimised, other tools leave it alone, and the window comes back for questions and at the end.
// Host tools go through the real dispatcher and script runner to the stand-in shell.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Desktop, HostRun, waitFor, type Cdp } from './harness';
import { closePcBridgeHost, openPcBridgeHost } from './support/pcBridgeHost';
import type { HostStep, Outcome } from './support/pcBridgePage';
import { wmState } from './support/xwindow';

const desktop = new Desktop();
let run: HostRun;
let page: Cdp;

const probe = <T>(expr: string) => page.eval<T>(`window.__testPcBridge.${expr}`);

function win() {
  const w = run.window();
  if (!w) throw new Error('no main window');
  return w;
}

/** Runs one tool through the bridge, calling `whileHeld` just before the host runs it. */
async function runTool(
  name: string,
  whileHeld: () => unknown,
): Promise<{ outcome: Outcome; steps: HostStep[] }> {
  const already = (await probe<HostStep[]>('steps')).length;
  const id = await probe<number>(`start(${JSON.stringify(name)}, {})`);
  await waitFor(`${name} to reach the host`, async () => (await probe('held()')) === name);
  try {
    await whileHeld();
  } finally {
    await probe('release()');
  }
  const outcome = await probe<Outcome>(`outcome(${id})`);
  const steps = (await probe<HostStep[]>('steps')).slice(already);
  return { outcome, steps };
}

beforeAll(async () => {
  ({ run, page } = await openPcBridgeHost(desktop));
});

afterAll(() => closePcBridgeHost(desktop, { run, page }));

describe('PC tool bridge in the program', () => {
  it('does not touch the window for a tool that does not use the screen', async () => {
    expect(win().minimized).toBe(false);
    const { outcome, steps } = await runTool('system_info', () => {
      expect(win().minimized).toBe(false);
    });
    expect(steps).toEqual([{ op: 'pcTool', value: 'system_info', minimisedAtStart: false }]);
    // The stand-in shell cannot run the PowerShell text: its failure comes back unchanged.
    expect(outcome.ok).toBe(false);
    expect(outcome.text).toMatch(/is not recognized/);
    expect(win()).toMatchObject({ viewable: true, minimized: false });
    expect(await probe('minimisedForPc()')).toBe(false);
  });

  it('minimises the window before a screen tool and restores it after the work', async () => {
    // The tool is held before the host runs it: the window manager must show it minimised.
    const first = await runTool('screenshot', () =>
      waitFor('the window minimised before the tool', () => win().minimized, 3000),
    );
    expect(first.steps).toEqual([
      { op: 'isMinimized', value: false },
      { op: 'minimize' },
      { op: 'pcTool', value: 'screenshot', minimisedAtStart: true },
    ]);
    expect(first.outcome.ok).toBe(false);
    expect(first.outcome.text).toMatch(/is not recognized/);
    // The failure is reported with the argument names only.
    const diags = await probe<{ kind: string; data: Record<string, unknown> }[]>('diags');
    expect(diags.at(-1)).toEqual({
      kind: 'error',
      data: { tool: 'screenshot', error: first.outcome.text.slice(0, 300), args: [] },
    });
    expect(await probe('minimisedForPc()')).toBe(true);
    expect(win().minimized).toBe(true);

    // Still minimised: the next screen tool does not minimise again.
    const second = await runTool('screenshot', () => {
      expect(win().minimized).toBe(true);
    });
    expect(second.steps).toEqual([
      { op: 'isMinimized', value: true },
      { op: 'pcTool', value: 'screenshot', minimisedAtStart: true },
    ]);

    // A question brings the window up and on top; its restore puts it back down.
    await probe('raise()');
    await waitFor('the window raised', () => {
      const w = win();
      return w.viewable && !w.minimized;
    });
    await waitFor('always on top', () => wmState(win().id).includes('_NET_WM_STATE_ABOVE'));
    await probe('lower()');
    await waitFor('the window minimised again', () => win().minimized);
    expect(wmState(win().id)).not.toContain('_NET_WM_STATE_ABOVE');
    expect(await probe('minimisedForPc()')).toBe(true);

    // The end of the PC work brings it back.
    await probe('restore()');
    await waitFor('the window restored', () => {
      const w = win();
      return w.viewable && !w.minimized;
    });
    expect(await probe('minimisedForPc()')).toBe(false);
    expect(await page.eval(`window.__ORVO__.invoke('window.isMinimized', {})`)).toBe(false);
  });
});
