// A whole live conversation in Chromium against the live stand-in: the program's conversation
// store, PC bridge and live controller (bundled into a probe page until the main screen exists),
// a fake host answering `pc_tool` from a table, a spoken espeak-ng WAV as the microphone and
// Chromium's fake camera. At the end, what the page stored, what the stand-in received and the
// call's diagnostics record are each compared entry by entry with what the conversation was.
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { PictureNote } from '../../devserver/src/live/pictures';
import {
  launchChromium,
  serveStatic,
  startStandIn,
  type StandIn,
  type StaticServer,
} from './harness';
import { waitFor } from './support';
import { bestEnvelopeMatch, samplesOf } from './audioSupport';
import { buildFrontEnd, type BuiltApp } from './harness/build';
import {
  CONVERSATION_PAGE,
  liveToolOutputs,
  liveToolResponses,
  recentChatLines,
  rms,
  setupParts,
  talkingMicFiles,
  writeConversationPage,
} from './conversationSupport';

const USER_SAID_NO = 'The user said no. Do not try this again; ask what they want instead.';
const WEBCAM_SENT =
  'The webcam picture was just sent to you as an image. Look at it and describe briefly what you see.';
const CLAIM_NOTE =
  '[App note, not the owner] You just said it was done, but no tool ran in this turn, so nothing happened. Tell the owner honestly in one short sentence, then really do it with the tools now.';
const CAMERA_QUESTION = 'ক্যামেরা চালু করে আপনাকে দেখব?';
const COMMAND_LABEL = 'এই কমান্ড চালাব:\necho hi';
const CANCELLED_FROM_PHONE = 'মোবাইল থেকে বাতিল করা হয়েছে।';
const PIN = '482915';
/** What the fake microphone says, without pauses (Hindi as a Bangla transcriber mishears it). */
const SPOKEN = 'kya haal hai bhai, sab theek hai na, chalo ab kaam karte hain, bahut accha';

// The fake host: pc_tool from a table, window calls recorded, and the address of every live
// socket the page opens (its token is in the query).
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
  const sockets: { url: string; opened: number; closed: number | null }[] = [];
  w.__sockets = sockets;
  const Base = window.WebSocket;
  window.WebSocket = class extends Base {
    private readonly note: { url: string; opened: number; closed: number | null };
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      this.note = { url: String(url), opened: performance.now(), closed: null };
      sockets.push(this.note);
    }
    close(code?: number, reason?: string): void {
      this.note.closed ??= performance.now();
      super.close(code, reason);
    }
  };
}

interface Received {
  kind: string;
  text?: string;
  bytes?: number;
  handle?: string;
  message?: Record<string, unknown>;
}
interface LiveLog {
  connections: {
    id: string;
    conversation: string;
    open: boolean;
    handle: string;
    received: Received[];
  }[];
  conversations: { id: string; connections: string[]; handles: string[]; received: Received[] }[];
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
interface DiagRow {
  kind: string;
  data: Record<string, unknown>;
  device: string;
}

let standIn: StandIn;
let app: BuiltApp;
let site: StaticServer;
let browser: Browser;
let dir: string;
let mic: { mic: string; source16: string };
let phones = 0;

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), 'orvo-conversation-e2e-'));
  mic = talkingMicFiles(dir, SPOKEN);
  standIn = await startStandIn();
  // The built program gives the page its microphone worklet at the fixed path.
  app = await buildFrontEnd({ backendUrl: standIn.url, anonKey: standIn.anonKey });
  await writeConversationPage(app.outDir, standIn);
  site = await serveStatic(app.outDir);
  browser = await launchChromium([
    `--use-file-for-fake-audio-capture=${mic.mic}`,
    '--autoplay-policy=no-user-gesture-required',
  ]);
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
const pictures = async () => (await control<{ pictures: PictureNote[] }>('live-pictures')).pictures;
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

