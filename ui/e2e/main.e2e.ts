// The main screen in Debian's Chromium against the stand-in: the rail and panels by owner flag,
// rendered replies, the live call's states, the approval dialog by keyboard, Ctrl + Space, a
// coding task's line and its finish, the orb under reduced motion, and the narrow window.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fontsOf, signInWithPin, typeRequest, waitFor } from './support';
import { startStack, UI_ROOT, type Stack } from './harness';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const PIN = '482915';

let stack: Stack;
let phones = 0;

beforeAll(async () => {
  stack = await startStack();
});

afterAll(async () => {
  await stack?.close();
});

const control = <T>(route: string, body: unknown = {}) => stack.standIn.control<T>(route, body);

async function shot(page: Page, name: string) {
  await mkdir(SCREENS_DIR, { recursive: true });
  await page.screenshot({ path: join(SCREENS_DIR, `main-${name}.png`) });
}

interface Opened {
  context: BrowserContext;
  page: Page;
  errors: string[];
  phone: string;
  token: string;
}

/** A fresh account (owner or not) signed in on a fresh page. */
async function signedIn(
  owner: boolean,
  opts: { browser?: Browser; init?: string; reducedMotion?: 'reduce' | 'no-preference' } = {},
): Promise<Opened> {
  const phone = `01961${String(1000000 + ++phones).slice(1)}`;
  await stack.standIn.createAccount(phone, PIN);
  await control('owner', { phone, is_owner: owner });
  const login = await stack.standIn.fn<{ access_token: string }>('pin-login', { phone, pin: PIN });
  const context = await (opts.browser ?? stack.browser).newContext({
    viewport: { width: 1440, height: 900 },
    reducedMotion: opts.reducedMotion ?? 'no-preference',
  });
  if (opts.init) await context.addInitScript(opts.init);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await signInWithPin(page, stack.appUrl, phone, PIN);
  return { context, page, errors, phone, token: login.body.access_token };
}

/** Inserts a row as the account, through the REST interface the app uses. */
async function insertRow(token: string, table: string, row: Record<string, unknown>) {
  const res = await fetch(`${stack.standIn.url}/rest/v1/${table}`, {
    method: 'POST',
    headers: {
      apikey: stack.standIn.anonKey,
      authorization: `Bearer ${token}`,
      'content-type': 'application/json',
    },
    body: JSON.stringify(row),
  });
  if (!res.ok) throw new Error(`insert ${table}: ${res.status} ${await res.text()}`);
}

/** Stores a profile for the next load of the screen, then reloads. */
async function reloadWithProfile(page: Page, profile: Record<string, unknown>) {
  await page.evaluate((p) => localStorage.setItem('ov.profile', JSON.stringify(p)), profile);
  await page.reload();
  await page.getByPlaceholder('Orvo-কে বলুন…').waitFor();
}

const stateWord = (page: Page) => page.getByTestId('state-word').innerText();

const railLabels = (page: Page) =>
  page
    .locator('nav.rail .rail-btn')
    .evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));

