import { describe, expect, it } from 'vitest';
import { chime } from './chime';
import { listMicrophones, openMicrophone, pickerEntries, startMicMeter } from './mic';
import { startRecorder } from './recorder';
import { ReplyPlayer } from './replyPlayer';
import {
  FakeContext,
  FakeDevices,
  FakeElement,
  FakeTimers,
  MemoryChoice,
  settle,
  type ContextBehaviour,
} from './testing';

const DEVICES = [
  { deviceId: 'default', label: 'Default - OBS Virtual Camera Audio' },
  { deviceId: 'communications', label: 'Communications - Headset' },
  { deviceId: 'cam0', label: 'Camo Microphone' },
  { deviceId: 'blank', label: '' },
  { deviceId: 'usb1', label: 'USB Microphone' },
  { deviceId: 'vid', label: 'Webcam', kind: 'videoinput' as const },
];

describe('opening the microphone', () => {
  it('always asks for one channel with echo cancellation, noise suppression and gain control', async () => {
    const devices = new FakeDevices([{ deviceId: 'usb1', label: 'USB Microphone' }]);
    await openMicrophone(devices, new MemoryChoice('usb1'));
    expect(devices.asked[0]).toEqual({
      audio: {
        deviceId: { exact: 'usb1' },
        channelCount: 1,
        echoCancellation: true,
        noiseSuppression: true,
        autoGainControl: true,
      },
    });
  });

  it('replaces a virtual default by the first real input and stores it', async () => {
    const devices = new FakeDevices(DEVICES);
    const choice = new MemoryChoice();
    const stream = await openMicrophone(devices, choice);
    expect(stream.getAudioTracks()[0].label).toBe('USB Microphone');
    expect(choice.value).toBe('usb1');
    expect(devices.opened.map((o) => [o.deviceId, o.track.readyState])).toEqual([
      ['', 'ended'],
      ['usb1', 'live'],
    ]);
  });

  it('keeps a virtual default when no real input exists, and a chosen virtual one always', async () => {
    const only = new FakeDevices(DEVICES.slice(0, 4));
    const none = new MemoryChoice();
    expect((await openMicrophone(only, none)).getAudioTracks()[0].label).toMatch(/OBS/);
    expect(none.value).toBe('');
    const chosen = new FakeDevices(DEVICES);
    await openMicrophone(chosen, new MemoryChoice('cam0'));
    expect(chosen.opened.map((o) => o.deviceId)).toEqual(['cam0']);
  });

  it('clears a stored device that vanished and opens the default', async () => {
    const devices = new FakeDevices([{ deviceId: 'default', label: 'Built-in' }]);
    const choice = new MemoryChoice('gone');
    const stream = await openMicrophone(devices, choice);
    expect(stream.getAudioTracks()[0].label).toBe('Built-in');
    expect(choice.value).toBe('');
  });

  it('leaves a refusal with nothing stored to the caller', async () => {
    const devices = new FakeDevices(DEVICES);
    devices.refuse = true;
    await expect(openMicrophone(devices, new MemoryChoice())).rejects.toThrow('NotAllowedError');
  });

  it('lists inputs for the picker', async () => {
    const list = await listMicrophones(new FakeDevices(DEVICES));
    expect(list).toEqual([
      { id: '', label: 'Default - OBS Virtual Camera Audio' },
      { id: 'cam0', label: 'Camo Microphone' },
      { id: 'blank', label: 'মাইক 3' },
      { id: 'usb1', label: 'USB Microphone' },
    ]);
    expect(pickerEntries(list).map((e) => e.label)).toEqual([
      'Camo Microphone — নকল মাইক (প্রায়ই চুপ থাকে)',
      'মাইক 3',
      'USB Microphone',
    ]);
  });

  it('meters the level on every frame and stops cleanly', async () => {
    const devices = new FakeDevices([{ deviceId: 'default', label: 'Built-in' }]);
    const contexts: FakeContext[] = [];
    const frames: (() => void)[] = [];
    const levels: number[] = [];
    const stop = await startMicMeter((l) => levels.push(l), {
      devices,
      choice: new MemoryChoice(),
      createContext: () => {
        const c = new FakeContext(undefined);
        contexts.push(c);
        return c as unknown as AudioContext;
      },
      frame: (fn) => frames.push(fn),
      cancelFrame: (id) => frames.splice(id - 1, 1, () => {}),
    });
    frames[0]();
    frames[1]();
    expect(levels.map((l) => l.toFixed(3))).toEqual(['0.400', '0.400']);
    stop();
    expect(devices.liveTracks).toBe(0);
    expect(contexts[0].state).toBe('closed');
  });
});

