import { describe, expect, it, vi } from 'vitest';
import { KEY_CAM_ID, createPersistence } from '../../backend/storage';
import { memoryStorage } from '../../backend/testkit';
import { CAMERA_TEXT_PERMISSION, createCamera, type CameraMedia } from '../../camera/camera';
import { createCameraTest, type CameraTestState } from './cameraTest';

function fakeStream() {
  const ended: (() => void)[] = [];
  const track = {
    readyState: 'live',
    stop: vi.fn(() => void (track.readyState = 'ended')),
    addEventListener: (ev: string, fn: () => void) => ev === 'ended' && ended.push(fn),
  };
  const stream = { getTracks: () => [track], getVideoTracks: () => [track] };
  return { stream: stream as unknown as MediaStream, track, end: () => ended.forEach((f) => f()) };
}

function world(stored: Record<string, string> = {}) {
  const storage = memoryStorage(stored);
  const persistence = createPersistence(storage);
  const streams: ReturnType<typeof fakeStream>[] = [];
  let granted = false;
  const opens: (Error | 'ok' | Promise<void>)[] = [];
  const media: CameraMedia = {
    getUserMedia: async () => {
      const next = opens.shift() ?? 'ok';
      if (next instanceof Error) throw next;
      if (next instanceof Promise) await next;
      granted = true;
      const s = fakeStream();
      streams.push(s);
      return s.stream;
    },
    // Names (and here ids) appear once access was granted, as browsers do.
    enumerateDevices: async () => [
      { kind: 'audioinput', deviceId: 'mic', label: 'Mic' },
      { kind: 'videoinput', deviceId: granted ? 'cam-a' : '', label: granted ? 'Front' : '' },
      { kind: 'videoinput', deviceId: 'cam-b', label: '' },
    ],
  };
  const camera = createCamera({
    media: () => media,
    choice: persistence.camId,
    play: async () => {
      throw new Error('not used');
    },
  });
  const states: CameraTestState[] = [];
  const test = createCameraTest(camera, (s) => states.push(s));
  const live = () => streams.filter((s) => s.track.readyState === 'live').length;
  return { storage, test, streams, opens, live, states };
}

describe('camera test', () => {
  it('lists cameras with an id, unnamed ones by position; a granted test lists again', async () => {
    const w = world();
    await w.test.refresh();
    expect(w.test.state().entries).toEqual([{ id: 'cam-b', label: 'ক্যামেরা 2' }]);
    await w.test.toggle();
    expect(w.test.state().stream).toBe(w.streams[0].stream);
    expect(w.test.state().entries).toEqual([
      { id: 'cam-a', label: 'Front' },
      { id: 'cam-b', label: 'ক্যামেরা 2' },
    ]);
  });

  it('choosing the default camera removes the stored choice and ends a running test', async () => {
    const w = world({ [KEY_CAM_ID]: 'cam-b' });
    expect(w.test.state().chosen).toBe('cam-b');
    await w.test.toggle();
    expect(w.live()).toBe(1);
    w.test.choose('');
    expect(w.storage.getItem(KEY_CAM_ID)).toBeNull();
    expect(w.test.state()).toMatchObject({ chosen: '', stream: null });
    expect(w.live()).toBe(0);
  });

  it('a second press stops the test; a new test replaces nothing left running', async () => {
    const w = world();
    await w.test.toggle();
    await w.test.toggle();
    expect(w.test.state().stream).toBeNull();
    await w.test.toggle();
    expect(w.streams).toHaveLength(2);
    expect(w.live()).toBe(1);
    w.test.dispose();
    expect(w.live()).toBe(0);
  });

  it('a camera that ends during the test ends the test with no live track', async () => {
    const w = world();
    await w.test.toggle();
    w.streams[0].track.readyState = 'ended';
    w.streams[0].end();
    expect(w.test.state()).toMatchObject({ stream: null, opening: false });
    expect(w.streams[0].track.stop).toHaveBeenCalled();
  });

  it('an opening that lands after a stop or after leaving is closed at once', async () => {
    const w = world();
    let release!: () => void;
    w.opens.push(new Promise<void>((r) => (release = r)));
    const started = w.test.toggle();
    expect(w.test.state().opening).toBe(true);
    w.test.dispose();
    const reported = w.states.length;
    release();
    await started;
    expect(w.live()).toBe(0);
    expect(w.states).toHaveLength(reported);
  });

  it('a failure shows the camera error text and keeps nothing open', async () => {
    const w = world({ [KEY_CAM_ID]: 'cam-a' });
    w.opens.push(Object.assign(new Error('denied'), { name: 'NotAllowedError' }));
    await w.test.toggle();
    expect(w.test.state()).toMatchObject({
      stream: null,
      opening: false,
      error: CAMERA_TEXT_PERMISSION,
    });
    // a refusal is the owner's answer: the choice stays
    expect(w.storage.getItem(KEY_CAM_ID)).toBe('cam-a');
    await w.test.toggle();
    expect(w.test.state().error).toBe('');
  });
});
