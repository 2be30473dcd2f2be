// After PC work the window comes back in the state the owner left it in: a maximised window is
// maximised again, a normal one stays normal. Screen tools go through the front end's real bridge
// and the host's real dispatcher to the stand-in shell; the state is read from the window manager.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Desktop, HostRun, waitFor, type Cdp } from './harness';
import { closePcBridgeHost, openPcBridgeHost } from './support/pcBridgeHost';
import type { HostStep } from './support/pcBridgePage';
import { isMaximised, setMaximised, wmState } from './support/xwindow';

const desktop = new Desktop();
let run: HostRun;
let page: Cdp;

const probe = <T>(expr: string) => page.eval<T>(`window.__testPcBridge.${expr}`);

function win() {
  const w = run.window();
  if (!w) throw new Error('no main window');
  return w;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** A screenshot through the bridge, which leaves the window minimised until the work ends. */
async function screenshot(): Promise<void> {
  const id = await probe<number>(`start("screenshot", {})`);
  await waitFor(
    'the screenshot to reach the host',
    async () => (await probe('held()')) === 'screenshot',
  );
  try {
    await waitFor('the window minimised for the screenshot', () => win().minimized, 3000);
  } finally {
    await probe('release()');
  }
  // The stand-in shell cannot run the PowerShell text; the window handling is the same either way.
  await probe(`outcome(${id})`);
  expect(win().minimized).toBe(true);
}

/** A screenshot, then the end of the PC work; returns the window calls made. */
async function screenshotThenRestore(): Promise<HostStep[]> {
  const already = (await probe<HostStep[]>('steps')).length;
  await screenshot();
  await probe('restore()');
  await waitFor('the window back after the work', () => {
    const w = win();
    return w.viewable && !w.minimized;
  });
  return (await probe<HostStep[]>('steps')).slice(already);
}

beforeAll(async () => {
  ({ run, page } = await openPcBridgeHost(desktop));
});

afterAll(() => closePcBridgeHost(desktop, { run, page }));

describe('the window after PC work', () => {
  it('comes back maximised when the owner brings it back from the tray during the work', async () => {
    setMaximised(win().id, true);
    await waitFor('the window maximised', () => isMaximised(win().id));
    const { width, height } = win();

    await screenshot();
    // Tray menu, first item: "Orvo খুলুন".
    await desktop.chooseTrayItem(1);
    await waitFor('the window back from the tray', () => {
      const w = win();
      return w.viewable && !w.minimized;
    });
    await sleep(500);
    expect(isMaximised(win().id)).toBe(true);

    // The end of the work finds the window already up and leaves it as it is.
    await probe('restore()');
    await sleep(500);
    expect(isMaximised(win().id)).toBe(true);
    expect(win()).toMatchObject({ viewable: true, minimized: false, width, height });
  });

  it('comes back maximised when it was maximised', async () => {
    setMaximised(win().id, true);
    await waitFor('the window maximised', () => isMaximised(win().id));
    const { width, height } = win();

    // Minimising a maximised window races with the window manager's answers, so the work is
    // done a few times over: each round must bring it back maximised.
    for (let round = 0; round < 3; round++) {
      const steps = await screenshotThenRestore();
      expect(steps.map((s) => s.op)).toEqual([
        'isMinimized',
        'minimize',
        'pcTool',
        'unminimize',
        'setFocus',
      ]);
      // Give the window manager time to settle, then read what it holds.
      await sleep(500);
      expect(wmState(win().id)).toEqual(
        expect.arrayContaining(['_NET_WM_STATE_MAXIMIZED_VERT', '_NET_WM_STATE_MAXIMIZED_HORZ']),
      );
      expect(win()).toMatchObject({ viewable: true, minimized: false, width, height });
    }
  });

  it('stays normal when it was normal', async () => {
    setMaximised(win().id, false);
    await waitFor('the window normal', () => !isMaximised(win().id));
    await waitFor('the normal size', () => win().width < 1300);
    const { width, height } = win();

    await screenshotThenRestore();

    await sleep(500);
    const state = wmState(win().id);
    expect(state).not.toContain('_NET_WM_STATE_MAXIMIZED_VERT');
    expect(state).not.toContain('_NET_WM_STATE_MAXIMIZED_HORZ');
    expect(win()).toMatchObject({ viewable: true, minimized: false, width, height });
  });
});
