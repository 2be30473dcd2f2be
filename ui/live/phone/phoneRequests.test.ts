import { describe, expect, it, vi } from 'vitest';
import type { PcTask } from '../../backend/api';
import type { ChatMessage } from '../../backend/chat';
import { createPersistence, type Profile } from '../../backend/storage';
import { memoryStorage } from '../../backend/testkit';
import { DONE_WITHOUT_WORDS, NOTHING_SUCCEEDED, USER_SAID_NO } from '../chat/agentLoop';
import { createConversationStore } from '../conversation/store';
import {
  CANCELLED_FROM_PHONE,
  NO_PHONE_ANSWER,
  NO_RESULT,
  PC_CONTROL_OFF,
  PHONE_INSTRUCTION,
  RUN_FAILED_PREFIX,
  startPhonePoller,
} from './phoneRequests';

type Reply = Partial<ChatMessage> | Error;
const say = (content: string): Reply => ({ role: 'assistant', content });
const tool = (name: string, args: unknown = {}): Reply => ({
  role: 'assistant',
  content: '',
  tool_calls: [
    { id: `id-${name}`, type: 'function', function: { name, arguments: JSON.stringify(args) } },
  ],
});

/** The backend's side of one request, with the phone played by `phone` on every wait. */
function setup(o: { profile?: Profile; replies?: Reply[]; text?: string } = {}) {
  const persistence = createPersistence(memoryStorage());
  persistence.profile.save(o.profile ?? { pcControl: true });
  const store = createConversationStore({ persistence, userId: 'u1', now: () => 1 });
  store.addHistory('user', 'আগের কথা');
  const row: PcTask = {
    id: 't1',
    text: o.text ?? 'ডাউনলোডে কী আছে',
    status: 'queued',
    answer: null,
    result: null,
    created_at: '2026-01-01T00:00:00Z',
  };
  const writes: string[] = [];
  const ran: string[] = [];
  const gateway: ChatMessage[][] = [];
  const replies = [...(o.replies ?? [say('দুটো ফাইল আছে।')])];
  let clock = 0;
  let waited = 0;
  const phone = {
    /** Called on every wait of the runner, after the time moved on. */
    onWait: (_waitedMs: number): void => {},
    /** Called while a tool runs. */
    duringTool: (_name: string): void => {},
  };
  const api = {
    pcHeartbeat: vi.fn(async (_d: string, _n: string, _v: string) => undefined),
    claimPcTask: vi.fn(async (_d: string): Promise<PcTask | null> => {
      if (row.status !== 'queued') return null;
      row.status = 'running';
      return { ...row };
    }),
    pcTask: vi.fn(async (_id: string): Promise<PcTask | null> => ({ ...row })),
    updatePcTask: vi.fn(async (_id: string, status: string, text: string) => {
      writes.push(`${status}: ${text}`);
      if (row.status !== 'cancelled') {
        row.status = status;
        row.result = text;
        if (status === 'confirm') row.answer = null;
      }
      return { ...row };
    }),
    chatWithTools: vi.fn(async (m: ChatMessage[], _tools: unknown, _o?: unknown) => {
      gateway.push(structuredClone(m));
      const r = replies.shift() ?? say('');
      if (r instanceof Error) throw r;
      return { message: { role: 'assistant', content: null, ...r } as ChatMessage };
    }),
  };
  const pc = {
    runPcTool: vi.fn(async (name: string) => {
      ran.push(name);
      phone.duringTool(name);
      return `${name} ok`;
    }),
  };
  const intervals: unknown[] = [];
  const start = () =>
    startPhonePoller({
      store,
      api,
      pc,
      deviceId: () => 'dev-1',
      version: async () => '1.2.3',
      timers: {
        setInterval: (fn, ms) => (intervals.push([fn, ms]), intervals.length),
        clearInterval: () => undefined,
      },
      now: () => clock,
      sleep: async (ms) => {
        clock += ms;
        waited += ms;
        phone.onWait(waited);
      },
    });
  return {
    store,
    row,
    writes,
    ran,
    gateway,
    api,
    pc,
    phone,
    start,
    setClock: (t: number) => (clock = t),
    history: () => store.get().history.map((e) => `${e.role[0]}:${e.content}`),
  };
}

