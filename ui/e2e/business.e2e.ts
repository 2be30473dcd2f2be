// The owner's business pages and automations in Debian's Chromium against the stand-in, with a
// local HTTPS receiver (throwaway certificate) standing in for n8n: leads posted to the intake
// show sorted with pills and their actions open addresses and change statuses; the minute
// refresh and a failed read; the n8n card adds, tests and deletes; the manager answers after
// polls and speaks; a typed, spoken or live "<name> চালাও" asks first, then reaches the receiver,
// whose answer the model reads next; a no sends nothing.
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchChromium, startStack, UI_ROOT, type Stack } from './harness';
import { fontsOf, signInWithPin, spokenWavFile, typeRequest, waitFor } from './support';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const PIN = '482915';
const HOOK_PATH = '/webhook/order-report';

interface Received {
  path: string;
  body: unknown;
}
interface Answer {
  status: number;
  body: string;
  type: string;
}
interface AiLog {
  requests: { messages: { role: string; content: unknown }[] }[];
}
type Row = Record<string, unknown>;

let stack: Stack;
let dir: string;
let receiver: Server;
let hookBase: string;
const received: Received[] = [];
let answer: Answer = { status: 200, body: '{"orders":12}', type: 'application/json' };
const extra: Browser[] = [];
let phones = 0;

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), 'orvo-business-e2e-'));
  const certFile = join(dir, 'cert.pem');
  const keyFile = join(dir, 'key.pem');
  execFileSync(
    'openssl',
    [
      ...['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1'],
      ...['-keyout', keyFile, '-out', certFile, '-subj', '/CN=127.0.0.1'],
      ...['-addext', 'subjectAltName=IP:127.0.0.1'],
    ],
    { stdio: 'ignore' },
  );
  receiver = createServer(
    { key: await readFile(keyFile), cert: await readFile(certFile) },
    (req, res) => {
      const chunks: Buffer[] = [];
      req.on('data', (c: Buffer) => chunks.push(c));
      req.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let body: unknown = text;
        try {
          body = JSON.parse(text);
        } catch {
          // kept as text
        }
        received.push({ path: req.url ?? '', body });
        res.writeHead(answer.status, { 'content-type': answer.type });
        res.end(answer.body);
      });
    },
  );
  await new Promise<void>((r) => receiver.listen(0, '127.0.0.1', r));
  hookBase = `https://127.0.0.1:${(receiver.address() as AddressInfo).port}`;
  // The stand-in trusts the receiver's throwaway certificate; the address is allowed below.
  process.env.ORVO_AUTOMATION_CA = certFile;
  stack = await startStack();
  await control('automation-allow', { hosts: ['127.0.0.1'] });
});

afterAll(async () => {
  for (const b of extra) await b.close().catch(() => {});
  await stack?.close();
  delete process.env.ORVO_AUTOMATION_CA;
  await new Promise((r) => receiver?.close(r));
  if (dir) await rm(dir, { recursive: true, force: true });
});

beforeEach(() => {
  received.length = 0;
  answer = { status: 200, body: '{"orders":12}', type: 'application/json' };
});

const control = <T>(route: string, body: unknown = {}) => stack.standIn.control<T>(route, body);
const aiLog = () => control<AiLog>('ai-log');

/** Screenshots at 380 × 560 (with `focus` scrolled into view, if given) and at 1280 × 800. */
async function shot(page: Page, name: string, focus?: string) {
  await mkdir(SCREENS_DIR, { recursive: true });
  await page.setViewportSize({ width: 380, height: 560 });
  if (focus) await page.locator(focus).first().scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(SCREENS_DIR, `business-${name}-380x560.png`) });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.screenshot({ path: join(SCREENS_DIR, `business-${name}.png`) });
}

interface Opened {
  context: BrowserContext;
  page: Page;
  errors: string[];
  phone: string;
  token: string;
}

/**
 * A fresh account (the owner's or not) signed in on a fresh page; `before` runs with its token
 * before the page opens (what the main screen reads once at open, such as the automations).
 */
