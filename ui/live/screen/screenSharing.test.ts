import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  SHARING_FAILED_LOG,
  SHARING_STARTED_LOG,
  createScreenSharing,
  shrinkPicture,
  startPictureLoop,
  startsScreenSharing,
  type PictureCodec,
} from './screenSharing';

const PIC = 'data:image/jpeg;base64,QUFB';

/** A codec whose pictures carry their size in the URL: data:image/jpeg;base64,WxH */
const sizeCodec: PictureCodec = {
  decode: async (url) => {
    const [w, h] = url.split(',')[1].split('x').map(Number);
    return { width: w, height: h, close: () => undefined };
  },
  encode: async (_p, w, h, q) => `data:image/jpeg;base64,${w}x${h}q${q}`,
};

describe('shrinking', () => {
  it.each([
    ['1920x1080', 'data:image/jpeg;base64,1024x576q0.6'],
    ['1280x720', 'data:image/jpeg;base64,1024x576q0.6'],
    ['2049x1000', 'data:image/jpeg;base64,1024x500q0.6'],
    ['1024x768', 'data:image/jpeg;base64,1024x768'],
    ['800x600', 'data:image/jpeg;base64,800x600'],
  ])('a %s desktop is sent as %s', async (size, out) => {
    expect(await shrinkPicture(`data:image/jpeg;base64,${size}`, 1024, sizeCodec)).toBe(out);
  });

  it('keeps the unshrunk picture when the encoder yields nothing', async () => {
    const codec = { ...sizeCodec, encode: async () => null };
    expect(await shrinkPicture('data:image/png;base64,2000x1000', 1024, codec)).toBe(
      'data:image/png;base64,2000x1000',
    );
  });
});

describe('picture loop', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function run(shoot: () => Promise<string>, busy = () => false) {
    const sent: string[] = [];
    const errors: unknown[] = [];
    const shots = vi.fn(shoot);
    const handle = startPictureLoop({
      shoot: shots,
      send: (u) => sent.push(u),
      busy,
      onError: (e) => errors.push(e),
      shrink: async (u) => u + '!',
    });
    return { sent, errors, shots, handle };
  }

  it('first picture after 1 s, then every 2 s, none after stop', async () => {
    const t = run(async () => PIC);
    await vi.advanceTimersByTimeAsync(999);
    expect(t.sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.sent).toEqual([PIC + '!']);
    await vi.advanceTimersByTimeAsync(4000);
    expect(t.sent).toHaveLength(3);
    t.handle.stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(t.sent).toHaveLength(3);
  });

  it('three failures in a row report once, a fourth does not, a success resets the count', async () => {
    const script = ['x', 'x', 'x', 'x', 'ok', 'x', 'x', 'x'];
    const t = run(async () => {
      if (script.shift() === 'ok') return PIC;
      throw new Error('screenshot failed');
    });
    await vi.advanceTimersByTimeAsync(1000 + 2000 * 3);
    expect(t.errors).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(2000 * 3);
    expect(t.errors).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(t.errors).toHaveLength(2);
    expect(t.sent).toHaveLength(1);
  });

  it('counts a result that is no picture as a failure', async () => {
    const t = run(async () => 'failed');
    await vi.advanceTimersByTimeAsync(1000 + 2000 * 2);
    expect(t.errors).toHaveLength(1);
    expect(t.sent).toEqual([]);
  });

  it('keeps one picture in flight, skips a busy link and drops a picture taken before stop', async () => {
    let release: (u: string) => void = () => {};
    const t = run(() => new Promise((r) => (release = r)));
    await vi.advanceTimersByTimeAsync(1000 + 2000 * 3);
    expect(t.shots).toHaveBeenCalledTimes(1);
    t.handle.stop();
    release(PIC);
    await vi.advanceTimersByTimeAsync(0);
    expect(t.sent).toEqual([]);

    let busy = true;
    const b = run(
      async () => PIC,
      () => busy,
    );
    await vi.advanceTimersByTimeAsync(5000);
    expect(b.shots).not.toHaveBeenCalled();
    busy = false;
    await vi.advanceTimersByTimeAsync(2000);
    expect(b.sent).toHaveLength(1);
    b.handle.stop();
  });
});

describe('starting screen sharing', () => {
  it.each([
    [{ tool: 'open' }, true, true],
    [{ tool: 'screen_task' }, true, true],
    [{ tool: 'system_info' }, true, false],
    [{ heard: 'আমার স্ক্রিনটা দেখো' }, true, true],
    [{ heard: 'look at my screen' }, true, true],
    [{ heard: 'গান চালাও' }, true, false],
    [{ tool: 'click' }, false, false],
    [{ heard: 'স্ক্রিনটা দেখো' }, false, false],
  ])('%o with PC control %s → %s', (trigger, pc, starts) => {
    expect(startsScreenSharing(trigger, pc)).toBe(starts);
  });

  function call(sharesScreen: boolean) {
    const log: string[] = [];
    let running = true;
    const loops: unknown[] = [];
    const sharing = createScreenSharing({
      call: { isRunning: () => running, sendFrame: () => undefined, busy: () => false },
      sharesScreen,
      pc: {
        minimiseForPcWork: async () => void log.push('minimise'),
        takeScreenPicture: async () => PIC,
      },
      log: (kind, text) => log.push(`${kind} ${text}`),
      loop: (o) => {
        loops.push(o);
        o.onError(new Error('x'));
        return { stop: () => log.push('loop stopped') };
      },
    });
    return { sharing, log, loops, end: () => (running = false) };
  }

  it('starts once per call: logs, minimises, runs the loop; a second start changes nothing', async () => {
    const c = call(true);
    await Promise.all([c.sharing.start(), c.sharing.start()]);
    await c.sharing.start();
    expect(c.loops).toHaveLength(1);
    expect(c.log).toEqual(['pc ' + SHARING_STARTED_LOG, 'minimise', 'pc ' + SHARING_FAILED_LOG]);
    c.sharing.stop();
    expect(c.log.at(-1)).toBe('loop stopped');
  });

  it('without screen sharing nothing is minimised or sent, whatever is said', async () => {
    const c = call(false);
    await c.sharing.start();
    expect(c.log).toEqual([]);
    expect(c.sharing.started()).toBe(false);
  });

  it('a call that ended while the window minimised gets no loop', async () => {
    const c = call(true);
    const s = c.sharing.start();
    c.end();
    await s;
    expect(c.loops).toHaveLength(0);
    expect(c.sharing.started()).toBe(true);
  });
});