function recorderRig(behaviour: ContextBehaviour = {}) {
  const devices = new FakeDevices([{ deviceId: 'default', label: 'Desk mic' }]);
  const timers = new FakeTimers();
  const contexts: FakeContext[] = [];
  const deps = {
    devices,
    choice: new MemoryChoice(),
    createContext: () => {
      const c = new FakeContext(undefined, behaviour);
      contexts.push(c);
      return c as unknown as AudioContext;
    },
    setTimeout: timers.setTimeout,
    clearTimeout: timers.clearTimeout,
  };
  /** One 4096-sample chunk (85 ms at 48 kHz) at an RMS of `level`. */
  const chunk = (level: number) =>
    contexts[0].processors[0].chunk(
      Float32Array.from({ length: 4096 }, (_, i) => (i % 2 ? level : -level)),
    );
  return { devices, timers, contexts, deps, chunk };
}

describe('OneShotRecorder', () => {
  it.each([
    [0.004, true],
    [0.002, false],
  ])('stopped by hand after 1 s of quiet speech at %f keeps audio: %s', async (level, kept) => {
    const r = recorderRig();
    const rec = await startRecorder({}, r.deps);
    for (let i = 0; i < 12; i++) r.chunk(level);
    rec.stop();
    const wav = await rec.done;
    expect(wav !== undefined).toBe(kept);
    expect(rec.peak).toBeCloseTo(level, 6);
    expect(rec.label).toBe('Desk mic');
    expect(r.devices.liveTracks).toBe(0);
    expect(r.contexts[0].state).toBe('closed');
    expect(r.timers.pending).toBe(0);
  });

  it('finishes 1.3 s after speech with the whole recording at 16 kHz', async () => {
    const r = recorderRig();
    const levels: number[] = [];
    const rec = await startRecorder({ onLevel: (l) => levels.push(l) }, r.deps);
    const plan = [...Array(5).fill(0.001), ...Array(10).fill(0.1), ...Array(16).fill(0.001)];
    for (const l of plan) r.chunk(l);
    const wav = Buffer.from((await rec.done)!, 'base64');
    // 31 chunks heard; silence passed 1.3 s at the 16th quiet chunk (16 × 85.3 ms).
    expect(levels.length).toBe(31);
    expect(wav.readUInt32LE(24)).toBe(16000);
    expect(wav.readUInt32LE(40)).toBe(Math.floor((31 * 4096) / 3) * 2);
  });

  it.each([
    ['no speech within 10 s', () => {}, 118, undefined],
    ['cancel', (rec: { cancel(): void }) => rec.cancel(), 20, undefined],
  ])('gives nothing after %s', async (_name, act, chunks, result) => {
    const r = recorderRig();
    const rec = await startRecorder({}, r.deps);
    for (let i = 0; i < 20; i++) r.chunk(0.001);
    act(rec);
    for (let i = 20; i < chunks; i++) r.chunk(0.002);
    await expect(rec.done).resolves.toBe(result);
    expect(r.devices.liveTracks).toBe(0);
  });

  it('finishes by its timer when no audio arrives', async () => {
    const r = recorderRig();
    const rec = await startRecorder({ maxSeconds: 3 }, r.deps);
    await r.timers.advance(5000);
    await expect(rec.done).resolves.toBeUndefined();
    expect(r.contexts[0].state).toBe('closed');
  });

  it('releases the microphone when the context will not start', async () => {
    const r = recorderRig({ failResume: true });
    await expect(startRecorder({}, r.deps)).rejects.toThrow();
    expect(r.devices.liveTracks).toBe(0);
    expect(r.contexts[0].state).toBe('closed');
  });
});

