import { describe, expect, it, vi } from 'vitest';
import type { ToolCall, ToolResult } from '../session/protocol';
import { startLiveCall, type LiveCallOptions } from './liveCall';
import { FakeDevices, fakePlatform, settle, type FakePlatformOptions } from './testing';

const VOICE_MIME = 'audio/pcm;rate=24000';

/** A 1280-byte microphone piece whose bytes all hold `mark`. */
const piece = (mark: number) => new Uint8Array(1280).fill(mark).buffer;
/** `ms` of model voice at 24 kHz as base64. */
const voice = (ms: number) => Buffer.alloc(ms * 48, 7).toString('base64');
const audioPart = (data: string, mime = VOICE_MIME) => ({
  serverContent: { modelTurn: { parts: [{ inlineData: { mimeType: mime, data } }] } },
});

async function begin(
  o: { options?: Partial<LiveCallOptions>; platform?: FakePlatformOptions } = {},
) {
  const f = fakePlatform(o.platform);
  const tokens: unknown[][] = [];
  const seen = {
    levels: [] as number[],
    speaking: [] as boolean[],
    quality: [] as string[],
    events: [] as string[],
  };
  const options: LiveCallOptions = {
    api: {
      liveToken: async (...args: unknown[]) => {
        tokens.push(args);
        return { token: 'tok', model: 'gemini-live-test', expires_at: '', window_seconds: 300 };
      },
    },
    system: 'You are a test.',
    onLevel: (l) => seen.levels.push(l),
    onSpeaking: (s) => seen.speaking.push(s),
    onQuality: (q) => seen.quality.push(q),
    onEvent: (e) => seen.events.push(e.type),
    ...o.options,
  };
  const handle = await startLiveCall(options, f.platform);
  const sock = f.sockets[0];
  sock.open();
  sock.ready();
  await settle();
  const out = f.contexts[0];
  const sent = () => sock.messages.slice(1);
  /** First byte of every microphone piece sent, in order. */
  const micMarks = () =>
    sent()
      .filter((m) => (m.realtimeInput as { audio?: unknown } | undefined)?.audio)
      .map((m) =>
        Buffer.from((m.realtimeInput as { audio: { data: string } }).audio.data, 'base64'),
      )
      .map((b) => (b.length === 1280 ? b[0] : -1));
  return { ...f, handle, sock, out, seen, tokens, sent, micMarks };
}

