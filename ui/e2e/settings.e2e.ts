// The start, settings and devices pages in Debian's Chromium against the stand-in: the setup
// checklist and its open buttons, examples into the console, every setting kept in the stored
// profile across a reload, the camera test on Chromium's fake camera, the voice sample, phone
// requests with PC control off, the keyboard, and each page at 380×560.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fontsOf, signedInAccount, waitFor } from './support';
import { startStack, UI_ROOT, type Stack } from './harness';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const OPEN = 'খুলুন';
const NO_ENDPOINT = 'সার্ভারের কী-গুলোর অবস্থা সার্ভার আপডেট হলে দেখা যাবে।';
const PC_CONTROL_OFF = 'পিসিতে "পিসি কন্ট্রোল" বন্ধ আছে। পিসির Orvo অ্যাপের সেটিংসে এটা চালু করুন।';
const SAMPLE = 'আমি আপনার Orvo। কীভাবে সাহায্য করতে পারি?';
const NORMAL = { width: 1280, height: 800 };

// Every video track the page opens, so a test can see that none is left running.
const CAMERA_PROBE = `(() => {
  const md = navigator.mediaDevices;
  const open = md.getUserMedia.bind(md);
  window.__videoTracks = [];
  md.getUserMedia = async (c) => {
    const s = await open(c);
    window.__videoTracks.push(...s.getVideoTracks());
    return s;
  };
})();`;

let stack: Stack;

beforeAll(async () => {
  stack = await startStack();
});

afterAll(async () => {
  await stack?.close();
});

const control = <T>(route: string, body: unknown = {}) => stack.standIn.control<T>(route, body);