describe('main screen by owner flag', () => {
  it.each([
    [
      true,
      ['শুরু', 'কমান্ড', 'ওয়ার্কফ্লো', 'কনটেন্ট', 'ইন্টিগ্রেশন', 'ম্যানেজার', 'ব্যবসা', 'ডিভাইস', 'সেটিংস'],
    ],
    [false, ['শুরু', 'কমান্ড', 'ইন্টিগ্রেশন', 'ডিভাইস', 'সেটিংস']],
  ])('owner %s sees its rail and panels', async (owner, rail) => {
    const o = await signedIn(owner);
    try {
      await waitFor('the rail', async () => (await railLabels(o.page)).length === rail.length);
      expect(await railLabels(o.page)).toEqual(rail);
      const rows = await o.page.getByTestId('system-panel').innerText();
      expect(rows.includes('কনটেন্ট ব্র্যান্ড')).toBe(owner);
      const rooms = await o.page
        .locator('[data-room]')
        .evaluateAll((els) => els.map((e) => e.getAttribute('data-room')));
      expect(rooms).toEqual(
        owner
          ? ['voice', 'pc', 'auto', 'content', 'biz', 'phone']
          : ['voice', 'pc', 'auto', 'phone'],
      );
      await shot(o.page, owner ? 'command-owner' : 'command-member');
      for (const label of rail) {
        await o.page.getByRole('button', { name: label, exact: true }).click();
        await shot(o.page, `page-${owner ? 'owner' : 'member'}-${rail.indexOf(label)}`);
      }
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });
});

describe('conversation on the main screen', () => {
  it('renders a typed request’s reply, Bangla and English, with lists and markup as text', async () => {
    await control('ai-script', {
      clear: true,
      replies: [
        {
          content:
            '## আজকের কাজ\n- **দুধ** কিনুন\n- ডিম\n১. প্রথমে `notepad`\n২. তারপর *বিশ্রাম*\n<img src=x onerror=alert(1)>',
        },
        { content: 'Plan:\n1) Open **Excel**\n2) Save the file\n* a note' },
      ],
    });
    const o = await signedIn(false);
    try {
      await typeRequest(o.page, 'আজ কী করব?');
      const reply = o.page.locator('.from-assistant .reply').first();
      await reply.locator('ol li').nth(1).waitFor();
      expect(await reply.locator('h3').innerText()).toBe('আজকের কাজ');
      expect(await reply.locator('ul li').allInnerTexts()).toEqual(['দুধ কিনুন', 'ডিম']);
      expect(await reply.locator('ul li strong').innerText()).toBe('দুধ');
      expect(await reply.locator('ol li code').innerText()).toBe('notepad');
      expect(await reply.locator('ol li em').innerText()).toBe('বিশ্রাম');
      expect(await o.page.locator('.console-log img').count()).toBe(0);
      expect(await reply.locator('p').last().innerText()).toBe('<img src=x onerror=alert(1)>');
      await shot(o.page, 'reply-bangla');
      await typeRequest(o.page, 'plan my day');
      const en = o.page.locator('.from-assistant .reply').nth(1);
      await en.locator('ol li').nth(1).waitFor();
      expect(await en.locator('ol li').allInnerTexts()).toEqual(['Open Excel', 'Save the file']);
      expect(await en.locator('ul li').allInnerTexts()).toEqual(['a note']);
      expect((await fontsOf(o.page, '.from-assistant .reply ul li')).join()).toMatch(
        /Bengali|Hind Siliguri/,
      );
      expect(
        (await fontsOf(o.page, '.from-assistant:nth-of-type(4) .reply ol li')).join(),
      ).not.toMatch(/Bengali/);
      await shot(o.page, 'reply-english');
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });

  it('answers the approval dialog by keyboard: focus inside, Tab stays in, Escape says no', async () => {
    await control('ai-log', { clear: true });
    await control('ai-script', {
      clear: true,
      replies: [
        {
          tool_calls: [{ name: 'write_text_file', arguments: { path: 'C:\\a.txt', content: 'x' } }],
        },
        { content: 'ঠিক আছে।' },
      ],
    });
    // write_text_file is a PC tool: only offered, and so only asked about, with PC control on.
    const o = await signedIn(false, {
      init: `localStorage.setItem('ov.profile', '{"pcControl":true}');`,
    });
    try {
      await typeRequest(o.page, 'একটা ফাইলে লেখো');
      await o.page.getByRole('dialog').waitFor();
      const inDialog = () =>
        o.page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));
      const focused = () => o.page.evaluate(() => document.activeElement?.textContent ?? '');
      expect(await inDialog()).toBe(true);
      expect(await focused()).toBe('না');
      const seen = new Set<string>();
      for (let i = 0; i < 6; i++) {
        await o.page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
        await o.page.keyboard.press('Tab');
        expect(await inDialog()).toBe(true);
        seen.add(await focused());
      }
      expect(seen.size).toBeGreaterThan(1);
      await o.page.keyboard.press('Escape');
      await o.page.getByText('ঠিক আছে।').waitFor();
      expect(await o.page.getByRole('dialog').count()).toBe(0);
      expect(await o.page.evaluate(() => document.activeElement?.getAttribute('placeholder'))).toBe(
        'Orvo-কে বলুন…',
      );
      const log = await control<{ requests: { messages: { role: string; content: unknown }[] }[] }>(
        'ai-log',
      );
      const tool = log.requests[1].messages.filter((m) => m.role === 'tool').map((m) => m.content);
      expect(tool).toEqual([
        'The user said no. Do not try this again; ask what they want instead.',
      ]);
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });

  it('Ctrl + Space listens with the loop hint, or the plain one with liveConversation off', async () => {
    const o = await signedIn(false);
    try {
      for (const [profile, hint] of [
        [{}, 'শুনছি… (কথোপকথন চলছে — থামাতে "থামো" বলুন বা ■ চাপুন)'],
        [{ liveConversation: false }, 'শুনছি… কথা শেষ হলে নিজে থামবে'],
      ] as const) {
        await reloadWithProfile(o.page, profile);
        await o.page.locator('body').click({ position: { x: 5, y: 5 } });
        await o.page.keyboard.press('Control+Space');
        await waitFor('the voice hint', async () =>
          (await o.page.getByTestId('voice-hint').count()) > 0 ? true : null,
        );
        expect(await o.page.getByTestId('voice-hint').innerText()).toBe(hint);
        expect(await stateWord(o.page)).toBe('● LISTENING');
        expect(await o.page.getByTestId('live-button').isDisabled()).toBe(true);
        await o.page.getByRole('button', { name: 'থামাও' }).click();
        await waitFor(
          'listening to stop',
          async () => (await o.page.getByTestId('voice-hint').count()) === 0,
        );
      }
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });
});

describe('live call on the command page', () => {
  it('shows LISTENING, then SPEAKING while the stand-in sends audio, and a question in the call', async () => {
    await control('reset');
    // run_command is a PC tool: the call offers it, and so asks about it, only with PC control on
    // (screen sharing off: a plain browser has no screen to share).
    const o = await signedIn(true, {
      init: `localStorage.setItem('ov.profile', '{"pcControl":true,"liveScreen":false}');`,
    });
    try {
      await o.page.getByTestId('live-button').click();
      await waitFor('the call', async () => (await stateWord(o.page)) === '● LISTENING');
      expect(await o.page.getByTestId('live-button').innerText()).toBe('লাইভ বন্ধ');
      expect(await o.page.getByTestId('system-panel').innerText()).toContain('চলছে');
      await control('live-send', { steps: [{ type: 'audio', ms: 4000, pace: true }] });
      await waitFor('speaking', async () => (await stateWord(o.page)) === '● SPEAKING');
      await shot(o.page, 'in-call');
      await control('live-send', {
        steps: [
          { type: 'turn_done' },
          {
            type: 'tool_call',
            calls: [{ id: 'c1', name: 'run_command', args: { command: 'dir' } }],
          },
        ],
      });
      await o.page.getByRole('dialog').waitFor();
      await shot(o.page, 'in-call-dialog');
      await o.page.getByRole('button', { name: 'না', exact: true }).click();
      await waitFor('listening again', async () => (await stateWord(o.page)) === '● LISTENING');
      await o.page.getByTestId('live-button').click();
      await waitFor('the end of the call', async () => (await stateWord(o.page)) === '● STANDBY');
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });
});

/** A host stand-in in the page: code tasks start and finish as the test says. */
function codeHost() {
  const w = window as unknown as Record<string, unknown>;
  const calls: [string, unknown][] = [];
  w.__hostCalls = calls;
  w.__codeStatus = 'running';
  w.__ORVO__ = {
    invoke: async (command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      if (command === 'pc_tool') {
        if (args.name === 'code_task') return 'started id 7';
        if (args.name === 'code_task_status') return String(w.__codeStatus);
        throw `unknown tool ${String(args.name)}`;
      }
      // The registration outlives a reload, as the real one does.
      if (command === 'autostart.isEnabled') return localStorage.getItem('fake.autostart') === 'on';
      if (command === 'autostart.enable') localStorage.setItem('fake.autostart', 'on');
      if (command === 'autostart.disable') localStorage.setItem('fake.autostart', 'off');
      if (command === 'app.version') return '9.9.9';
      if (command === 'window.isMinimized') return false;
      return null;
    },
    listen: () => () => {},
  };
}

describe('watchers on the page clock', () => {
  it('shows a coding task’s line and its finish, and keeps autostart in step', async () => {
    await control('ai-script', {
      clear: true,
      replies: [
        {
          tool_calls: [
            { name: 'code_task', arguments: { task: 'টেস্টগুলো ঠিক করো', folder: 'C:\\app' } },
          ],
        },
        { content: 'শুরু করেছি।' },
      ],
    });
    // Still orb: the page clock runs every display frame it skips.
    const o = await signedIn(false, {
      init: `(${codeHost.toString()})()`,
      reducedMotion: 'reduce',
    });
    try {
      await o.page.clock.install();
      await reloadWithProfile(o.page, { pcControl: true });
      await waitFor('autostart on', async () =>
        o.page.evaluate(() => localStorage.getItem('fake.autostart') === 'on'),
      );
      // Under the page clock Playwright's actionability checks stall, so keys and events it is.
      await o.page.getByPlaceholder('Orvo-কে বলুন…').focus();
      await o.page.keyboard.type('কোডের কাজটা করো');
      await o.page.keyboard.press('Enter');
      const approve = o.page.getByRole('button', { name: 'হ্যাঁ, করো', exact: true });
      await waitFor('the question', async () => (await approve.count()) > 0);
      await approve.dispatchEvent('click');
      const line = o.page.getByTestId('code-task-line');
      await waitFor('the task line', async () => (await line.count()) > 0);
      expect(await line.innerText()).toBe(
        '💻 Claude Code কাজ করছে (1 মিনিট): টেস্টগুলো ঠিক করো — শেষ হলে জানাব',
      );
      await o.page.clock.runFor(3 * 60_000);
      const log = () => o.page.getByTestId('console-log').innerText();
      expect(await log()).toContain('(3 মিনিট): টেস্টগুলো ঠিক করো');
      await o.page.evaluate(() => {
        (window as unknown as { __codeStatus: string }).__codeStatus = 'done: সব টেস্ট পাস';
      });
      await o.page.clock.runFor(20_000);
      await waitFor('the finish', async () => (await line.count()) === 0);
      expect(await o.page.locator('.from-assistant').last().innerText()).toContain(
        '✅ Claude Code-এর কাজ শেষ (টেস্টগুলো ঠিক করো):',
      );
      expect(await o.page.locator('.from-assistant').last().innerText()).toContain('সব টেস্ট পাস');
      expect(await o.page.getByTestId('activity').innerText()).toContain(
        '✓ Claude Code-এর কাজ শেষ: টেস্টগুলো ঠিক করো',
      );
      // Turning autostart off in the profile turns the registration off.
      await reloadWithProfile(o.page, { pcControl: true, autostart: false });
      await waitFor('autostart off', async () =>
        o.page.evaluate(() => localStorage.getItem('fake.autostart') === 'off'),
      );
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  }, 180_000);

  it('logs a new lead from the second inbox reading on', async () => {
    const o = await signedIn(true);
    try {
      await o.page.clock.install();
      await insertRow(o.token, 'owner_inbox', { title: 'পুরনো লিড', score: 90, status: 'new' });
      await o.page.reload();
      await waitFor('the lead count', async () =>
        (await o.page.locator('[data-room="biz"]').innerText()).includes('1টা নতুন লিড'),
      );
      await o.page.clock.runFor(5_000);
      expect(await o.page.getByTestId('activity').count()).toBe(0);
      await insertRow(o.token, 'owner_inbox', { title: 'রহিমের দোকান', score: 75, status: 'new' });
      await o.page.clock.runFor(60_000);
      await waitFor(
        'the lead line',
        async () => (await o.page.getByTestId('activity').count()) > 0,
      );
      expect(await o.page.getByTestId('activity').innerText()).toContain(
        'নতুন লিড (75): রহিমের দোকান',
      );
      expect(await o.page.locator('[data-room="biz"]').innerText()).toContain('2 NEW');
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });
});

describe('the orb', () => {
  it.each([
    ['reduce', true],
    ['no-preference', false],
  ] as const)('with reduced motion %s two images 1 s apart are equal: %s', async (motion, same) => {
    const o = await signedIn(false, { reducedMotion: motion });
    try {
      const orb = o.page.getByTestId('orb');
      await orb.waitFor();
      await o.page.waitForTimeout(300);
      const a = await orb.screenshot();
      await o.page.waitForTimeout(1000);
      const b = await orb.screenshot();
      expect(a.equals(b)).toBe(same);
      // Drawn at all (in the orb worker): its place looks different without the canvas.
      const clip = await orb.boundingBox();
      expect(clip).not.toBeNull();
      const place = () => o.page.screenshot({ clip: clip! });
      const drawn = await place();
      await orb.evaluate((el) => {
        el.style.visibility = 'hidden';
      });
      expect((await place()).equals(drawn)).toBe(false);
    } finally {
      await o.context.close();
    }
  });
});

describe('narrow window', () => {
  it('at 380 × 560 keeps the input row in view and every page in reach', async () => {
    const o = await signedIn(true);
    try {
      await o.page.setViewportSize({ width: 380, height: 560 });
      const check = () =>
        o.page.evaluate(() => {
          const hit = (sel: string) => {
            const el = document.querySelector(sel) as HTMLElement | null;
            if (!el) return `${sel}: missing`;
            const r = el.getBoundingClientRect();
            const inView =
              r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
            const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return inView && top !== null && el.contains(top) ? 'ok' : `${sel}: hidden`;
          };
          return {
            scroll: document.documentElement.scrollWidth - document.documentElement.clientWidth,
            hits: ['.console-input', '.console-send', '.console-mic', '.console-live'].map(hit),
          };
        });
      expect(await check()).toEqual({ scroll: 0, hits: ['ok', 'ok', 'ok', 'ok'] });
      await shot(o.page, 'command-380x560');
      for (const label of await railLabels(o.page)) {
        const button = o.page.locator(`nav.rail .rail-btn[aria-label="${label}"]`);
        await button.scrollIntoViewIfNeeded();
        await button.click();
        expect(await button.getAttribute('aria-current')).toBe('page');
        expect(await check()).toEqual({ scroll: 0, hits: ['ok', 'ok', 'ok', 'ok'] });
      }
      await shot(o.page, 'settings-380x560');
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });
});
