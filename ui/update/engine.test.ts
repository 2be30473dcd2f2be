import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CHECK_INTERVAL_MS,
  CHECK_UPDATE_EVENT,
  INSTALL_FAILED_TEXT,
  UP_TO_DATE_EVENT,
  UPDATE_FAILED_EVENT,
  downloadPercent,
} from './engine';
import { FakeUpdaterHost, flush, makeEngine, release } from './testHost';

function recordEvents(target: EventTarget) {
  const seen: string[] = [];
  for (const name of [UP_TO_DATE_EVENT, UPDATE_FAILED_EVENT]) {
    target.addEventListener(name, () => seen.push(name));
  }
  return seen;
}

describe('update checks', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('checks at start and every 6 hours; timed failures are silent', async () => {
    const host = new FakeUpdaterHost();
    const events = new EventTarget();
    const seen = recordEvents(events);
    const engine = makeEngine(host, events);
    const stop = engine.start();
    expect(host.checks).toHaveLength(1);

    host.answer(new Error('offline'));
    await flush();
    expect(engine.getState().available).toBeNull();
    expect(seen).toEqual([]);

    vi.advanceTimersByTime(CHECK_INTERVAL_MS - 1);
    expect(host.checks).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(host.checks).toHaveLength(1);
    host.answer(release());
    await flush();
    expect(engine.getState().available?.version).toBe('0.1.59');

    stop();
    vi.advanceTimersByTime(CHECK_INTERVAL_MS * 3);
    expect(host.checks).toHaveLength(0);
  });

  it('a second start keeps the one schedule: one check now, one every 6 hours', async () => {
    const host = new FakeUpdaterHost();
    const events = new EventTarget();
    const engine = makeEngine(host, events);
    const stop = engine.start();
    expect(engine.start()).toBe(stop);
    expect(host.checks).toHaveLength(1);
    host.answer(null);
    vi.advanceTimersByTime(CHECK_INTERVAL_MS);
    expect(host.checks).toHaveLength(1);
    host.answer(null);
    events.dispatchEvent(new Event(CHECK_UPDATE_EVENT));
    expect(host.checks).toHaveLength(1);
    // Stopped, it can be started again (a new page of tests, a relaunch of the root).
    stop();
    engine.start();
    expect(host.checks).toHaveLength(2);
  });

  it('a failed timed check keeps the banner it already shows', async () => {
    const host = new FakeUpdaterHost();
    const engine = makeEngine(host);
    engine.start();
    host.answer(release());
    await flush();
    vi.advanceTimersByTime(CHECK_INTERVAL_MS);
    host.answer(new Error('offline'));
    await flush();
    expect(engine.getState().available?.version).toBe('0.1.59');
  });

  it.each([
    ['nothing newer', null, UP_TO_DATE_EVENT, null],
    ['a failure', new Error('no manifest'), UPDATE_FAILED_EVENT, null],
    ['an update', release(), undefined, '0.1.59'],
  ])('a requested check that finds %s', async (_name, result, event, version) => {
    const host = new FakeUpdaterHost();
    const events = new EventTarget();
    const seen = recordEvents(events);
    const engine = makeEngine(host, events);
    engine.start();
    host.answer(null);
    await flush();

    events.dispatchEvent(new Event(CHECK_UPDATE_EVENT));
    expect(host.checks).toHaveLength(1);
    host.answer(result);
    await flush();
    expect(seen).toEqual(event ? [event] : []);
    expect(engine.getState().available?.version ?? null).toBe(version);
  });

  it('outside the installed program never checks and answers requests with up-to-date', async () => {
    const host = new FakeUpdaterHost();
    host.inApp = false;
    const events = new EventTarget();
    const seen = recordEvents(events);
    const engine = makeEngine(host, events);
    engine.start();
    vi.advanceTimersByTime(CHECK_INTERVAL_MS * 2);
    events.dispatchEvent(new Event(CHECK_UPDATE_EVENT));
    await flush();
    expect(host.checks).toHaveLength(0);
    expect(seen).toEqual([UP_TO_DATE_EVENT]);
  });

  it('after stop, requests are not heard and late answers are dropped', async () => {
    const host = new FakeUpdaterHost();
    const events = new EventTarget();
    const seen = recordEvents(events);
    const engine = makeEngine(host, events);
    const stop = engine.start();
    stop();
    host.answer(release());
    events.dispatchEvent(new Event(CHECK_UPDATE_EVENT));
    await flush();
    expect(host.checks).toHaveLength(0);
    expect(engine.getState().available).toBeNull();
    expect(seen).toEqual([]);
  });

  it('"later" hides the banner until a manual check finds the update again', async () => {
    const host = new FakeUpdaterHost();
    const events = new EventTarget();
    const engine = makeEngine(host, events);
    engine.start();
    host.answer(release());
    await flush();
    engine.later();
    expect(engine.getState().available).toBeNull();

    events.dispatchEvent(new Event(CHECK_UPDATE_EVENT));
    host.answer(release());
    await flush();
    expect(engine.getState().available?.version).toBe('0.1.59');
  });
});

