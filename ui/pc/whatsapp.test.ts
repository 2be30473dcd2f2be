import { describe, expect, it } from 'vitest';
import { createPcBridge } from './bridge';
import { fakeWorld, type FakeOptions } from './fakes.test-support';

type Kind = 'open' | 'search' | 'chat' | 'box' | 'sent';

/** Which screen question the flow asked, told apart by its wording. */
function kindOf(question: string): Kind {
  if (question.includes('after searching chats')) return 'search';
  if (question.includes('(chat header at the top')) return 'chat';
  if (question.includes('message input box')) return 'box';
  if (question.includes('Is this message visible')) return 'sent';
  return 'open';
}

const GOOD: Record<Kind, string> = {
  open: '{"open": true, "name": "Rahim"}',
  search: '{"found": true, "x": 120, "y": 210, "name": "Rahim Bhai"}',
  chat: '{"open": true, "name": "Rahim Bhai"}',
  box: '{"x": 600, "y": 950}',
  sent: '{"sent": true, "chat": "Rahim Bhai"}',
};

function setup(answers: Partial<Record<Kind, string>> = {}, o: FakeOptions = {}) {
  const w = fakeWorld({
    vision: (q) => ({ ...GOOD, ...answers })[kindOf(q)],
    ...o,
  });
  w.state.minimised = true; // keeps the window steps out of the logs below
  const bridge = createPcBridge({
    host: w.host,
    backend: w.backend,
    clock: w.clock,
    events: new EventTarget(),
  });
  const send = (args: unknown) => bridge.runPcTool('whatsapp_send', args);
  const questions = () =>
    w.backend.asked.map((a) => {
      const p = a.messages[0].content[0];
      return kindOf(p.type === 'text' ? p.text : '');
    });
  return { ...w, send, questions };
}

const LINK = 'whatsapp://send?phone=8801711234567';

describe('WhatsApp by phone number', () => {
  it.each(['01711 234-567', '+880 1711234567', '১৭১১২৩৪৫৬৭', ' 01711234567 '])(
    '%j opens the same link with the text',
    async (to) => {
      const t = setup();
      await t.send({ to, text: 'কাল আসছি & ok?' });
      expect(t.log[1]).toBe(
        `open ${JSON.stringify({ target: `${LINK}&text=${encodeURIComponent('কাল আসছি & ok?')}` })}`,
      );
    },
  );

  it('sends, checks the chat and reports the trace', async () => {
    const t = setup();
    const text = await t.send({ to: '01711234567', text: 'hello' });
    expect(text).toBe(
      'SENT and checked on the screen: the message is visible in the chat with Rahim Bhai.',
    );
    expect(t.log).toEqual([
      'isMinimized',
      `open {"target":"${LINK}&text=hello"}`,
      'wait 2500',
      'focus_window {"name":"WhatsApp"}',
      'wait 400',
      'press_keys {"keys":"enter"}',
      'wait 1600',
      'screenshot {}',
    ]);
    expect(t.backend.diags).toEqual([
      [
        'report',
        {
          tool: 'whatsapp_send',
          ok: true,
          trace: [
            `open: done`,
            'focus_window: done',
            'press_keys: done',
            'screenshot: picture',
            'look: {"sent":true,"chat":"Rahim Bhai"}',
          ],
        },
      ],
    ]);
    const sentQuestion = t.backend.asked[0].messages[0].content[0];
    expect(sentQuestion).toMatchObject({
      text: expect.stringContaining('(a bubble on the right side): "hello"?'),
    });
  });

  it.each([
    {
      answer: '{"open": true, "name": "Rahim"}',
      result: 'OPENED and checked: the chat with Rahim is open.',
    },
    { answer: '{"open": true}', result: 'OPENED and checked: the chat is open.' },
  ])('open-only never presses Enter: $result', async ({ answer, result }) => {
    const t = setup({ open: answer });
    expect(await t.send({ to: '01711234567', text: '   ' })).toBe(result);
    expect(t.log[1]).toBe(`open {"target":"${LINK}"}`);
    expect(t.log.some((l) => l.startsWith('press_keys'))).toBe(false);
    expect(t.questions()).toEqual(['open']);
  });

  it('a focus failure does not stop the flow', async () => {
    const t = setup(
      {},
      {
        tool: (n) =>
          n === 'focus_window'
            ? new Error('no window matches WhatsApp')
            : n === 'screenshot'
              ? 'data:x'
              : 'ok',
      },
    );
    await expect(t.send({ to: '01711234567', text: 'hi' })).resolves.toMatch(/^SENT/);
    expect(t.backend.diags[0][1].trace).toContain('focus_window ✗ no window matches WhatsApp');
  });
});