/** Runs the first tick (the one the poller starts at once) to its end. */
async function firstTick(t: ReturnType<typeof setup>) {
  const poller = t.start();
  await poller.tick(); // skipped while the first runs
  // Done when the answer entry follows the request's entry and the busy mark is gone.
  await vi.waitFor(() => {
    expect(t.history().length).toBeGreaterThanOrEqual(3);
    expect(t.store.get().thinking).toBe(false);
  });
  return poller;
}

describe('phone request runner', () => {
  it('a request cancelled while a tool runs: that tool ends, the next never starts, nothing more is written', async () => {
    const t = setup({
      replies: [tool('system_info'), tool('list_folder', { path: 'x' }), say('শেষ')],
    });
    t.phone.duringTool = (name) => {
      if (name === 'system_info') t.row.status = 'cancelled';
    };
    await firstTick(t);
    expect(t.ran).toEqual(['system_info']);
    expect(t.writes).toEqual([]);
    expect(t.history().slice(-2)).toEqual([`u:📱 ${t.row.text}`, `a:${CANCELLED_FROM_PHONE}`]);
  });

  // Refused, its only step achieved nothing: the request is written as failed.
  it.each([
    ['yes', true, ['run_command'], 'run_command ok', 'done'],
    ['no', false, [], USER_SAID_NO, 'failed'],
    ['with the answer missing', 'missing', [], USER_SAID_NO, 'failed'],
    ['with a null answer', null, [], USER_SAID_NO, 'failed'],
    ['with the text "true"', 'true', [], USER_SAID_NO, 'failed'],
  ])('run_command answered %s on the phone', async (_what, answer, ran, toolOutput, status) => {
    const t = setup({ replies: [tool('run_command', { command: 'dir' }), say('হয়ে গেছে।')] });
    t.phone.onWait = (waited) => {
      if (waited !== 6000) return;
      t.row.status = 'running';
      if (answer === 'missing') delete t.row.answer;
      else t.row.answer = answer as boolean | null;
    };
    await firstTick(t);
    expect(t.writes[0]).toBe('confirm: এই কমান্ড চালাব:\ndir');
    expect(t.ran).toEqual(ran);
    const last = t.gateway[1];
    expect(last.at(-1)).toMatchObject({ role: 'tool', content: toolOutput });
    expect(t.writes.at(-1)).toBe(`${status}: হয়ে গেছে।`);
    expect(t.history().at(-1)).toBe('a:হয়ে গেছে।');
  });

  it('no answer within 120 s: the request fails, no further step runs', async () => {
    const t = setup({ replies: [tool('run_command', { command: 'dir' }), say('x')] });
    const waits: number[] = [];
    t.phone.onWait = (w) => void waits.push(w);
    await firstTick(t);
    expect(waits).toHaveLength(60);
    expect(waits.at(-1)).toBe(120_000);
    expect(t.writes).toEqual(['confirm: এই কমান্ড চালাব:\ndir', `failed: ${NO_PHONE_ANSWER}`]);
    expect(t.api.chatWithTools).toHaveBeenCalledTimes(1);
    expect(t.history().at(-1)).toBe(`a:${NO_PHONE_ANSWER}`);
  });

  it.each([
    ['cancelled while waiting', { status: 'cancelled' }],
    ['gone while waiting', null],
  ])(
    'a request %s writes nothing more and never shows its question as the answer',
    async (_what, change) => {
      const t = setup({ replies: [tool('run_command', { command: 'dir' }), say('x')] });
      t.phone.onWait = () => {
        if (change) Object.assign(t.row, change);
        else t.api.pcTask.mockResolvedValue(null);
      };
      await firstTick(t);
      expect(t.writes).toEqual(['confirm: এই কমান্ড চালাব:\ndir']);
      expect(t.ran).toEqual([]);
      expect(t.history().at(-1)).toBe(change ? `a:${CANCELLED_FROM_PHONE}` : 'a:…');
    },
  );

  it('a confirm write whose reply already says cancelled stops at once', async () => {
    const t = setup({ replies: [tool('run_command', { command: 'dir' }), say('x')] });
    t.api.chatWithTools.mockImplementationOnce(async () => {
      t.row.status = 'cancelled';
      return { message: tool('run_command', { command: 'dir' }) as ChatMessage };
    });
    const waits: number[] = [];
    t.phone.onWait = (w) => void waits.push(w);
    await firstTick(t);
    expect(waits).toEqual([]);
    expect(t.ran).toEqual([]);
    expect(t.api.chatWithTools).toHaveBeenCalledTimes(1);
    expect(t.history().at(-1)).toBe(`a:${CANCELLED_FROM_PHONE}`);
  });

  it('a network failure while waiting is not an answer', async () => {
    const t = setup({ replies: [tool('run_command', { command: 'dir' }), say('ok')] });
    t.phone.onWait = (w) => {
      if (w === 2000) t.api.pcTask.mockRejectedValueOnce(new Error('offline'));
      if (w === 4000) Object.assign(t.row, { status: 'running', answer: true });
    };
    await firstTick(t);
    expect(t.ran).toEqual(['run_command']);
  });

  it.each([
    ['an empty answer after a step', [tool('system_info'), say('')], `done: ${DONE_WITHOUT_WORDS}`],
    ['an empty answer without any step', [say('')], `done: ${NO_RESULT}`],
    [
      'an empty answer after tools no phone request offers',
      [tool('move_mouse', { x: 1, y: 1 }), tool('content_list'), tool('screen_task'), say('')],
      `failed: ${NOTHING_SUCCEEDED}`,
    ],
    ['a failing gateway', [new Error('gateway down')], `failed: ${RUN_FAILED_PREFIX}gateway down`],
    ['a failure without a message', [new Error('')], `failed: ${RUN_FAILED_PREFIX}অজানা সমস্যা`],
  ])('%s', async (_what, replies, write) => {
    const t = setup({ replies });
    await firstTick(t);
    expect(t.writes.at(-1)).toBe(write);
    // Only offered tools reach the bridge.
    expect(t.ran.every((n) => n === 'system_info')).toBe(true);
  });

  it('cancelled at the final write: nothing else is written', async () => {
    const t = setup({ replies: [say('শেষ')] });
    t.api.chatWithTools.mockImplementationOnce(async () => {
      t.row.status = 'cancelled';
      return { message: { role: 'assistant', content: 'শেষ' } };
    });
    await firstTick(t);
    expect(t.writes).toEqual(['done: শেষ']);
    expect(t.row.status).toBe('cancelled');
  });
});

