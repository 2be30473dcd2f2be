// The content backend through the agent loop in Debian's Chromium: the chat tools render a real
// video on the stand-in, ask before posting (no → nothing is posted, yes → one line per
// platform), and an autopilot video waiting for approval is approved and posted by number.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { UI_ROOT, startStack, type Stack } from './harness';
import { signInWithPin, typeRequest, waitFor } from './support';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const USER_SAID_NO = 'The user said no. Do not try this again; ask what they want instead.';
const PIN = '482915';
const PHONE = '01962000001';
type Row = Record<string, unknown>;
interface AiLog {
  requests: { messages: { role: string; content: unknown }[] }[];
}

let stack: Stack;
beforeAll(async () => {
  stack = await startStack();
});
afterAll(async () => {
  await stack?.close();
});

const control = <T>(route: string, body: unknown = {}) => stack.standIn.control<T>(route, body);

async function tokenOf(page: Page): Promise<string> {
  const session = await page.evaluate(() => localStorage.getItem('ov.session'));
  return (JSON.parse(session ?? '{}') as { access_token?: string }).access_token ?? '';
}

async function rest(page: Page, path: string, init: { method?: string; body?: unknown } = {}) {
  const res = await fetch(`${stack.standIn.url}/rest/v1/${path}`, {
    method: init.method ?? (init.body === undefined ? 'GET' : 'POST'),
    headers: {
      apikey: stack.standIn.anonKey,
      authorization: `Bearer ${await tokenOf(page)}`,
      'content-type': 'application/json',
      prefer: 'return=representation',
    },
    body: init.body === undefined ? undefined : JSON.stringify(init.body),
  });
  expect(res.status).toBeLessThan(300);
  return (await res.json()) as Row[];
}

/** The tool results the model was given by its last request, in order. */
async function toolResults(): Promise<unknown[]> {
  const last = (await control<AiLog>('ai-log')).requests.at(-1);
  return (last?.messages ?? []).filter((m) => m.role === 'tool').map((m) => m.content);
}

async function shot(page: Page, name: string) {
  await mkdir(SCREENS_DIR, { recursive: true });
  await page.setViewportSize({ width: 380, height: 560 });
  await page.screenshot({ path: join(SCREENS_DIR, `content-backend-${name}-380x560.png`) });
  await page.setViewportSize({ width: 1280, height: 800 });
}

/** The app's posting calls the stand-in received (its CORS preflights left out). */
const postRequests = async () =>
  (
    await control<{ requests: { method: string }[] }>('requests?path=/functions/v1/content-post')
  ).requests.filter((r) => r.method === 'POST');

