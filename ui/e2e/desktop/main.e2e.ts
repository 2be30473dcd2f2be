// The main screen in the real program under Xvfb: it opens signed in from a stored session,
// every rail page shows, Bangla and English text get their faces, the window refuses to shrink
// below its minimum with the input row still usable, and the autostart entry follows the
// profile. The page may only reach the deployment's backend, so the stand-in runs on that port
// (54321; a host built for another port names it in ORVO_MAIN_BACKEND_PORT), with the signing
// keys whose anon key the build embedded: those of the development stand-in (.orvo-dev), or the
// file named in ORVO_MAIN_STANDIN_KEYS.
import { copyFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../../devserver/src/server';
import { standInCalls } from '../audioSupport';
import { UI_ROOT } from '../harness';
import {
  DISPLAY,
  Desktop,
  HOST_BIN,
  HostRun,
  pageReady,
  sleep,
  waitFor,
  type Cdp,
} from './harness';

const BACKEND_PORT = Number(process.env.ORVO_MAIN_BACKEND_PORT ?? 54321);
const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const AUTOSTART_ENTRY = '.config/autostart/app.orvo.agent.desktop';
const KEYS = process.env.ORVO_MAIN_STANDIN_KEYS ?? join(UI_ROOT, '..', '.orvo-dev', 'keys.json');

const desktop = new Desktop();
let dir: string;
let standIn: RunningServer;
let run: HostRun;
let page: Cdp;

async function shot(name: string) {
  mkdirSync(SCREENS_DIR, { recursive: true });
  const { data } = (await page.send('Page.captureScreenshot', { format: 'png' })) as {
    data: string;
  };
  writeFileSync(join(SCREENS_DIR, `main-host-${name}.png`), Buffer.from(data, 'base64'));
}

async function fontsOf(selector: string): Promise<string> {
  await page.send('DOM.enable');
  await page.send('CSS.enable');
  const { root } = (await page.send('DOM.getDocument', { depth: -1 })) as {
    root: { nodeId: number };
  };
  const { nodeId } = (await page.send('DOM.querySelector', { nodeId: root.nodeId, selector })) as {
    nodeId: number;
  };
  const { fonts } = (await page.send('CSS.getPlatformFontsForNode', { nodeId })) as {
    fonts: { familyName: string }[];
  };
  return fonts.map((f) => f.familyName).join();
}

const ready = () =>
  waitFor(
    'the console input',
    () => page.eval<boolean>(`!!document.querySelector('textarea.console-input')`),
    30_000,
  );

beforeAll(async () => {
  if (!existsSync(HOST_BIN)) throw new Error(`build the program first: ${HOST_BIN} is missing`);
  if (!existsSync(KEYS)) throw new Error(`the keys of the build's anon key are missing: ${KEYS}`);
  dir = mkdtempSync(join(tmpdir(), 'orvo-desktop-main-'));
  mkdirSync(join(dir, 'stand-in'), { recursive: true });
  copyFileSync(KEYS, join(dir, 'stand-in', 'keys.json'));
  standIn = await startServer({
    port: BACKEND_PORT,
    dataDir: join(dir, 'stand-in'),
    test: true,
    log: () => {},
  });
  await desktop.start();
  run = new HostRun();
  await run.start();
  page = await run.page();
  await pageReady(page);
  // A stored session, as a sign-in leaves it: the program opens straight into the main screen.
  const { control, fn } = standInCalls(standIn);
  const phone = '01744000021';
  await fn('otp-send', { phone });
  const { code } = await control<{ code: string }>(`sms?phone=${phone}`);
  const s = await fn<{
    access_token: string;
    refresh_token: string;
    expires_in: number;
    user_id: string;
  }>('otp-verify', { phone, code });
  const session = {
    access_token: s.access_token,
    refresh_token: s.refresh_token,
    expires_at: Math.floor(Date.now() / 1000) + s.expires_in,
    user_id: s.user_id,
  };
  await page.eval(`localStorage.setItem('ov.session', ${JSON.stringify(JSON.stringify(session))})`);
  await page.eval('location.reload()').catch(() => undefined);
  await sleep(500);
  await pageReady(page);
}, 180_000);

afterAll(async () => {
  page?.close();
  await run?.kill();
  if (run) rmSync(run.home, { recursive: true, force: true });
  await desktop.stop();
  await standIn?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

describe('the main screen in the program', () => {
  it('opens signed in with every rail page, Bangla and English faces, and autostart on', async () => {
    await ready();
    await waitFor('the owner rail', () =>
      page.eval<boolean>(`document.querySelectorAll('nav.rail .rail-btn').length === 9`),
    );
    await waitFor('the autostart entry', () => existsSync(join(run.home, AUTOSTART_ENTRY)));
    expect(await fontsOf('.top-greeting')).toMatch(/Bengali|Hind Siliguri/);
    expect(await fontsOf('.top-brand')).not.toMatch(/Bengali/);
    await shot('command');
    const pages = await page.eval<string[]>(
      `[...document.querySelectorAll('nav.rail .rail-btn')].map((b) => b.dataset.page)`,
    );
    for (const id of pages) {
      await page.eval(`document.querySelector('nav.rail [data-page="${id}"]').click()`);
      await waitFor(`page ${id}`, () =>
        page.eval<boolean>(`document.querySelector('main.stage')?.dataset.page === '${id}'`),
      );
      await sleep(300);
      await shot(`page-${id}`);
    }
    await page.eval(`document.querySelector('nav.rail [data-page="command"]').click()`);
  });

  it('stays at its minimum size when asked for 300 × 400, with the input row usable', async () => {
    const win = await waitFor('the window', () => run.window());
    execFileSync('xdotool', ['windowsize', win.id, '300', '400'], {
      env: { ...process.env, DISPLAY },
    });
    await sleep(800);
    const after = run.window()!;
    expect(after.width).toBeGreaterThanOrEqual(380);
    expect(after.height).toBeGreaterThanOrEqual(560);
    const check = await page.eval<{ scroll: number; hits: string[] }>(`(() => {
      const hit = (sel) => {
        const el = document.querySelector(sel);
        if (!el) return sel + ': missing';
        const r = el.getBoundingClientRect();
        const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        const inView = r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
        return inView && top && el.contains(top) ? 'ok' : sel + ': hidden';
      };
      return {
        scroll: document.documentElement.scrollWidth - document.documentElement.clientWidth,
        hits: ['.console-input', '.console-send', '.console-mic', '.console-live'].map(hit),
      };
    })()`);
    expect(check).toEqual({ scroll: 0, hits: ['ok', 'ok', 'ok', 'ok'] });
    await shot('narrow');
  });

  it('removes the autostart entry when the profile turns autostart off', async () => {
    await page.eval(
      `localStorage.setItem('ov.profile', JSON.stringify({ ...JSON.parse(localStorage.getItem('ov.profile') || '{}'), autostart: false }))`,
    );
    await page.eval('location.reload()').catch(() => undefined);
    await sleep(500);
    await pageReady(page);
    await ready();
    await waitFor('the entry to go', () => !existsSync(join(run.home, AUTOSTART_ENTRY)));
  });
});
