import { describe, expect, it, vi } from 'vitest';
import {
  CAMERA_TEXT_BUSY,
  CAMERA_TEXT_NOT_FOUND,
  CAMERA_TEXT_PERMISSION,
  cameraErrorText,
  createCamera,
  type CameraMedia,
  type FramePlayer,
} from './camera';

const named = (name: string, message = '') => Object.assign(new Error(message), { name });

function fakeStream() {
  const ended: (() => void)[] = [];
  const track = {
    stop: vi.fn(),
    addEventListener: (ev: string, fn: () => void) => ev === 'ended' && ended.push(fn),
  };
  const stream = { getTracks: () => [track], getVideoTracks: () => [track] };
  return { stream: stream as unknown as MediaStream, track, end: () => ended.forEach((f) => f()) };
}

interface Opts {
  /** Outcome of each getUserMedia call, in order. */
  opens?: (Error | 'ok')[];
  chosen?: string;
  frame?: { width: number; height: number };
  /** When set, grab waits for the test to release it. */
  holdGrab?: boolean;
  playFails?: Error;
  devices?: { kind: string; deviceId: string; label: string }[];
  noApi?: boolean;
}

function world(o: Opts = {}) {
  let chosen = o.chosen ?? '';
  const requests: unknown[] = [];
  const streams: ReturnType<typeof fakeStream>[] = [];
  const opens = [...(o.opens ?? [])];
  const media: CameraMedia = {
    getUserMedia: async (c) => {
      requests.push((c.video as MediaTrackConstraints).deviceId ?? 'default');
      const r = opens.shift() ?? 'ok';
      if (r instanceof Error) throw r;
      const s = fakeStream();
      streams.push(s);
      return s.stream;
    },
    enumerateDevices: async () => o.devices ?? [],
  };
  const grabs: { size: string; release: () => void }[] = [];
  const closed = vi.fn();
  const player: FramePlayer = {
    frameSize: () => o.frame ?? { width: 0, height: 0 },
    hasFrame: () => true,
    grab: (w, h, q) => {
      const url = `data:image/jpeg;base64,${w}x${h}q${q}`;
      if (!o.holdGrab) return Promise.resolve(url);
      return new Promise((resolve) =>
        grabs.push({ size: `${w}x${h}`, release: () => resolve(url) }),
      );
    },
    close: closed,
  };
  const ticks: (() => void)[] = [];
  const cam = createCamera({
    media: () => (o.noApi ? undefined : media),
    choice: { load: () => chosen, save: (id) => void (chosen = id) },
    play: async () => {
      if (o.playFails) throw o.playFails;
      return player;
    },
    sleep: async () => undefined,
    setInterval: (fn) => ticks.push(fn),
    clearInterval: () => ticks.splice(0),
  });
  const tick = async () => {
    ticks.forEach((t) => t());
    await Promise.resolve();
    await Promise.resolve();
  };
  return { cam, requests, streams, grabs, tick, closed, chosen: () => chosen, ticks };
}