function playerRig(
  behaviour: ContextBehaviour = {},
  { refuse = false, target = new EventTarget() as EventTarget } = {},
) {
  const contexts: FakeContext[] = [];
  const elements: FakeElement[] = [];
  const urls: string[] = [];
  const revoked: string[] = [];
  const player = new ReplyPlayer({
    createContext: () => {
      const c = new FakeContext(undefined, behaviour);
      contexts.push(c);
      return c as unknown as AudioContext;
    },
    createAudioElement: () => {
      const e = new FakeElement();
      e.refuse = refuse;
      elements.push(e);
      return e as unknown as HTMLAudioElement;
    },
    createObjectURL: (blob) => {
      const u = `blob:${blob.type}:${urls.length}`;
      urls.push(u);
      return u;
    },
    revokeObjectURL: (u) => revoked.push(u),
    target,
  });
  return { player, contexts, elements, urls, revoked, target };
}

describe('ReplyPlayer', () => {
  it('plays through the shared context and completes at the end', async () => {
    const r = playerRig();
    let done = false;
    const p = r.player.play('UklGRg==').then(() => (done = true));
    await settle();
    const src = r.contexts[0].sources[0];
    expect(src.startedAt).toBe(0);
    expect(done).toBe(false);
    src.onended?.();
    await p;
    const again = r.player.play('UklGRg==');
    await settle();
    r.contexts[0].sources[1].onended?.();
    await again;
    expect(r.contexts.length).toBe(1);
  });

  it('falls back to a media element from an object URL when decoding fails', async () => {
    const r = playerRig({ failDecode: true });
    const p = r.player.play('SUQz', 'audio/mpeg');
    await settle();
    expect(r.urls).toEqual(['blob:audio/mpeg:0']);
    expect(r.elements[0]).toMatchObject({ src: 'blob:audio/mpeg:0', paused: false });
    r.elements[0].onended?.();
    await p;
    expect(r.revoked).toEqual(['blob:audio/mpeg:0']);
  });

  it('stop ends the playback and completes the pending play', async () => {
    const r = playerRig({ failDecode: true });
    const p = r.player.play('SUQz');
    await settle();
    r.player.stop();
    await p;
    expect(r.elements[0].paused).toBe(true);
    expect(r.revoked.length).toBe(1);
    // A new reply stops the one playing.
    const ok = playerRig();
    const first = ok.player.play('UklGRg==');
    await settle();
    const second = ok.player.play('UklGRg==');
    await first;
    expect(ok.contexts[0].sources[0].stopped).toBe(true);
    ok.player.stop();
    await second;
  });

  it('a refused start completes the play too and releases the URL', async () => {
    const r = playerRig({ failDecode: true }, { refuse: true });
    await r.player.play('SUQz');
    expect(r.revoked).toEqual(r.urls);
  });

  it('resumes the shared context on pointer and key presses, listening in the capture phase', async () => {
    const r = playerRig({}, { target: window });
    const p = r.player.play('UklGRg==');
    await settle();
    const ctx = r.contexts[0];
    const button = document.createElement('button');
    document.body.append(button);
    // The page's own handler stops the event; a listener in the capture phase still sees it.
    for (const type of ['pointerdown', 'keydown'])
      button.addEventListener(type, (e) => e.stopPropagation());
    for (const type of ['pointerdown', 'keydown']) {
      ctx.state = 'suspended';
      button.dispatchEvent(new Event(type, { bubbles: true }));
      expect(ctx.state).toBe('running');
    }
    r.player.dispose();
    await p;
    button.remove();
  });
});

describe('chime', () => {
  it('rises from 660 to 990 Hz and closes its context 500 ms later', async () => {
    const timers = new FakeTimers();
    let made: FakeContext | undefined;
    chime(() => (made = new FakeContext(undefined)) as unknown as AudioContext, timers.setTimeout);
    const osc = made!.oscillators[0];
    expect(osc.frequency.calls).toEqual([
      ['set', 660, 0],
      ['linear', 990, 0.15],
    ]);
    expect(made!.gains[0].gain.calls).toEqual([
      ['set', 0.15, 0],
      ['exponential', 0.001, 0.3],
    ]);
    expect(osc.stopAt).toBe(0.3);
    await timers.advance(499);
    expect(made!.state).not.toBe('closed');
    await timers.advance(1);
    expect(made!.state).toBe('closed');
  });

  it('never throws', () => {
    expect(() =>
      chime(() => {
        throw new Error('no audio');
      }, setTimeout),
    ).not.toThrow();
  });
});