describe('installing', () => {
  async function engineWithUpdate() {
    const host = new FakeUpdaterHost();
    const engine = makeEngine(host);
    engine.start();
    host.answer(release());
    await flush();
    return { host, engine };
  }

  it('follows Started / Progress / Finished, then relaunches', async () => {
    const { host, engine } = await engineWithUpdate();
    const done = engine.install();
    expect(engine.getState()).toMatchObject({ progress: 0, error: '' });
    const { progress } = host.lastInstall;
    progress({ event: 'Started', contentLength: 1000 });
    progress({ event: 'Progress', chunkLength: 333 });
    expect(engine.getState().progress).toBe(33);
    progress({ event: 'Progress', chunkLength: 334 });
    expect(engine.getState().progress).toBe(67);
    progress({ event: 'Progress', chunkLength: 333 });
    expect(engine.getState().progress).toBe(99);
    expect(host.relaunches).toBe(0);
    progress({ event: 'Finished' });
    expect(engine.getState().progress).toBe(100);
    host.lastInstall.done.resolve();
    await done;
    expect(host.relaunches).toBe(1);
  });

  it('without a content length stays at 0 until Finished', async () => {
    const { host, engine } = await engineWithUpdate();
    void engine.install();
    const { progress } = host.lastInstall;
    progress({ event: 'Started' });
    for (let i = 0; i < 50; i++) {
      progress({ event: 'Progress', chunkLength: 65536 });
      expect(engine.getState().progress).toBe(0);
    }
    progress({ event: 'Finished' });
    expect(engine.getState().progress).toBe(100);
  });

  it('a 10 MB download never shows 100 before Finished', async () => {
    const { host, engine } = await engineWithUpdate();
    void engine.install();
    const total = 10 * 1024 * 1024;
    const { progress } = host.lastInstall;
    progress({ event: 'Started', contentLength: total });
    const seen: number[] = [];
    for (let sent = 0; sent < total; sent += 8192) {
      progress({ event: 'Progress', chunkLength: Math.min(8192, total - sent) });
      seen.push(engine.getState().progress ?? -1);
    }
    expect(Math.max(...seen)).toBe(99);
    expect(seen.at(-1)).toBe(99);
    expect(seen).toEqual([...seen].sort((a, b) => a - b));
    progress({ event: 'Finished' });
    expect(engine.getState().progress).toBe(100);
  });

  it.each([
    ['the download fails', false],
    ['the relaunch fails', true],
  ])('when %s: idle again with the failure text and the update still offered', async (_n, late) => {
    const { host, engine } = await engineWithUpdate();
    host.relaunchFails = late;
    const done = engine.install();
    host.lastInstall.progress({ event: 'Started', contentLength: 10 });
    host.lastInstall.progress({ event: 'Progress', chunkLength: 5 });
    if (late) host.lastInstall.done.resolve();
    else host.lastInstall.done.reject('signature does not verify');
    await done;
    expect(engine.getState()).toEqual({
      available: release(),
      progress: null,
      error: INSTALL_FAILED_TEXT,
    });
    // Trying again clears the text.
    void engine.install();
    expect(engine.getState()).toMatchObject({ progress: 0, error: '' });
  });

  it('a check answering during the install does not take the banner away', async () => {
    const { host, engine } = await engineWithUpdate();
    void engine.install();
    engine.later();
    const checking = engine.requestCheck();
    host.answer(null);
    await checking;
    expect(engine.getState().available?.version).toBe('0.1.59');
    expect(engine.getState().progress).toBe(0);
    expect(host.installs).toHaveLength(1);
  });

  it.each([
    [0, 0, 0],
    [5, 0, 0],
    [0, 100, 0],
    [1, 200, 1],
    [994, 1000, 99],
    [995, 1000, 99],
    [1000, 1000, 99],
    [1200, 1000, 99],
  ])('downloadPercent(%i, %i) = %i', (downloaded, total, expected) => {
    expect(downloadPercent(downloaded, total)).toBe(expected);
  });
});
