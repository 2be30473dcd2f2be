import { describe, expect, it } from 'vitest';
import { FakeTimers, settle } from '../audio/testing';
import { createApprovalQueue, type PendingApproval } from './approvals';

function setup() {
  const log: string[] = [];
  let shown: PendingApproval | null = null;
  const queue = createApprovalQueue((p) => {
    shown = p;
    log.push(p ? `show ${p.label}` : 'hide');
  });
  return { queue, log, shown: () => shown };
}

/** Records how a question ended (or that it is still open). */
function track(p: Promise<boolean>): { answer: boolean | 'open' } {
  const t: { answer: boolean | 'open' } = { answer: 'open' };
  void p.then((yes) => (t.answer = yes));
  return t;
}

describe('one question at a time, whoever asks', () => {
  it.each([
    ['the typed request ends', 'typed', { typed: false, call: 'open' }, 'call'],
    ['the call ends', 'call', { typed: 'open', call: false }, 'typed'],
  ] as const)(
    'a call question waiting behind a typed one: when %s only its own question is answered no',
    async (_what, closing, expected, left) => {
      const t = setup();
      const typed = t.queue.asker();
      const call = t.queue.asker();
      const answers = { typed: track(typed.ask('typed?')), call: track(call.ask('call?')) };
      expect(t.shown()?.label).toBe('typed?');
      (closing === 'typed' ? typed : call).close();
      await settle();
      expect({ typed: answers.typed.answer, call: answers.call.answer }).toEqual(expected);
      expect(t.shown()?.label).toBe(`${left}?`);
      // The one left is still answered by its own asker's voice, or not at all by the other's.
      expect((closing === 'typed' ? call : typed).waiting()).toBe(true);
      expect((closing === 'typed' ? typed : call).heard('হ্যাঁ')).toBe(false);
    },
  );

  it('a call ending answers its open and queued questions no and shows the next asker', async () => {
    const t = setup();
    const call = t.queue.asker();
    const typed = t.queue.asker();
    const a = track(call.ask('one'));
    const b = track(call.ask('two'));
    const c = track(typed.ask('three'));
    call.close();
    await settle();
    expect([a.answer, b.answer, c.answer]).toEqual([false, false, 'open']);
    expect(t.log).toEqual(['show one', 'hide', 'show three']);
    expect(await call.ask('later')).toBe(false);
    t.shown()!.answer(true);
    await settle();
    expect(c.answer).toBe(true);
    expect(t.shown()).toBeNull();
  });

  it.each([
    [['ঠিক ', 'আছে'], true],
    [['হ্যাঁ, ', 'করো'], true],
    [['করো ', 'না'], false],
    [['হ্যাঁ ', 'না'], false],
    [['না'], false],
  ])('spoken pieces %j make one answer: %s', async (pieces, yes) => {
    const t = setup();
    const timers = new FakeTimers();
    const call = t.queue.asker({
      yesQuiet: { ms: 700, setTimer: timers.setTimeout, clearTimer: timers.clearTimeout },
    });
    const answer = track(call.ask('run?'));
    for (const piece of pieces) {
      expect(call.heard(piece)).toBe(true);
      await timers.advance(400);
    }
    await timers.advance(700);
    expect(answer.answer).toBe(yes);
    expect(call.heard('হ্যাঁ')).toBe(false);
    expect(timers.pending).toBe(0);
  });

  it('without a quiet time a spoken yes counts at once', async () => {
    const t = setup();
    const call = t.queue.asker();
    const answer = call.ask('run?');
    call.heard('হ্যাঁ');
    expect(await answer).toBe(true);
  });

  it('a piece heard after an answer starts empty for the next question', async () => {
    const t = setup();
    const call = t.queue.asker();
    const first = call.ask('one');
    call.heard('হ্যাঁ');
    expect(await first).toBe(true);
    const second = track(call.ask('two'));
    call.heard('ঠিক ');
    await settle();
    expect(second.answer).toBe('open');
    call.heard('আছে');
    await settle();
    expect(second.answer).toBe(true);
  });

  it('the end while the window comes forward: nothing is shown and the window goes back', async () => {
    const t = setup();
    let raised!: (undo: () => Promise<void>) => void;
    const call = t.queue.asker({
      chime: () => void t.log.push('chime'),
      present: () => {
        t.log.push('raise');
        return new Promise((r) => (raised = r));
      },
    });
    const typed = t.queue.asker();
    const answer = track(call.ask('run?'));
    const next = track(typed.ask('typed?'));
    await settle();
    call.close();
    raised(async () => void t.log.push('lower'));
    await settle();
    expect(answer.answer).toBe(false);
    expect(next.answer).toBe('open');
    expect(t.log).toEqual(['chime', 'raise', 'lower', 'show typed?']);
  });

  it('the asker gets its answer only after the window went back', async () => {
    const t = setup();
    const call = t.queue.asker({
      present: async () => async () => void t.log.push('lower'),
    });
    const answer = call.ask('run?').then((yes) => t.log.push(`answer ${yes}`));
    await settle();
    t.shown()!.answer(true);
    await answer;
    expect(t.log).toEqual(['show run?', 'hide', 'lower', 'answer true']);
  });

  it('closing the screen answers every question of every asker no', async () => {
    const t = setup();
    const asked = [t.queue.asker().ask('a'), t.queue.asker().ask('b')];
    t.queue.closeAll();
    expect(await Promise.all(asked)).toEqual([false, false]);
    expect(t.shown()).toBeNull();
  });
});
