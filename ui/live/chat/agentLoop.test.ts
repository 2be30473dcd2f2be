import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../backend/chat';
import { declareTool } from '../../pc/declarations';
import {
  AgentCancelled,
  DONE_WITHOUT_WORDS,
  EARLIER_PICTURE,
  NOTHING_SUCCEEDED,
  PASS_LIMIT_REACHED,
  PICTURE_FOLLOWS,
  PICTURE_INTRO,
  USER_SAID_NO,
  runAgentLoop,
  type AgentLoopOptions,
} from './agentLoop';

const PIC_A = 'data:image/jpeg;base64,QUFB';
const PIC_B = 'data:image/jpeg;base64,QkJC';
const PIC_C = 'data:image/png;base64,Q0ND';

let seq = 0;
const call = (name: string, args: unknown = {}, id?: string | null) => ({
  ...(id === null ? {} : { id: id ?? `c${++seq}` }),
  function: { name, arguments: typeof args === 'string' ? args : JSON.stringify(args) },
});
const asking = (...calls: unknown[]): unknown => ({
  role: 'assistant',
  content: '',
  tool_calls: calls,
});
const words = (text: string): unknown => ({ role: 'assistant', content: text });

/** A gateway that answers from a script and keeps a copy of every request. */
function gateway(answers: unknown[]) {
  const seen: ChatMessage[][] = [];
  const chat = vi.fn(async (messages: ChatMessage[]) => {
    seen.push(structuredClone(messages));
    if (answers.length === 0) throw new Error('script ran out');
    return answers.shift() as ChatMessage;
  });
  return { chat, seen };
}

/** Declarations of every tool the scripted answers call: by default each call was offered. */
function offeredIn(answers: unknown[]) {
  const names = answers.flatMap((a) => {
    const calls = (a as { tool_calls?: unknown } | undefined)?.tool_calls;
    return Array.isArray(calls)
      ? calls.map((c) => (c as { function: { name: string } }).function.name)
      : [];
  });
  return [...new Set(names)].map((n) => declareTool(n, n));
}

function loop(answers: unknown[], o: Partial<AgentLoopOptions> = {}) {
  const offered = o.offered ?? offeredIn(answers);
  const g = gateway(answers);
  const exec = vi.fn(o.exec ?? (async (name: string) => `${name} done`));
  const confirm = vi.fn(o.confirm ?? (async () => true));
  const actions: string[] = [];
  const steps: unknown[] = [];
  const run = runAgentLoop([{ role: 'user', content: 'go' }], {
    chat: g.chat,
    offered,
    exec,
    confirm: 'confirm' in o && o.confirm === undefined ? undefined : confirm,
    onAction: (l) => actions.push(l),
    onStep: (s) => steps.push(s),
    strict: o.strict,
  });
  return { run, exec, confirm, actions, steps, ...g };
}

const toolMessages = (msgs: ChatMessage[]) => msgs.filter((m) => m.role === 'tool');