describe('phone request poller', () => {
  it('a typed request that starts during the claim keeps its busy mark; the phone request waits for it', async () => {
    const t = setup();
    let claimed!: () => void;
    const claim = t.api.claimPcTask.getMockImplementation()!;
    t.api.claimPcTask.mockImplementationOnce(
      (d) => new Promise((r) => (claimed = () => r(claim(d)))),
    );
    t.start();
    await vi.waitFor(() => expect(t.api.claimPcTask).toHaveBeenCalled());
    t.store.set({ thinking: true });
    claimed();
    for (let i = 0; i < 20; i++) await Promise.resolve();
    expect(t.store.get().thinking).toBe(true);
    expect(t.api.chatWithTools).not.toHaveBeenCalled();
    t.store.set({ thinking: false });
    await vi.waitFor(() => expect(t.writes).toEqual(['done: দুটো ফাইল আছে।']));
    await vi.waitFor(() => expect(t.store.get().thinking).toBe(false));
  });

  it.each([
    [
      'while waiting for the phone',
      [tool('run_command', { command: 'dir' }), say('x')],
      ['confirm: এই কমান্ড চালাব:\ndir'],
    ],
    ['while the gateway answers', [new Error('gateway gone')], []],
  ])(
    'closing the screen %s stops the request: no more polls, no late write',
    async (_what, replies, writes) => {
      const t = setup({ replies });
      const reads = () => t.api.pcTask.mock.calls.length;
      let readsAtStop = -1;
      const stop = () => {
        readsAtStop = reads();
        poller.stop();
      };
      t.phone.onWait = stop;
      const chat = t.api.chatWithTools.getMockImplementation()!;
      t.api.chatWithTools.mockImplementationOnce(async (...a) => {
        if (replies[0] instanceof Error) stop();
        return chat(...a);
      });
      const poller = t.start();
      await vi.waitFor(() => expect(readsAtStop).toBeGreaterThanOrEqual(0));
      for (let i = 0; i < 50; i++) await Promise.resolve();
      expect(t.writes).toEqual(writes);
      expect(reads()).toBe(readsAtStop);
      expect(t.ran).toEqual([]);
      expect(t.history().at(-1)).toBe(`u:📱 ${t.row.text}`);
    },
  );

  it('with PC control off the request fails and the history shows both', async () => {
    const t = setup({ profile: { pcControl: false } });
    await firstTick(t);
    expect(t.writes).toEqual([`failed: ${PC_CONTROL_OFF}`]);
    expect(t.history().slice(-2)).toEqual([`u:📱 ${t.row.text}`, `a:${PC_CONTROL_OFF}`]);
    expect(t.api.chatWithTools).not.toHaveBeenCalled();
  });

  it('frames the request: system text, the phone note second, the history before it, then the request', async () => {
    const t = setup();
    await firstTick(t);
    const m = t.gateway[0];
    expect(m[1]).toEqual({ role: 'system', content: PHONE_INSTRUCTION });
    expect(m.slice(2)).toEqual([
      { role: 'user', content: 'আগের কথা' },
      { role: 'user', content: t.row.text },
    ]);
    expect(t.api.chatWithTools.mock.calls[0][2]).toEqual({ model: 'orvo-fast' });
    expect(t.store.get().activity[0].text).toBe(`মোবাইল থেকে কাজ: ${t.row.text}`);
    expect(t.api.pcHeartbeat).toHaveBeenCalledWith('dev-1', 'Windows PC', '1.2.3');
  });

  it.each([
    ['a text request runs', { thinking: true }],
    ['the one-shot voice is listening', { voice: 'listening' as const }],
  ])('claims nothing while %s', async (_what, patch) => {
    const t = setup();
    t.store.set(patch);
    const poller = t.start();
    await poller.tick();
    for (let i = 0; i < 20; i++) await Promise.resolve();
    expect(t.api.claimPcTask).not.toHaveBeenCalled();
    expect(t.api.pcHeartbeat).toHaveBeenCalledTimes(1);
  });

  it('heartbeats at most every 30 s and again after a failed one', async () => {
    const t = setup();
    t.row.status = 'done';
    const poller = t.start();
    for (let i = 0; i < 20; i++) await Promise.resolve();
    for (const at of [4000, 30_000, 30_001]) {
      t.setClock(at);
      await poller.tick();
    }
    expect(t.api.pcHeartbeat).toHaveBeenCalledTimes(2);
    t.api.pcHeartbeat.mockRejectedValueOnce(new Error('offline'));
    t.setClock(70_000);
    await poller.tick();
    t.setClock(74_000);
    await poller.tick();
    expect(t.api.pcHeartbeat).toHaveBeenCalledTimes(4);
  });

  it.each([
    ['a row without id', { text: 'x' }],
    ['a row of nulls', { id: null, text: null }],
    ['a failing claim', new Error('offline')],
  ])('%s never stalls the poller', async (_what, claimed) => {
    const t = setup();
    if (claimed instanceof Error) t.api.claimPcTask.mockRejectedValueOnce(claimed);
    else t.api.claimPcTask.mockResolvedValueOnce(claimed as unknown as PcTask);
    const poller = t.start();
    for (let i = 0; i < 20; i++) await Promise.resolve();
    expect(t.store.get().thinking).toBe(false);
    await poller.tick();
    await vi.waitFor(() => expect(t.writes.at(-1)).toBe('done: দুটো ফাইল আছে।'));
  });
});
