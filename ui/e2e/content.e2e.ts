// The content tools in Debian's Chromium against the stand-in: the owner's typed and spoken
// commands reach the content handler, whose writes land in the stand-in's tables; ideas come
// from a scripted (and cut-off) reply or from the offline responder; other accounts never see
// the content tools.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CONTENT_INSTRUCTION } from '../content/tools';
import { launchChromium, startStack, type Stack } from './harness';
import { signInWithPin, spokenWavFile, typeRequest, waitFor } from './support';

interface Message {
  role: string;
  content: unknown;
}
interface AiLog {
  requests: {
    messages: Message[];
    model: string;
    tools?: { function: { name: string } }[];
  }[];
}
type Row = Record<string, unknown>;

const PIN = '482915';
let stack: Stack;
let dir: string;
const extra: Browser[] = [];
let phones = 0;

beforeAll(async () => {
  stack = await startStack();
  dir = await mkdtemp(join(tmpdir(), 'orvo-content-e2e-'));
});

afterAll(async () => {
  for (const b of extra) await b.close().catch(() => {});
  await stack?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const control = <T>(route: string, body: unknown = {}) => stack.standIn.control<T>(route, body);
const script = (body: unknown) => control('ai-script', body);
const aiLog = () => control<AiLog>('ai-log');

/** A fresh account (the owner's or not) signed in on a fresh page of `browser`. */
async function signedInPage(browser: Browser, owner: boolean) {
  const phone = `01961${String(1000000 + ++phones).slice(1)}`;
  await stack.standIn.createAccount(phone, PIN);
  await control('owner', { phone, is_owner: owner });
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await signInWithPin(page, stack.appUrl, phone, PIN);
  return { context, page, errors };
}

/** Rows of a stand-in table as the signed-in page's account sees them. */
async function rows(page: Page, path: string): Promise<Row[]> {
  const session = await page.evaluate(() => localStorage.getItem('ov.session'));
  const token = (JSON.parse(session ?? '{}') as { access_token?: string }).access_token ?? '';
  const res = await fetch(`${stack.standIn.url}/rest/v1/${path}`, {
    headers: { apikey: stack.standIn.anonKey, authorization: `Bearer ${token}` },
  });
  expect(res.status).toBe(200);
  return (await res.json()) as Row[];
}

async function activity(page: Page): Promise<{ kind: string; text: string }[]> {
  return page.evaluate(() => {
    const key = Object.keys(localStorage).find((k) => k.startsWith('ov.activity.'));
    const list = key ? (JSON.parse(localStorage.getItem(key) ?? '[]') as Row[]) : [];
    return list.map((e) => ({ kind: String(e.kind), text: String(e.text) }));
  });
}

const toolNames = (r: AiLog['requests'][number]) => (r.tools ?? []).map((t) => t.function.name);
const toolOutputs = (r: AiLog['requests'][number]) =>
  r.messages.filter((m) => m.role === 'tool').map((m) => m.content);

const BRAND = {
  name: 'Ranna Ghor',
  niche: 'রান্না',
  mode: 'human_touch',
  facebook: ' fb.com/ranna ',
};

describe('content tools in the owner text chat', () => {
  it('saves a described brand: the row, the result for the model and the activity line', async () => {
    const { context, page, errors } = await signedInPage(stack.browser, true);
    try {
      await control('ai-log', { clear: true });
      await script({
        clear: true,
        replies: [
          { tool_calls: [{ name: 'content_save_brand', arguments: BRAND }] },
          { content: 'ব্র্যান্ড সেভ হয়েছে।' },
        ],
      });
      await typeRequest(page, 'আমার একটা চ্যানেল আছে, নাম Ranna Ghor, রান্না নিয়ে।');
      await page.getByText('ব্র্যান্ড সেভ হয়েছে।').waitFor();
      const brands = await rows(page, 'content_brands?select=*');
      expect(brands).toHaveLength(1);
      expect(brands[0]).toMatchObject({ name: 'Ranna Ghor', niche: 'রান্না', posts_per_day: 1 });
      const channels = await rows(page, 'content_channels?select=*');
      expect(channels).toMatchObject([{ platform: 'facebook', handle: 'fb.com/ranna' }]);

      const log = await aiLog();
      expect(log.requests).toHaveLength(2);
      const first = log.requests[0];
      expect(first.model).toBe('orvo-fast');
      expect(toolNames(first)).toEqual(
        expect.arrayContaining(['content_save_brand', 'content_list']),
      );
      expect(first.messages[2]).toEqual({ role: 'system', content: CONTENT_INSTRUCTION });
      expect(toolOutputs(log.requests[1])).toEqual([
        'Created brand "Ranna Ghor" (niche: রান্না, mode: human_touch); channels: facebook.',
      ]);
      expect(await activity(page)).toContainEqual({
        kind: 'content',
        text: '✓ ব্র্যান্ড সেভ করছি: Ranna Ghor',
      });

      // A cut-off idea reply saves only its complete idea.
      await script({
        clear: true,
        replies: [
          {
            tool_calls: [
              { name: 'content_make_ideas', arguments: { brand: 'ranna ghor', count: 2 } },
            ],
          },
          {
            content:
              '{"ideas":[{"topic":"ডিম ভুনা","hook":"h","scenes":[{"seconds":3}]},{"topic":"চিকেন কারি","hook":"cut',
          },
          { content: 'আইডিয়া রাখা হলো।' },
        ],
      });
      await typeRequest(page, 'রান্নার চ্যানেলের জন্য দুইটা আইডিয়া বানাও');
      await page.getByText('আইডিয়া রাখা হলো।').waitFor();
      const cut = await rows(
        page,
        'content_videos?select=topic,status,format&order=created_at.desc',
      );
      expect(cut).toEqual([{ topic: 'ডিম ভুনা', status: 'idea', format: 'short' }]);

      // Unscripted, the offline responder answers the idea prompt.
      await script({
        clear: true,
        replies: [
          {
            tool_calls: [
              { name: 'content_make_ideas', arguments: { brand: 'Ranna Ghor', count: 3 } },
            ],
          },
        ],
      });
      await typeRequest(page, 'আরও তিনটা আইডিয়া');
      const offline = await waitFor('the offline ideas', async () => {
        const list = await rows(page, 'content_videos?select=topic');
        return list.length >= 4 ? list : null;
      });
      const topics = offline.map((v) => String(v.topic));
      expect(new Set(topics).size).toBe(4);
      expect(topics.filter((t) => t.includes('রান্না'))).toHaveLength(3);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('offers no content tool and no content instruction to another account', async () => {
    const { context, page, errors } = await signedInPage(stack.browser, false);
    try {
      await control('ai-log', { clear: true });
      await script({ clear: true, replies: [{ content: 'নমস্কার।' }] });
      await typeRequest(page, 'হ্যালো');
      await page.getByText('নমস্কার।').waitFor();
      const [request] = (await aiLog()).requests;
      expect(
        toolNames(request).filter((n) => n.startsWith('content_') || n === 'business_inbox'),
      ).toEqual([]);
      expect(request.messages.map((m) => m.content)).not.toContain(CONTENT_INSTRUCTION);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('a spoken command reaches content_list', async () => {
    const path = await spokenWavFile(dir, 'amar brand gulo dekhao');
    const browser = await launchChromium([
      '--autoplay-policy=no-user-gesture-required',
      `--use-file-for-fake-audio-capture=${path}`,
    ]);
    extra.push(browser);
    const { context, page, errors } = await signedInPage(browser, true);
    try {
      await control('ai-log', { clear: true });
      await script({
        clear: true,
        transcripts: ['আমার ব্র্যান্ডগুলো দেখাও', 'থামো'],
        replies: [
          { tool_calls: [{ name: 'content_list', arguments: {} }] },
          { content: 'কোনো ব্র্যান্ড নেই।' },
        ],
      });
      await page.keyboard.press('Control+Space');
      const log = await waitFor(
        'the content_list result',
        async () => {
          const l = await aiLog();
          return l.requests.length >= 2 ? l : null;
        },
        45_000,
      );
      expect(log.requests[0].messages.at(-1)).toEqual({
        role: 'user',
        content: 'আমার ব্র্যান্ডগুলো দেখাও',
      });
      expect(toolOutputs(log.requests[1])).toEqual(['No brands yet.']);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
