import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage, ToolDeclaration } from '../../backend/chat';
import { ApiError, TEXT_NETWORK } from '../../backend/errors';
import { createPersistence, type Profile } from '../../backend/storage';
import { memoryStorage } from '../../backend/testkit';
import { createConversationStore } from '../conversation/store';
import {
  CLAIM_WARNING_ANSWER,
  CLAIM_WARNING_LOG,
  MIC_FAILED,
  NOTHING_HEARD,
  NOT_UNDERSTOOD,
  createChatController,
  installMicrophoneKey,
  silentMicNotice,
  type ChatContent,
  type ChatControllerDeps,
  type OneShotRecording,
} from './controller';
import { declareTool } from '../../pc/declarations';
import { CONTENT_TOOL_ORDER } from '../vocab/tools';

type Reply = Partial<ChatMessage> | Error;
const say = (content: string): Reply => ({ role: 'assistant', content });
const tool = (name: string, args: unknown = {}): Reply => ({
  role: 'assistant',
  content: '',
  tool_calls: [{ id: `id-${name}`, function: { name, arguments: JSON.stringify(args) } }],
});

interface RecScript {
  wav: string | null;
  peak?: number;
  label?: string;
}

function setup(
  o: {
    profile?: Profile;
    owner?: boolean;
    automations?: { enabled: boolean }[];
    content?: ChatContent;
  } = {},
) {
  const persistence = createPersistence(memoryStorage());
  if (o.profile) persistence.profile.save(o.profile);
  const store = createConversationStore({ persistence, userId: 'u1', now: () => 1000 });
  store.set({ owner: o.owner ?? false, automations: o.automations ?? [] });

  const replies: Reply[] = [];
  const transcripts: (string | Error)[] = [];
  const recordings: (RecScript | Error)[] = [];
  const gateway: { messages: ChatMessage[]; tools: ToolDeclaration[]; options: unknown }[] = [];
  const played: string[] = [];
  let endPlay: (() => void) | null = null;
  const log: string[] = [];

  const api = {
    chatWithTools: vi.fn(
      async (messages: ChatMessage[], tools: ToolDeclaration[], options?: unknown) => {
        gateway.push({ messages: structuredClone(messages), tools, options });
        const r = replies.shift() ?? say('');
        if (r instanceof Error) throw r;
        return { message: { role: 'assistant', content: null, ...r } as ChatMessage };
      },
    ),
    transcribe: vi.fn(async () => {
      const t = transcripts.shift() ?? '';
      if (t instanceof Error) throw t;
      return { text: t };
    }),
    speak: vi.fn(async (text: string) => ({ audioBase64: btoa('x'), mime: 'audio/wav', text })),
    askManager: vi.fn(async (q: string) => `manager says ${q}`),
  };
  const audio = {
    record: vi.fn(async (): Promise<OneShotRecording> => {
      const r = recordings.shift() ?? { wav: null };
      if (r instanceof Error) throw r;
      let finish: (v: string | null) => void = () => {};
      const done = new Promise<string | null>((resolve) => {
        finish = resolve;
        // Recording "ends by itself" on the next turn unless stopped by hand earlier.
        setTimeout(() => resolve(r.wav), 0);
      });
      log.push('record');
      return {
        done,
        label: r.label ?? '',
        peak: r.peak ?? 0.5,
        stop: () => finish(r.wav),
        cancel: () => finish(null),
      };
    }),
    play: vi.fn(
      (b64: string) =>
        new Promise<void>((resolve) => {
          played.push(b64);
          endPlay = resolve;
        }),
    ),
    stopPlayback: vi.fn(() => endPlay?.()),
    chime: vi.fn(() => log.push('chime')),
  };
  const pc = {
    runPcTool: vi.fn(async (name: string) => `${name} ok`),
    restoreAfterPcWork: vi.fn(async () => undefined),
  };
  const signOut = vi.fn();
  const cameraLook = vi.fn(async () => 'data:image/jpeg;base64,QUFB');
  const deps: ChatControllerDeps = {
    store,
    api,
    pc,
    audio,
    cameraLook,
    signOut,
    content: o.content,
  };
  const chat = createChatController(deps);
  const finishPlay = () => endPlay?.();
  return {
    store,
    chat,
    api,
    audio,
    pc,
    signOut,
    cameraLook,
    replies,
    transcripts,
    recordings,
    gateway,
    played,
    finishPlay,
    log,
    persistence,
  };
}