/** History and activity (oldest first, with their order of time checked) as the page saved them. */
async function saved(page: Page, userId: string) {
  const stored = await page.evaluate(
    (id) => ({
      history: JSON.parse(localStorage.getItem('ov.history.' + id) ?? '[]') as {
        role: string;
        content: string;
      }[],
      activity: JSON.parse(localStorage.getItem('ov.activity.' + id) ?? '[]') as {
        t: number;
        kind: string;
        text: string;
      }[],
    }),
    userId,
  );
  // Newest first.
  for (let i = 1; i < stored.activity.length; i++) {
    expect(stored.activity[i - 1].t).toBeGreaterThanOrEqual(stored.activity[i].t);
  }
  return {
    history: stored.history.map((e) => ({ role: e.role, content: e.content })),
    activity: stored.activity.map((a) => [a.kind, a.text]).reverse(),
  };
}

/** The account's diagnostics records of live calls, oldest first. */
async function liveRecords(page: Page, count: number): Promise<DiagRow[]> {
  const access = await page.evaluate(
    () => JSON.parse(localStorage.getItem('ov.session') ?? '{}').access_token as string,
  );
  return waitFor(`${count} live records`, async () => {
    const r = await fetch(
      standIn.url + '/rest/v1/app_diag?kind=eq.live&select=*&order=created_at.asc,id.asc',
      { headers: { apikey: standIn.anonKey, authorization: 'Bearer ' + access } },
    );
    const list = (await r.json()) as DiagRow[];
    return list.length >= count && list;
  });
}

