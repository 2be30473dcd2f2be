// A whole live conversation in Chromium against the live stand-in: the program's conversation
// store, PC bridge and live controller (bundled into a probe page until the main screen exists),
// a fake host answering `pc_tool` from a table, Chromium's fake microphone and camera.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  launchChromium,
  serveStatic,
  startStandIn,
  type StandIn,
  type StaticServer,
} from './harness';
import { waitFor } from './support';
import { buildFrontEnd, type BuiltApp } from './harness/build';
import { CONVERSATION_PAGE, liveToolOutputs, writeConversationPage } from './conversationSupport';

const USER_SAID_NO = 'The user said no. Do not try this again; ask what they want instead.';
const WEBCAM_SENT =
  'The webcam picture was just sent to you as an image. Look at it and describe briefly what you see.';
const CAMERA_QUESTION = 'ক্যামেরা চালু করে আপনাকে দেখব?';
const PIN = '482915';

// The fake host: pc_tool from a table, window calls recorded.
function fakeHost() {
  const table: Record<string, (a: Record<string, unknown>) => string> = {
    system_info: () => 'OS: Test Linux; RAM: 8 GB',
    run_command: (a) => `ran: ${String(a.command)}`,
    close_app: (a) => `closed ${String(a.name)}`,
    screenshot: () =>
      'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AKp//2Q==',
  };
  const calls: [string, unknown][] = [];
  let minimised = false;
  const w = window as unknown as Record<string, unknown>;
  w.__hostCalls = calls;
  w.__ORVO__ = {
    invoke: async (command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      if (command === 'pc_tool') {
        const run = table[String(args.name)];
        if (!run) throw `unknown tool ${String(args.name)}`;
        return run((args.args ?? {}) as Record<string, unknown>);
      }
      if (command === 'window.isMinimized') return minimised;
      if (command === 'window.minimize') minimised = true;
      if (command === 'window.unminimize') minimised = false;
      if (command === 'app.version') return '9.9.9';
      return null;
    },
    listen: () => () => {},
  };
}

interface Received {
  kind: string;
  text?: string;
  bytes?: number;
  message?: Record<string, unknown>;
}
interface LiveLog {
  connections: { id: string; conversation: string; open: boolean; received: Received[] }[];
  conversations: { id: string; connections: string[]; received: Received[] }[];
}
interface State {
  running: boolean;
  connecting: boolean;
  approval: string | null;
  notice: string;
  cameraOn: boolean;
  history: { role: string; content: string }[];
  activity: { kind: string; text: string }[];
}

let standIn: StandIn;
let app: BuiltApp;
let site: StaticServer;
let browser: Browser;
let dir: string;
let phones = 0;

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), 'orvo-conversation-e2e-'));
  standIn = await startStandIn();
  // The built program gives the page its microphone worklet at the fixed path.
  app = await buildFrontEnd({ backendUrl: standIn.url, anonKey: standIn.anonKey });
  await writeConversationPage(app.outDir, standIn);
  site = await serveStatic(app.outDir);
  browser = await launchChromium(['--autoplay-policy=no-user-gesture-required']);
}, 180_000);