const activity = (t: ReturnType<typeof setup>) =>
  t.store.get().activity.map((a) => `${a.kind} ${a.text}`);

describe('chat controller: typed requests', () => {
  it('keeps the remembered note and still sends the request', async () => {
    const t = setup();
    t.replies.push(say('মনে রাখলাম'));
    await t.chat.send('মনে রাখো: আমার গাড়ি নীল');
    expect(t.persistence.profile.load().notes).toEqual(['আমার গাড়ি নীল']);
    const sent = t.gateway[0].messages;
    expect(String(sent[0].content)).toContain('- আমার গাড়ি নীল');
    expect(sent.at(-1)).toEqual({ role: 'user', content: 'মনে রাখো: আমার গাড়ি নীল' });
    expect(t.store.get().history).toEqual([
      { role: 'user', content: 'মনে রাখো: আমার গাড়ি নীল' },
      { role: 'assistant', content: 'মনে রাখলাম' },
    ]);
    expect(activity(t)).toEqual(['chat আপনি: মনে রাখো: আমার গাড়ি নীল']);
  });

  it('starts a fresh list of notes when the stored one is not a list', async () => {
    const t = setup({ profile: { notes: 'garbage' as unknown as string[] } });
    await t.chat.send('remember: my car is blue');
    expect(t.persistence.profile.load().notes).toEqual(['my car is blue']);
  });

  it('warns when the answer claims success and no step was ok', async () => {
    const t = setup({ profile: { pcControl: true } });
    t.pc.runPcTool.mockRejectedValueOnce(new Error('no notepad'));
    t.replies.push(tool('open', { target: 'notepad' }), say('নোটপ্যাড খুলে দিয়েছি, করেছি'));
    await t.chat.send('নোটপ্যাড খোলো');
    const last = t.store.get().history.at(-1)!.content;
    expect(last).toBe('নোটপ্যাড খুলে দিয়েছি, করেছি\n\n' + CLAIM_WARNING_ANSWER);
    expect(activity(t)).toEqual([
      'pc ' + CLAIM_WARNING_LOG,
      'pc ✗ খুলছি: notepad',
      'chat আপনি: নোটপ্যাড খোলো',
    ]);
  });

  it('does not warn when a step really ran', async () => {
    const t = setup({ profile: { pcControl: true } });
    t.replies.push(tool('open', { target: 'notepad' }), say('করেছি'));
    await t.chat.send('নোটপ্যাড খোলো');
    expect(t.store.get().history.at(-1)!.content).toBe('করেছি');
    expect(activity(t)[0]).toBe('pc ✓ খুলছি: notepad');
  });

  it.each([
    [{ pcControl: true }, [], false, 'pc_control', undefined],
    [{}, [{ enabled: true }], false, 'automation', undefined],
    [{}, [{ enabled: false }], true, 'chat', 'orvo-fast'],
  ] as const)(
    'profile %j automations %j owner %s → feature %s model %s',
    async (profile, automations, owner, feature, model) => {
      const t = setup({ profile: { ...profile }, automations: [...automations], owner });
      t.replies.push(say('ok'));
      await t.chat.send('hello');
      expect(t.gateway[0].options).toEqual(model ? { model, feature } : { feature });
      const names = t.gateway[0].tools.map((d) => d.function.name);
      expect(names.at(-1)).toBe('camera_look');
      expect(names.includes('ask_manager')).toBe(owner);
      expect(names.includes('open')).toBe((profile as Profile).pcControl === true);
    },
  );

  it('runs one request at a time and takes the console input when given no text', async () => {
    const t = setup();
    let release: (v: unknown) => void = () => {};
    t.api.chatWithTools.mockImplementationOnce(
      () =>
        new Promise((r) => (release = () => r({ message: { role: 'assistant', content: 'one' } }))),
    );
    t.store.set({ input: '  first  ' });
    const first = t.chat.send();
    expect(t.store.get().input).toBe('');
    expect(t.store.get().thinking).toBe(true);
    await t.chat.send('second');
    expect(t.api.chatWithTools).toHaveBeenCalledTimes(1);
    release(null);
    await first;
    expect(t.store.get().history.map((e) => e.content)).toEqual(['first', 'one']);
    expect(t.store.get().thinking).toBe(false);
  });

  it.each([
    ['a 401', new ApiError(401, 'x', 'login'), '', true],
    ['another API error', new ApiError(500, 'x', 'সার্ভার ব্যস্ত'), 'সার্ভার ব্যস্ত', false],
    ['a network failure', new TypeError('fetch failed'), TEXT_NETWORK, false],
  ])('after %s: notice, sign-out and nothing left running', async (_, err, notice, signedOut) => {
    const t = setup();
    t.replies.push(err);
    await t.chat.send('hi');
    expect(t.store.get().notice).toBe(notice);
    expect(t.signOut).toHaveBeenCalledTimes(signedOut ? 1 : 0);
    expect(t.store.get()).toMatchObject({ thinking: false, action: '', approval: null });
  });

  it('asks with a chime and the dialog; no closes it and the tool never runs', async () => {
    const t = setup({ profile: { pcControl: true } });
    t.replies.push(tool('write_text_file', { path: 'a.txt', content: 'x' }), say('ঠিক আছে'));
    const run = t.chat.send('লেখো');
    await vi.waitFor(() => expect(t.store.get().approval).not.toBeNull());
    expect(t.log).toContain('chime');
    expect(t.store.get().approval!.label).toBe('এই ফাইলে লিখব (আগের লেখা থাকলে মুছে যাবে): a.txt');
    t.store.get().approval!.answer(false);
    await run;
    expect(t.pc.runPcTool).not.toHaveBeenCalled();
    expect(t.store.get().approval).toBeNull();
  });

  it('routes special tools; tools of a missing module were not offered and get the unknown-tool answer', async () => {
    const t = setup({ owner: true });
    t.replies.push(
      {
        role: 'assistant',
        content: '',
        tool_calls: [
          { id: 'a', function: { name: 'camera_look', arguments: '{}' } },
          { id: 'b', function: { name: 'ask_manager', arguments: '{"question":"কেমন চলছে"}' } },
          { id: 'c', function: { name: 'content_list', arguments: '{}' } },
          { id: 'd', function: { name: 'run_automation', arguments: '{"name":"x"}' } },
        ],
      },
      say('শেষ'),
    );
    await t.chat.send('সব দেখো');
    expect(t.store.get().approval).toBeNull();
    const outputs = t.gateway[1].messages.filter((m) => m.role === 'tool').map((m) => m.content);
    expect(outputs).toEqual([
      'Screenshot taken; the picture follows in the next message.',
      'manager says কেমন চলছে',
      'failed: unknown action content_list',
      'failed: unknown action run_automation',
    ]);
    expect(t.pc.runPcTool).not.toHaveBeenCalled();
    expect(activity(t).slice(0, 4)).toEqual([
      'auto ✗ অটোমেশন চালাব: x',
      'content ✗ কনটেন্ট ব্র্যান্ডগুলো দেখছি',
      'pc ✓ ম্যানেজারকে জিজ্ঞেস করছি',
      'pc ✓ ক্যামেরা দিয়ে দেখছি',
    ]);
  });

  const PC_TOOLS_A_MODEL_MIGHT_TRY = [
    ['whatsapp_send', { to: '01711000000', text: 'hi' }],
    ['type_text', { text: 'x' }],
    ['press_keys', { keys: 'enter' }],
    ['read_text_file', { path: 'C:\\a.txt' }],
    ['screenshot', {}],
    ['open', { target: 'notepad' }],
    ['power', { action: 'restart' }],
  ] as const;

  it.each([
    ['PC control off', {}, PC_TOOLS_A_MODEL_MIGHT_TRY],
    [
      'PC control on, tools no request offers',
      { pcControl: true },
      [
        ['move_mouse', { x: 1, y: 1 }],
        ['format_disk', {}],
      ],
    ],
  ] as const)('%s: no call reaches the bridge or asks the owner', async (_, profile, calls) => {
    const t = setup({ profile });
    t.replies.push(
      {
        role: 'assistant',
        content: '',
        tool_calls: calls.map(([name, args], i) => ({
          id: `c${i}`,
          function: { name, arguments: JSON.stringify(args) },
        })),
      },
      say('শেষ'),
    );
    await t.chat.send('করো');
    expect(t.pc.runPcTool).not.toHaveBeenCalled();
    expect(t.store.get().approval).toBeNull();
    const outputs = t.gateway[1].messages.filter((m) => m.role === 'tool').map((m) => m.content);
    expect(outputs).toEqual(calls.map(([name]) => `failed: unknown action ${name}`));
  });

  it('a non-owner is offered no content tool nor the content instruction, and none runs', async () => {
    const content: ChatContent = {
      declarations: CONTENT_TOOL_ORDER.map((n) => declareTool(n, n)),
      instruction: 'CONTENT INSTRUCTION',
      run: vi.fn(async () => 'content ran'),
    };
    for (const owner of [true, false]) {
      const t = setup({ owner, content });
      t.replies.push(tool('content_list'), say('শেষ'));
      await t.chat.send('ব্র্যান্ড দেখাও');
      const offered = t.gateway[0].tools.map((d) => d.function.name);
      const sent = JSON.stringify(t.gateway[0].messages);
      expect(offered.filter((n) => n.startsWith('content_')).length > 0, `owner ${owner}`).toBe(
        owner,
      );
      expect(sent.includes('CONTENT INSTRUCTION'), `owner ${owner}`).toBe(owner);
    }
    // Only the owner's request ran it.
    expect(content.run).toHaveBeenCalledTimes(1);
  });

  it('reads a typed answer aloud only when speakReplies is on', async () => {
    for (const speakReplies of [false, true]) {
      const t = setup({ profile: { speakReplies } });
      t.replies.push(say('**হ্যালো**'));
      const run = t.chat.send('hi');
      if (speakReplies) {
        await vi.waitFor(() => expect(t.store.get().voice).toBe('speaking'));
        t.finishPlay();
      }
      await run;
      expect(t.api.speak.mock.calls.map((c) => c[0])).toEqual(speakReplies ? ['হ্যালো'] : []);
      expect(t.store.get().voice).toBe('off');
    }
  });
});