describe('content backend through the agent loop', () => {
  it(
    'renders, asks before posting, posts, and approves a waiting video by number',
    { timeout: 240_000 },
    async () => {
      await stack.standIn.createAccount(PHONE, PIN);
      await control('owner', { phone: PHONE, is_owner: true });
      const context = await stack.browser.newContext();
      const page = await context.newPage();
      const errors: string[] = [];
      page.on('pageerror', (e) => errors.push(e.message));
      try {
        await signInWithPin(page, stack.appUrl, PHONE, PIN);
        const [brand] = await rest(page, 'content_brands', {
          body: { name: 'Ranna Ghor', niche: 'রান্না', asset_rules: { sfx: 'low' } },
        });
        await control('content-connect', {
          brand_id: brand.id,
          platforms: ['facebook', 'youtube'],
        });
        const plan = {
          title: 'ডিম ভুনা',
          caption: 'সহজ ডিম ভুনা',
          hashtags: ['রান্না'],
          scenes: [
            { seconds: 3, on_screen_text: 'ডিম ভুনা', voice: '', sound: '', visual: '' },
            { seconds: 3, on_screen_text: 'পেঁয়াজ কুচি', voice: '', sound: 'whoosh', visual: '' },
          ],
        };
        const [idea] = await rest(page, 'content_videos', {
          body: { brand_id: brand.id, topic: 'ডিম ভুনা', hook: 'থামুন!', plan, status: 'approved' },
        });

        // content_make_video: the render starts and its file appears.
        await control('ai-log', { clear: true });
        await control('ai-script', {
          clear: true,
          replies: [
            {
              tool_calls: [
                { name: 'content_make_video', arguments: { brand: 'Ranna Ghor', topic: 'ডিম' } },
              ],
            },
            { content: 'ভিডিও বানানো শুরু হয়েছে।' },
          ],
        });
        await typeRequest(page, 'ডিম ভুনার ভিডিওটা বানাও');
        await page.getByText('ভিডিও বানানো শুরু হয়েছে।').waitFor();
        expect(await toolResults()).toEqual([
          'Started rendering "ডিম ভুনা" (6 s). It appears in Content studio in about a minute.',
        ]);
        await control('content-settle');
        const [made] = await rest(page, `content_videos?id=eq.${String(idea.id)}&select=*`);
        const media = made.media as Row;
        expect(media.status).toBe('ready');
        const file = await fetch(String(media.video_url), { headers: { range: 'bytes=0-15' } });
        expect(file.status).toBe(206);
        expect(Buffer.from(await file.arrayBuffer()).toString('latin1', 4, 8)).toBe('ftyp');

        // content_post_video asks first; no posts nothing.
        const postScript = (answer: string) =>
          control('ai-script', {
            clear: true,
            replies: [
              { tool_calls: [{ name: 'content_post_video', arguments: { brand: 'Ranna Ghor' } }] },
              { content: answer },
            ],
          });
        await control('ai-log', { clear: true });
        await postScript('ঠিক আছে, পোস্ট করলাম না।');
        await typeRequest(page, 'ভিডিওটা পোস্ট করো');
        const label = page.getByTestId('approval-label');
        await label.waitFor();
        expect(await label.innerText()).toBe('ভিডিও পোস্ট করব: Ranna Ghor (সব যুক্ত চ্যানেলে)');
        await shot(page, 'post-approval');
        await page.getByRole('button', { name: 'না', exact: true }).click();
        await page.getByText('ঠিক আছে, পোস্ট করলাম না।').waitFor();
        expect(await toolResults()).toEqual([USER_SAID_NO]);
        expect(await postRequests()).toEqual([]);

        // Yes posts, one line per platform.
        await control('ai-log', { clear: true });
        await postScript('পোস্ট হয়েছে।');
        await typeRequest(page, 'ভিডিওটা পোস্ট করো');
        await page.getByTestId('approval-label').waitFor();
        await page.getByRole('button', { name: 'হ্যাঁ, করো' }).click();
        await page.getByText('পোস্ট হয়েছে।').waitFor();
        const [posted] = await toolResults();
        expect(posted).toMatch(
          /^"ডিম ভুনা": facebook posted \(http:\/\/127\.0\.0\.1:\d+\/__platform\/facebook\/[0-9a-f]{24}\); youtube posted \(http:\/\/127\.0\.0\.1:\d+\/__platform\/youtube\/[0-9a-f]{24}\)$/,
        );
        expect(await postRequests()).toHaveLength(1);

        // An autopilot video waits; content_approvals then content_approve "1" "now" posts it.
        await rest(page, `content_brands?id=eq.${String(brand.id)}`, {
          method: 'PATCH',
          body: { autopilot: 'approve' },
        });
        const run = await stack.standIn.fn('content-autopilot', {}, await tokenOf(page));
        expect(run.status).toBe(200);
        await control('content-settle');
        const waiting = await waitFor('the waiting video', async () => {
          const list = await rest(page, 'content_videos?autopilot->>state=eq.waiting&select=*');
          return list.length === 1 ? list[0] : null;
        });
        await control('ai-log', { clear: true });
        await control('ai-script', {
          clear: true,
          replies: [
            { tool_calls: [{ name: 'content_approvals', arguments: {} }] },
            { tool_calls: [{ name: 'content_approve', arguments: { id: '1', when: 'now' } }] },
            { content: 'অনুমোদিত ভিডিও পোস্ট হলো।' },
          ],
        });
        await typeRequest(page, 'অপেক্ষার ভিডিওটা এখনই পোস্ট করো');
        await page.getByTestId('approval-label').waitFor();
        await page.getByRole('button', { name: 'হ্যাঁ, করো' }).click();
        await page.getByText('অনুমোদিত ভিডিও পোস্ট হলো।').waitFor();
        const [summary, approved] = await toolResults();
        const topic = String(waiting.topic);
        expect(String(summary)).toContain(
          `1. [${String(waiting.id).slice(0, 8)}] Ranna Ghor: "${topic}" — AI `,
        );
        expect(String(summary)).toContain('will post to facebook, youtube');
        expect(approved).toMatch(
          new RegExp(
            `^"${topic.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}": facebook posted \\(.+\\); youtube posted \\(.+\\)$`,
          ),
        );
        const [after] = await rest(page, `content_videos?id=eq.${String(waiting.id)}&select=*`);
        expect(after.status).toBe('posted');
        expect((after.autopilot as Row).state).toBe('done');
        expect(errors).toEqual([]);
      } finally {
        await context.close();
      }
    },
  );
});