afterAll(async () => {
  await browser?.close().catch(() => {});
  await site?.close();
  await app?.remove();
  await standIn?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const control = <T>(route: string, body: unknown = {}) => standIn.control<T>(route, body);
const send = (steps: unknown[]) => control('live-send', { steps });
const liveLog = () => control<LiveLog>('live-log');
const state = (page: Page) =>
  page.evaluate(() => (window as unknown as { liveState(): State }).liveState());
const toggle = (page: Page) =>
  page.evaluate(
    () => void (window as unknown as { live: { toggle(): Promise<void> } }).live.toggle(),
  );

/** A signed-in probe page of a fresh account; returns the page and the account's id. */
async function openPage(): Promise<{ page: Page; userId: string; errors: string[] }> {
  const phone = `01961${String(1000000 + ++phones).slice(1)}`;
  await standIn.createAccount(phone, PIN);
  const context = await browser.newContext();
  await context.addInitScript(fakeHost);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(site.url + CONVERSATION_PAGE);
  await page.waitForFunction(() => 'startConversation' in window);
  const userId = await page.evaluate(
    (cfg) =>
      (window as unknown as { startConversation(c: unknown): Promise<string> }).startConversation(
        cfg,
      ),
    { base: standIn.url, anonKey: standIn.anonKey, phone, pin: PIN },
  );
  return { page, userId, errors };
}

const toolOutputs = liveToolOutputs;

const allReceived = async () => (await liveLog()).conversations.flatMap((c) => c.received);

describe('a live conversation', () => {
  it('runs tools, settles approvals by voice and button, looks through the camera and ends on its stop word', async () => {
    await control('reset');
    const { page, userId, errors } = await openPage();
    await page.evaluate(() => {
      const w = window as unknown as {
        addHistory(r: string, c: string): void;
        setProfile(p: unknown): void;
      };
      for (let i = 0; i < 10; i++) w.addHistory(i % 2 ? 'assistant' : 'user', `entry ${i}`);
      w.setProfile({ pcControl: true });
    });
    await toggle(page);
    await waitFor('the call to be ready', async () => {
      const s = await state(page);
      return s.running && !s.connecting;
    });

    // The setup: the recent-chat block of the last 8 entries and the tools.
    const setup = JSON.stringify((await allReceived()).find((r) => r.kind === 'setup')?.message);
    expect(setup).toContain('Recent chat for context:');
    expect(setup).toContain('User: entry 2');
    expect(setup).not.toContain('entry 1\\n');
    for (const tool of ['system_info', 'run_command', 'screen_task', 'camera_look']) {
      expect(setup).toContain(`"${tool}"`);
    }

    // A tool without a question.
    await send([{ type: 'tool_call', calls: [{ id: 'info', name: 'system_info', args: {} }] }]);
    await waitFor('system_info', async () => toolOutputs(await allReceived()).info);
    expect(toolOutputs(await allReceived()).info).toBe('OS: Test Linux; RAM: 8 GB');

    // run_command asks; a heard yes settles it and the command runs.
    await send([
      {
        type: 'tool_call',
        calls: [{ id: 'cmd', name: 'run_command', args: { command: 'echo hi' } }],
      },
    ]);
    expect(await waitFor('the question', async () => (await state(page)).approval)).toBe(
      'এই কমান্ড চালাব:\necho hi',
    );
    await send([{ type: 'heard', text: 'হ্যাঁ, করো' }, { type: 'turn_done' }]);
    expect(await waitFor('run_command', async () => toolOutputs(await allReceived()).cmd)).toBe(
      'ran: echo hi',
    );
    expect((await state(page)).approval).toBeNull();

    // close_app starts screen sharing, then is refused by voice.
    await send([
      { type: 'tool_call', calls: [{ id: 'close', name: 'close_app', args: { name: 'notepad' } }] },
    ]);
    await waitFor('the close question', async () => (await state(page)).approval);
    await send([{ type: 'heard', text: 'না' }, { type: 'turn_done' }]);
    expect(await waitFor('close_app', async () => toolOutputs(await allReceived()).close)).toBe(
      USER_SAID_NO,
    );
    await waitFor('desktop pictures', async () =>
      (await allReceived()).some((r) => r.kind === 'video'),
    );

    // camera_look with the camera off: asked, answered by the button, the picture sent.
    const videoBefore = (await allReceived()).filter((r) => r.kind === 'video').length;
    await send([{ type: 'tool_call', calls: [{ id: 'cam', name: 'camera_look', args: {} }] }]);
    expect(await waitFor('the camera question', async () => (await state(page)).approval)).toBe(
      CAMERA_QUESTION,
    );
    await page.evaluate(() =>
      (window as unknown as { answerApproval(y: boolean): void }).answerApproval(true),
    );
    expect(
      await waitFor('camera_look', async () => toolOutputs(await allReceived()).cam, 30_000),
    ).toBe(WEBCAM_SENT);
    expect((await state(page)).cameraOn).toBe(true);
    await waitFor(
      'more pictures',
      async () => (await allReceived()).filter((r) => r.kind === 'video').length > videoBefore + 1,
    );

    // A Hindi-looking turn is heard again from the call's microphone audio.
    await control('ai-script', { clear: true, transcripts: ['আমি ভালো আছি'] });
    await control('ai-log', { clear: true });
    await send([
      { type: 'heard', text: 'kya haal hai' },
      { type: 'said', text: 'ভালো' },
      { type: 'turn_done' },
    ]);
    await waitFor('the corrected entry', async () =>
      (await state(page)).history.some((e) => e.role === 'user' && e.content === 'আমি ভালো আছি'),
    );
    const heardAgain = await control<{ audio: { ms: number }[] }>('ai-log');
    expect(heardAgain.audio[0].ms).toBeGreaterThanOrEqual(500);
    expect((await state(page)).history.some((e) => e.content === 'kya haal hai')).toBe(false);

    // A dropped socket resumes the same conversation.
    await send([{ type: 'drop' }]);
    await waitFor(
      'a second socket',
      async () =>
        (await liveLog()).connections.filter((c) => c.open).length === 1 &&
        (await liveLog()).connections.length === 2,
    );
    expect((await liveLog()).conversations).toHaveLength(1);

    // 'থামো' ends the call after it is stored.
    await send([{ type: 'heard', text: 'থামো' }, { type: 'turn_done' }]);
    await waitFor('the end', async () => !(await state(page)).running);
    const s = await state(page);
    expect(s.history.at(-1)).toEqual({ role: 'user', content: 'থামো' });
    expect(s.notice).toBe('');
    expect(s.activity.map((a) => a.text)).toEqual(
      expect.arrayContaining([
        'লাইভ কথোপকথন শুরু (পিসি কন্ট্রোলসহ)',
        '✓ এই কমান্ড চালাব:\necho hi',
        '📷 ক্যামেরা দিয়ে দেখছি',
      ]),
    );

    // What the page stored is what the owner sees on the next start.
    const stored = await page.evaluate(
      (id) => ({
        history: JSON.parse(localStorage.getItem('ov.history.' + id) ?? '[]') as unknown[],
        activity: JSON.parse(localStorage.getItem('ov.activity.' + id) ?? '[]') as {
          text: string;
        }[],
      }),
      userId,
    );
    expect(stored.history).toEqual(s.history);
    expect(stored.activity.map((a) => a.text)).toEqual(s.activity.map((a) => a.text));

    // The diagnostics record of the call.
    const access = await page.evaluate(
      () => JSON.parse(localStorage.getItem('ov.session') ?? '{}').access_token as string,
    );
    const rows = await waitFor('the live record', async () => {
      const r = await fetch(standIn.url + '/rest/v1/app_diag?kind=eq.live&select=*', {
        headers: { apikey: standIn.anonKey, authorization: 'Bearer ' + access },
      });
      const list = (await r.json()) as { data: Record<string, unknown>; device: string }[];
      return list.length > 0 && list;
    });
    expect(rows[0].data).toMatchObject({ reason: 'user', camera: true, screen: true });
    expect(rows[0].device).toHaveLength(80);
    const hostCalls = await page.evaluate(() =>
      (window as unknown as { __hostCalls: [string, unknown][] }).__hostCalls.map((c) => c[0]),
    );
    expect(hostCalls).toContain('window.minimize');
    expect(hostCalls.at(-1) === 'window.setFocus' || hostCalls.includes('window.unminimize')).toBe(
      true,
    );
    expect(errors).toEqual([]);
    await page.context().close();
  }, 120_000);

  it('a token window that runs out while the owner talks starts a new call; a drop there ends it with its reason', async () => {
    await control('reset');
    await control('live-config', { window_seconds: 6, autoHandle: false });
    const { page, errors } = await openPage();
    await page.evaluate(() => {
      const w = window as unknown as { addHistory(r: string, c: string): void };
      for (let i = 0; i < 12; i++) w.addHistory('user', `line ${i}`);
    });
    await toggle(page);
    await waitFor('the call', async () => (await state(page)).running);
    await send([
      { type: 'heard', text: 'শুনছ' },
      { type: 'said', text: 'হ্যাঁ' },
      { type: 'turn_done' },
    ]);
    const conversations = await waitFor(
      'a second conversation',
      async () => {
        const log = await liveLog();
        return log.conversations.length === 2 && log;
      },
      20_000,
    );
    const setups = conversations.conversations.map((c) =>
      JSON.stringify(c.received.find((r) => r.kind === 'setup')?.message),
    );
    expect(setups[1]).toContain('User: শুনছ');
    expect(setups[1]).toContain('You: হ্যাঁ');
    expect(setups[1]).not.toContain('line 5');
    await waitFor('the new call', async () => (await state(page)).running);
    await control('live-config', { window_seconds: 600 });
    await send([{ type: 'drop', code: 1011, reason: 'gone' }]);
    const notice = await waitFor('the notice', async () => (await state(page)).notice, 30_000);
    expect(notice).toMatch(/^লাইভ কথোপকথন বন্ধ হয়ে গেছে \(.+\)। সাধারণ 🎤 দিয়ে কথা বলা যাবে।$/);
    await new Promise((r) => setTimeout(r, 1500));
    expect((await liveLog()).conversations).toHaveLength(2);
    expect((await state(page)).running).toBe(false);
    expect(errors).toEqual([]);
    await page.context().close();
  }, 120_000);
});

describe('a phone request', () => {
  it("is claimed, asks the phone before run_command, runs after a yes and reports the gateway's text", async () => {
    await control('reset');
    const { page, errors } = await openPage();
    const access = await page.evaluate(
      () => JSON.parse(localStorage.getItem('ov.session') ?? '{}').access_token as string,
    );
    const rpc = async (name: string, body: unknown) => {
      const r = await fetch(`${standIn.url}/rest/v1/rpc/${name}`, {
        method: 'POST',
        headers: {
          apikey: standIn.anonKey,
          authorization: 'Bearer ' + access,
          'content-type': 'application/json',
        },
        body: JSON.stringify(body),
      });
      return (await r.json()) as Record<string, unknown>;
    };
    const read = async (path: string) =>
      (await (
        await fetch(`${standIn.url}/rest/v1/${path}`, {
          headers: { apikey: standIn.anonKey, authorization: 'Bearer ' + access },
        })
      ).json()) as Record<string, unknown>[];
    await control('ai-script', {
      clear: true,
      replies: [
        { tool_calls: [{ name: 'run_command', arguments: { command: 'echo phone' } }] },
        { content: 'কমান্ডটা চালিয়েছি।' },
      ],
    });
    await page.evaluate(() =>
      (window as unknown as { setProfile(p: unknown): void }).setProfile({ pcControl: true }),
    );
    const added = await rpc('pc_task_add', { p_text: 'একটা কমান্ড চালাও' });
    await page.evaluate(() => (window as unknown as { startPhone(): void }).startPhone());

    const asking = await waitFor('the question on the phone', async () => {
      const [row] = await read(`pc_tasks?id=eq.${String(added.id)}&select=*`);
      return row?.status === 'confirm' && row;
    });
    expect(asking.result).toBe('এই কমান্ড চালাব:\necho phone');
    await rpc('pc_task_answer', { p_id: added.id, p_answer: true });
    const done = await waitFor('the outcome', async () => {
      const [row] = await read(`pc_tasks?id=eq.${String(added.id)}&select=*`);
      return row?.status === 'done' && row;
    });
    expect(done.result).toBe('কমান্ডটা চালিয়েছি।');
    const history = await waitFor('the answer in the history', async () => {
      const h = (await state(page)).history;
      return h.length >= 2 && h;
    });
    expect(history).toEqual([
      { role: 'user', content: '📱 একটা কমান্ড চালাও' },
      { role: 'assistant', content: 'কমান্ডটা চালিয়েছি।' },
    ]);
    const hostCalls = await page.evaluate(() =>
      (
        window as unknown as { __hostCalls: [string, { name?: string; args?: unknown }][] }
      ).__hostCalls.filter((c) => c[0] === 'pc_tool'),
    );
    expect(hostCalls.map((c) => c[1])).toEqual([
      { name: 'run_command', args: { command: 'echo phone' } },
    ]);
    const deviceId = await page.evaluate(() =>
      (window as unknown as { deviceId(): string }).deviceId(),
    );
    const [device] = await read(`devices?id=eq.${deviceId}&select=*`);
    expect(device).toMatchObject({ kind: 'desktop', name: 'Windows PC', app_version: '9.9.9' });

    // A cancel while the PC waits for the phone: nothing more is written.
    await control('ai-script', {
      replies: [
        { tool_calls: [{ name: 'run_command', arguments: { command: 'echo two' } }] },
        { content: 'x' },
      ],
    });
    const second = await rpc('pc_task_add', { p_text: 'আরেকটা' });
    await waitFor('the second question', async () => {
      const [row] = await read(`pc_tasks?id=eq.${String(second.id)}&select=*`);
      return row?.status === 'confirm';
    });
    await rpc('pc_task_cancel', { p_id: second.id });
    // The request keeps the question as its result, and that is what the history shows.
    await waitFor(
      'the cancelled request in the history',
      async () => (await state(page)).history.at(-1)?.content === 'এই কমান্ড চালাব:\necho two',
    );
    const [after] = await read(`pc_tasks?id=eq.${String(second.id)}&select=*`);
    expect(after).toMatchObject({ status: 'cancelled', result: 'এই কমান্ড চালাব:\necho two' });
    expect(
      await page.evaluate(
        () =>
          (window as unknown as { __hostCalls: [string][] }).__hostCalls.filter(
            (c) => c[0] === 'pc_tool',
          ).length,
      ),
    ).toBe(1);
    await page.evaluate(() => (window as unknown as { stopPhone(): void }).stopPhone());
    expect(errors).toEqual([]);
    await page.context().close();
  }, 120_000);
});