const userAgent = (page: Page) => page.evaluate(() => navigator.userAgent);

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
    const setup = setupParts((await allReceived()).find((r) => r.kind === 'setup')?.message);
    expect(recentChatLines(setup.system)).toEqual([
      'User: entry 2',
      'You: entry 3',
      'User: entry 4',
      'You: entry 5',
      'User: entry 6',
      'You: entry 7',
      'User: entry 8',
      'You: entry 9',
    ]);
    // PC control with the screen shared: the PC tools (with the pointer tools), screen_task and
    // camera_look; no manager or automations for a plain account.
    expect(setup.tools).toEqual(
      expect.arrayContaining([
        'system_info',
        'run_command',
        'close_app',
        'screenshot',
        'click',
        'screen_task',
        'camera_look',
      ]),
    );
    expect(setup.tools.at(-1)).toBe('camera_look');
    expect(setup.tools).not.toContain('ask_manager');
    expect(setup.tools).not.toContain('run_automation');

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
      COMMAND_LABEL,
    );
    // The model has nothing to run yet: the question holds it.
    await new Promise((r) => setTimeout(r, 300));
    expect(toolOutputs(await allReceived()).cmd).toBeUndefined();
    await send([{ type: 'heard', text: 'হ্যাঁ, করো' }]);
    expect(await waitFor('run_command', async () => toolOutputs(await allReceived()).cmd)).toBe(
      'ran: echo hi',
    );
    expect((await state(page)).approval).toBeNull();
    await send([{ type: 'turn_done' }]);

    // close_app starts screen sharing, then is refused by voice.
    await send([
      { type: 'tool_call', calls: [{ id: 'close', name: 'close_app', args: { name: 'notepad' } }] },
    ]);
    expect(await waitFor('the close question', async () => (await state(page)).approval)).toBe(
      'বন্ধ করব: notepad',
    );
    await send([{ type: 'heard', text: 'না' }]);
    expect(await waitFor('close_app', async () => toolOutputs(await allReceived()).close)).toBe(
      USER_SAID_NO,
    );
    await send([{ type: 'turn_done' }]);
    // The desktop pictures: the fake host's 1 × 1 screenshot.
    await waitFor('desktop pictures', async () =>
      (await pictures()).some((p) => p.width === 1 && p.format === 'jpeg'),
    );

    // camera_look with the camera off: asked, answered by the button, the picture sent.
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
    // The snapshot at the camera's own width (at most 1280), then live frames of at most 512.
    const camera = await waitFor('the snapshot and live frames', async () => {
      const list = (await pictures()).filter((p) => p.width !== 1);
      return list.filter((p) => p.width! <= 512).length >= 2 && list;
    });
    expect(camera.every((p) => p.format === 'jpeg' && p.mimeType === 'image/jpeg')).toBe(true);
    expect(camera.filter((p) => p.width! > 512)).toHaveLength(1);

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
    const heardAgain = await control<{ audio: { ms: number; wav_base64: string }[] }>('ai-log');
    expect(heardAgain.audio).toHaveLength(1);
    expect(heardAgain.audio[0].ms).toBeGreaterThanOrEqual(500);
    // The audio is the spoken microphone: loud as the source, and shaped like it.
    const resent = samplesOf(Buffer.from(heardAgain.audio[0].wav_base64, 'base64'));
    const source = samplesOf(await readFile(mic.source16));
    expect(rms(resent)).toBeGreaterThan(rms(source) * 0.3);
    expect(bestEnvelopeMatch(resent, source)).toBeGreaterThan(0.8);

    // The model claims work that never ran: one warning and one note to the model.
    await send([
      { type: 'heard', text: 'ছবিটা পাঠাও' },
      { type: 'said', text: 'পাঠানো হয়েছে' },
      { type: 'turn_done' },
    ]);
    await waitFor('the app note', async () => (await allReceived()).some((r) => r.kind === 'text'));

    // A dropped socket resumes the same conversation, where the next tool call is answered.
    await send([{ type: 'drop' }]);
    const resumed = await waitFor('a second socket', async () => {
      const log = await liveLog();
      return (
        log.connections.filter((c) => c.open).length === 1 && log.connections.length === 2 && log
      );
    });
    expect(resumed.conversations).toHaveLength(1);
    expect(resumed.conversations[0].connections).toEqual(resumed.connections.map((c) => c.id));
    expect(resumed.conversations[0].handles).toContain(resumed.connections[1].handle);
    await send([{ type: 'tool_call', calls: [{ id: 'info2', name: 'system_info', args: {} }] }]);
    await waitFor('system_info again', async () => toolOutputs(await allReceived()).info2);

    // 'থামো' ends the call after it is stored.
    await send([{ type: 'heard', text: 'থামো' }, { type: 'turn_done' }]);
    await waitFor('the end', async () => !(await state(page)).running);
    const s = await state(page);
    expect(s.notice).toBe('');

    // Entry by entry: what the page keeps, what the stand-in got and the call's record.
    const history = [
      ...Array.from({ length: 10 }, (_, i) => ({
        role: i % 2 ? 'assistant' : 'user',
        content: `entry ${i}`,
      })),
      { role: 'user', content: 'হ্যাঁ, করো' },
      { role: 'user', content: 'না' },
      { role: 'user', content: 'আমি ভালো আছি' },
      { role: 'assistant', content: 'ভালো' },
      { role: 'user', content: 'ছবিটা পাঠাও' },
      { role: 'assistant', content: 'পাঠানো হয়েছে' },
      { role: 'user', content: 'থামো' },
    ];
    const activity = [
      ['voice', 'লাইভ কথোপকথন শুরু (পিসি কন্ট্রোলসহ)'],
      ['pc', '✓ পিসির অবস্থা দেখছি'],
      ['pc', '✓ ' + COMMAND_LABEL],
      ['voice', 'আপনি: হ্যাঁ, করো'],
      ['pc', '🖥 লাইভ কথায় স্ক্রিন দেখছি'],
      ['pc', '✗ বন্ধ করব: notepad (না বলেছেন)'],
      ['voice', 'আপনি: না'],
      ['pc', '📷 ক্যামেরা দিয়ে দেখছি'],
      ['pc', '✓ ক্যামেরা দিয়ে দেখছি'],
      ['voice', 'আপনি: kya haal hai'],
      ['voice', 'আপনি (ঠিক করে শোনা): আমি ভালো আছি'],
      ['pc', '⚠ Orvo বলেছে কাজ হয়েছে, কিন্তু কোনো কাজ চলেনি'],
      ['voice', 'আপনি: ছবিটা পাঠাও'],
      ['pc', '✓ পিসির অবস্থা দেখছি'],
      ['voice', 'আপনি: থামো'],
    ];
    expect(s.history).toEqual(history);
    expect(await saved(page, userId)).toEqual({ history, activity });

    const received = await allReceived();
    expect(liveToolResponses(received)).toEqual([
      { id: 'info', name: 'system_info', output: 'OS: Test Linux; RAM: 8 GB' },
      { id: 'cmd', name: 'run_command', output: 'ran: echo hi' },
      { id: 'close', name: 'close_app', output: USER_SAID_NO },
      { id: 'cam', name: 'camera_look', output: WEBCAM_SENT },
      { id: 'info2', name: 'system_info', output: 'OS: Test Linux; RAM: 8 GB' },
    ]);
    expect(received.filter((r) => r.kind === 'text').map((r) => r.text)).toEqual([CLAIM_NOTE]);

    const rows = await liveRecords(page, 1);
    expect(rows).toHaveLength(1);
    expect(rows[0].data).toMatchObject({
      reason: 'user',
      camera: true,
      screen: true,
      tools: setup.tools.length,
      reconnects: 1,
    });
    expect(rows[0].data.micSent).toBeGreaterThan(0);
    expect(rows[0].device).toBe((await userAgent(page)).slice(0, 80));

    // The PC tools the host ran (the desktop pictures aside): close_app was refused.
    const pcTools = await page.evaluate(() =>
      (
        window as unknown as { __hostCalls: [string, { name: string; args: unknown }][] }
      ).__hostCalls
        .filter((c) => c[0] === 'pc_tool' && c[1].name !== 'screenshot')
        .map((c) => c[1]),
    );
    expect(pcTools).toEqual([
      { name: 'system_info', args: {} },
      { name: 'run_command', args: { command: 'echo hi' } },
      { name: 'system_info', args: {} },
    ]);

    // The window: down for the desktop pictures, forward for each question and back, and
    // restored at the end.
    const windowCalls = await page.evaluate(() =>
      (window as unknown as { __hostCalls: [string, unknown][] }).__hostCalls
        .filter((c) => c[0].startsWith('window.') && c[0] !== 'window.isMinimized')
        .map((c) => c[0] + (c[0] === 'window.setAlwaysOnTop' ? ':' + JSON.stringify(c[1]) : '')),
    );
    const question = [
      'window.unminimize',
      'window.setAlwaysOnTop:{"on":true}',
      'window.setFocus',
      'window.setAlwaysOnTop:{"on":false}',
      'window.minimize',
    ];
    expect(windowCalls).toEqual([
      'window.minimize',
      ...question,
      ...question,
      'window.unminimize',
      'window.setFocus',
    ]);
    expect(errors).toEqual([]);
    await page.context().close();
  }, 120_000);

  it('a token window that runs out while the owner talks starts a new call; a drop there ends it with its reason', async () => {
    await control('reset');
    await control('live-config', { window_seconds: 6, autoHandle: false });
    const { page, userId, errors } = await openPage();
    await page.evaluate(() => {
      const w = window as unknown as { addHistory(r: string, c: string): void };
      for (let i = 0; i < 12; i++) w.addHistory('user', `line ${i}`);
    });
    await toggle(page);
    await waitFor('the call', async () => {
      const s = await state(page);
      return s.running && !s.connecting;
    });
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
    // The first call ended "window" with no notice, and the second began 400 ms later.
    const [first] = await liveRecords(page, 1);
    expect(first.data).toMatchObject({ reason: 'window', camera: false, screen: false });
    const setups = conversations.conversations.map((c) =>
      setupParts(c.received.find((r) => r.kind === 'setup')?.message),
    );
    expect(recentChatLines(setups[0].system)).toEqual(
      Array.from({ length: 8 }, (_, i) => `User: line ${i + 4}`),
    );
    expect(recentChatLines(setups[1].system)).toEqual([
      ...Array.from({ length: 6 }, (_, i) => `User: line ${i + 6}`),
      'User: শুনছ',
      'You: হ্যাঁ',
    ]);
    // A fresh token for the new call, whose socket opens 400 ms after the first one was closed
    // (plus the token's round trip).
    const sockets = await page.evaluate(() =>
      (
        window as unknown as { __sockets: { url: string; opened: number; closed: number }[] }
      ).__sockets.map((x) => ({ ...x, token: new URL(x.url).searchParams.get('access_token') })),
    );
    expect(sockets).toHaveLength(2);
    expect(sockets[1].token).not.toBe(sockets[0].token);
    const gap = sockets[1].opened - sockets[0].closed;
    expect(gap).toBeGreaterThanOrEqual(400);
    expect(gap).toBeLessThan(1500);

    await waitFor('the new call', async () => (await state(page)).running);
    expect((await state(page)).notice).toBe('');
    await control('live-config', { window_seconds: 600 });
    await send([{ type: 'drop', code: 1011, reason: 'gone' }]);
    const notice = await waitFor('the notice', async () => (await state(page)).notice, 30_000);
    expect(notice).toBe(
      'লাইভ কথোপকথন বন্ধ হয়ে গেছে (closed 1011: gone)। সাধারণ 🎤 দিয়ে কথা বলা যাবে।',
    );
    await new Promise((r) => setTimeout(r, 1500));
    expect((await liveLog()).conversations).toHaveLength(2);
    expect((await state(page)).running).toBe(false);

    const rows = await liveRecords(page, 2);
    expect(rows.map((r) => r.data.reason)).toEqual(['window', 'closed 1011: gone']);
    expect(rows.map((r) => r.data.tools)).toEqual(setups.map((x) => x.tools.length));
    const history = [
      ...Array.from({ length: 12 }, (_, i) => ({ role: 'user', content: `line ${i}` })),
      { role: 'user', content: 'শুনছ' },
      { role: 'assistant', content: 'হ্যাঁ' },
    ];
    expect(await saved(page, userId)).toEqual({
      history,
      activity: [
        ['voice', 'লাইভ কথোপকথন শুরু'],
        ['voice', 'আপনি: শুনছ'],
        ['voice', 'লাইভ কথোপকথন শুরু'],
      ],
    });
    const received = (await liveLog()).conversations.flatMap((c) => c.received);
    expect(liveToolResponses(received)).toEqual([]);
    expect(received.filter((r) => r.kind === 'text')).toEqual([]);
    expect(errors).toEqual([]);
    await page.context().close();
  }, 120_000);
});

