// The start, settings and devices pages inside the real program under Xvfb: the start-with-the-
// system switch removes and writes back the autostart entry in the run's own config folder, the
// version line names the program's own version, and each page and tab is saved as a picture for a
// member and for the owner, with Bangla drawn in a Bengali face and English in a Latin one.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { UI_ROOT } from '../harness';
import { Desktop, HOST_BIN, pageReady, waitFor, type Cdp } from './harness';
import { INPUT_PLACEHOLDER, click, signIn, startApp, type App } from './support/app';
import { platformFonts } from './support/page';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const AUTOSTART_LABEL = 'Windows চালু হলে Orvo নিজে চালু হবে';
const TABS = { general: 'সাধারণ', voice: 'কণ্ঠ ও মাইক', account: 'অ্যাকাউন্ট' } as const;
const PHONE = '01952000071';

/** The version the program is built as, from its build file rather than from the program. */
function builtVersion(): string {
  const cmake = readFileSync(join(UI_ROOT, '..', 'host', 'CMakeLists.txt'), 'utf8');
  const m = /project\(\w+ VERSION (\d+\.\d+\.\d+)/.exec(cmake);
  if (!m) throw new Error('no project version in host/CMakeLists.txt');
  return m[1];
}

const desktop = new Desktop();
let app: App;

beforeAll(async () => {
  await desktop.start();
  app = await startApp();
  // A fresh profile: no autostart member, so the main screen registers the start. The stand-in's
  // first account is its owner.
  await signIn(app, PHONE, {});
  await app.standIn.control('setup-status', { items: [{ key: 'gemini', ok: true }] });
}, 120_000);

afterAll(async () => {
  await app?.close();
  await desktop.stop();
});

const autostartEntry = () => join(app.run.home, '.config/autostart/app.orvo.agent.desktop');

async function openPage(page: Cdp, id: string): Promise<void> {
  // Shown once the stage has the page and the page's own code has drawn it.
  const shown = () =>
    page.eval<boolean>(
      `!!document.querySelector('main.stage[data-page="${id}"]') && !document.querySelector('main.stage .stage-loading')`,
    );
  // A click that lands while the page is still settling after a reload is clicked again.
  await waitFor(`the ${id} page`, async () => {
    await click(page, `document.querySelector('nav.rail .rail-btn[data-page="${id}"]')`, id);
    return waitFor(`the ${id} page`, shown, 3000).catch(() => false);
  });
}

async function openTab(page: Cdp, label: string): Promise<void> {
  const tab = `[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === ${JSON.stringify(label)})`;
  await click(page, tab, `the tab ${label}`);
  await waitFor(`the tab ${label} chosen`, () =>
    page.eval<boolean>(`${tab}?.getAttribute('aria-selected') === 'true'`),
  );
}

/** The switch labelled `label`, as a JS expression. */
const switchNamed = (label: string) => `(() => {
  const l = [...document.querySelectorAll('.switch-text > span')].find((s) => s.textContent === ${JSON.stringify(label)});
  return l ? document.querySelector('[role="switch"][aria-labelledby="' + l.id + '"]') : null;
})()`;

const switchState = (page: Cdp, label: string) =>
  page.eval<string | null>(`${switchNamed(label)}?.getAttribute('aria-checked') ?? null`);

const storedAutostart = (page: Cdp) =>
  page.eval<unknown>(`JSON.parse(localStorage.getItem('ov.profile') ?? '{}').autostart`);

const BENGALI_FACE = /Bengali|Hind Siliguri/;

/**
 * Checks that the page head's Bangla title is drawn with a Bengali face and a panel's English
 * title with the Latin face its style names, then saves the page as
 * build/test-results/screens/host-<name>.png at the window's size and at 380×560, where it must
 * need no sideways scrolling.
 */
async function shot(page: Cdp, name: string): Promise<void> {
  const bangla = (await platformFonts(page, 'main.stage .page-head-title')).join();
  expect(bangla, `Bangla fonts on ${name}`).toMatch(BENGALI_FACE);
  const latin = await platformFonts(page, 'main.stage .panel-title-en');
  // The English is drawn with the face its style asks for first, not a fallback.
  const asked = await page.eval<string>(
    `getComputedStyle(document.querySelector('main.stage .panel-title-en')).fontFamily.split(',')[0].replace(/["']/g, '').trim()`,
  );
  expect(latin.length, `English fonts on ${name}`).toBe(1);
  expect(latin[0], `English fonts on ${name}`).toContain(asked);
  expect(latin[0]).not.toMatch(BENGALI_FACE);
  mkdirSync(SCREENS_DIR, { recursive: true });
  await save(page, `host-${name}.png`);
  await page.send('Emulation.setDeviceMetricsOverride', {
    width: 380,
    height: 560,
    deviceScaleFactor: 1,
    mobile: false,
  });
  try {
    const overflow = await page.eval<{ doc: number; stage: number }>(`(() => {
      const d = document.documentElement;
      const s = document.querySelector('main.stage');
      return { doc: d.scrollWidth - d.clientWidth, stage: s.scrollWidth - s.clientWidth };
    })()`);
    expect(overflow, `sideways scrolling on ${name} at 380×560`).toEqual({ doc: 0, stage: 0 });
    await save(page, `host-${name}-380x560.png`);
  } finally {
    await page.send('Emulation.clearDeviceMetricsOverride');
  }
}

async function save(page: Cdp, file: string): Promise<void> {
  const { data } = (await page.send('Page.captureScreenshot', { format: 'png' })) as {
    data: string;
  };
  writeFileSync(join(SCREENS_DIR, file), Buffer.from(data, 'base64'));
}

const checklistRead = (page: Cdp) =>
  waitFor('the checklist read', () =>
    page.eval<boolean>(`!document.querySelector('main.stage').textContent.includes('দেখছি…')`),
  );

/** Saves every page and tab as `who` sees it; whether the voice-keys panel showed. */
async function shootAll(page: Cdp, who: string): Promise<boolean> {
  await openPage(page, 'start');
  await checklistRead(page);
  await shot(page, `start-${who}`);
  await openPage(page, 'settings');
  await openTab(page, TABS.general);
  await shot(page, `settings-general-${who}`);
  await openTab(page, TABS.voice);
  const voiceKeys = await page.eval<boolean>(
    `[...document.querySelectorAll('.panel-title-en')].some((e) => e.textContent === 'VOICE KEYS')`,
  );
  await shot(page, `settings-voice-${who}`);
  await openTab(page, TABS.account);
  await shot(page, `settings-account-${who}`);
  await openPage(page, 'devices');
  await shot(page, `devices-${who}`);
  return voiceKeys;
}

/** Makes the account the owner or a member and starts the page again with that standing. */
async function actAs(page: Cdp, owner: boolean): Promise<void> {
  await app.standIn.control('owner', { phone: PHONE, is_owner: owner });
  await page.send('Page.reload');
  await pageReady(page);
  await waitFor('the console', () =>
    page.eval<boolean>(`!!document.querySelector('[placeholder="${INPUT_PLACEHOLDER}"]')`),
  );
  // The backend's rows of the checklist are the owner's alone; the page asks for them each time
  // the start page opens, so it is opened again until the standing has arrived.
  await waitFor(`the start page as ${owner ? 'owner' : 'member'}`, async () => {
    await openPage(page, 'devices');
    await openPage(page, 'start');
    await checklistRead(page);
    const keys = await page.eval<string[]>(
      `[...document.querySelectorAll('.start-row')].map((e) => e.getAttribute('data-key'))`,
    );
    return (
      JSON.stringify(keys) ===
      JSON.stringify(owner ? ['gemini', 'voiceprint', 'pc'] : ['voiceprint', 'pc'])
    );
  });
}

describe('settings pages in the program', () => {
  it('the start switch removes the autostart entry and writes it back with --hidden; the version line shows the program version', async () => {
    const { page } = app;
    // The fresh profile registered the start when the main screen opened.
    await waitFor('the autostart entry', () => existsSync(autostartEntry()));
    await openPage(page, 'settings');
    await openTab(page, TABS.voice);
    expect(await switchState(page, AUTOSTART_LABEL)).toBe('true');

    await click(page, switchNamed(AUTOSTART_LABEL), 'the start switch');
    await waitFor('the entry to go', () => !existsSync(autostartEntry()));
    expect(await switchState(page, AUTOSTART_LABEL)).toBe('false');
    expect(await storedAutostart(page)).toBe(false);

    await click(page, switchNamed(AUTOSTART_LABEL), 'the start switch');
    await waitFor('the entry to come back', () => existsSync(autostartEntry()));
    expect(readFileSync(autostartEntry(), 'utf8')).toContain(`Exec="${HOST_BIN}" --hidden\n`);
    expect(await switchState(page, AUTOSTART_LABEL)).toBe('true');
    expect(await storedAutostart(page)).toBe(true);

    await openTab(page, TABS.account);
    await waitFor('the version line', () =>
      page.eval<boolean>(
        `document.querySelector('[data-testid="version-line"]')?.textContent === ${JSON.stringify(`ভার্সন ${builtVersion()}`)}`,
      ),
    );
  });

  it('each page and tab, for a member and then for the owner', async () => {
    const { page } = app;
    await actAs(page, false);
    expect(await shootAll(page, 'member')).toBe(false);
    await actAs(page, true);
    expect(await shootAll(page, 'owner')).toBe(true);
  });
});
