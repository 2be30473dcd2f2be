import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../backend/chat';
import { NOTHING_SUCCEEDED, NOT_A_PICTURE, USER_SAID_NO } from '../chat/agentLoop';
import { CLAIM_WARNING_LOG, createChatController } from '../chat/controller';
import type { ConversationStore } from '../conversation/store';
import { CAMERA_QUESTION } from '../conversation/cameraLook';
import {
  CLAIM_NOTE,
  LIVE_STARTED_LOG,
  LIVE_STARTED_PC_LOG,
  MIC_NOTICE,
  SCREENSHOT_SENT,
  SPOKEN_YES_QUIET_MS,
  WEBCAM_SENT,
  endedNotice,
  liveToolArgs,
  wavSeconds,
} from './liveController';
import { rig, settle } from './testing';

const PC = { pcControl: true };

/** A text chat on the same store whose model answers from a list. */
function typedChat(store: ConversationStore, replies: Partial<ChatMessage>[]) {
  const runPcTool = vi.fn(async (name: string) => `${name} typed ok`);
  const chat = createChatController({
    store,
    api: {
      chatWithTools: async () => ({
        message: { role: 'assistant', content: '', ...replies.shift() } as ChatMessage,
      }),
      transcribe: vi.fn(),
      speak: vi.fn(),
      askManager: vi.fn(),
    },
    pc: { runPcTool, restoreAfterPcWork: async () => undefined },
    audio: { record: vi.fn(), play: vi.fn(), stopPlayback: vi.fn(), chime: vi.fn() },
    cameraLook: vi.fn(),
    signOut: vi.fn(),
  });
  return { chat, runPcTool };
}

describe('toggle live', () => {
  it('a press while connecting does nothing, a press while running stops the call', async () => {
    const t = rig();
    void t.live.toggle();
    void t.live.toggle();
    await settle();
    expect(t.calls).toHaveLength(1);
    expect(t.store.get().liveConnecting).toBe(true);
    t.call.event({ type: 'ready' });
    expect(t.store.get().liveConnecting).toBe(false);
    expect(t.chime).toHaveBeenCalledTimes(1);
    await t.live.toggle();
    await settle();
    expect(t.call.stopped).toBe(true);
    expect(t.store.get().liveRunning).toBe(false);
  });

  it.each([
    ['a text request runs', { thinking: true }],
    ['the one-shot microphone listens', { voice: 'listening' as const }],
    ['a spoken answer plays', { voice: 'speaking' as const }],
  ])('nothing starts while %s', async (_what, patch) => {
    const t = rig();
    t.store.set(patch);
    await t.live.toggle();
    expect(t.calls).toHaveLength(0);
    expect(t.store.get().liveConnecting).toBe(false);
  });

  it.each([
    [{}, false, LIVE_STARTED_LOG, ['camera_look']],
    [PC, false, LIVE_STARTED_PC_LOG, ['screen_task', 'camera_look']],
    [PC, true, LIVE_STARTED_PC_LOG, ['screen_task', 'ask_manager', 'camera_look']],
  ])('profile %j owner %s: log %s and tools', async (profile, owner, line, some) => {
    const t = rig({
      profile,
      owner,
      history: Array.from({ length: 10 }, (_, i): [string, string] => [i % 2 ? 'a' : 'u', `m${i}`]),
    });
    await t.start('প্রথম কথা');
    const names = (t.call.options.tools ?? []).map((d) => d.function.name);
    for (const n of some) expect(names).toContain(n);
    expect(names.includes('run_command')).toBe(profile === PC);
    expect(t.activity()).toContain(`voice:${line}`);
    // The recent-chat block holds the last 8 entries, read before the first text was added.
    expect(t.call.options.system).toContain('User: m2');
    expect(t.call.options.system).not.toContain('m1\n');
    expect(t.call.options.firstText).toBe('প্রথম কথা');
    expect(t.history().at(-1)).toBe('u:প্রথম কথা');
  });

  it('a failed start goes to the error handling and leaves nothing running', async () => {
    const t = rig({ startFails: new Error('offline') });
    await t.live.toggle();
    expect(t.store.get().notice).not.toBe('');
    expect(t.store.get().liveConnecting).toBe(false);
    expect(t.timers.pending).toBe(0);
  });
});