describe('WhatsApp by contact name', () => {
  it('searches, opens the chat, types into the box and checks', async () => {
    const t = setup();
    const text = await t.send({ to: 'Rahim Bhai', text: 'salam' });
    expect(text).toBe(
      'SENT and checked on the screen: the message is visible in the chat with Rahim Bhai.',
    );
    expect(t.log.filter((l) => !l.startsWith('screenshot'))).toEqual([
      'isMinimized',
      'open {"target":"whatsapp:"}',
      'wait 2200',
      'focus_window {"name":"WhatsApp"}',
      'wait 400',
      'press_keys {"keys":"ctrl+f"}',
      'wait 400',
      'type_text {"text":"Rahim Bhai"}',
      'wait 1600',
      'click {"x":120,"y":210}',
      'wait 1200',
      'click {"x":600,"y":950}',
      'wait 300',
      'type_text {"text":"salam"}',
      'wait 400',
      'press_keys {"keys":"enter"}',
      'wait 1600',
    ]);
    expect(t.questions()).toEqual(['search', 'chat', 'box', 'sent']);
  });

  it('falls back to the app name and skips the box click without a position', async () => {
    const t = setup(
      { box: 'I cannot tell' },
      {
        tool: (n, a) =>
          n === 'open' && JSON.stringify(a).includes('whatsapp:')
            ? new Error('no handler')
            : n === 'screenshot'
              ? 'data:x'
              : 'ok',
      },
    );
    await expect(t.send({ to: 'Rahim', text: 'hi' })).resolves.toMatch(/^SENT/);
    expect(t.log.filter((l) => l.startsWith('open') || l.startsWith('click'))).toEqual([
      'open {"target":"whatsapp:"}',
      'open {"target":"WhatsApp"}',
      'click {"x":120,"y":210}',
    ]);
    expect(t.backend.diags[0][1].trace).toEqual(
      expect.arrayContaining(['open ✗ no handler', 'open: ok', 'look: {}']),
    );
  });

  it('open-only stops at the open chat', async () => {
    const t = setup();
    expect(await t.send({ to: 'Rahim', text: '' })).toBe(
      'OPENED and checked: the chat with Rahim Bhai is open.',
    );
    expect(t.questions()).toEqual(['search', 'chat']);
    expect(t.log).not.toContain('press_keys {"keys":"enter"}');
  });
});

describe('WhatsApp failures', () => {
  it.each([
    {
      what: 'no recipient',
      args: { to: '  ', text: 'hi' },
      answers: {},
      error: 'whom to write to is needed',
    },
    {
      what: 'no recipient in odd arguments',
      args: ['01711234567', 'hi'],
      answers: {},
      error: 'whom to write to is needed',
    },
    {
      what: 'chat by number did not open',
      args: { to: '01711234567' },
      answers: { open: '{"open": false, "seen": "the QR login page"}' },
      error: 'NOT OPENED: the chat with 01711234567 did not open (seen: the QR login page).',
    },
    {
      what: 'unreadable answer counts as unclear',
      args: { to: '01711234567' },
      answers: { open: 'Yes, it is open!' },
      error: 'NOT OPENED: the chat with 01711234567 did not open (seen: unclear).',
    },
    {
      what: 'contact not found',
      args: { to: 'Rahim', text: 'hi' },
      answers: { search: '{"found": false, "seen": "No chats found"}' },
      error:
        'NOT SENT: no chat named "Rahim" was found in WhatsApp search (seen: No chats found). Ask the owner for the exact saved name or the phone number.',
    },
    {
      what: 'found without a numeric position',
      args: { to: 'Rahim', text: 'hi' },
      answers: { search: '{"found": true, "x": "120", "y": 210}' },
      error:
        'NOT SENT: no chat named "Rahim" was found in WhatsApp search (seen: unclear). Ask the owner for the exact saved name or the phone number.',
    },
    {
      what: 'chat did not open after the click',
      args: { to: 'Rahim', text: 'hi' },
      answers: { chat: '{"open": false, "seen": "search results"}' },
      error: 'NOT SENT: the chat with "Rahim" did not open (seen: search results).',
    },
    {
      what: 'message not visible after Enter',
      args: { to: '01711234567', text: 'hi' },
      answers: { sent: '{"sent": false, "seen": "an empty chat"}' },
      error:
        'NOT SENT: after pressing Enter the message is not visible in a WhatsApp chat (seen: an empty chat). Tell the owner it was not sent.',
    },
  ])('$what', async ({ args, answers, error }) => {
    const t = setup(answers);
    await expect(t.send(args)).rejects.toThrow(error);
    expect(t.backend.diags).toHaveLength(1);
    const [kind, data] = t.backend.diags[0];
    expect(kind).toBe('error');
    expect(data).toMatchObject({ tool: 'whatsapp_send', error });
    expect(Array.isArray(data.trace)).toBe(true);
  });

  it('a failed host step ends the flow with its text and records it', async () => {
    const t = setup(
      {},
      {
        tool: (n, a) =>
          n === 'press_keys' && JSON.stringify(a).includes('enter')
            ? new Error('key sending failed')
            : 'ok',
      },
    );
    await expect(t.send({ to: '01711234567', text: 'hi' })).rejects.toThrow('key sending failed');
    expect(t.backend.diags[0][1]).toEqual({
      tool: 'whatsapp_send',
      error: 'key sending failed',
      trace: ['open: ok', 'focus_window: ok', 'press_keys ✗ key sending failed'],
    });
    expect(t.log.at(-1)).toBe('press_keys {"keys":"enter"}');
  });

  it('a failing vision call ends the flow', async () => {
    const t = setup({}, { vision: () => new Error('gateway timeout') });
    await expect(t.send({ to: '01711234567', text: 'hi' })).rejects.toThrow('gateway timeout');
    expect(t.backend.diags[0][0]).toBe('error');
  });

  it('trace lines are cut to their lengths', async () => {
    const long = 'y'.repeat(300);
    const t = setup(
      { sent: JSON.stringify({ sent: false, seen: long }) },
      {
        tool: (n) =>
          n === 'focus_window'
            ? new Error('f'.repeat(200))
            : n === 'screenshot'
              ? 'data:x'
              : 'o'.repeat(100),
      },
    );
    await expect(t.send({ to: '01711234567', text: 'hi' })).rejects.toThrow(/^NOT SENT/);
    const trace = t.backend.diags[0][1].trace as string[];
    expect(trace[0]).toBe('open: ' + 'o'.repeat(80));
    expect(trace[1]).toBe('focus_window ✗ ' + 'f'.repeat(120));
    expect(trace.at(-1)).toBe('look: ' + JSON.stringify({ sent: false, seen: long }).slice(0, 160));
    expect((t.backend.diags[0][1].error as string).length).toBe(300);
  });
});