/** A REST call as the account (GET without a body, else POST). */
async function rest<T>(token: string, path: string, body?: unknown): Promise<T> {
  const r = await fetch(stack.standIn.url + path, {
    method: body === undefined ? 'GET' : 'POST',
    headers: {
      apikey: stack.standIn.anonKey,
      authorization: `Bearer ${token}`,
      'content-type': 'application/json',
      prefer: 'return=representation',
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!r.ok) throw new Error(`${path}: ${r.status} ${await r.text()}`);
  return (await r.json()) as T;
}

const signedIn = (owner: boolean) =>
  signedInAccount(stack, { owner, init: CAMERA_PROBE, viewport: NORMAL });

async function openPage(page: Page, id: string) {
  await page.locator(`nav.rail .rail-btn[data-page="${id}"]`).click();
  await page.locator(`main.stage[data-page="${id}"]`).waitFor();
  // A page's code loads on its own: wait until the page itself is drawn.
  await page.locator('main.stage .stage-loading').waitFor({ state: 'detached' });
}

const checklistKeys = (page: Page) =>
  page.locator('.start-row').evaluateAll((els) => els.map((e) => e.getAttribute('data-key')));

const storedProfile = (page: Page) =>
  page.evaluate(
    () => JSON.parse(localStorage.getItem('ov.profile') ?? 'null') as Record<string, unknown>,
  );

const liveVideoTracks = (page: Page) =>
  page.evaluate(
    () =>
      (window as unknown as { __videoTracks: MediaStreamTrack[] }).__videoTracks.filter(
        (t) => t.readyState === 'live',
      ).length,
  );

/**
 * Saves the page at its normal size and at 380×560, after checking that its Bangla text is
 * drawn with a Bengali face and that the narrow window needs no sideways scrolling.
 */
async function shot(page: Page, name: string, banglaSelector: string) {
  await mkdir(SCREENS_DIR, { recursive: true });
  const fonts = (await fontsOf(page, banglaSelector)).join();
  expect(fonts, `fonts of ${banglaSelector}`).toMatch(/Bengali|Hind Siliguri/);
  await page.screenshot({ path: join(SCREENS_DIR, `${name}.png`) });
  await page.setViewportSize({ width: 380, height: 560 });
  const overflow = await page.evaluate(() => {
    const stage = document.querySelector('main.stage') as HTMLElement;
    return {
      doc: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      stage: stage.scrollWidth - stage.clientWidth,
    };
  });
  expect(overflow).toEqual({ doc: 0, stage: 0 });
  await page.screenshot({ path: join(SCREENS_DIR, `${name}-380x560.png`) });
  await page.setViewportSize(NORMAL);
}

describe('start page', () => {
  it('owner: the checklist from setup-status opens its cards; without the endpoint only the local rows', async () => {
    await control('setup-status', {
      items: [
        { key: ['META_APP_ID', 'META_APP_SECRET'], ok: false },
        { key: 'gemini', ok: true, note: 'সার্ভারে বসানো' },
        { key: 'render', ok: false },
      ],
    });
    const o = await signedIn(true);
    // Today's brief by Bangladesh's date (six hours ahead of UTC).
    const today = new Date(Date.now() + 6 * 3600_000).toISOString().slice(0, 10);
    await rest(o.token, '/rest/v1/owner_inbox', {
      kind: 'report',
      source: 'n8n',
      external_id: 'brief-' + today,
      title: 'আজকের ব্রিফ',
      data: { text: 'নতুন লিড ৩টা\nগরম লিড ১টা' },
      next_step: 'রহিমকে ফোন করুন',
    });
    try {
      await openPage(o.page, 'start');
      await waitFor('the checklist', async () => (await checklistKeys(o.page)).length === 5);
      const brief = o.page.locator('.panel', { hasText: 'TODAY' });
      expect(await brief.locator('.panel-title-bn').innerText()).toBe('· আজকের ব্রিফ');
      expect(await brief.locator('.start-brief').innerText()).toBe('নতুন লিড ৩টা\nগরম লিড ১টা');
      expect(await brief.locator('.start-brief-next').innerText()).toBe('রহিমকে ফোন করুন');
      expect(await checklistKeys(o.page)).toEqual([
        'META_APP_ID, META_APP_SECRET',
        'gemini',
        'render',
        'voiceprint',
        'pc',
      ]);
      expect(await o.page.locator('.page-head-right').innerText()).toBe('বাকি ৪টা');
      // render has no card: no open button on it
      expect(await o.page.locator('[data-key="render"] .start-open').count()).toBe(0);
      await shot(o.page, 'start-owner', '.start-group-head span');

      await o.page
        .locator('[data-key="META_APP_ID, META_APP_SECRET"]')
        .getByRole('button', { name: OPEN })
        .click();
      await o.page.locator('main.stage[data-page="integrations"]').waitFor();
      // the page was asked to focus the Meta card, which it highlights for a moment
      await o.page.locator('[data-testid="card-meta"].focused').waitFor({ timeout: 2000 });

      await openPage(o.page, 'start');
      await o.page.locator('[data-key="voiceprint"]').getByRole('button', { name: OPEN }).click();
      await o.page.locator('main.stage[data-page="settings"]').waitFor();
      expect(
        await o.page.getByRole('tab', { name: 'কণ্ঠ ও মাইক' }).getAttribute('aria-selected'),
      ).toBe('true');

      await control('setup-status', { status: 404 });
      await openPage(o.page, 'start');
      await o.page.getByText(NO_ENDPOINT).waitFor();
      expect(await checklistKeys(o.page)).toEqual(['voiceprint', 'pc']);

      // a reply of the wrong shape: the local rows, no crash
      await control('setup-status', { body: { items: [{ ok: true }, 'x'] } });
      await openPage(o.page, 'devices');
      await openPage(o.page, 'start');
      await waitFor(
        'the loaded checklist',
        async () => (await o.page.getByText('দেখছি…').count()) === 0,
      );
      expect(await checklistKeys(o.page)).toEqual(['voiceprint', 'pc']);
      expect(o.errors).toEqual([]);
    } finally {
      await control('setup-status', { clear: true });
      await o.context.close();
    }
  });

  it('a "say" example lands in the console input, focused, caret at its end', async () => {
    const o = await signedIn(true);
    try {
      await openPage(o.page, 'start');
      const sentence = 'ডাউনলোডস ফোল্ডারে আজকের পিডিএফ খোঁজো';
      await o.page.getByRole('button', { name: sentence }).click();
      const input = o.page.getByPlaceholder('Orvo-কে বলুন…');
      await waitFor(
        'the sentence in the console',
        async () => (await input.inputValue()) === sentence,
      );
      await waitFor('focus at the end', () =>
        input.evaluate(
          (el: HTMLTextAreaElement) =>
            document.activeElement === el &&
            el.selectionStart === el.value.length &&
            el.selectionEnd === el.value.length,
        ),
      );
    } finally {
      await o.context.close();
    }
  });

  it('non-owner: three groups and two rows, and the checklist is never asked for', async () => {
    const asked = async () =>
      (await control<{ requests: unknown[] }>('requests?path=/functions/v1/setup-status')).requests
        .length;
    const before = await asked();
    const o = await signedIn(false);
    try {
      await openPage(o.page, 'start');
      const groups = await o.page
        .locator('.start-group')
        .evaluateAll((els) => els.map((e) => e.getAttribute('data-group')));
      expect(groups).toEqual(['pc', 'auto', 'voice']);
      expect(await checklistKeys(o.page)).toEqual(['voiceprint', 'pc']);
      expect(await o.page.locator('.page-head-right').innerText()).toBe('বাকি ২টা');
      await shot(o.page, 'start-member', '.start-group-head span');
      expect(await asked()).toBe(before);

      // the voice tab without the voice-keys panel, and the devices page, as a member sees them
      await openPage(o.page, 'settings');
      await o.page.getByRole('tab', { name: 'কণ্ঠ ও মাইক' }).click();
      await o.page.getByText('VOICE', { exact: true }).waitFor();
      expect(await o.page.getByText('VOICE KEYS').count()).toBe(0);
      await shot(o.page, 'settings-voice-member', '.settings-page .page-head-title');
      await openPage(o.page, 'devices');
      await shot(o.page, 'devices-member', '.devices-page .page-head-title');
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });
});

describe('settings page', () => {
  it('every change is in the stored profile at once and survives a reload', async () => {
    const o = await signedIn(true);
    try {
      await openPage(o.page, 'settings');
      await shot(o.page, 'settings-general', '.settings-page .page-head-title');
      await o.page.getByLabel('আপনার নাম').pressSequentially('রবি');
      expect((await storedProfile(o.page)).userName).toBe('রবি');
      const agent = o.page.getByLabel('এজেন্টের নাম');
      expect(await agent.inputValue()).toBe('Orvo');
      await agent.fill('সাথী');
      expect((await storedProfile(o.page)).agentName).toBe('সাথী');

      await o.page.getByRole('tab', { name: 'কণ্ঠ ও মাইক' }).click();
      await o.page.getByLabel('Orvo-এর কণ্ঠ').selectOption('Charon');
      await o.page.getByLabel('Orvo কোন ভাষায় কথা বলবে').selectOption('en');
      await o.page.getByRole('switch', { name: 'আমি হেডফোন ব্যবহার করি' }).click();
      await o.page.getByRole('switch', { name: 'লাইভ কথায় Orvo স্ক্রিন দেখবে' }).click();
      expect(await storedProfile(o.page)).toMatchObject({
        voice: 'Charon',
        replyLanguage: 'en',
        headphones: true,
        liveScreen: false,
      });
      await shot(o.page, 'settings-voice', '.settings-page .page-head-title');

      await o.page.reload();
      await openPage(o.page, 'settings');
      expect(await o.page.getByLabel('আপনার নাম').inputValue()).toBe('রবি');
      expect(await o.page.getByLabel('এজেন্টের নাম').inputValue()).toBe('সাথী');
      await o.page.getByRole('tab', { name: 'কণ্ঠ ও মাইক' }).click();
      expect(await o.page.getByLabel('Orvo-এর কণ্ঠ').inputValue()).toBe('Charon');
      expect(await o.page.getByLabel('Orvo কোন ভাষায় কথা বলবে').inputValue()).toBe('en');
      const checked = (name: string) =>
        o.page.getByRole('switch', { name }).getAttribute('aria-checked');
      expect(await checked('আমি হেডফোন ব্যবহার করি')).toBe('true');
      expect(await checked('লাইভ কথায় Orvo স্ক্রিন দেখবে')).toBe('false');

      await o.page.getByRole('tab', { name: 'অ্যাকাউন্ট' }).click();
      await o.page.getByRole('button', { name: 'লগআউট' }).waitFor();
      // The number the account signed in with, as the backend's token names it.
      expect(await o.page.getByTestId('signed-in-number').textContent()).toBe(
        'লগইন করা নম্বর: ' + o.phone,
      );
      await shot(o.page, 'settings-account', '.settings-page .page-head-title');
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });

  it('the camera test shows a playing self view; stopping it or leaving the tab ends its tracks', async () => {
    const o = await signedIn(true);
    try {
      await openPage(o.page, 'settings');
      await o.page.getByRole('tab', { name: 'কণ্ঠ ও মাইক' }).click();
      const button = o.page.getByRole('button', { name: 'ক্যামেরা পরীক্ষা' });
      await button.click();
      const stop = o.page.getByRole('button', { name: 'পরীক্ষা বন্ধ' });
      await stop.waitFor();
      await waitFor('a playing self view', () =>
        o.page
          .locator('.self-view video')
          .evaluate((v: HTMLVideoElement) => !v.paused && v.readyState >= 2 && v.videoWidth > 0),
      );
      // the list is read again once access was granted, now with names
      const options = await waitFor('the named cameras', async () => {
        const texts = await o.page.locator('.camera-control select option').allInnerTexts();
        return texts.length > 1 && texts;
      });
      expect(options[0]).toBe('Windows-এর ডিফল্ট ক্যামেরা');
      expect(options.slice(1).every((t) => t !== '')).toBe(true);
      expect(await liveVideoTracks(o.page)).toBe(1);
      await shot(o.page, 'settings-camera', '.self-view-caption');

      await stop.click();
      await button.waitFor();
      expect(await liveVideoTracks(o.page)).toBe(0);
      expect(await o.page.locator('.self-view').count()).toBe(0);

      // a camera that goes away during the test ends it ("stop" shows while the camera opens)
      await button.click();
      await stop.waitFor();
      await waitFor('the camera open', async () => (await liveVideoTracks(o.page)) === 1);
      await o.page.evaluate(() => {
        const tracks = (window as unknown as { __videoTracks: MediaStreamTrack[] }).__videoTracks;
        tracks[tracks.length - 1].dispatchEvent(new Event('ended'));
      });
      await button.waitFor();
      expect(await liveVideoTracks(o.page)).toBe(0);

      // choosing another camera ends a running test and is stored; the default removes it
      const picker = o.page.locator('.camera-control select');
      const named = await picker.locator('option').nth(1).getAttribute('value');
      await button.click();
      await stop.waitFor();
      await picker.selectOption(named ?? '');
      await button.waitFor();
      expect(await liveVideoTracks(o.page)).toBe(0);
      expect(await o.page.evaluate(() => localStorage.getItem('ov.camId'))).toBe(named);
      await picker.selectOption('');
      expect(await o.page.evaluate(() => localStorage.getItem('ov.camId'))).toBeNull();

      // leaving the tab ends a running test
      await button.click();
      await stop.waitFor();
      await waitFor('the camera open', async () => (await liveVideoTracks(o.page)) === 1);
      await o.page.getByRole('tab', { name: 'সাধারণ' }).click();
      await waitFor('the tracks ended', async () => (await liveVideoTracks(o.page)) === 0);
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });

  it('"শুনুন" asks voice-speak for the sample in the chosen voice', async () => {
    const o = await signedIn(true);
    try {
      await control('ai-log', { clear: true });
      await openPage(o.page, 'settings');
      await o.page.getByRole('tab', { name: 'কণ্ঠ ও মাইক' }).click();
      await o.page.getByLabel('Orvo-এর কণ্ঠ').selectOption('Aoede');
      await o.page.getByRole('button', { name: 'শুনুন' }).click();
      const spoken = await waitFor('the sample request', async () => {
        const log = await control<{ spoken: { text: string; voice: string | null }[] }>('ai-log');
        return log.spoken.length > 0 && log.spoken;
      });
      expect(spoken.map((s) => [s.text, s.voice])).toEqual([[SAMPLE, 'Aoede']]);
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });

  it('sub-tabs by Tab and Enter or Space, switches by Space with their state announced', async () => {
    const o = await signedIn(true);
    try {
      await openPage(o.page, 'settings');
      const general = o.page.getByRole('tab', { name: 'সাধারণ' });
      await general.focus();
      await o.page.keyboard.press('Tab');
      expect(await o.page.evaluate(() => document.activeElement?.textContent)).toBe('কণ্ঠ ও মাইক');
      await o.page.keyboard.press('Enter');
      const voice = o.page.getByRole('tab', { name: 'কণ্ঠ ও মাইক' });
      expect(await voice.getAttribute('aria-selected')).toBe('true');
      await o.page.keyboard.press('Tab');
      await o.page.keyboard.press('Space');
      expect(
        await o.page.getByRole('tab', { name: 'অ্যাকাউন্ট' }).getAttribute('aria-selected'),
      ).toBe('true');

      await voice.click();
      const speak = o.page.getByRole('switch', { name: 'লিখে প্রশ্ন করলেও উত্তর কণ্ঠে' });
      expect(await speak.getAttribute('aria-checked')).toBe('false');
      await speak.focus();
      await o.page.keyboard.press('Space');
      expect(await speak.getAttribute('aria-checked')).toBe('true');
      expect((await storedProfile(o.page)).speakReplies).toBe(true);
    } finally {
      await o.context.close();
    }
  });
});

describe('devices page', () => {
  it('lists phone requests with labels and dots; with PC control off the next request fails', async () => {
    const o = await signedIn(true);
    const rpc = (name: string, body: unknown) =>
      rest<{ id: string }>(o.token, `/rest/v1/rpc/${name}`, body);
    try {
      await openPage(o.page, 'devices');
      const pc = o.page.getByRole('switch', { name: 'পিসি কন্ট্রোল' });
      expect(await pc.getAttribute('aria-checked')).toBe('false');
      await pc.click();
      expect((await storedProfile(o.page)).pcControl).toBe(true);
      await pc.click();
      expect((await storedProfile(o.page)).pcControl).toBe(false);

      const added = await rpc('pc_task_add', { p_text: 'ডাউনলোড ফোল্ডার দেখাও' });
      await o.page.locator('.phone-row', { hasText: PC_CONTROL_OFF }).waitFor({ timeout: 30_000 });
      const row = o.page.locator('.phone-row', { hasText: 'ডাউনলোড ফোল্ডার দেখাও' });
      expect(await row.locator('.phone-status').innerText()).toBe('হয়নি');
      expect(await row.locator('.phone-dot').getAttribute('class')).toContain('tone-rose');
      const stored = await waitFor('the failed request', async () => {
        const [t] = await rest<{ status: string; result: string }[]>(
          o.token,
          `/rest/v1/pc_tasks?id=eq.${added.id}&select=status,result`,
        );
        return t?.status === 'failed' && t;
      });
      expect(stored.result).toBe(PC_CONTROL_OFF);

      await rpc('pc_task_add', { p_text: 'পরের কাজ' });
      await o.page.locator('.phone-row', { hasText: 'পরের কাজ' }).waitFor({ timeout: 30_000 });
      await shot(o.page, 'devices', '.devices-page .page-head-title');
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });
});