describe('turns', () => {
  it("'থামো' is stored, then the call ends and reports", async () => {
    const t = rig();
    const call = await t.start();
    call.turn('থামো');
    expect(t.history()).toEqual(['u:থামো']);
    expect(call.stopped).toBe(true);
    await settle();
    expect(t.store.get().liveRunning).toBe(false);
    expect(t.api.diag).toHaveBeenCalledTimes(1);
    const [kind, data, device] = t.api.diag.mock.calls[0];
    expect(kind).toBe('live');
    expect(data).toMatchObject({
      reason: 'user',
      micSent: 5,
      camera: false,
      screen: false,
      tools: 1,
    });
    expect(device).toHaveLength(80);
    expect(t.timers.pending).toBe(0);
  });

  it('an interrupted turn marks the reply; both sides go to the history', async () => {
    const t = rig();
    const call = await t.start();
    call.event({ type: 'heard', text: 'কেমন ' }, { type: 'heard', text: 'আছো' });
    call.event({ type: 'said', text: 'ভালো' }, { type: 'interrupted' });
    expect(t.history()).toEqual(['u:কেমন আছো', 'a:ভালো …']);
    expect(t.activity()[0]).toBe('voice:আপনি: কেমন আছো');
  });

  it.each([
    ['no tool ran', false, 1],
    ['a tool succeeded in the turn', true, 0],
  ])("'পাঠানো হয়েছে' when %s", async (_what, runTool, warnings) => {
    const t = rig({ profile: PC });
    const call = await t.start();
    call.event({ type: 'heard', text: 'পাঠাও' });
    if (runTool) await call.tool({ name: 'system_info' });
    call.event({ type: 'said', text: 'পাঠানো হয়েছে' }, { type: 'turn_done' });
    expect(t.activity().filter((a) => a === `pc:${CLAIM_WARNING_LOG}`)).toHaveLength(warnings);
    expect(call.texts.filter((x) => x === CLAIM_NOTE)).toHaveLength(warnings);
  });

  it.each([
    ['0.3 s of audio is not re-sent', 0.3, 0, 'u:kya haal hai'],
    ['a second of audio is re-transcribed', 1, 1, 'u:ঠিক করে শোনা কথা'],
  ])('a Hindi-looking turn: %s', async (_what, seconds, sent, entry) => {
    const t = rig();
    const call = await t.start();
    call.audioSeconds = seconds;
    t.timers.t = 10_000;
    call.turn('kya haal hai', 'ভালো');
    await settle();
    expect(call.audioAsked).toEqual([8_500]);
    expect(t.api.transcribe).toHaveBeenCalledTimes(sent);
    expect(t.history()[0]).toBe(entry);
  });

  it('a Bangla turn is never re-transcribed', async () => {
    const t = rig();
    const call = await t.start();
    call.audioSeconds = 2;
    call.turn('আমি ভালো আছি');
    await settle();
    expect(call.audioAsked).toEqual([]);
  });
});

