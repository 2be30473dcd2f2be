import { describe, expect, it } from 'vitest';
import { CODE_TASKS_EVENT, createPcBridge, WEB_MODE_REFUSAL } from './bridge';
import { fakeWorld, type FakeOptions } from './fakes.test-support';

function setup(o: FakeOptions = {}) {
  const w = fakeWorld(o);
  const events = new EventTarget();
  let announced = 0;
  events.addEventListener(CODE_TASKS_EVENT, () => announced++);
  const bridge = createPcBridge({ host: w.host, backend: w.backend, clock: w.clock, events });
  return { ...w, bridge, announced: () => announced };
}

// Diagnostics are sent without waiting; let their promise chains settle.
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('running a PC tool', () => {
  it('refuses outside the installed app without touching the host', async () => {
    const t = setup();
    t.state.installed = false;
    await expect(t.bridge.runPcTool('screenshot', {})).rejects.toThrow(WEB_MODE_REFUSAL);
    await expect(t.bridge.takeScreenPicture()).rejects.toThrow(WEB_MODE_REFUSAL);
    expect(t.log).toEqual([]);
  });

  it.each([
    {
      what: 'screenshot minimises a shown window and waits',
      tool: 'screenshot',
      minimised: false as boolean | Error,
      log: ['isMinimized', 'minimize', 'wait 450', 'screenshot {}'],
    },
    {
      what: 'screenshot leaves an already minimised window alone',
      tool: 'screenshot',
      minimised: true,
      log: ['isMinimized', 'screenshot {}'],
    },
    {
      what: 'a failing query counts as minimised',
      tool: 'click',
      minimised: new Error('no window'),
      log: ['isMinimized', 'click {}'],
    },
    { what: 'open does not minimise', tool: 'open', minimised: false, log: ['open {}'] },
  ])('$what', async ({ tool, minimised, log }) => {
    const t = setup();
    t.state.minimised = minimised;
    await t.bridge.runPcTool(tool, {});
    expect(t.log).toEqual(log);
  });

  it.each(['move_mouse', 'format_disk', 'Screenshot', 'screen_task', 'content_list'])(
    'refuses %s, which no model is offered, without touching the host',
    async (name) => {
      const t = setup();
      await expect(t.bridge.runPcTool(name, { x: 1, y: 1 })).rejects.toThrow(
        `unknown action ${name}`,
      );
      expect(t.log).toEqual([]);
    },
  );

  it('still counts the window as minimised for PC work when minimising fails', async () => {
    const t = setup({ windowFails: ['minimize'] });
    expect(await t.bridge.runPcTool('press_keys', { keys: 'enter' })).toBe('done');
    expect(t.log).toEqual(['isMinimized', 'minimize', 'wait 450', 'press_keys {"keys":"enter"}']);
    expect(t.bridge.isMinimisedForPc()).toBe(true);
  });

  it('reports a failed tool with the argument names only', async () => {
    const secret = 'my bank PIN is 4321';
    const long = 'access denied '.repeat(40);
    const t = setup({ tool: () => new Error(long) });
    const err = await t.bridge
      .runPcTool('write_text_file', { path: 'D:\\a.txt', content: secret })
      .catch((e: Error) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toBe(long);
    expect(t.backend.diags).toEqual([
      ['error', { tool: 'write_text_file', error: long.slice(0, 300), args: ['path', 'content'] }],
    ]);
    expect(JSON.stringify(t.backend.diags)).not.toContain(secret);
  });

  it.each([null, [], ['a', 'b'], 'text', 3])(
    'passes odd arguments %j to the host as they are',
    async (args) => {
      const t = setup({ tool: () => new Error('missing target') });
      await expect(t.bridge.runPcTool('open', args)).rejects.toThrow('missing target');
      expect(t.log).toEqual([`open ${JSON.stringify(args)}`]);
      expect(t.backend.diags[0][1].args).toEqual([]);
    },
  );

  it.each(['throws', 'rejects'] as const)(
    'keeps the outcome when the diagnostic %s',
    async (diag) => {
      const ok = setup({
        diag,
        tool: (n) => (n === 'screenshot' ? 'data:x' : 'done'),
        vision: () => '{"sent": true}',
      });
      await expect(
        ok.bridge.runPcTool('whatsapp_send', { to: '01711234567', text: 'hi' }),
      ).resolves.toMatch(/^SENT/);
      const bad = setup({ diag, tool: () => new Error('unknown key: foo') });
      await expect(bad.bridge.runPcTool('press_keys', { keys: 'foo' })).rejects.toThrow(
        'unknown key: foo',
      );
      await settle();
      expect(ok.backend.diags.map((d) => d[0])).toEqual(['report']);
      expect(bad.backend.diags.map((d) => d[0])).toEqual(['error']);
    },
  );
});

describe('code-task registry', () => {
  it.each([
    { result: 'started id 1712345 in D:\\work', kept: ['1712345'] },
    { result: 'started id  in D:\\work', kept: [] },
    { result: 'claude is not installed', kept: [] },
    { result: 'started ID 5', kept: [] },
  ])('$result', async ({ result, kept }) => {
    const t = setup({ tool: () => result });
    const task = 'write seven captions for Glow '.repeat(4);
    expect(await t.bridge.runPcTool('code_task', { task })).toBe(result);
    expect(t.bridge.codeTasks()).toEqual(
      kept.map((id) => ({ id, task: task.slice(0, 80), started: t.state.now })),
    );
    expect(t.announced()).toBe(kept.length);
  });

  it('keeps an empty task text for odd arguments and announces removal', async () => {
    const t = setup({ tool: () => 'started id 9 in x' });
    await t.bridge.runPcTool('code_task', ['not', 'an', 'object']);
    expect(t.bridge.codeTasks()).toEqual([{ id: '9', task: '', started: t.state.now }]);
    t.bridge.forgetCodeTask('8');
    expect(t.announced()).toBe(1);
    t.bridge.forgetCodeTask('9');
    expect(t.bridge.codeTasks()).toEqual([]);
    expect(t.announced()).toBe(2);
  });

  it('does not register a code task that another tool name reports', async () => {
    const t = setup({ tool: () => 'started id 5 in x' });
    await t.bridge.runPcTool('code_task_status', { id: '5' });
    expect(t.bridge.codeTasks()).toEqual([]);
  });
});

describe('window around PC work', () => {
  it('raising does nothing unless the bridge minimised the window', async () => {
    const t = setup();
    const restore = await t.bridge.raiseForQuestion();
    await restore();
    await t.bridge.restoreAfterPcWork();
    expect(t.log).toEqual([]);
  });

  it.each([
    {
      what: 'raises on top and minimises again',
      fails: [] as string[],
      raise: ['unminimize', 'setAlwaysOnTop true', 'setFocus'],
      restore: ['setAlwaysOnTop false', 'minimize'],
    },
    {
      what: 'ignores a failing always-on-top',
      fails: ['setAlwaysOnTop'],
      raise: ['unminimize', 'setAlwaysOnTop true', 'setFocus'],
      restore: ['setAlwaysOnTop false', 'minimize'],
    },
    {
      what: 'a failed raise gives a restore that does nothing',
      fails: ['unminimize'],
      raise: ['unminimize'],
      restore: [],
    },
  ])('$what', async ({ fails, raise, restore }) => {
    const t = setup({ windowFails: fails });
    await t.bridge.minimiseForPcWork();
    t.log.length = 0;
    const undo = await t.bridge.raiseForQuestion();
    expect(t.log).toEqual(raise);
    t.log.length = 0;
    await undo();
    expect(t.log).toEqual(restore);
    expect(t.bridge.isMinimisedForPc()).toBe(true);
  });

  it('restores once after PC work, ignoring failures', async () => {
    const t = setup({ windowFails: ['unminimize'] });
    await t.bridge.minimiseForPcWork();
    t.log.length = 0;
    await t.bridge.restoreAfterPcWork();
    await t.bridge.restoreAfterPcWork();
    expect(t.log).toEqual(['unminimize', 'setFocus']);
    expect(t.bridge.isMinimisedForPc()).toBe(false);
  });

  it('takes a screen picture without minimising or reporting', async () => {
    const t = setup({ tool: () => new Error('screen locked') });
    await expect(t.bridge.takeScreenPicture()).rejects.toThrow('screen locked');
    expect(t.log).toEqual(['screenshot {}']);
    expect(t.backend.diags).toEqual([]);
  });
});
