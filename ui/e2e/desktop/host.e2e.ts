// The real program under Xvfb: window, bridge, close-to-tray, tray items, --hidden, restarts, the
// end of the session, a second start, and the page's pace while hidden.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { createServer, type Server } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, HOST_BIN, HostRun, pageReady, sleep, waitFor, windowIconSizes } from './harness';

const desktop = new Desktop();
const runs: HostRun[] = [];
let foreign: Server;
let foreignUrl = '';

function track(run: HostRun): HostRun {
  runs.push(run);
  return run;
}

beforeAll(async () => {
  if (!existsSync(HOST_BIN)) throw new Error(`build the host first: ${HOST_BIN} is missing`);
  await desktop.start();
  foreign = createServer((_req, res) => {
    res.setHeader('content-type', 'text/html');
    res.end('<!doctype html><title>foreign</title><p>another origin</p>');
  });
  await new Promise<void>((r) => foreign.listen(0, '127.0.0.1', () => r()));
  const addr = foreign.address();
  foreignUrl = `http://127.0.0.1:${typeof addr === 'object' && addr ? addr.port : 0}/page`;
});

afterEach(async () => {
  for (const r of runs.splice(0)) await r.kill();
});

afterAll(async () => {
  foreign?.close();
  await desktop.stop();
});