describe('idle watchdog and restart', () => {
  it.each([
    ['nothing happens', [], 65_000],
    ['the owner speaks at 30 s', ['heard'], 95_000],
    ['the model starts speaking at 30 s', ['speaking'], 95_000],
    ['a tool finishes at 30 s', ['tool'], 95_000],
  ])('%s: stopped by %i ms', async (_what, acts, stopBy) => {
    const t = rig({ profile: PC });
    const call = await t.start();
    await t.timers.advance(30_000);
    for (const a of acts) {
      if (a === 'heard') call.event({ type: 'heard', text: 'হুম' });
      if (a === 'speaking') call.options.onSpeaking?.(true);
      if (a === 'tool') await call.tool({ name: 'system_info' });
    }
    await t.timers.advance(stopBy - 30_000 - 5_000);
    expect(call.stopped).toBe(false);
    await t.timers.advance(5_000);
    expect(call.stopped).toBe(true);
  });

  it('a silent 90 s tool is cut off by the watchdog; its late result is not sent', async () => {
    const t = rig({ profile: PC });
    const call = await t.start();
    let finish!: (v: string) => void;
    t.pcAnswers.set('system_info', () => new Promise((r) => (finish = r)));
    const results = call.tool({ name: 'system_info' });
    await t.timers.advance(65_000);
    expect(call.stopped).toBe(true);
    finish('late');
    expect((await results)[0].output).toBe('late');
    expect(call.responses).toEqual([]);
  });

  it.each([
    ['owner spoke 20 s before', 20_000, 2],
    ['owner silent for 50 s', 50_000, 1],
  ])('a "window" end when the %s: calls %i', async (_what, quiet, total) => {
    const hist: [string, string][] = Array.from({ length: 12 }, (_, i) => ['u', `h${i}`]);
    const t = rig({ history: hist });
    const call = await t.start();
    call.event({ type: 'heard', text: 'শোনো' });
    await t.timers.advance(quiet);
    call.end('window');
    await settle();
    expect(t.store.get().notice).toBe('');
    await t.timers.advance(399);
    expect(t.calls).toHaveLength(1);
    await t.timers.advance(1);
    expect(t.calls).toHaveLength(total);
    if (total === 2) {
      expect(t.call.options.firstText).toBeUndefined();
      expect(t.call.options.system).toContain('User: h4\nUser: h5');
      expect(t.call.options.system).not.toContain('h3');
    }
  });

  it.each([
    ['mic', MIC_NOTICE],
    ['closed 1011: internal', endedNotice('closed 1011: internal')],
    ['window', ''],
    [undefined, ''],
  ])('end reason %s → notice %j, no restart', async (reason, notice) => {
    const t = rig();
    const call = await t.start();
    await t.timers.advance(50_000);
    call.end(reason);
    await settle();
    await t.timers.advance(1000);
    expect(t.store.get().notice).toBe(notice);
    expect(t.calls).toHaveLength(1);
    expect(t.api.diag.mock.calls[0][1]).toMatchObject({ reason: reason ?? 'user' });
  });

  it('a slow connection is not idleness: the watchdog counts from the start', async () => {
    let connected!: () => void;
    const t = rig({ connecting: new Promise<void>((r) => (connected = r)) });
    void t.live.toggle();
    await t.timers.advance(70_000);
    expect(t.calls).toHaveLength(0);
    connected();
    await settle();
    await t.timers.advance(55_000);
    expect(t.call.stopped).toBe(false);
    await t.timers.advance(10_000);
    expect(t.call.stopped).toBe(true);
  });

  it('a call the owner starts before the planned restart is not stopped by it', async () => {
    const t = rig();
    const call = await t.start();
    call.event({ type: 'heard', text: 'শোনো' });
    call.end('window');
    await settle();
    const own = await t.start();
    await t.timers.advance(1000);
    expect(own.stopped).toBe(false);
    expect(t.calls).toHaveLength(2);
    expect(t.store.get().liveRunning).toBe(true);
  });

  it('dispose stops the call and a planned restart', async () => {
    const t = rig();
    const call = await t.start();
    call.event({ type: 'heard', text: 'শোনো' });
    call.end('window');
    await settle();
    t.live.dispose();
    await t.timers.advance(1000);
    expect(t.calls).toHaveLength(1);
    expect(t.timers.pending).toBe(0);
  });
});