describe('chat controller: spoken commands', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('speaks the answer, listens again 250 ms later and ends on a stop phrase', async () => {
    const t = setup();
    t.recordings.push({ wav: 'V0FW' }, { wav: 'V0FW' });
    t.transcripts.push('আজ কী বার?', 'থামো');
    t.replies.push(say('আজ সোমবার'));
    const run = t.chat.microphone();
    await vi.advanceTimersByTimeAsync(1);
    expect(t.store.get().voice).toBe('speaking');
    expect(activity(t)).toEqual(['voice আপনি: আজ কী বার?']);
    t.finishPlay();
    await run;
    expect(t.audio.record).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(249);
    expect(t.audio.record).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2);
    expect(t.audio.record).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.store.get()).toMatchObject({ conversationLoop: false, voice: 'off' });
    expect(t.api.chatWithTools).toHaveBeenCalledTimes(1);
    expect(t.audio.record).toHaveBeenCalledTimes(2);
  });

  it('the microphone during the reply stops it and the loop', async () => {
    const t = setup();
    t.recordings.push({ wav: 'V0FW' });
    t.transcripts.push('গান শোনাও');
    t.replies.push(say('একটা লম্বা উত্তর'));
    const run = t.chat.microphone();
    await vi.advanceTimersByTimeAsync(1);
    expect(t.store.get().voice).toBe('speaking');
    await t.chat.microphone();
    await run;
    expect(t.audio.stopPlayback).toHaveBeenCalled();
    expect(t.store.get()).toMatchObject({ voice: 'off', conversationLoop: false });
    await vi.advanceTimersByTimeAsync(5000);
    expect(t.audio.record).toHaveBeenCalledTimes(1);
  });

  it('a noise transcript listens again silently in the loop and asks again outside it', async () => {
    const inLoop = setup();
    inLoop.recordings.push({ wav: 'V0FW' }, new Error('mic gone'));
    inLoop.transcripts.push('[noise]');
    const first = inLoop.chat.microphone();
    await vi.advanceTimersByTimeAsync(1);
    await first;
    await vi.advanceTimersByTimeAsync(198);
    expect(inLoop.audio.record).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(inLoop.audio.record).toHaveBeenCalledTimes(2);
    expect(inLoop.api.chatWithTools).not.toHaveBeenCalled();

    const outside = setup({ profile: { liveConversation: false } });
    outside.recordings.push({ wav: 'V0FW' });
    outside.transcripts.push('[noise]');
    const run = outside.chat.microphone();
    await vi.advanceTimersByTimeAsync(1);
    await run;
    expect(outside.store.get().notice).toBe(NOT_UNDERSTOOD);
    await vi.advanceTimersByTimeAsync(1000);
    expect(outside.audio.record).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      'a silent microphone',
      { wav: null, peak: 0.002, label: 'Fake Default Audio Input' },
      silentMicNotice('Fake Default Audio Input'),
    ],
    [
      'a silent unnamed one',
      { wav: null, peak: 0, label: '' },
      '"এই মাইক" থেকে কোনো শব্দ আসছে না। সেটিংস → মাইক্রোফোন থেকে আপনার আসল মাইকটি বেছে নিন (Camo/OBS/MicroSIP-এর নকল মাইক নয়), মিটার নড়লে ঠিক আছে।',
    ],
    ['quiet speech', { wav: null, peak: 0.01, label: 'Mic' }, NOTHING_HEARD],
    ['a microphone that cannot open', new Error('NotAllowedError'), MIC_FAILED],
  ])('nothing recorded from %s gives its notice', async (_, rec, notice) => {
    const t = setup();
    t.recordings.push(rec as RecScript | Error);
    const run = t.chat.microphone();
    await vi.advanceTimersByTimeAsync(1);
    await run;
    expect(t.store.get()).toMatchObject({ notice, voice: 'off', conversationLoop: false });
  });

  it('a transcription failure ends in a notice, never a stuck state', async () => {
    const t = setup();
    t.recordings.push({ wav: 'V0FW' });
    t.transcripts.push(new ApiError(502, 'upstream', 'কথা লেখা যায়নি'));
    const run = t.chat.microphone();
    await vi.advanceTimersByTimeAsync(1);
    await run;
    expect(t.store.get()).toMatchObject({
      notice: 'কথা লেখা যায়নি',
      voice: 'off',
      conversationLoop: false,
      level: 0,
    });
  });

  it('a speech failure ends the loop in a notice, never a stuck "speaking"', async () => {
    const t = setup();
    t.recordings.push({ wav: 'V0FW' });
    t.transcripts.push('কেমন আছ');
    t.replies.push(say('ভালো আছি'));
    t.api.speak.mockRejectedValueOnce(
      new ApiError(503, 'tts_unavailable', 'কণ্ঠ তৈরির প্রোগ্রাম নেই'),
    );
    const run = t.chat.microphone();
    await vi.advanceTimersByTimeAsync(1);
    await run;
    expect(t.store.get()).toMatchObject({
      notice: 'কণ্ঠ তৈরির প্রোগ্রাম নেই',
      voice: 'off',
      conversationLoop: false,
      thinking: false,
    });
    await vi.advanceTimersByTimeAsync(5000);
    expect(t.audio.record).toHaveBeenCalledTimes(1);
  });

  it('stays out of the way of a live call and a running request', async () => {
    const t = setup();
    t.store.set({ liveConnecting: true });
    await t.chat.microphone();
    t.store.set({ liveConnecting: false, thinking: true });
    await t.chat.microphone();
    expect(t.audio.record).not.toHaveBeenCalled();
  });
});

describe('Ctrl + Space', () => {
  it('runs the microphone and suppresses the key; other keys do nothing', () => {
    const target = new EventTarget();
    const mic = vi.fn();
    const remove = installMicrophoneKey(target, mic);
    const press = (init: KeyboardEventInit) => {
      const e = new KeyboardEvent('keydown', { cancelable: true, ...init });
      target.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(press({ code: 'Space', key: ' ', ctrlKey: true })).toBe(true);
    expect(press({ code: 'Space', key: ' ' })).toBe(false);
    expect(press({ code: 'KeyA', key: 'a', ctrlKey: true })).toBe(false);
    remove();
    expect(press({ code: 'Space', key: ' ', ctrlKey: true })).toBe(false);
    expect(mic).toHaveBeenCalledTimes(1);
  });
});