async function signedIn(
  owner: boolean,
  opts: {
    browser?: Browser;
    init?: () => void;
    before?: (account: Pick<Opened, 'phone' | 'token'>) => Promise<unknown>;
  } = {},
): Promise<Opened> {
  const phone = `01962${String(1000000 + ++phones).slice(1)}`;
  await stack.standIn.createAccount(phone, PIN);
  await control('owner', { phone, is_owner: owner });
  const login = await stack.standIn.fn<{ access_token: string }>('pin-login', { phone, pin: PIN });
  const token = login.body.access_token;
  await opts.before?.({ phone, token });
  const { browser = stack.browser, init } = opts;
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await signInWithPin(page, stack.appUrl, phone, PIN);
  return { context, page, errors, phone, token };
}

/** A REST call as the signed-in account. */
async function rest(
  o: Pick<Opened, 'token'>,
  method: string,
  path: string,
  body?: unknown,
): Promise<Row[]> {
  const res = await fetch(`${stack.standIn.url}/rest/v1/${path}`, {
    method,
    headers: {
      apikey: stack.standIn.anonKey,
      authorization: `Bearer ${o.token}`,
      'content-type': 'application/json',
      prefer: 'return=representation',
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  expect(res.status).toBeLessThan(300);
  const text = await res.text();
  return text ? (JSON.parse(text) as Row[]) : [];
}

const addAutomation = (o: Pick<Opened, 'token'>, name: string, path = HOOK_PATH) =>
  rest(o, 'POST', 'automations', {
    name,
    description: 'আজকের অর্ডার',
    webhook_url: hookBase + path,
  });

/** Leads sent to the intake with the account's own key, as n8n sends them. */
async function postLeads(o: Opened, items: Row[]): Promise<void> {
  const { key } = await control<{ key: string }>('inbox-key', { phone: o.phone });
  const res = await fetch(`${stack.standIn.url}/functions/v1/inbox-add`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', 'x-inbox-key': key },
    body: JSON.stringify({ items }),
  });
  expect(res.status).toBe(200);
}

const toolOutputs = (log: AiLog) =>
  log.requests.flatMap((r) => r.messages.filter((m) => m.role === 'tool').map((m) => m.content));

describe('run_automation from the owner text chat', () => {
  it('typed: asks with the label, runs on yes, and the next model request reads the answer', async () => {
    const o = await signedIn(true);
    try {
      await addAutomation(o, 'অর্ডার রিপোর্ট');
      await control('ai-script', { clear: true });
      await control('ai-log', { clear: true });
      await typeRequest(o.page, 'অর্ডার রিপোর্ট চালাও');
      const label = o.page.getByTestId('approval-label');
      await label.waitFor();
      expect(await label.innerText()).toBe('অটোমেশন চালাব: অর্ডার রিপোর্ট');
      expect(received).toEqual([]);
      await shot(o.page, 'automation-approval');
      await o.page.getByRole('button', { name: 'হ্যাঁ, করো' }).click();
      await waitFor('the webhook call', async () => received.length > 0);
      expect(received).toEqual([{ path: HOOK_PATH, body: {} }]);
      const log = await waitFor('the answer in the next request', async () => {
        const l = await aiLog();
        return toolOutputs(l).length > 0 ? l : null;
      });
      expect(toolOutputs(log)).toEqual(['{"orders":12}']);
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });

  it('typed with an input: the dialog shows it, and no sends nothing', async () => {
    const o = await signedIn(true);
    try {
      await addAutomation(o, 'অর্ডার রিপোর্ট');
      await control('ai-script', {
        clear: true,
        replies: [
          {
            tool_calls: [
              {
                name: 'run_automation',
                arguments: { name: 'অর্ডার রিপোর্ট', input: { date: 'today' } },
              },
            ],
          },
          { content: 'ঠিক আছে, চালালাম না।' },
        ],
      });
      await typeRequest(o.page, 'অর্ডার রিপোর্ট চালাও');
      const label = o.page.getByTestId('approval-label');
      await label.waitFor();
      expect(await label.innerText()).toBe('অটোমেশন চালাব: অর্ডার রিপোর্ট\n{"date":"today"}');
      await o.page.getByRole('button', { name: 'না', exact: true }).click();
      await o.page.getByText('ঠিক আছে, চালালাম না।').waitFor();
      expect(received).toEqual([]);
    } finally {
      await o.context.close();
    }
  });

  it('spoken: the transcribed command runs after a yes', async () => {
    const path = await spokenWavFile(dir, 'order report chalao');
    const browser = await launchChromium([
      '--autoplay-policy=no-user-gesture-required',
      `--use-file-for-fake-audio-capture=${path}`,
    ]);
    extra.push(browser);
    const o = await signedIn(true, { browser });
    try {
      await addAutomation(o, 'অর্ডার রিপোর্ট');
      await control('ai-log', { clear: true });
      await control('ai-script', { clear: true, transcripts: ['অর্ডার রিপোর্ট চালাও', 'থামো'] });
      await o.page.keyboard.press('Control+Space');
      const label = o.page.getByTestId('approval-label');
      await label.waitFor({ timeout: 45_000 });
      expect(await label.innerText()).toBe('অটোমেশন চালাব: অর্ডার রিপোর্ট');
      await o.page.getByRole('button', { name: 'হ্যাঁ, করো' }).click();
      await waitFor('the webhook call', async () => received.length > 0);
      expect(received).toEqual([{ path: HOOK_PATH, body: {} }]);
    } finally {
      await o.context.close();
    }
  });
});

/** In web mode the opener is window.open: record what the page asks it to open. */
function recordOpener() {
  const w = window as unknown as { __opened: string[] };
  w.__opened = [];
  window.open = (url?: string | URL) => {
    w.__opened.push(String(url));
    return null;
  };
}
const opened = (page: Page) =>
  page.evaluate(() => (window as unknown as { __opened: string[] }).__opened);

const railTo = (page: Page, label: string) =>
  page.locator(`nav.rail .rail-btn[aria-label="${label}"]`).click();

const LEADS: Row[] = [
  {
    kind: 'lead',
    source: 'orvo-leads',
    external_id: 'w1',
    title: 'ওয়েবসাইট থেকে দাম জানতে চায়',
    name: 'রহিম',
    phone: '01712 345678',
    message: 'আমার দোকানের জন্য একটা ওয়েবসাইট লাগবে, খরচ কত? <b>জরুরি</b>',
  },
  {
    kind: 'lead',
    source: 'orvoshop',
    external_id: 's1',
    title: 'নতুন দোকান সাইনআপ',
    name: 'করিম স্টোর',
    phone: '+880 1812-345678',
  },
  { kind: 'lead', source: 'facebook', external_id: 'f1', title: 'পেজে মেসেজ' },
  {
    kind: 'lead',
    source: 'maps',
    external_id: 'm1',
    title: 'ওয়েবসাইট নেই এমন রেস্টুরেন্ট',
    phone: '029551234',
  },
];

/** The rows as shown: id, score text and status label, in screen order. */
const shownRows = (page: Page) =>
  page.locator('.inbox-row').evaluateAll((els) =>
    els.map((e) => ({
      id: e.getAttribute('data-id') ?? '',
      score: e.querySelector('.score-box')?.textContent ?? '',
      badges: [...e.querySelectorAll('.badge')].map((b) => b.textContent ?? ''),
    })),
  );

async function idsByExternal(o: Opened): Promise<Record<string, string>> {
  const rows = await rest(o, 'GET', 'owner_inbox?select=id,external_id');
  return Object.fromEntries(rows.map((r) => [String(r.external_id), String(r.id)]));
}

async function statusOf(o: Opened, id: string): Promise<string> {
  const [row] = await rest(o, 'GET', `owner_inbox?select=status&id=eq.${id}`);
  return String(row?.status);
}

describe('the business page', () => {
  it('shows posted leads sorted with pills, and the actions open and set statuses', async () => {
    const o = await signedIn(true, { init: recordOpener });
    try {
      await postLeads(o, LEADS);
      await rest(o, 'POST', 'owner_inbox', {
        kind: 'report',
        source: 'manager',
        external_id: 'brief-2026-12-14',
        title: 'আজকের রিপোর্ট',
        reason: 'নতুন লিড ৪টা\nগরম ১টা',
        next_step: 'রহিমকে আজ কল করুন',
      });
      const ids = await idsByExternal(o);
      await railTo(o.page, 'ব্যবসা');
      await o.page.locator(`.inbox-row[data-id="${ids.w1}"]`).waitFor();
      const rows = await shownRows(o.page);
      expect(rows).toHaveLength(5);
      // All are new: highest score first, a missing one counted as 0.
      const scores = rows.map((r) => Number(r.score) || 0);
      expect([...scores].sort((a, b) => b - a)).toEqual(scores);
      const hot = rows.filter((r) => Number(r.score) >= 70).length;
      expect(await o.page.locator('.page-pills').innerText()).toContain(`নতুন 5`);
      expect(await o.page.locator('.page-pills').innerText()).toContain(`গরম ${hot}`);
      const message = o.page.locator(`.inbox-row[data-id="${ids.w1}"] .inbox-message`);
      expect(await message.innerText()).toBe(`“${String(LEADS[0].message)}”`);
      expect(
        await o.page
          .locator(`.inbox-row[data-id="${ids['brief-2026-12-14']}"] .inbox-text`)
          .innerText(),
      ).toBe('নতুন লিড ৪টা\nগরম ১টা');
      for (const bangla of ['.inbox-title', '.inbox-message', '.page-head-text']) {
        expect((await fontsOf(o.page, bangla)).join()).toMatch(/Bengali|Hind Siliguri/);
      }
      await shot(o.page, 'page', '.inbox-row');

      const row = (ext: string) => o.page.locator(`.inbox-row[data-id="${ids[ext]}"]`);
      await row('w1').getByRole('button', { name: 'কল' }).click();
      await waitFor('contacted', async () => (await statusOf(o, ids.w1)) === 'contacted');
      await row('s1').getByRole('button', { name: 'WhatsApp' }).click();
      await waitFor('contacted', async () => (await statusOf(o, ids.s1)) === 'contacted');
      expect(await opened(o.page)).toEqual(['tel:01712345678', 'https://wa.me/8801812345678']);
      await row('w1').getByText('যোগাযোগ করেছি').waitFor();

      await row('f1').getByRole('button', { name: '✓ ক্লায়েন্ট' }).click();
      await waitFor('won', async () => (await statusOf(o, ids.f1)) === 'won');
      await row('m1').getByRole('button', { name: 'বাদ' }).click();
      await waitFor('lost', async () => (await statusOf(o, ids.m1)) === 'lost');
      await row('brief-2026-12-14').getByRole('button', { name: '✓ পড়েছি' }).click();
      await waitFor('done', async () => (await statusOf(o, ids['brief-2026-12-14'])) === 'done');
      await waitFor('the open list', async () => (await shownRows(o.page)).length === 2);
      expect(await row('m1').count()).toBe(0);

      await o.page.getByRole('tab', { name: 'ক্লায়েন্ট হয়েছে' }).click();
      await waitFor('the won tab', async () => {
        const r = await shownRows(o.page);
        return r.length === 1 && r[0].id === ids.f1;
      });
      await o.page.getByRole('tab', { name: 'সব' }).click();
      await waitFor('the whole list', async () => (await shownRows(o.page)).length === 5);
      expect(await row('m1').getAttribute('class')).toContain('dim');
      await shot(o.page, 'all-tab', '.inbox-row.dim');
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });

  it('takes a later lead on the minute refresh; a failed read keeps the list and its line', async () => {
    const o = await signedIn(true);
    try {
      await o.page.clock.install();
      await postLeads(o, LEADS.slice(0, 1));
      await railTo(o.page, 'ব্যবসা');
      await waitFor('the first lead', async () => (await shownRows(o.page)).length === 1);
      await postLeads(o, LEADS.slice(1, 2));
      await o.page.clock.runFor(60_000);
      await waitFor('the later lead', async () => (await shownRows(o.page)).length === 2);

      await o.page.route('**/rest/v1/owner_inbox*', (route) =>
        route.fulfill({
          status: 500,
          contentType: 'application/json',
          body: JSON.stringify({ message: 'ইনবক্স এখন পড়া যাচ্ছে না' }),
        }),
      );
      await o.page.clock.runFor(60_000);
      const line = o.page.getByRole('alert');
      await line.waitFor();
      const text = await line.innerText();
      expect(text).not.toBe('');
      expect(await shownRows(o.page)).toHaveLength(2);
      await shot(o.page, 'read-failed', '.page-error');

      await o.page.unroute('**/rest/v1/owner_inbox*');
      await postLeads(o, LEADS.slice(2, 3));
      await o.page.clock.runFor(60_000);
      await waitFor('the next good read', async () => (await shownRows(o.page)).length === 3);
      expect(await line.innerText()).toBe(text);
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });

  it('is not offered to another account', async () => {
    const o = await signedIn(false);
    try {
      await o.page.locator('nav.rail .rail-btn').first().waitFor();
      const labels = await o.page
        .locator('nav.rail .rail-btn')
        .evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
      expect(labels).not.toContain('ব্যবসা');
      expect(labels).not.toContain('ম্যানেজার');
    } finally {
      await o.context.close();
    }
  });
});

describe('the n8n card', () => {
  it('adds the receiver, tests it (answer and failure) and deletes it; the chat offers what the card left', async () => {
    const o = await signedIn(true);
    /** The run_automation names of the next chat request, or null when it is not offered. */
    const offered = async (): Promise<string[] | null> => {
      await control('ai-log', { clear: true });
      const answers = await o.page.locator('.from-assistant').count();
      await typeRequest(o.page, 'হ্যালো');
      const log = await waitFor('the chat request', async () => {
        const l = await control<{ requests: { tools?: Row[] }[] }>('ai-log');
        return l.requests.length > 0 ? l : null;
      });
      await waitFor(
        'the answer',
        async () => (await o.page.locator('.from-assistant').count()) > answers,
      );
      const tool = (log.requests[0].tools ?? []).find(
        (t) => (t.function as Row).name === 'run_automation',
      );
      if (!tool) return null;
      const params = (tool.function as { parameters: { properties: { name: { enum: string[] } } } })
        .parameters;
      return params.properties.name.enum;
    };
    try {
      await control('ai-script', { clear: true });
      expect(await offered()).toBeNull();
      await railTo(o.page, 'ইন্টিগ্রেশন');
      const card = o.page.getByTestId('card-n8n');
      await card.waitFor();
      await card.getByPlaceholder('নাম, যেমন: অর্ডার রিপোর্ট').fill('অর্ডার রিপোর্ট');
      await card.getByPlaceholder('Webhook URL: https://…').fill('http://example.com/hook');
      expect(await card.getByRole('button', { name: 'যোগ করুন' }).isDisabled()).toBe(true);
      await card.getByPlaceholder('Webhook URL: https://…').fill(hookBase + HOOK_PATH);
      await card.getByRole('button', { name: 'যোগ করুন' }).click();
      await card.getByText('যোগ হয়েছে। এখন "পরীক্ষা" চেপে দেখুন।').waitFor();
      await card.getByText('অর্ডার রিপোর্ট', { exact: true }).waitFor();

      await card.getByRole('button', { name: 'পরীক্ষা' }).click();
      await card.getByText('চলেছে ✓ উত্তর: {"orders":12}').waitFor();
      expect(received).toEqual([{ path: HOOK_PATH, body: { test: true } }]);

      answer = { status: 500, body: 'workflow error', type: 'text/plain' };
      await card.getByRole('button', { name: 'পরীক্ষা' }).click();
      await card.getByText('চলেনি (500)। n8n-এ workflow চালু (Active) আছে কি না দেখুন।').waitFor();
      await shot(o.page, 'n8n-card', '.n8n-message');
      expect(await offered()).toEqual(['অর্ডার রিপোর্ট']);

      await card.getByRole('button', { name: 'মুছুন' }).click();
      await card.getByText('মুছে ফেলা হয়েছে').waitFor();
      await waitFor('the row gone', async () => (await card.locator('.n8n-row').count()) === 0);
      expect(await rest(o, 'GET', 'automations?select=id')).toEqual([]);
      expect(await offered()).toBeNull();
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });
});

describe('the manager page', () => {
  it('shows the waiting line over two polls, renders the answer, speaks it, and keeps it over a reload', async () => {
    const o = await signedIn(true);
    try {
      const reply = '**তিনটা** জিনিস:\n- নতুন লিড ৪টা\n- রহিমকে কল করুন';
      await control('phone-script', {
        clear: true,
        manager: [
          { status: 'running' },
          { status: 'running' },
          { status: 'completed', answer: reply },
        ],
      });
      await control('ai-log', { clear: true });
      // Each poll is held a moment so the waiting line can be seen while it runs.
      await o.page.route('**/functions/v1/manager', async (route) => {
        if (route.request().postData()?.includes('run_id')) {
          await new Promise((r) => setTimeout(r, 1500));
        }
        await route.continue();
      });
      await railTo(o.page, 'ম্যানেজার');
      await o.page.getByRole('button', { name: 'আজকের রিপোর্ট' }).click();
      await o.page.getByText('গবেষণা চলছে, একটু সময় লাগছে…').waitFor();
      const answerPanel = o.page.locator('.manager-page .reply');
      await answerPanel.waitFor();
      expect(await answerPanel.locator('strong').innerText()).toBe('তিনটা');
      expect(await answerPanel.locator('li').allInnerTexts()).toEqual([
        'নতুন লিড ৪টা',
        'রহিমকে কল করুন',
      ]);
      const log = await control<{ manager: Row[] }>('phone-log');
      expect(log.manager).toHaveLength(3);
      expect((await fontsOf(o.page, '.manager-page .reply li')).join()).toMatch(
        /Bengali|Hind Siliguri/,
      );
      await shot(o.page, 'manager', '.manager-page .reply');

      await o.page.getByRole('button', { name: 'শুনুন' }).click();
      await waitFor('voice-speak', async () => {
        const l = await control<{ spoken: { text: string }[] }>('ai-log');
        return l.spoken.length > 0;
      });

      await o.page.reload();
      await railTo(o.page, 'ম্যানেজার');
      await o.page.getByText('আজকের রিপোর্টটা সংক্ষেপে বলো', { exact: false }).waitFor();
      expect(await o.page.locator('.manager-page .reply li').count()).toBe(2);
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });
});

describe('run_automation in a live call', () => {
  it('asks in the call, then the receiver gets the input and the call its answer', async () => {
    const o = await signedIn(true, { before: (a) => addAutomation(a, 'অর্ডার রিপোর্ট') });
    try {
      await o.page.getByTestId('live-button').click();
      await waitFor('the call', async () => {
        const l = await control<{ connections: { open: boolean; ready: boolean }[] }>('live-log');
        return l.connections.some((c) => c.open && c.ready);
      });
      await control('live-send', {
        steps: [
          {
            type: 'tool_call',
            calls: [
              {
                id: 'auto',
                name: 'run_automation',
                args: { name: 'অর্ডার রিপোর্ট', input: { date: 'today' } },
              },
            ],
          },
        ],
      });
      const label = o.page.getByTestId('approval-label');
      await label.waitFor();
      expect(await label.innerText()).toBe('অটোমেশন চালাব: অর্ডার রিপোর্ট\n{"date":"today"}');
      expect(received).toEqual([]);
      await o.page.getByRole('button', { name: 'হ্যাঁ, করো' }).click();
      await waitFor('the webhook call', async () => received.length > 0);
      expect(received).toEqual([{ path: HOOK_PATH, body: { date: 'today' } }]);
      const result = await waitFor('the tool response', async () => {
        const l = await control<{
          conversations: { received: { kind: string; message?: Row }[] }[];
        }>('live-log');
        const responses = l.conversations.flatMap((c) =>
          c.received.filter((r) => r.kind === 'tool_response'),
        );
        return responses.length > 0 ? JSON.stringify(responses) : null;
      });
      expect(result).toContain('{\\"orders\\":12}');
      await o.page.getByTestId('live-button').click();
      expect(o.errors).toEqual([]);
    } finally {
      await o.context.close();
    }
  });
});