describe('approvals', () => {
  it.each([
    [['হ্যাঁ, করো'], true],
    [['না, থাক'], false],
    [['ঠিক ', 'আছে'], true],
    [['করো ', 'না'], false],
  ])('run_command answered by voice %j', async (pieces, ran) => {
    const answer = pieces.join('');
    const t = rig({ profile: PC });
    const call = await t.start();
    const results = call.tool({ name: 'run_command', args: { command: 'dir' } });
    await settle();
    const pending = t.store.get().approval;
    expect(pending?.label).toContain('dir');
    expect(t.log).toContain('raise');
    for (const text of pieces) {
      call.event({ type: 'heard', text });
      await t.timers.advance(SPOKEN_YES_QUIET_MS / 2);
    }
    await t.timers.advance(SPOKEN_YES_QUIET_MS);
    const [r] = await results;
    expect(t.store.get().approval).toBeNull();
    expect(t.log).toContain('lower');
    expect(t.pc.runPcTool).toHaveBeenCalledTimes(ran ? 1 : 0);
    expect(r.output).toBe(ran ? 'run_command ok' : USER_SAID_NO);
    if (!ran) expect(t.activity()[0]).toBe(`pc:✗ ${pending?.label} (না বলেছেন)`);
    call.event({ type: 'turn_done' });
    expect(t.history()[0]).toBe(`u:${answer}`);
  });

  it('a typed request that ends meanwhile leaves the call question open; a spoken yes runs it', async () => {
    const t = rig({ profile: PC });
    const call = await t.start();
    const results = call.tool({ name: 'run_command', args: { command: 'dir' } });
    await settle();
    await typedChat(t.store, [{ content: 'ভালো আছি' }]).chat.send('কেমন আছো');
    expect(t.store.get().thinking).toBe(false);
    expect(t.store.get().approval?.label).toContain('dir');
    call.event({ type: 'heard', text: 'হ্যাঁ' });
    await t.timers.advance(SPOKEN_YES_QUIET_MS);
    expect((await results)[0].output).toBe('run_command ok');
  });

  it("a typed question waits behind the call's; the call's end answers only its own no", async () => {
    const t = rig({ profile: PC });
    const call = await t.start();
    const results = call.tool({ name: 'run_command', args: { command: 'dir' } });
    await settle();
    const typed = typedChat(t.store, [
      {
        tool_calls: [
          {
            id: 'w',
            function: { name: 'write_text_file', arguments: '{"path":"a.txt","content":"x"}' },
          },
        ],
      },
      { content: 'লিখেছি' },
    ]);
    const sent = typed.chat.send('লেখো');
    await settle();
    expect(t.store.get().approval?.label).toContain('dir');
    await t.live.toggle();
    expect((await results)[0].output).toBe(USER_SAID_NO);
    await settle();
    expect(t.store.get().approval?.label).toContain('a.txt');
    t.store.get().approval!.answer(true);
    await sent;
    expect(typed.runPcTool).toHaveBeenCalledWith('write_text_file', {
      path: 'a.txt',
      content: 'x',
    });
  });

  it('the end while the window comes forward: no question appears and the window goes back', async () => {
    const t = rig({ profile: PC });
    let raised!: (undo: () => Promise<undefined>) => void;
    t.pc.raiseForQuestion.mockImplementationOnce(() => new Promise((r) => (raised = r)));
    const call = await t.start();
    const shown: string[] = [];
    t.store.subscribe(() => {
      const a = t.store.get().approval;
      if (a) shown.push(a.label);
    });
    const results = call.tool({ name: 'run_command', args: { command: 'dir' } });
    await settle();
    await t.live.toggle();
    raised(async () => void t.log.push('lower'));
    expect((await results)[0].output).toBe(USER_SAID_NO);
    expect(shown).toEqual([]);
    expect(t.log).toContain('lower');
    expect(t.pc.runPcTool).not.toHaveBeenCalled();
  });

  it("'হ্যাঁ, করো' with no question waiting is only a turn", async () => {
    const t = rig({ profile: PC });
    const call = await t.start();
    call.turn('হ্যাঁ, করো', 'ঠিক আছে');
    expect(t.pc.runPcTool).not.toHaveBeenCalled();
    expect(t.history()).toEqual(['u:হ্যাঁ, করো', 'a:ঠিক আছে']);
  });

  it('a second question waits for the first instead of answering it no', async () => {
    const t = rig({ profile: PC });
    const call = await t.start();
    const first = call.tool({ id: 'a', name: 'run_command', args: { command: 'one' } });
    const second = call.tool({ id: 'b', name: 'close_app', args: { name: 'two' } });
    await settle();
    expect(t.store.get().approval?.label).toContain('one');
    t.store.get().approval!.answer(true);
    expect((await first)[0].output).toBe('run_command ok');
    await settle();
    expect(t.store.get().approval?.label).toContain('two');
    t.store.get().approval!.answer(true);
    expect((await second)[0].output).toBe('close_app ok');
  });

  it('the end while asking answers every waiting question no', async () => {
    const t = rig({ profile: PC });
    const call = await t.start();
    const first = call.tool({ name: 'run_command', args: { command: 'one' } });
    const second = call.tool({ name: 'run_command', args: { command: 'two' } });
    await settle();
    await t.live.toggle();
    expect((await first)[0].output).toBe(USER_SAID_NO);
    expect((await second)[0].output).toBe(USER_SAID_NO);
    expect(t.store.get().approval).toBeNull();
    expect(t.pc.runPcTool).not.toHaveBeenCalled();
  });
});