describe('agent loop', () => {
  it('stops after sixteen tool-asking answers, the last one unrun, and says it did not finish', async () => {
    const answers = Array.from({ length: 16 }, (_, i) => ({
      role: 'assistant',
      content: i === 15 ? '  last words  ' : '',
      tool_calls: [call('system_info')],
    }));
    const t = loop(answers);
    const r = await t.run;
    expect(t.chat).toHaveBeenCalledTimes(16);
    expect(t.exec).toHaveBeenCalledTimes(15);
    expect(r.text).toBe('last words\n\n' + PASS_LIMIT_REACHED);
    expect(r.steps).toHaveLength(15);
    expect(r.failed).toBe(true);
  });

  it('sends only the last picture of a pass and blanks earlier pictures', async () => {
    const t = loop(
      [asking(call('screenshot')), asking(call('screenshot'), call('screenshot')), words('seen')],
      {
        exec: (() => {
          const pics = [PIC_A, PIC_B, PIC_C];
          return async () => pics.shift();
        })(),
      },
    );
    await t.run;
    const second = t.seen[1];
    expect(second.at(-1)).toEqual({
      role: 'user',
      content: [
        { type: 'text', text: PICTURE_INTRO },
        { type: 'image_url', image_url: { url: PIC_A } },
      ],
    });
    const third = t.seen[2];
    const text = JSON.stringify(third);
    expect(text).not.toContain(PIC_A);
    expect(text).not.toContain(PIC_B);
    expect(third.filter((m) => Array.isArray(m.content))).toHaveLength(1);
    expect(third.at(-1)?.content).toEqual([
      { type: 'text', text: PICTURE_INTRO },
      { type: 'image_url', image_url: { url: PIC_C } },
    ]);
    expect(third.filter((m) => m.content === EARLIER_PICTURE)).toHaveLength(1);
    expect(toolMessages(third).map((m) => m.content)).toEqual([
      PICTURE_FOLLOWS,
      PICTURE_FOLLOWS,
      PICTURE_FOLLOWS,
    ]);
  });

  it('never runs a call the owner refused and tells the model so', async () => {
    const t = loop(
      [asking(call('write_text_file', { path: 'a.txt', content: 'x' })), words('ok')],
      {
        confirm: async () => false,
      },
    );
    const r = await t.run;
    expect(t.exec).not.toHaveBeenCalled();
    expect(t.actions).toEqual([]);
    expect(t.confirm).toHaveBeenCalledWith(
      'এই ফাইলে লিখব (আগের লেখা থাকলে মুছে যাবে): a.txt',
      'write_text_file',
      { path: 'a.txt', content: 'x' },
    );
    expect(r.steps[0]).toMatchObject({ ok: false, output: USER_SAID_NO });
    expect(toolMessages(t.seen[1])[0].content).toBe(USER_SAID_NO);
  });

  it.each([
    ['exec', { exec: async () => Promise.reject(new AgentCancelled()) }],
    ['confirm', { confirm: async () => Promise.reject(new AgentCancelled()) }],
  ])('passes a cancellation thrown by %s on and asks nothing more', async (_, o) => {
    const t = loop([asking(call('close_app', { name: 'x' }), call('open')), words('no')], o);
    await expect(t.run).rejects.toBeInstanceOf(AgentCancelled);
    expect(t.chat).toHaveBeenCalledTimes(1);
    expect(t.steps).toEqual([]);
  });

  it.each([['[1,2]'], ['"text"'], ['42'], ['null'], ['not json {'], ['']])(
    'reads arguments %j as no arguments',
    async (raw) => {
      const t = loop([asking(call('open', raw)), words('fine')]);
      await t.run;
      expect(t.exec).toHaveBeenCalledWith('open', {});
    },
  );

  it('gives failures to the model and keeps going; a broken dialog counts as no', async () => {
    const t = loop(
      [asking(call('open', { target: 'x' }), call('close_app', { name: 'y' })), words('')],
      {
        exec: async () => Promise.reject(new Error('no such app')),
        confirm: async () => Promise.reject(new Error('dialog gone')),
      },
    );
    const r = await t.run;
    expect(r.steps.map((s) => [s.ok, s.output])).toEqual([
      [false, 'failed: no such app'],
      [false, USER_SAID_NO],
    ]);
    expect(t.exec).toHaveBeenCalledTimes(1);
    expect(r.text).toBe(NOTHING_SUCCEEDED);
    expect(r.failed).toBe(true);
  });

  it.each([
    ['no choices at all', undefined, ''],
    ['null content', { role: 'assistant', content: null }, ''],
    ['tool_calls not a list', { role: 'assistant', content: 'hi', tool_calls: 'x' }, 'hi'],
    ['empty tool_calls', { role: 'assistant', content: ' hey ', tool_calls: [] }, 'hey'],
  ])('ends cleanly on a reply with %s', async (_, reply, text) => {
    const t = loop([reply]);
    expect(await t.run).toEqual({ text, steps: [], failed: false });
  });

  it('answers a call without an id under an id of its own', async () => {
    const t = loop([asking(call('system_info', {}, null)), words('ok')]);
    await t.run;
    const sent = t.seen[1];
    const assistant = sent.find((m) => m.role === 'assistant');
    const id = assistant?.tool_calls?.[0].id;
    expect(id).toMatch(/\S/);
    expect(toolMessages(sent)[0]).toMatchObject({ tool_call_id: id, name: 'system_info' });
  });

  it('asks first about an unknown tool and runs it only after yes', async () => {
    const t = loop([asking(call('format_disk', { drive: 'C' })), words('done')]);
    await t.run;
    expect(t.confirm.mock.calls[0][0]).toBe('অজানা কাজ: format_disk');
    expect(t.exec).toHaveBeenCalledWith('format_disk', { drive: 'C' });
  });

  it('cuts a 1 MB tool output to 12000 characters for the model', async () => {
    const big = 'ক'.repeat(1 << 20);
    const t = loop([asking(call('read_text_file', { path: 'x' })), words('read')], {
      exec: async () => big,
    });
    await t.run;
    expect(toolMessages(t.seen[1])[0].content).toHaveLength(12000);
  });

  it.each([
    ['text that is no picture', 'no screen here', true, 'no screen here'],
    ['a broken picture', 'data:image/png;base64,@@not base64@@', false, 'failed: '],
    ['a picture without Base64', 'data:image/png,rawbytes', false, 'failed: '],
  ])('treats a screenshot of %s as text', async (_, result, ok, output) => {
    const t = loop([asking(call('screenshot')), words('ok')], { exec: async () => result });
    const r = await t.run;
    expect(r.steps[0].ok).toBe(ok);
    expect(r.steps[0].output.startsWith(output)).toBe(true);
    expect(t.seen[1].some((m) => Array.isArray(m.content))).toBe(false);
  });

  it('asks about clicks only when strict', async () => {
    for (const strict of [false, true]) {
      const t = loop([asking(call('click', { x: 1, y: 2 })), words('ok')], { strict });
      await t.run;
      expect(t.confirm).toHaveBeenCalledTimes(strict ? 1 : 0);
    }
  });

  it.each<[string, Partial<AgentLoopOptions>, string, boolean]>([
    ['one step succeeded', {}, DONE_WITHOUT_WORDS, false],
    [
      'every step failed',
      { exec: async () => Promise.reject(new Error('x')) },
      NOTHING_SUCCEEDED,
      true,
    ],
    ['every step was refused', { confirm: async () => false }, NOTHING_SUCCEEDED, true],
  ])('without words from the model: %s', async (_, o, text, failed) => {
    const t = loop(
      [asking(call('close_app', { name: 'a' }), call('close_app', { name: 'b' })), words(' ')],
      o,
    );
    expect(await t.run).toMatchObject({ text, failed });
  });

  it('runs only offered tools: any other name is an unknown tool, never asked about or run', async () => {
    const offered = [declareTool('open', 'open')];
    const t = loop(
      [
        asking(
          call('power', { action: 'restart' }),
          call('format_disk'),
          call('whatsapp_send', { to: 'x', text: 'y' }),
          call('open', { target: 'notepad' }),
        ),
        words('ok'),
      ],
      { offered },
    );
    const r = await t.run;
    expect(t.exec.mock.calls).toEqual([['open', { target: 'notepad' }]]);
    expect(t.confirm).not.toHaveBeenCalled();
    expect(t.actions).toEqual(['খুলছি: notepad']);
    expect(toolMessages(t.seen[1]).map((m) => m.content)).toEqual([
      'failed: unknown action power',
      'failed: unknown action format_disk',
      'failed: unknown action whatsapp_send',
      'open done',
    ]);
    expect(r.steps.map((s) => s.ok)).toEqual([false, false, false, true]);
  });

  it('treats a call that needs a yes as refused when there is no way to ask', async () => {
    const t = loop(
      [
        asking(call('power', { action: 'shutdown' }), call('run_command', { command: 'x' })),
        words(''),
      ],
      { confirm: undefined },
    );
    const r = await t.run;
    expect(t.exec).not.toHaveBeenCalled();
    expect(r.steps.map((s) => s.output)).toEqual([USER_SAID_NO, USER_SAID_NO]);
    expect(r).toMatchObject({ text: NOTHING_SUCCEEDED, failed: true });
  });
});