describe('desktop host', () => {
  it('shows the embedded page with the bridge, at the configured size', async () => {
    const run = track(new HostRun());
    await run.start();
    const page = await run.page();
    await pageReady(page);
    expect(await page.eval('location.href')).toBe('orvo://app/index.html');
    expect(await page.eval('document.title')).toBe('Orvo Agent');
    expect(await page.eval('document.documentElement.lang')).toBe('bn');
    expect(await page.eval(`window.__ORVO__.invoke('app.version', {})`)).toBe('0.1.58');
    // Malformed and unknown requests are refused with a text; the process lives on.
    expect(
      await page.eval(
        `window.__ORVO__.invoke('pc_tool', {name: 'system_info'}).catch((e) => 'rejected: ' + e)`,
      ),
    ).toBe('rejected: invalid pc_tool request: missing required key args');
    expect(
      await page.eval(`window.__ORVO__.invoke('shell.exec', {}).catch((e) => 'rejected: ' + e)`),
    ).toBe('rejected: command shell.exec not allowed');
    // The policy travels with the page: an inline script never runs.
    expect(
      await page.eval(
        `document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`,
      ),
    ).toContain("script-src 'self' 'wasm-unsafe-eval'");
    expect(
      await page.eval(`new Promise((resolve) => {
        const s = document.createElement('script');
        s.textContent = 'window.__inline = 1';
        document.body.appendChild(s);
        setTimeout(() => resolve(window.__inline === undefined ? 'blocked' : 'ran'), 100);
      })`),
    ).toBe('blocked');
    // Start with the system, through the page as the settings switch will do it.
    const entry = join(run.home, '.config/autostart/app.orvo.agent.desktop');
    expect(await page.eval(`window.__ORVO__.invoke('autostart.isEnabled', {})`)).toBe(false);
    await page.eval(`window.__ORVO__.invoke('autostart.enable', {})`);
    expect(readFileSync(entry, 'utf8')).toContain(`Exec="${HOST_BIN}" --hidden\n`);
    expect(await page.eval(`window.__ORVO__.invoke('autostart.isEnabled', {})`)).toBe(true);
    await page.eval(`window.__ORVO__.invoke('autostart.disable', {})`);
    expect(existsSync(entry)).toBe(false);
    const win = await waitFor('the window', () => run.window()?.viewable && run.window());
    expect(win.width).toBe(1200);
    expect(win.height).toBe(780);
    // The app's own icon, rendered from the orb in every size the desktop may show.
    expect(windowIconSizes(win.id)).toEqual(
      expect.arrayContaining(['16x16', '24x24', '32x32', '48x48', '64x64', '128x128']),
    );
    page.close();
    expect(run.running()).toBe(true);
  });

  it('hides on close, keeps running in the tray, and comes back with the same page state', async () => {
    const run = track(new HostRun());
    await run.start();
    const page = await run.page();
    await pageReady(page);
    await page.eval(`localStorage.setItem('ov.test', 'kept'); window.__marker = 42; true`);
    await waitFor('the window', () => run.window()?.viewable);

    run.closeWindow();
    await waitFor('the window to hide', () => run.window()?.viewable === false);
    await sleep(500);
    expect(run.running()).toBe(true);
    expect(desktop.trayHasIcon()).toBe(true);
    // Minimising a window hidden in the tray (the PC bridge does it before screen tools) leaves it
    // hidden: not put back on the task bar as a minimised window.
    await page.eval(`window.__ORVO__.invoke('window.minimize', {})`);
    await sleep(700);
    expect(run.window()?.viewable).toBe(false);
    expect(run.window()?.minimized).toBe(false);
    expect(await page.eval(`window.__ORVO__.invoke('window.isMinimized', {})`)).toBe(false);

    // Tray menu, first item: "Orvo খুলুন".
    await desktop.chooseTrayItem(1);
    await waitFor('the window to come back', () => run.window()?.viewable);
    expect(await page.eval('[localStorage.getItem("ov.test"), window.__marker]')).toEqual([
      'kept',
      42,
    ]);

    // A left click on the icon brings it back too, counted when the button comes up.
    run.closeWindow();
    await waitFor('the window to hide', () => run.window()?.viewable === false);
    desktop.clickTray(3); // the right button opens the menu only
    await sleep(700);
    expect(run.window()?.viewable).toBe(false);
    desktop.key('Escape');
    desktop.mouseOnTray('mousedown', 1);
    await sleep(700);
    expect(run.window()?.viewable).toBe(false);
    desktop.mouseOnTray('mouseup', 1);
    await waitFor('the window after a left click', () => run.window()?.viewable);
    expect(await page.eval('window.__marker')).toBe(42);

    // Minimised, then "Orvo খুলুন": restored.
    run.minimizeWindow();
    await waitFor(
      'the window to minimise',
      () => run.window()?.minimized || run.window()?.viewable === false,
    );
    await desktop.chooseTrayItem(1);
    await waitFor('the window to be restored', () => {
      const w = run.window();
      return w?.viewable && !w.minimized;
    });
    page.close();
  });

  it.each([
    [['--hidden'], false],
    [['--verbose', '--hidden'], false],
    [['--Hidden'], true],
    [['-hidden'], true],
  ])('started with %j the window is visible: %s', async (args, visible) => {
    const run = track(new HostRun());
    await run.start(args);
    const page = await run.page();
    await pageReady(page); // the page loads even while hidden
    await sleep(800);
    expect(run.window()?.viewable ?? false).toBe(visible);
    expect(desktop.trayHasIcon()).toBe(true);
    page.close();
  });

  it('quits from the tray with exit code 0, and local storage survives the restart', async () => {
    const first = track(new HostRun());
    await first.start();
    let page = await first.page();
    await pageReady(page);
    await page.eval(`localStorage.setItem('ov.session', JSON.stringify({user_id: 'u1'})); true`);
    page.close();
    await sleep(300);
    // Tray menu, second item: "Orvo পুরো বন্ধ করুন".
    await desktop.chooseTrayItem(2);
    expect(await first.waitExit()).toBe(0);
    expect(first.stderr).not.toContain('error while running Orvo Agent');

    const second = track(new HostRun(first.home));
    await second.start();
    page = await second.page();
    await pageReady(page);
    expect(await page.eval(`JSON.parse(localStorage.getItem('ov.session')).user_id`)).toBe('u1');
    page.close();
  });

  it('never shows another origin: navigation is refused and the link goes to the browser', async () => {
    const run = track(new HostRun());
    await run.start();
    const page = await run.page();
    await pageReady(page);
    await page.eval(`window.__marker = 'still here'; true`);
    await page.eval(`location.href = ${JSON.stringify(foreignUrl)}; true`);
    await waitFor('the link to be handed to the browser', () =>
      run.openedUrls().includes(foreignUrl),
    );
    await page.eval(`window.open('https://example.com/x', '_blank'); true`);
    await waitFor('window.open to go to the browser', () =>
      run.openedUrls().includes('https://example.com/x'),
    );
    expect(await page.eval('location.origin')).toBe('orvo://app');
    expect(await page.eval('window.__marker')).toBe('still here');
    // Only one page exists, and it is ours.
    const pages = (await run.targets()).filter((t) => t.type === 'page');
    expect(pages.map((p) => p.url)).toEqual(['orvo://app/index.html']);
    page.close();
  });

  it('fails to start without a tray, with the startup failure text', async () => {
    await desktop.stopTray();
    try {
      const run = track(new HostRun());
      await expect(run.start()).rejects.toThrow(/error while running Orvo Agent/);
      expect(run.exitCode).not.toBe(0);
    } finally {
      await desktop.startTray();
    }
  });
});