describe('tool handler', () => {
  it.each([
    ['the JSON text of an object', '{"date":"today"}', { date: 'today' }],
    ['text that is not JSON', 'today please', {}],
    ['JSON that is no object', '[1,2]', {}],
    ['an object already', { a: 1 }, { a: 1 }],
  ])('run_automation with input as %s', async (_what, input, expected) => {
    const t = rig({ automations: [{ id: 'r1', name: 'report', enabled: true }] });
    const call = await t.start();
    expect(call.options.tools?.map((d) => d.function.name)).toContain('run_automation');
    const results = call.tool({ name: 'run_automation', args: { name: 'report', input } });
    await settle();
    t.store.get().approval!.answer(true);
    await results;
    expect(t.api.runAutomation).toHaveBeenCalledWith('r1', expected);
    expect(t.activity()[0].startsWith('auto:✓ ')).toBe(true);
  });

  it.each([
    ['an unknown tool', { name: 'no_such', args: {} }, 'failed: '],
    [
      'arguments that are no object',
      { name: 'system_info', args: 'x' as unknown as object },
      'system_info ok',
    ],
    ['a tool that fails', { name: 'list_folder', args: { path: 'C:' } }, 'failed: boom'],
  ])('%s never throws out of the handler', async (_what, c, output) => {
    const t = rig({ profile: PC });
    t.pcAnswers.set('no_such', new Error('unknown tool'));
    t.pcAnswers.set('list_folder', new Error('boom'));
    const call = await t.start();
    const results = call.tool(c);
    await settle();
    t.store.get().approval?.answer(true);
    const [r] = await results;
    expect(r.output.startsWith(output)).toBe(true);
    expect(t.store.get().action).toBe('');
  });

  it('a screenshot goes to the model as a picture and starts screen sharing', async () => {
    const t = rig({ profile: PC });
    t.pcAnswers.set('screenshot', 'data:image/jpeg;base64,QUJD');
    const call = await t.start();
    const [r] = await call.tool({ name: 'screenshot' });
    expect(r.output).toBe(SCREENSHOT_SENT);
    expect(call.images).toEqual(['data:image/jpeg;base64,QUJD']);
    expect(t.activity()).toContain('pc:🖥 লাইভ কথায় স্ক্রিন দেখছি');
    expect(t.log.indexOf('minimise')).toBeLessThan(t.log.findIndex((l) => l.startsWith('tool')));
    await t.live.toggle();
    await settle();
    expect(t.log).toContain('restore');
    expect(t.timers.pending).toBe(0);
  });

  it.each([
    [
      'PC control off',
      {},
      [
        'whatsapp_send',
        'type_text',
        'press_keys',
        'read_text_file',
        'screenshot',
        'open',
        'screen_task',
        'power',
      ],
    ],
    [
      'a call that does not share the screen',
      { pcControl: true, liveScreen: false },
      ['click', 'scroll', 'screenshot'],
    ],
    ['PC control on', PC, ['move_mouse', 'content_list', 'no_such']],
  ])(
    '%s: tools the call did not offer reach nothing and ask nothing',
    async (_what, profile, names) => {
      const t = rig({ profile });
      const call = await t.start();
      const offered = (call.options.tools ?? []).map((d) => d.function.name);
      expect(names.filter((n) => offered.includes(n))).toEqual([]);
      const results = await call.tool(
        ...names.map((name) => ({ name, args: { action: 'restart', text: 'x', x: 1, y: 1 } })),
      );
      expect(results.map((r) => r.output)).toEqual(names.map((n) => `failed: unknown action ${n}`));
      expect(t.pc.runPcTool).not.toHaveBeenCalled();
      expect(t.api.chatWithTools).not.toHaveBeenCalled();
      expect(t.store.get().approval).toBeNull();
      expect(t.activity().every((a) => a.startsWith('voice:') || a.startsWith('pc:✗ '))).toBe(true);
    },
  );

  it('a screen task whose model neither answers nor takes a step is not reported as done', async () => {
    const t = rig({ profile: PC });
    t.api.chatWithTools.mockResolvedValueOnce({ message: { role: 'assistant', content: '' } });
    const call = await t.start();
    const [r] = await call.tool({ name: 'screen_task', args: { task: 'click Save' } });
    expect(r.output).toBe('failed: ' + NOTHING_SUCCEEDED);
    expect(t.activity()).toContain('pc:✗ স্ক্রিনে কাজ করছি: click Save');
  });

  it('PC control switched off during a call withdraws the PC tools the call offered', async () => {
    const t = rig({ profile: PC });
    const call = await t.start();
    const offered = (call.options.tools ?? []).map((d) => d.function.name);
    expect(offered).toEqual(expect.arrayContaining(['system_info', 'screen_task']));
    t.store.setProfile({ ...t.store.get().profile, pcControl: false });
    const results = await call.tool(
      { name: 'system_info' },
      { name: 'screen_task', args: { task: 'x' } },
    );
    expect(results.map((r) => r.output)).toEqual([
      'failed: unknown action system_info',
      'failed: unknown action screen_task',
    ]);
    expect(t.pc.runPcTool).not.toHaveBeenCalled();
    expect(t.api.chatWithTools).not.toHaveBeenCalled();
  });

  it('a screen task runs only the PC tools its own loop offers, and achieving nothing is a failure', async () => {
    const t = rig({ profile: PC, owner: true });
    const asks = [
      { name: 'content_list', arguments: '{}' },
      { name: 'run_automation', arguments: '{"name":"x"}' },
      { name: 'move_mouse', arguments: '{"x":1,"y":1}' },
      { name: 'screen_task', arguments: '{"task":"again"}' },
    ];
    t.api.chatWithTools
      .mockResolvedValueOnce({
        message: {
          role: 'assistant',
          content: '',
          tool_calls: asks.map((f, i) => ({ id: `s${i}`, type: 'function', function: f })),
        },
      })
      .mockResolvedValueOnce({ message: { role: 'assistant', content: '' } });
    const call = await t.start();
    call.event({ type: 'heard', text: 'সেভ করো' });
    const [r] = await call.tool({ name: 'screen_task', args: { task: 'click Save' } });
    expect(t.pc.runPcTool).not.toHaveBeenCalled();
    expect(t.api.runAutomation).not.toHaveBeenCalled();
    expect(r.output).toBe('failed: ' + NOTHING_SUCCEEDED);
    expect(t.activity()).toContain('pc:✗ স্ক্রিনে কাজ করছি: click Save');
    // It does not count as a tool that ran: a claim of success is still caught.
    call.event({ type: 'said', text: 'সেভ করেছি' }, { type: 'turn_done' });
    expect(t.activity()).toContain(`pc:${CLAIM_WARNING_LOG}`);
  });

  it.each([
    ['broken Base64', 'data:image/png;base64,@@not base64@@'],
    ['no Base64 at all', 'data:image/png,rawbytes'],
  ])('a picture result with %s fails as in the agent loop and is not sent', async (_what, bad) => {
    const t = rig({ profile: PC });
    t.pcAnswers.set('screenshot', bad);
    const call = await t.start();
    const [r] = await call.tool({ name: 'screenshot' });
    expect(r.output).toBe('failed: ' + NOT_A_PICTURE);
    expect(call.images).toEqual([]);
    expect(t.activity()).toContain('pc:✗ স্ক্রিন দেখছি');
    call.event({ type: 'said', text: 'দেখেছি, হয়ে গেছে' }, { type: 'turn_done' });
    expect(t.activity()).toContain(`pc:${CLAIM_WARNING_LOG}`);
  });

  it('ask_manager and screen_task take their own routes', async () => {
    const t = rig({ profile: PC, owner: true });
    const call = await t.start();
    const [m, s] = await call.tool(
      { name: 'ask_manager', args: { question: 'কী খবর' } },
      { name: 'screen_task', args: { task: 'click OK' } },
    );
    expect(m.output).toBe('manager: কী খবর');
    expect(t.activity()).toContain('auto:ম্যানেজার: manager: কী খবর');
    expect(s.output).toBe('screen done');
    expect(t.api.chatWithTools.mock.calls[0][2]).toEqual({
      model: 'orvo-fast',
      feature: 'pc_control',
    });
  });

  it('camera_look with the camera off asks, turns it on, starts frames and sends the picture', async () => {
    const t = rig({ profile: PC });
    const call = await t.start();
    const results = call.tool({ name: 'camera_look' });
    await settle();
    expect(t.store.get().approval?.label).toBe(CAMERA_QUESTION);
    call.event({ type: 'heard', text: 'হ্যাঁ' });
    await t.timers.advance(SPOKEN_YES_QUIET_MS);
    const [r] = await results;
    expect(r.output).toBe(WEBCAM_SENT);
    expect(call.images).toEqual(['data:image/jpeg;base64,V0VCQ0FN']);
    expect(t.store.get().profile.cameraOn).toBe(true);
    expect(t.live.view().preview).not.toBeNull();
    // Frames: every one alone, every second one while the screen is shared.
    const frame = t.picturesSent[0];
    frame('f1');
    frame('f2');
    await call.tool({ name: 'open', args: { target: 'x' } });
    for (const f of ['f3', 'f4', 'f5', 'f6']) frame(f);
    expect(call.frames).toEqual(['f1', 'f2', 'f3', 'f5']);
    await t.live.toggle();
    await settle();
    expect(t.picturesStopped).toEqual([1]);
    expect(t.live.view().preview).toBeNull();
  });

  it('camera_look refused leaves the camera off', async () => {
    const t = rig();
    const call = await t.start();
    const results = call.tool({ name: 'camera_look' });
    await settle();
    t.store.get().approval!.answer(false);
    expect((await results)[0].output).toBe(USER_SAID_NO);
    expect(t.store.get().profile.cameraOn).not.toBe(true);
    expect(t.camera.snapshot).not.toHaveBeenCalled();
  });

  it('events and tool calls after the end change nothing', async () => {
    const t = rig({ profile: PC });
    const call = await t.start();
    await t.live.toggle();
    await settle();
    const before = t.history().length;
    call.turn('থামো', 'হ্যাঁ');
    const [r] = await call.tool({ name: 'system_info' });
    expect(t.history()).toHaveLength(before);
    expect(r.output).toMatch(/^failed: /);
    expect(t.pc.runPcTool).not.toHaveBeenCalled();
  });
});

describe('helpers', () => {
  it.each([
    [{ input: '{"a":1}' }, { input: { a: 1 } }],
    [{ input: 'x' }, { input: {} }],
    [{ other: '{"a":1}' }, { other: '{"a":1}' }],
    [null, {}],
  ])('liveToolArgs %j', (raw, expected) => {
    expect(liveToolArgs(raw)).toEqual(expected);
  });

  it('wavSeconds reads the length of a 16 kHz WAV', async () => {
    const { wavBase64, wavFromPcm16 } = await import('../audio/wav');
    expect(wavSeconds(wavBase64(wavFromPcm16(new Uint8Array(16000), 16000)))).toBeCloseTo(0.5, 3);
  });
});
