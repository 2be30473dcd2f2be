import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../backend/errors';
import { createPersistence, type ManagerTurn } from '../backend/storage';
import { memoryStorage } from '../backend/testkit';
import {
  createManagerPage,
  MANAGER_RESEARCHING,
  MANAGER_THINKING,
  type ManagerPageDeps,
} from './manager';

const deferred = () => {
  let resolve!: (v: string) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<string>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
};

function setup(stored: unknown = []) {
  const storage = memoryStorage();
  storage.setItem('ov.manager.turns', JSON.stringify(stored));
  const store = createPersistence(storage).managerTurns;
  const answers: ReturnType<typeof deferred>[] = [];
  const waits: (() => void)[] = [];
  let clock = 1000;
  const askManager = vi.fn((_q: string, onWait: () => void) => {
    waits.push(onWait);
    const d = deferred();
    answers.push(d);
    return d.promise;
  });
  const deps: ManagerPageDeps = { askManager, store, now: () => clock++ };
  return { deps, store, answers, waits, askManager, page: () => createManagerPage(deps) };
}

const turn = (i: number): ManagerTurn => ({ q: `q${i}`, a: `a${i}`, at: i });

describe('the manager page', () => {
  it('shows the question at once, the waiting status while polled, and stores the answer', async () => {
    const t = setup([turn(1)]);
    const page = t.page();
    page.setInput('  কেমন চলছে?  ');
    const asked = page.ask();
    expect(page.get()).toMatchObject({
      busy: true,
      input: '',
      status: MANAGER_THINKING,
      turns: [turn(1), { q: 'কেমন চলছে?', a: null }],
    });
    t.waits[0]();
    expect(page.get().status).toBe(MANAGER_RESEARCHING);
    t.answers[0].resolve('ভালো');
    await asked;
    expect(page.get()).toMatchObject({ busy: false, status: '' });
    expect(t.store.load()).toEqual([turn(1), { q: 'কেমন চলছে?', a: 'ভালো', at: 1001 }]);
    expect(page.get().turns).toEqual(t.store.load());
  });

  it('sends nothing for a blank question or while one is out', async () => {
    const t = setup();
    const page = t.page();
    await page.ask('   ');
    const first = page.ask('এক');
    await page.ask('দুই');
    expect(t.askManager.mock.calls.map((c) => c[0])).toEqual(['এক']);
    t.answers[0].resolve('x');
    await first;
  });

  it.each([
    [new ApiError(500, 'error', 'ম্যানেজার বন্ধ'), 'ম্যানেজার বন্ধ'],
    [new TypeError('Failed to fetch'), 'নেটওয়ার্কে সমস্যা।'],
  ])('stores a failure %s as the answer %s', async (err, text) => {
    const t = setup();
    const page = t.page();
    const asked = page.ask('প্রশ্ন');
    t.answers[0].reject(err);
    await asked;
    expect(t.store.load()).toEqual([{ q: 'প্রশ্ন', a: text, at: 1001 }]);
  });

  it('keeps the last 30 turns: the 31st drops the oldest', async () => {
    const t = setup(Array.from({ length: 30 }, (_, i) => turn(i)));
    const page = t.page();
    const asked = page.ask('নতুন');
    t.answers[0].resolve('উত্তর');
    await asked;
    const stored = t.store.load();
    expect(stored).toHaveLength(30);
    expect(stored[0].q).toBe('q1');
    expect(stored[29].q).toBe('নতুন');
  });

  it('opens with an unreadable store as empty and leaves odd entries out', () => {
    expect(setup('nonsense').page().get().turns).toEqual([]);
    expect(
      setup([turn(1), { q: 5 }, null, 'x'])
        .page()
        .get().turns,
    ).toEqual([turn(1)]);
  });

  it('finishes a question in the background, appended to what another page stored meanwhile', async () => {
    const t = setup([turn(1)]);
    const left = t.page();
    const asked = left.ask('পুরনো প্রশ্ন');
    left.close();
    const again = t.page();
    const second = again.ask('নতুন প্রশ্ন');
    t.answers[1].resolve('নতুন উত্তর');
    await second;
    t.answers[0].resolve('দেরির উত্তর');
    await asked;
    expect(t.store.load().map((x) => [x.q, x.a])).toEqual([
      ['q1', 'a1'],
      ['নতুন প্রশ্ন', 'নতুন উত্তর'],
      ['পুরনো প্রশ্ন', 'দেরির উত্তর'],
    ]);
    expect(again.get().turns.map((x) => x.q)).toEqual(['q1', 'নতুন প্রশ্ন']);
  });
});