describe('LiveCall microphone path', () => {
  const levels = [0.1, 0.1, 0.1, 0.1, 0.6, 0.6, 0.6, 0.6, 0.6];
  it.each([
    // Echo of the assistant's voice goes out as silence; 4 loud pieces open the gate and the
    // 3 pieces before the opening one follow as recorded.
    [false, [0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8, 9], { echoMuted: 7, bargeIns: 1, micSent: 9 }],
    [true, [1, 2, 3, 4, 5, 6, 7, 8, 9], { echoMuted: 0, bargeIns: 0, micSent: 9 }],
  ])('headphones %s while the voice plays', async (headphones, marks, stats) => {
    const c = await begin({ options: { headphones } });
    expect(c.out.modules.length + c.contexts[1].modules.length).toBe(1);
    c.sock.message(audioPart(voice(2000)));
    expect(c.seen.speaking).toEqual([true]);
    for (const [i, level] of levels.entries()) {
      await c.timers.advance(40);
      c.nodes[0].post(piece(i + 1), level);
    }
    expect(c.micMarks()).toEqual(marks);
    expect(c.handle.stats()).toMatchObject({ ...stats, micSkipped: 0 });
    c.handle.stop();
  });

  it('skips pieces and periodic pictures while the link is busy, and reports the level sparingly', async () => {
    const c = await begin();
    c.sock.bufferedAmount = 300 * 1024;
    for (let i = 1; i <= 3; i++) {
      await c.timers.advance(40);
      c.nodes[0].post(piece(i), 0.3);
    }
    expect(c.handle.busy()).toBe(true);
    expect(c.handle.sendFrame('data:image/jpeg;base64,AAAA')).toBe(false);
    expect(c.handle.sendImage('data:image/png;base64,BBBB')).toBe(true);
    c.sock.bufferedAmount = 0;
    await c.timers.advance(40);
    c.nodes[0].post(piece(4), 0.3);
    expect(c.micMarks()).toEqual([4]);
    expect(c.handle.stats()).toMatchObject({ micSkipped: 3, micSent: 1 });
    expect(c.sent().map((m) => Object.keys((m.realtimeInput ?? {}) as object)[0])).toEqual([
      'video',
      'audio',
    ]);
    // 4 pieces 40 ms apart: a level only every second piece (more than 66 ms apart).
    expect(c.seen.levels).toEqual([0.3, 0.3]);
    c.handle.stop();
  });

  it('keeps 30 s of microphone history for audioSince', async () => {
    const c = await begin();
    for (let i = 0; i < 1000; i++) {
      await c.timers.advance(40);
      c.nodes[0].post(piece(i % 250), 0.1);
    }
    const now = c.timers.now();
    expect(c.handle.audioSince(now - 300)).toBeUndefined();
    const wav = Buffer.from(c.handle.audioSince(now - 40_000)!, 'base64');
    expect(wav.readUInt32LE(24)).toBe(16000);
    expect(wav.readUInt32LE(40)).toBe(30 * 32000);
    const recent = Buffer.from(c.handle.audioSince(now - 1000)!, 'base64');
    // Pieces stamped at now-1000 … now: 26 pieces, the last one marked 999 % 250.
    expect(recent.readUInt32LE(40)).toBe(26 * 1280);
    expect(recent[recent.length - 1]).toBe(999 % 250);
    c.handle.stop();
  });

  it('sends firstText at once without waiting for the microphone', async () => {
    const devices = new FakeDevices([{ deviceId: 'default', label: 'Desk mic' }]);
    devices.hold = new Promise(() => {});
    const c = await begin({ options: { firstText: 'hello' }, platform: { devices } });
    expect(c.sent()).toEqual([
      {
        clientContent: {
          turns: [{ role: 'user', parts: [{ text: 'hello' }] }],
          turnComplete: true,
        },
      },
    ]);
    expect(c.tokens).toEqual([['Kore', 'bn']]);
    c.handle.stop();
  });
});

