import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../backend/errors';
import type { CodeTask } from '../../pc/bridge';
import type { VoiceState } from '../conversation/store';
import {
  CODE_TASK_MS,
  LEADS_MS,
  reader,
  startCodeTaskWatcher,
  startLeadWatcher,
  type Lead,
} from './watchers';

const timers = {
  setInterval: (fn: () => void, ms: number) => setInterval(fn, ms),
  clearInterval: (h: unknown) => clearInterval(h as ReturnType<typeof setInterval>),
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function codeSetup(answers: Record<string, () => Promise<string>>, voice: VoiceState = 'off') {
  let tasks: CodeTask[] = Object.keys(answers).map((id) => ({
    id,
    task: `task ${id}`,
    started: 0,
  }));
  const store = { get: () => ({ thinking: false, voice }), log: vi.fn(), addHistory: vi.fn() };
  const deps = {
    tasks: () => tasks,
    forget: (id: string) => void (tasks = tasks.filter((t) => t.id !== id)),
    status: vi.fn((id: string) => answers[id]()),
    store,
    chime: vi.fn(),
    say: vi.fn(),
    timers,
  };
  const w = startCodeTaskWatcher(deps);
  return { deps, store, w, left: () => tasks.map((t) => t.id) };
}

describe('coding task watcher', () => {
  it('asks every 20 s and tells a finished task once; a failing query drops its task', async () => {
    const t = codeSetup({
      a: async () => 'done: সব টেস্ট পাস',
      b: async () => 'done:',
      c: async () => 'running',
      d: () => Promise.reject(new Error('no such code task')),
    });
    await vi.advanceTimersByTimeAsync(CODE_TASK_MS - 1);
    expect(t.deps.status).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(t.left()).toEqual(['c']);
    expect(t.deps.chime).toHaveBeenCalledTimes(2);
    expect(t.store.log).toHaveBeenCalledWith('pc', '✓ Claude Code-এর কাজ শেষ: task a');
    expect(t.store.addHistory.mock.calls).toEqual([
      ['assistant', '✅ Claude Code-এর কাজ শেষ (task a):\n\nসব টেস্ট পাস'],
      ['assistant', '✅ Claude Code-এর কাজ শেষ (task b):\n\nকাজ শেষ।'],
    ]);
    expect(t.deps.say).toHaveBeenCalledWith('কাজ শেষ। সব টেস্ট পাস');
    await vi.advanceTimersByTimeAsync(CODE_TASK_MS);
    expect(t.deps.status).toHaveBeenCalledTimes(5);
    expect(t.store.addHistory).toHaveBeenCalledTimes(2);
  });

  it('does not speak over a running voice, and stops with the screen', async () => {
    const t = codeSetup({ a: async () => 'done: ok' }, 'listening');
    await t.w.check();
    expect(t.store.addHistory).toHaveBeenCalledTimes(1);
    expect(t.deps.say).not.toHaveBeenCalled();

    let finish: (s: string) => void = () => {};
    const late = codeSetup({ x: () => new Promise<string>((r) => (finish = r)) });
    const pending = late.w.check();
    late.w.stop();
    finish('done: late');
    await pending;
    await vi.advanceTimersByTimeAsync(CODE_TASK_MS * 3);
    expect(late.store.addHistory).not.toHaveBeenCalled();
    expect(late.deps.status).toHaveBeenCalledTimes(1);
  });
});

describe('lead watcher', () => {
  const lead = (id: string, score: number | null, status = 'new'): Lead => ({
    id,
    title: `লিড ${id}`,
    status,
    score,
  });

  it('is silent on the first reading, then tells each new lead and chimes from 70', async () => {
    const readings: Lead[][] = [
      [lead('old', 90)],
      [lead('old', 90), lead('hot', 75), lead('warm', 60), lead('seen', null, 'contacted')],
      [lead('old', 90), lead('hot', 75), lead('warm', 60), lead('bare', null)],
    ];
    let n = 0;
    const deps = {
      inbox: vi.fn(async () => readings[Math.min(n++, readings.length - 1)]),
      log: vi.fn(),
      chime: vi.fn(),
      onCount: vi.fn(),
      timers,
    };
    const w = startLeadWatcher(deps);
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.log).not.toHaveBeenCalled();
    expect(deps.onCount).toHaveBeenLastCalledWith(1);
    await vi.advanceTimersByTimeAsync(LEADS_MS);
    expect(deps.log.mock.calls).toEqual([
      ['auto', 'নতুন লিড (75): লিড hot'],
      ['auto', 'নতুন লিড (60): লিড warm'],
    ]);
    expect(deps.chime).toHaveBeenCalledTimes(1);
    expect(deps.onCount).toHaveBeenLastCalledWith(3);
    await vi.advanceTimersByTimeAsync(LEADS_MS);
    expect(deps.log).toHaveBeenLastCalledWith('auto', 'নতুন লিড: লিড bare');
    expect(deps.chime).toHaveBeenCalledTimes(1);
    w.stop();
    await vi.advanceTimersByTimeAsync(LEADS_MS * 2);
    expect(deps.inbox).toHaveBeenCalledTimes(3);
  });

  it('keeps quiet through a failed reading and tries again', async () => {
    const inbox = vi
      .fn<() => Promise<Lead[]>>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValueOnce([lead('a', 80)])
      .mockResolvedValue([lead('a', 80), lead('b', 80)]);
    const deps = { inbox, log: vi.fn(), chime: vi.fn(), onCount: vi.fn(), timers };
    const w = startLeadWatcher(deps);
    await vi.advanceTimersByTimeAsync(LEADS_MS);
    expect(deps.log).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(LEADS_MS);
    expect(deps.log.mock.calls).toEqual([['auto', 'নতুন লিড (80): লিড b']]);
    w.stop();
  });
});

describe('readers', () => {
  it('signs out on a 401 from the owner flag, and ignores other failures', async () => {
    const signOut = vi.fn();
    const onValue = vi.fn();
    const read = vi
      .fn<() => Promise<boolean>>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValueOnce(true)
      .mockRejectedValueOnce(new ApiError(401, 'signed_out', 'আবার লগইন করুন'));
    const owner = reader(read, onValue, signOut);
    await owner.check();
    expect(signOut).not.toHaveBeenCalled();
    await owner.check();
    expect(onValue).toHaveBeenCalledWith(true);
    await owner.check();
    expect(signOut).toHaveBeenCalledTimes(1);
  });

  it('keeps only the newest answer and nothing after stop', async () => {
    const answers: ((n: number) => void)[] = [];
    const onValue = vi.fn();
    const r = reader(() => new Promise<number>((res) => answers.push(res)), onValue);
    const first = r.check();
    const second = r.check();
    answers[1](2);
    answers[0](1);
    await Promise.all([first, second]);
    expect(onValue.mock.calls).toEqual([[2]]);
    r.stop();
    await r.check();
    expect(answers).toHaveLength(2);
  });
});