describe('camera', () => {
  it('forgets an unplugged choice and takes the picture from the default camera', async () => {
    const w = world({
      chosen: 'gone',
      opens: [named('OverconstrainedError')],
      frame: { width: 640, height: 480 },
    });
    await expect(w.cam.snapshot()).resolves.toBe('data:image/jpeg;base64,640x480q0.7');
    expect(w.requests).toEqual([{ exact: 'gone' }, 'default']);
    expect(w.chosen()).toBe('');
  });

  it('passes a refused permission on, keeps the choice and shows the permission text', async () => {
    const w = world({ chosen: 'cam-2', opens: [named('NotAllowedError')] });
    const err = await w.cam.snapshot().catch((e: unknown) => e);
    expect(cameraErrorText(err)).toBe(CAMERA_TEXT_PERMISSION);
    expect(w.requests).toEqual([{ exact: 'cam-2' }]);
    expect(w.chosen()).toBe('cam-2');
  });

  it('fails without any camera facility as "no camera API", the not-found text', async () => {
    const err = await world({ noApi: true })
      .cam.open()
      .catch((e: unknown) => e);
    expect(err).toMatchObject({ name: 'NotFoundError', message: 'no camera API' });
    expect(cameraErrorText(err)).toBe(CAMERA_TEXT_NOT_FOUND);
  });

  it.each([
    [named('NotAllowedError'), CAMERA_TEXT_PERMISSION],
    [named('SecurityError'), CAMERA_TEXT_PERMISSION],
    [named('NotFoundError'), CAMERA_TEXT_NOT_FOUND],
    [named('OverconstrainedError'), CAMERA_TEXT_NOT_FOUND],
    [named('NotReadableError'), CAMERA_TEXT_BUSY],
    [named('AbortError'), CAMERA_TEXT_BUSY],
    [named('TypeError', 'bad constraint'), 'ক্যামেরা খোলা যায়নি (bad constraint)।'],
    [named('Weird'), 'ক্যামেরা খোলা যায়নি।'],
    ['plain text', 'ক্যামেরা খোলা যায়নি (plain text)।'],
    [null, 'ক্যামেরা খোলা যায়নি।'],
  ])('error %o reads as %s', (err, text) => {
    expect(cameraErrorText(err)).toBe(text);
  });

  it('lists cameras only, naming unlabelled ones by position', async () => {
    const w = world({
      devices: [
        { kind: 'audioinput', deviceId: 'm', label: 'Mic' },
        { kind: 'videoinput', deviceId: 'a', label: '' },
        { kind: 'videoinput', deviceId: 'b', label: '' },
        { kind: 'videoinput', deviceId: 'c', label: 'USB Cam' },
      ],
    });
    expect(await w.cam.list()).toEqual([
      { id: 'a', label: 'ক্যামেরা 1' },
      { id: 'b', label: 'ক্যামেরা 2' },
      { id: 'c', label: 'USB Cam' },
    ]);
  });

  it('a 640 × 480 camera gives live pictures of 512 × 384 and snapshots of 640 × 480', async () => {
    const w = world({ frame: { width: 640, height: 480 } });
    const got: string[] = [];
    const live = await w.cam.livePictures((u) => got.push(u));
    await w.tick();
    expect(got).toEqual(['data:image/jpeg;base64,512x384q0.6']);
    live.stop();
    expect(await w.cam.snapshot()).toBe('data:image/jpeg;base64,640x480q0.7');
  });

  it('takes 1280 × 720 while the frame size is unknown', async () => {
    expect(await world().cam.snapshot()).toBe('data:image/jpeg;base64,1280x720q0.7');
  });

  it('drops a picture still being encoded when stopped, and never overlaps encodings', async () => {
    const w = world({ holdGrab: true, frame: { width: 640, height: 480 } });
    const got: string[] = [];
    const live = await w.cam.livePictures((u) => got.push(u));
    await w.tick();
    await w.tick();
    expect(w.grabs).toHaveLength(1);
    live.stop();
    w.grabs[0].release();
    await w.tick();
    expect(got).toEqual([]);
    expect(w.streams[0].track.stop).toHaveBeenCalled();
    expect(w.closed).toHaveBeenCalled();
  });

  it('always stops the tracks, also when the player fails', async () => {
    for (const run of ['snapshot', 'livePictures'] as const) {
      const w = world({ playFails: named('AbortError') });
      const call = run === 'snapshot' ? w.cam.snapshot() : w.cam.livePictures(() => undefined);
      await expect(call).rejects.toMatchObject({ name: 'AbortError' });
      expect(w.streams[0].track.stop).toHaveBeenCalledTimes(1);
    }
  });

  it('a camera track ending mid-stream stops the pictures and says so', async () => {
    const w = world();
    const onEnd = vi.fn();
    await w.cam.livePictures(() => undefined, { onEnd });
    w.streams[0].end();
    expect(onEnd).toHaveBeenCalledTimes(1);
    expect(w.ticks).toHaveLength(0);
    expect(w.closed).toHaveBeenCalled();
  });
});