describe('LiveCall ending', () => {
  it('stopped while the microphone opens leaves no live track, timer or context', async () => {
    const devices = new FakeDevices([{ deviceId: 'default', label: 'Desk mic' }]);
    let release = () => {};
    devices.hold = new Promise((r) => (release = r));
    const c = await begin({ platform: { devices, link: 'silent' } });
    expect(c.timers.pending).toBeGreaterThan(0);
    c.handle.stop();
    release();
    await settle();
    expect(devices.opened.length).toBe(1);
    expect(devices.liveTracks).toBe(0);
    expect(c.contexts.map((x) => x.state)).toEqual(['closed']);
    expect(c.timers.pending).toBe(0);
    expect(c.peers.map((p) => p.closed)).toEqual([true, true]);
    await expect(c.handle.ended).resolves.toBeUndefined();
    expect(c.seen.levels.at(-1)).toBe(0);
  });

  it.each([
    ['a refused microphone', { refuse: true }, {}],
    ['a worklet that will not load', {}, { failModule: true }],
    ['a capture context that will not start', {}, { failResume: true }],
  ])('%s ends the call with "mic" and leaves nothing open', async (_name, dev, context) => {
    const devices = Object.assign(
      new FakeDevices([{ deviceId: 'default', label: 'Desk mic' }]),
      dev,
    );
    const f = fakePlatform({ devices, context });
    const call = startLiveCall(
      {
        api: {
          liveToken: async () => ({ token: 't', model: 'm', expires_at: '', window_seconds: 300 }),
        },
        system: 's',
      },
      f.platform,
    );
    const handle = await call;
    f.sockets[0].open();
    f.sockets[0].ready();
    await expect(handle.ended).resolves.toBe('mic');
    expect(devices.liveTracks).toBe(0);
    expect(f.contexts.every((x) => x.state === 'closed')).toBe(true);
    expect(f.timers.pending).toBe(0);
    expect(f.sockets[0].readyState).toBe(3);
  });

  it('ends once with the session reason and stops everything', async () => {
    const c = await begin({ platform: { link: 'ok' } });
    c.sock.message(audioPart(voice(400)));
    c.sock.drop(1011, 'boom');
    await expect(c.handle.ended).resolves.toBe('closed 1011: boom');
    c.handle.stop();
    expect(c.out.sources[0].stopped).toBe(true);
    expect(c.seen.speaking).toEqual([true, false]);
    expect(c.contexts.every((x) => x.state === 'closed')).toBe(true);
    expect(c.elements[0]).toMatchObject({ paused: true, srcObject: null });
    expect(c.peers.every((p) => p.closed)).toBe(true);
    expect(c.devices.liveTracks).toBe(0);
    expect(c.nodes[0].port.onmessage).toBeNull();
    expect(c.timers.pending).toBe(0);
    expect(c.handle.sendText('late')).toBe(false);
    expect(c.handle.busy()).toBe(true);
  });

  it('a session that cannot start closes the output context and passes the error on', async () => {
    const f = fakePlatform({ link: 'silent' });
    await expect(
      startLiveCall(
        { api: { liveToken: () => Promise.reject(new Error('no token')) }, system: 's' },
        f.platform,
      ),
    ).rejects.toThrow('no token');
    expect(f.contexts.map((x) => x.state)).toEqual(['closed']);
    expect(f.timers.pending).toBe(0);
    expect(f.peers.every((p) => p.closed)).toBe(true);
  });
});

describe('LiveCall loopback path', () => {
  it.each([
    ['ok', 1, 0],
    ['failed', 0, 0],
    ['silent', 0, 3000],
    [null, 0, 0],
  ] as const)('a link that is %s gives echoLoop %i', async (link, echoLoop, wait) => {
    const c = await begin({ platform: { link } });
    await c.timers.advance(wait);
    expect(c.handle.stats().echoLoop).toBe(echoLoop);
    const gain = c.out.gains[0];
    if (echoLoop) {
      expect(gain.connections).toEqual([c.out.streamDestinations[0]]);
      expect(c.elements[0]).toMatchObject({ autoplay: true, paused: false });
      expect(c.peers.some((p) => p.closed)).toBe(false);
    } else {
      expect(gain.connections).toEqual([c.out.destination]);
      expect(c.elements).toEqual([]);
      expect(c.peers.every((p) => p.closed)).toBe(true);
    }
    c.handle.stop();
    expect(c.timers.pending).toBe(0);
  });
});