describe('the program at the end of the session', () => {
  it.each(['SIGTERM', 'SIGINT', 'SIGHUP'] as const)(
    'ends in order on %s: a value stored 300 ms before is there after the restart',
    async (signal) => {
      const first = track(new HostRun());
      await first.start();
      let page = await first.page();
      await pageReady(page);
      const value = `${signal} ${Date.now()}`;
      await page.eval(`localStorage.setItem('ov.late', ${JSON.stringify(value)}); true`);
      page.close();
      await sleep(300);
      first.proc.kill(signal);
      expect(await first.waitExit()).toBe(0);

      const second = track(new HostRun(first.home));
      await second.start();
      page = await second.page();
      await pageReady(page);
      expect(await page.eval(`localStorage.getItem('ov.late')`)).toBe(value);
      page.close();
    },
  );
});

describe('a second start', () => {
  it('brings the running window forward and ends with 0; a hidden second start changes nothing', async () => {
    const run = track(new HostRun());
    await run.start();
    const page = await run.page();
    await pageReady(page);
    await page.eval(`window.__marker = 'first'; true`);
    await waitFor('the window', () => run.window()?.viewable);
    run.closeWindow();
    await waitFor('the window to hide', () => run.window()?.viewable === false);

    // Autostart while it runs: nothing changes, the window stays in the tray.
    const hidden = await run.startSecond(['--hidden']);
    expect(hidden.code).toBe(0);
    await sleep(800);
    expect(run.window()?.viewable).toBe(false);

    // A click on the program: the running window comes back, with its page as it was.
    const shown = await run.startSecond();
    expect(shown.code).toBe(0);
    await waitFor('the running window to come forward', () => run.window()?.viewable);
    expect(await page.eval('window.__marker')).toBe('first');
    expect(run.running()).toBe(true);
    // Only the first program's page exists.
    expect((await run.targets()).filter((t) => t.type === 'page')).toHaveLength(1);
    page.close();
  });
});

describe('hidden in the tray', () => {
  it('keeps a 200 ms interval at its rate for 20 s', { timeout: 90_000 }, async () => {
    const run = track(new HostRun());
    await run.start(['--hidden']);
    const page = await run.page();
    await pageReady(page);
    await waitFor('the page to know it is hidden', () =>
      page.eval<boolean>(`document.visibilityState === 'hidden'`),
    );
    const ticks = await page.eval<number>(`new Promise((resolve) => {
      let n = 0;
      const id = setInterval(() => { n += 1; }, 200);
      setTimeout(() => { clearInterval(id); resolve(n); }, 20000);
    })`);
    // 100 at full rate; a throttled hidden page manages one a second (20).
    expect(ticks).toBeGreaterThanOrEqual(90);
    expect(run.window()?.viewable ?? false).toBe(false);
    page.close();
  });
});
