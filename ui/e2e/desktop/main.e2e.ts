// The main screen in the real program under Xvfb: after a sign-in it opens again signed in from
// the stored session, every rail page shows, Bangla and English text get their faces, the window
// refuses to shrink below its minimum with the input row still usable, and the autostart entry
// follows the profile. The stand-in listens where the embedded front end looks for its backend.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { UI_ROOT } from '../harness';
import { DISPLAY, Desktop, pageReady, sleep, waitFor, type Cdp } from './harness';
import { signIn, startApp, type App } from './support/app';
import { platformFonts } from './support/page';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const AUTOSTART_ENTRY = '.config/autostart/app.orvo.agent.desktop';

const desktop = new Desktop();
let app: App;
let page: Cdp;

async function shot(name: string) {
  mkdirSync(SCREENS_DIR, { recursive: true });
  const { data } = (await page.send('Page.captureScreenshot', { format: 'png' })) as {
    data: string;
  };
  writeFileSync(join(SCREENS_DIR, `main-host-${name}.png`), Buffer.from(data, 'base64'));
}

const fontsOf = async (selector: string) => (await platformFonts(page, selector)).join();

const ready = () =>
  waitFor(
    'the console input',
    () => page.eval<boolean>(`!!document.querySelector('textarea.console-input')`),
    30_000,
  );

beforeAll(async () => {
  await desktop.start();
  app = await startApp();
  page = app.page;
  // The sign-in stores the session and reloads: the program then opens straight into the main
  // screen. The stand-in's first account is its owner.
  await signIn(app, '01744000021', {});
}, 180_000);

afterAll(async () => {
  await app?.close();
  await desktop.stop();
});

describe('the main screen in the program', () => {
  it('opens signed in with every rail page, Bangla and English faces, and autostart on', async () => {
    await ready();
    await waitFor('the owner rail', () =>
      page.eval<boolean>(`document.querySelectorAll('nav.rail .rail-btn').length === 9`),
    );
    await waitFor('the autostart entry', () => existsSync(join(app.run.home, AUTOSTART_ENTRY)));
    expect(await fontsOf('.top-greeting')).toMatch(/Bengali|Hind Siliguri/);
    expect(await fontsOf('.top-brand')).not.toMatch(/Bengali/);
    await shot('command');
    const pages = await page.eval<string[]>(
      `[...document.querySelectorAll('nav.rail .rail-btn')].map((b) => b.dataset.page)`,
    );
    for (const id of pages) {
      await page.eval(`document.querySelector('nav.rail [data-page="${id}"]').click()`);
      await waitFor(`page ${id}`, () =>
        page.eval<boolean>(
          `document.querySelector('main.stage')?.dataset.page === '${id}' && !document.querySelector('main.stage .stage-loading')`,
        ),
      );
      await sleep(300);
      await shot(`page-${id}`);
    }
    await page.eval(`document.querySelector('nav.rail [data-page="command"]').click()`);
  });

  it('stays at its minimum size when asked for 300 × 400, with the input row usable', async () => {
    const win = await waitFor('the window', () => app.run.window());
    execFileSync('xdotool', ['windowsize', win.id, '300', '400'], {
      env: { ...process.env, DISPLAY },
    });
    await sleep(800);
    const after = app.run.window()!;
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
    await waitFor('the entry to go', () => !existsSync(join(app.run.home, AUTOSTART_ENTRY)));
  });
});