describe('LiveCall voice', () => {
  it('plays pieces back to back, stops at an interruption and restarts `lead` later without a drop', async () => {
    const c = await begin();
    c.out.currentTime = 1;
    c.sock.message(audioPart(voice(40)));
    c.sock.message(audioPart(voice(40)));
    expect(c.out.sources.map((s) => s.startedAt)).toEqual([1.12, expect.closeTo(1.16)]);
    expect(c.out.sources[0].buffer!.data[0]).toBeCloseTo(0x0707 / 32768);
    c.sock.message({ serverContent: { interrupted: true } });
    expect(c.out.sources.map((s) => s.stopped)).toEqual([true, true]);
    expect(c.seen.speaking).toEqual([true, false]);
    c.out.currentTime = 1.05;
    c.sock.message(audioPart(voice(40)));
    expect(c.out.sources[2].startedAt).toBeCloseTo(1.17);
    c.out.sources[2].onended?.();
    expect(c.seen.speaking).toEqual([true, false, true, false]);
    expect(c.handle.stats()).toMatchObject({ audioPieces: 3, voiceDrops: 0 });
    c.handle.stop();
  });

  it('counts a dry queue mid-turn as a drop, not a pause for tools, and turns weak at 3', async () => {
    const c = await begin();
    c.sock.message(audioPart(voice(40)));
    c.out.currentTime = 2;
    c.sock.message({ toolCall: { functionCalls: [{ id: 'a', name: 'x' }] } });
    c.sock.message(audioPart(voice(40)));
    expect(c.handle.stats().voiceDrops).toBe(0);
    for (const t of [3, 4, 5]) {
      c.out.currentTime = t;
      c.sock.message(audioPart(voice(40)));
    }
    expect(c.handle.stats().voiceDrops).toBe(3);
    expect(c.seen.quality).toEqual([]);
    await c.timers.advance(2000);
    expect(c.seen.quality).toEqual(['weak']);
    c.handle.stop();
  });

  it.each([
    ['not base64', 'A?AA', VOICE_MIME],
    ['a wrong length', 'AAE', VOICE_MIME],
    ['no samples', 'AA==', VOICE_MIME],
    ['a rate the platform cannot play', voice(40), 'audio/pcm;rate=1000'],
  ])('skips a voice piece with %s', async (_name, data, mime) => {
    const c = await begin();
    expect(() => c.sock.message(audioPart(data, mime))).not.toThrow();
    expect(c.out.sources).toEqual([]);
    expect(c.seen.speaking).toEqual([]);
    c.sock.message(audioPart('AQID'));
    expect(c.out.sources[0].buffer!.length).toBe(1);
    c.handle.stop();
  });

  it('resumes a suspended output context when a piece arrives', async () => {
    const c = await begin();
    c.out.state = 'suspended';
    c.sock.message(audioPart(voice(40)));
    expect(c.out.state).toBe('running');
    c.handle.stop();
  });
});

describe('LiveCall tools, quality and monitors', () => {
  it('answers each tool-call message with one tool-results message, never after the end', async () => {
    let later: (r: ToolResult[]) => void = () => {};
    const onToolCall = vi.fn(async (calls: ToolCall[]) =>
      calls[0].name === 'slow'
        ? new Promise<ToolResult[]>((r) => (later = r))
        : calls.map((k) => ({ id: k.id, name: k.name, output: 'did ' + k.name })),
    );
    const c = await begin({ options: { onToolCall } });
    c.sock.message({
      toolCall: {
        functionCalls: [
          { id: 'a', name: 'x' },
          { id: 'b', name: 'y' },
        ],
      },
    });
    await settle();
    expect(c.sent()).toEqual([
      {
        toolResponse: {
          functionResponses: [
            { id: 'a', name: 'x', response: { result: 'did x' } },
            { id: 'b', name: 'y', response: { result: 'did y' } },
          ],
        },
      },
    ]);
    c.sock.message({ toolCall: { functionCalls: [{ id: 'c', name: 'slow' }] } });
    await settle();
    c.handle.stop();
    later([{ id: 'c', name: 'slow', output: 'late' }]);
    await settle();
    expect(c.sent().length).toBe(1);
    expect(c.seen.events).toEqual(['ready', 'tool_call', 'tool_call']);
  });

  it('shows reconnecting while the session reconnects and counts it', async () => {
    const c = await begin();
    c.sock.message({ sessionResumptionUpdate: { newHandle: 'h1', resumable: true } });
    c.sock.drop(1006);
    expect(c.seen.quality).toEqual(['reconnecting']);
    c.sockets[1].open();
    c.sockets[1].ready();
    expect(c.seen.quality).toEqual(['reconnecting', 'ok']);
    expect(c.handle.stats().reconnects).toBe(1);
    c.handle.stop();
  });

  it('measures main-thread stalls with the lag monitor', async () => {
    const c = await begin();
    await c.timers.advance(1000);
    // The page stalls: the tick due 250 ms after the last one runs 550 ms after it.
    c.timers.t += 550;
    await c.timers.advance(0);
    expect(c.handle.stats()).toMatchObject({ worstLagMs: 300, lagOver150: 1 });
    c.handle.stop();
  });
});