describe('one question at a time', () => {
  it('a typed request that ends during a live question leaves it open, and the spoken yes runs the tool', async () => {
    await control('reset');
    const { page, errors } = await openPage();
    await page.evaluate(() =>
      (window as unknown as { setProfile(p: unknown): void }).setProfile({ pcControl: true }),
    );
    await toggle(page);
    await waitFor('the call to be ready', async () => {
      const s = await state(page);
      return s.running && !s.connecting;
    });
    await send([
      {
        type: 'tool_call',
        calls: [{ id: 'cmd', name: 'run_command', args: { command: 'echo hi' } }],
      },
    ]);
    expect(await waitFor('the question', async () => (await state(page)).approval)).toBe(
      COMMAND_LABEL,
    );

    // The owner types meanwhile; the request runs through the gateway and ends.
    await control('ai-script', { clear: true, replies: [{ content: 'ভালো আছি' }] });
    await page.evaluate(() =>
      (window as unknown as { sendText(t: string): Promise<void> }).sendText('কেমন আছো'),
    );
    const after = await state(page);
    expect(after.history.slice(-2)).toEqual([
      { role: 'user', content: 'কেমন আছো' },
      { role: 'assistant', content: 'ভালো আছি' },
    ]);
    expect(after.approval).toBe(COMMAND_LABEL);
    expect(toolOutputs(await allReceived()).cmd).toBeUndefined();

    await send([{ type: 'heard', text: 'হ্যাঁ' }]);
    expect(await waitFor('run_command', async () => toolOutputs(await allReceived()).cmd)).toBe(
      'ran: echo hi',
    );
    expect((await state(page)).approval).toBeNull();
    const ran = await page.evaluate(() =>
      (window as unknown as { __hostCalls: [string, { name?: string }][] }).__hostCalls
        .filter((c) => c[0] === 'pc_tool')
        .map((c) => c[1].name),
    );
    expect(ran).toContain('run_command');

    await toggle(page);
    await waitFor('the end', async () => !(await state(page)).running);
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
    // The request keeps the question as its result; the history shows the cancellation instead.
    await waitFor(
      'the cancelled request in the history',
      async () => (await state(page)).history.at(-1)?.content === CANCELLED_FROM_PHONE,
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
