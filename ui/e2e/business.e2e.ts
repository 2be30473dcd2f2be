// The owner's automations in Debian's Chromium against the stand-in, with a local HTTPS
// receiver (throwaway certificate) standing in for n8n: a typed or spoken "<name> চালাও" asks
// first, then reaches the receiver, whose answer the model reads next; a no sends nothing.
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchChromium, startStack, UI_ROOT, type Stack } from './harness';
import { signInWithPin, spokenWavFile, typeRequest, waitFor } from './support';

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

async function shot(page: Page, name: string) {
  await mkdir(SCREENS_DIR, { recursive: true });
  await page.setViewportSize({ width: 380, height: 560 });
  await page.screenshot({ path: join(SCREENS_DIR, `business-${name}-380x560.png`) });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.screenshot({ path: join(SCREENS_DIR, `business-${name}.png`), fullPage: true });
}

interface Opened {
  context: BrowserContext;
  page: Page;
  errors: string[];
  phone: string;
  token: string;
}

async function signedIn(owner: boolean, browser: Browser = stack.browser): Promise<Opened> {
  const phone = `01962${String(1000000 + ++phones).slice(1)}`;
  await stack.standIn.createAccount(phone, PIN);
  await control('owner', { phone, is_owner: owner });
  const login = await stack.standIn.fn<{ access_token: string }>('pin-login', { phone, pin: PIN });
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await signInWithPin(page, stack.appUrl, phone, PIN);
  return { context, page, errors, phone, token: login.body.access_token };
}

/** A REST call as the signed-in account. */
async function rest(o: Opened, method: string, path: string, body?: unknown): Promise<Row[]> {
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

const addAutomation = (o: Opened, name: string, path = HOOK_PATH) =>
  rest(o, 'POST', 'automations', {
    name,
    description: 'আজকের অর্ডার',
    webhook_url: hookBase + path,
  });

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
    const o = await signedIn(true, browser);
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
