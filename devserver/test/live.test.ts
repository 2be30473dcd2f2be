import { randomBytes } from 'node:crypto';
import { connect as tcpConnect } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import WebSocket from 'ws';
import { LIVE_PATH, livePlugin } from '../src/live/index';
import { MicAudioStore } from '../src/live/micAudio';
import { MAX_MESSAGE_BYTES, SETUP_TIMEOUT_MS } from '../src/live/service';
import { type Harness, type Session, list, obj, startHarness } from './harness';

let h: Harness;
let user: Session;
let other: Session;

beforeAll(async () => {
  h = await startHarness({ plugins: [livePlugin] });
}, 30_000);
afterAll(() => h.close());
beforeEach(async () => {
  await h.call('/__test/reset', { body: {} });
  user = await h.signIn('01711000001');
  other = await h.signIn('01711000002');
});

interface Client {
  ws: WebSocket;
  /** Next server message, parsed (byte frames too). */
  next(): Promise<Record<string, unknown>>;
  /** Whether the next frame was a byte frame. */
  binary: boolean[];
  closed: Promise<{ code: number; reason: string }>;
  send(msg: unknown): void;
}

function connect(token: string, origin?: string): Client {
  const ws = new WebSocket(
    h.base.replace('http', 'ws') + LIVE_PATH + '?access_token=' + encodeURIComponent(token),
    {
      headers: origin ? { origin } : {},
    },
  );
  const queue: Record<string, unknown>[] = [];
  const binary: boolean[] = [];
  const waiters: ((m: Record<string, unknown>) => void)[] = [];
  ws.on('message', (data, isBinary) => {
    const msg = JSON.parse(data.toString()) as Record<string, unknown>;
    binary.push(isBinary);
    const w = waiters.shift();
    if (w) w(msg);
    else queue.push(msg);
  });
  const closed = new Promise<{ code: number; reason: string }>((resolve) =>
    ws.on('close', (code, reason) => resolve({ code, reason: reason.toString() })),
  );
  return {
    ws,
    binary,
    closed,
    next: () => {
      const m = queue.shift();
      if (m) return Promise.resolve(m);
      return new Promise((resolve, reject) => {
        waiters.push(resolve);
        void closed.then(() => reject(new Error('closed before the next message')));
      });
    },
    send: (msg) => {
      const text = JSON.stringify(msg);
      if (ws.readyState === WebSocket.OPEN) ws.send(text);
      else ws.once('open', () => ws.send(text));
    },
  };
}

async function token(session: Session, body: Record<string, unknown> = {}) {
  const r = await h.call('/functions/v1/live-token', { body, token: session.access_token });
  expect(r.status).toBe(200);
  return obj(r.json) as {
    token: string;
    model: string;
    window_seconds: number;
    expires_at: string;
    plain: boolean;
  };
}

function setupFor(model: string, extra: Record<string, unknown> = {}) {
  return {
    setup: {
      model: 'models/' + model,
      generationConfig: { responseModalities: ['AUDIO'] },
      ...extra,
    },
  };
}
const full = {
  contextWindowCompression: { slidingWindow: {} },
  generationConfig: { thinkingConfig: { thinkingBudget: 0 } },
};
const standard = (handle?: string) => ({
  contextWindowCompression: { slidingWindow: {} },
  sessionResumption: handle ? { handle } : {},
});

/** Opens a confirmed socket; returns it with the handle the stand-in gave. */
async function ready(session: Session, handle?: string) {
  const t = await token(session);
  const c = connect(t.token);
  c.send(setupFor(t.model, standard(handle)));
  expect(await c.next()).toEqual({ setupComplete: {} });
  const update = obj((await c.next()).sessionResumptionUpdate);
  expect(update.resumable).toBe(true);
  return { c, handle: update.newHandle as string, t };
}

const log = async () => obj((await h.call('/__test/live-log')).json);
const send = (steps: unknown[], connection?: string) =>
  h.call('/__test/live-send', { body: { steps, connection } });

describe('live-token', () => {
  it('issues a window-long token to a signed-in caller', async () => {
    const before = Date.now();
    const t = await token(user, { voice: 'Puck', language: 'bn' });
    expect(t.model).toMatch(/^gemini-/);
    expect(t.window_seconds).toBe(300);
    expect(t.plain).toBe(false);
    const expires = Date.parse(t.expires_at);
    expect(expires).toBeGreaterThanOrEqual(before + 299_000);
    expect(expires).toBeLessThanOrEqual(Date.now() + 301_000);
    // A live token is not an access token.
    const r = await h.call('/functions/v1/live-token', { body: {}, token: t.token });
    expect(r.status).toBe(401);
  });

  it.each([
    [{ plain: true }, true],
    [{ language: 'auto' }, true],
    [{ language: 'en' }, false],
  ])('plain for %j: %s', async (body, plain) => {
    expect((await token(user, body)).plain).toBe(plain);
  });

  it.each([
    [{ language: 'fr' }, 400],
    [{ voice: 5 }, 400],
    [{ plain: 'yes' }, 400],
  ])('refuses %j', async (body, status) => {
    const r = await h.call('/functions/v1/live-token', { body, token: user.access_token });
    expect(r.status).toBe(status);
    expect(typeof obj(r.json).message).toBe('string');
  });

  it('needs a signed-in caller', async () => {
    const r = await h.call('/functions/v1/live-token', { body: {} });
    expect(r.status).toBe(401);
  });

  it('follows the configured model and window', async () => {
    await h.call('/__test/live-config', {
      body: { model: 'gemini-3-flash-live', window_seconds: 12 },
    });
    const t = await token(user);
    expect([t.model, t.window_seconds]).toEqual(['gemini-3-flash-live', 12]);
  });
});

describe('socket', () => {
  it.each([
    ['garbage', () => 'not-a-token'],
    ['an access token', () => user.access_token],
  ])('closes with 1008 for %s', async (_n, tok) => {
    const c = connect(tok());
    expect(await c.closed).toEqual({ code: 1008, reason: 'access token is not valid' });
  });

  it('closes for an expired token', async () => {
    const t = await token(user);
    await h.call('/__test/clock', { body: { advance_ms: 301_000 } });
    expect((await connect(t.token).closed).code).toBe(1008);
  });

  it('refuses a foreign origin before the upgrade', async () => {
    const t = await token(user);
    const c = connect(t.token, 'https://evil.example');
    c.ws.on('error', () => {});
    expect((await c.closed).code).toBe(1006);
  });

  it.each([
    ['a setup for another model', setupFor('gemini-other')],
    ['a first message that is not a setup', { clientContent: { turns: [] } }],
  ])('closes with 1007 for %s', async (_n, msg) => {
    const c = connect((await token(user)).token);
    c.send(msg);
    expect((await c.closed).code).toBe(1007);
  });

  it('confirms a bare setup without a handle', async () => {
    const t = await token(user, { plain: true });
    const c = connect(t.token);
    c.send(setupFor(t.model));
    expect(await c.next()).toEqual({ setupComplete: {} });
    await send([{ type: 'said', text: 'x' }]);
    expect(await c.next()).toEqual({ serverContent: { outputTranscription: { text: 'x' } } });
    const conn = list(obj(await log()).connections)[0];
    expect([conn.level, conn.plain]).toEqual(['bare', true]);
    c.ws.close();
  });

  it.each([
    [['full'], full, 'full', true],
    [['full'], standard(), 'standard', false],
    [['full', 'standard'], standard(), 'standard', true],
    [['standard'], {}, 'bare', false],
  ])(
    'with refuse=%j a %s setup (read as %s) is refused: %s',
    async (refuse, extra, level, refused) => {
      await h.call('/__test/live-config', { body: { refuse } });
      const t = await token(user);
      const c = connect(t.token);
      c.send(setupFor(t.model, extra));
      if (refused) {
        expect(await c.closed).toEqual({
          code: 1007,
          reason: 'Request contains an invalid argument.',
        });
      } else {
        expect(await c.next()).toEqual({ setupComplete: {} });
        c.ws.close();
      }
      expect(list(obj(await log()).connections)[0].level).toBe(level);
    },
  );
});

/** A client frame, masked as a client's must be (payloads under 64 KiB). */
function clientFrame(opcode: number, payload: Buffer): Buffer {
  const mask = randomBytes(4);
  const n = payload.length;
  const head = n < 126 ? [0x80 | opcode, 0x80 | n] : [0x80 | opcode, 0x80 | 126, n >> 8, n & 255];
  return Buffer.concat([
    Buffer.from(head),
    mask,
    Buffer.from(payload.map((b, i) => b ^ mask[i % 4])),
  ]);
}

const closeBody = (code: number) => {
  const b = Buffer.alloc(2);
  b.writeUInt16BE(code);
  return b;
};

/** The server's (unmasked) frames in these bytes. */
function serverFrames(bytes: Buffer): { opcode: number; payload: Buffer }[] {
  const frames: { opcode: number; payload: Buffer }[] = [];
  let at = 0;
  while (at + 2 <= bytes.length) {
    let n = bytes[at + 1] & 0x7f;
    let start = at + 2;
    if (n === 126) {
      n = bytes.readUInt16BE(start);
      start += 2;
    } else if (n === 127) {
      n = Number(bytes.readBigUInt64BE(start));
      start += 8;
    }
    if (start + n > bytes.length) break;
    frames.push({ opcode: bytes[at] & 0x0f, payload: bytes.subarray(start, start + n) });
    at = start + n;
  }
  return frames;
}

/**
 * A live socket over raw TCP that, like Qt WebEngine's network stack, never ends its side of
 * the link by itself: only the server can.
 */
async function halfOpenClient(tok: string) {
  const { hostname, port } = new URL(h.base);
  const sock = tcpConnect({ host: hostname, port: Number(port), allowHalfOpen: true });
  let got = Buffer.alloc(0);
  sock.on('data', (d: Buffer) => (got = Buffer.concat([got, d])));
  const ended = new Promise<void>((resolve) => sock.once('end', resolve));
  sock.write(
    [
      `GET ${LIVE_PATH}?access_token=${encodeURIComponent(tok)} HTTP/1.1`,
      `Host: ${hostname}:${port}`,
      'Upgrade: websocket',
      'Connection: Upgrade',
      `Sec-WebSocket-Key: ${randomBytes(16).toString('base64')}`,
      'Sec-WebSocket-Version: 13',
      '',
      '',
    ].join('\r\n'),
  );
  await vi.waitFor(() => expect(got.includes('\r\n\r\n')).toBe(true));
  expect(got.toString('latin1')).toMatch(/^HTTP\/1\.1 101 /);
  const frames = () => serverFrames(got.subarray(got.indexOf('\r\n\r\n') + 4));
  return {
    ended,
    frames,
    /** The code of the server's close frame, or null before it came. */
    closeCode: () =>
      frames()
        .find((f) => f.opcode === 8)
        ?.payload.readUInt16BE(0) ?? null,
    write: (opcode: number, payload: Buffer) => sock.write(clientFrame(opcode, payload)),
    destroy: () => sock.destroy(),
  };
}

describe('closing', () => {
  it.each([
    ['the client', 1000],
    ['the stand-in', 1011],
  ])(
    'ends the link and logs the close at the handshake begun by %s, though the client keeps its side open',
    async (by, code) => {
      const t = await token(user);
      const c = await halfOpenClient(t.token);
      c.write(1, Buffer.from(JSON.stringify(setupFor(t.model))));
      await vi.waitFor(() =>
        expect(c.frames()[0]?.payload.toString()).toBe(JSON.stringify({ setupComplete: {} })),
      );
      const since = Date.now();
      if (by === 'the client') {
        c.write(8, closeBody(code));
      } else {
        await send([{ type: 'drop', code, reason: 'gone' }]);
        await vi.waitFor(() => expect(c.closeCode()).toBe(code));
        c.write(8, closeBody(code));
      }
      await c.ended;
      await vi.waitFor(
        async () =>
          expect(list(obj(await log()).connections)[0]).toMatchObject({
            open: false,
            closeCode: code,
          }),
        { timeout: 3000, interval: 20 },
      );
      expect(Date.now() - since).toBeLessThan(1000);
      expect(c.closeCode()).toBe(code);
      c.destroy();
    },
  );
});

describe('limits', () => {
  it('takes a picture of 1024 pixels but closes the socket on a frame above the limit', async () => {
    const { c } = await ready(user);
    const picture = Buffer.alloc(1_500_000, 7).toString('base64');
    c.send({ realtimeInput: { video: { data: picture, mimeType: 'image/jpeg' } } });
    await expect
      .poll(async () => list(list(obj(await log()).connections)[0].received).at(-1)?.bytes)
      .toBe(1_500_000);
    c.ws.send(Buffer.alloc(MAX_MESSAGE_BYTES + 1, 0x20));
    expect((await c.closed).code).toBe(1009);
  });

  it('closes a socket that sends no setup in time', async () => {
    const t = await token(user);
    const c = connect(t.token);
    const started = Date.now();
    expect(await c.closed).toEqual({ code: 1008, reason: 'no setup received in time' });
    expect(Date.now() - started).toBeGreaterThanOrEqual(SETUP_TIMEOUT_MS - 100);
    expect(Date.now() - started).toBeLessThan(SETUP_TIMEOUT_MS + 2000);
  }, 15_000);

  it('says go-away before the token window ends and closes at its end', async () => {
    await h.call('/__test/live-config', { body: { window_seconds: 2 } });
    const { c, t } = await ready(user);
    const away = await c.next();
    const left = Number.parseFloat(String(obj(away.goAway).timeLeft));
    expect(left).toBeGreaterThan(0);
    expect(left).toBeLessThanOrEqual(1);
    expect(await c.closed).toEqual({ code: 1000, reason: 'session time limit reached' });
    expect(Date.now()).toBeGreaterThanOrEqual(Date.parse(t.expires_at) - 300);
  }, 10_000);

  it('ends the window on the server clock too', async () => {
    const { c } = await ready(user);
    await h.call('/__test/clock', { body: { advance_ms: 300_000 } });
    expect((await c.closed).code).toBe(1000);
  });

  it('keeps big messages out of the test log and bounds what it keeps', async () => {
    const { c } = await ready(user);
    const turn = (text: string) => ({
      clientContent: { turns: [{ role: 'user', parts: [{ text }] }], turnComplete: true },
    });
    const received = async (n: number) => {
      await expect
        .poll(async () => list(list(obj(await log()).conversations)[0].received).length, {
          timeout: 20_000,
          interval: 250,
        })
        .toBe(n);
      return list(list(obj(await log()).conversations)[0].received);
    };
    c.send(turn('small'));
    c.send(turn('x'.repeat(300 * 1024)));
    const first = await received(3);
    expect(obj(first[1].message).clientContent).toBeDefined();
    // A message above the size kept is noted without its body; its text is cut.
    expect(first[2].message).toBeUndefined();
    expect(String(first[2].text).length).toBe(2000);

    for (let i = 0; i < 40; i++) c.send(turn(String(i % 10).repeat(240 * 1024)));
    const all = await received(43);
    // The newest bodies are kept; the oldest give way once the log holds 8 MiB of them.
    expect(all.at(-1)?.message).toBeDefined();
    expect(all[1].message).toBeUndefined();
    const keptBytes = all
      .filter((r) => r.message !== undefined)
      .reduce((sum, r) => sum + JSON.stringify(r.message).length, 0);
    expect(keptBytes).toBeLessThanOrEqual(8 * 1024 * 1024);
    expect(keptBytes).toBeGreaterThan(7 * 1024 * 1024);
    c.ws.close();
  }, 30_000);
});

describe('scripted sessions', () => {
  it('sends every scripted kind in order, as text or byte frames', async () => {
    const { c } = await ready(user);
    const r = await send([
      { type: 'heard', text: 'হ্যালো' },
      { type: 'audio', ms: 100, pieceMs: 40 },
      { type: 'said', text: 'hi', binary: true },
      { type: 'turn_done' },
      { type: 'interrupted' },
      {
        type: 'tool_call',
        calls: [{ id: 't1', name: 'open_app', args: { name: 'x' } }, { name: 'camera_look' }],
      },
      { type: 'tool_cancel', ids: ['t1'] },
      { type: 'go_away', timeLeft: '9s', closeAfter: false },
      { type: 'resume', handle: 'given-handle' },
      { type: 'error', message: 'quota' },
      { type: 'raw', message: { usageMetadata: {} } },
    ]);
    expect(r.status).toBe(200);
    expect(obj(r.json).handles).toEqual(['given-handle']);
    const got: Record<string, unknown>[] = [];
    for (let i = 0; i < 13; i++) got.push(await c.next());
    expect(got[0]).toEqual({ serverContent: { inputTranscription: { text: 'হ্যালো' } } });
    const pieces = got.slice(1, 4).map((m) => {
      const part = (
        obj(obj(m.serverContent).modelTurn).parts as {
          inlineData: { mimeType: string; data: string };
        }[]
      )[0];
      expect(part.inlineData.mimeType).toBe('audio/pcm;rate=24000');
      return Buffer.from(part.inlineData.data, 'base64').length;
    });
    // 100 ms at 24 kHz, 16-bit: 40 ms pieces of 1920 bytes and the 20 ms rest.
    expect(pieces).toEqual([1920, 1920, 960]);
    expect(got[4]).toEqual({ serverContent: { outputTranscription: { text: 'hi' } } });
    // Only the frame asked for as bytes came as bytes (after setupComplete and the handle).
    expect(c.binary.map((b, i) => (b ? i : -1)).filter((i) => i >= 0)).toEqual([6]);
    expect(got.slice(5)).toEqual([
      { serverContent: { turnComplete: true } },
      { serverContent: { interrupted: true } },
      {
        toolCall: {
          functionCalls: [
            { id: 't1', name: 'open_app', args: { name: 'x' } },
            { id: expect.stringMatching(/^call-\d+$/), name: 'camera_look', args: {} },
          ],
        },
      },
      { toolCallCancellation: { ids: ['t1'] } },
      { goAway: { timeLeft: '9s' } },
      { sessionResumptionUpdate: { newHandle: 'given-handle', resumable: true } },
      { error: { code: 400, message: 'quota', status: 'INVALID_ARGUMENT' } },
      { usageMetadata: {} },
    ]);
    c.ws.close();
  });

  it.each([
    [{ steps: [] }, 400],
    [{ steps: [{ type: 'nope' }] }, 400],
    [{ steps: [{ type: 'go_away', timeLeft: '5 minutes' }] }, 400],
    [{ steps: [{ type: 'drop', code: 1006 }] }, 400],
    [{ steps: [{ type: 'said', text: 'x' }] }, 409],
    [{ steps: [{ type: 'said', text: 'x' }], connection: 'c999' }, 409],
  ])('refuses %j', async (body, status) => {
    expect((await h.call('/__test/live-send', { body })).status).toBe(status);
  });

  it.each([
    [
      { type: 'drop', code: 4000, reason: 'bye' },
      { code: 4000, reason: 'bye' },
    ],
    [{ type: 'drop' }, { code: 1006, reason: '' }],
    [
      { type: 'go_away', timeLeft: '0.2s' },
      { code: 1000, reason: 'session time limit reached' },
    ],
  ])('%j ends the socket', async (step, closed) => {
    const { c } = await ready(user);
    await send([step]);
    expect(await c.closed).toEqual(closed);
  });

  it('records what it receives and continues the conversation on a resumed socket', async () => {
    const first = await ready(user);
    first.c.send({
      realtimeInput: {
        audio: { data: Buffer.alloc(1280).toString('base64'), mimeType: 'audio/pcm;rate=16000' },
      },
    });
    first.c.send({ realtimeInput: { video: { data: 'AAAA', mimeType: 'image/jpeg' } } });
    first.c.send({
      clientContent: { turns: [{ role: 'user', parts: [{ text: 'hello' }] }], turnComplete: true },
    });
    first.c.send({
      toolResponse: { functionResponses: [{ id: 't1', name: 'x', response: { result: 'ok' } }] },
    });

    const second = await ready(user, first.handle);
    second.c.send({
      clientContent: { turns: [{ role: 'user', parts: [{ text: 'again' }] }], turnComplete: true },
    });
    await expect
      .poll(async () => list(obj(await log()).conversations)[0]?.received)
      .toHaveLength(7);

    const l = obj(await log());
    const conversations = list(l.conversations);
    expect(conversations).toHaveLength(1);
    const [conv] = conversations;
    expect(conv.connections).toEqual(list(l.connections).map((c) => c.id));
    expect(list(conv.received).map((r) => [r.kind, r.bytes ?? r.text ?? r.handle ?? null])).toEqual(
      [
        ['setup', ''],
        ['audio', 1280],
        ['video', 3],
        ['text', 'hello'],
        ['tool_response', null],
        ['setup', first.handle],
        ['text', 'again'],
      ],
    );
    first.c.ws.close();
    second.c.ws.close();
  });

  it.each([
    ['an unknown handle', async () => 'no-such-handle'],
    ["another user's handle", async () => (await ready(other)).handle],
  ])('refuses %s', async (_n, handle) => {
    const given = await handle();
    const t = await token(user);
    const c = connect(t.token);
    c.send(setupFor(t.model, standard(given)));
    expect(await c.closed).toEqual({
      code: 1008,
      reason: 'session resumption handle is not valid',
    });
  });

  it('scripts the newest confirmed socket unless one is named, and reset drops everything', async () => {
    const a = await ready(user);
    const b = await ready(user);
    await send([{ type: 'said', text: 'to b' }]);
    expect(await b.c.next()).toEqual({ serverContent: { outputTranscription: { text: 'to b' } } });
    const firstId = list(obj(await log()).connections)[0].id as string;
    await send([{ type: 'said', text: 'to a' }], firstId);
    expect(await a.c.next()).toEqual({ serverContent: { outputTranscription: { text: 'to a' } } });
    await h.call('/__test/reset', { body: {} });
    expect((await a.c.closed).code).toBe(1006);
    expect(list(obj(await log()).connections)).toEqual([]);
  });

  it('answers text turns by itself when asked to', async () => {
    await h.call('/__test/live-config', { body: { respond: true } });
    const { c } = await ready(user);
    c.send({
      clientContent: { turns: [{ role: 'user', parts: [{ text: 'ping' }] }], turnComplete: true },
    });
    expect(await c.next()).toEqual({
      serverContent: { outputTranscription: { text: 'Live stand-in heard: ping' } },
    });
    let m = await c.next();
    while (!obj(m.serverContent).turnComplete) m = await c.next();
    c.ws.close();
  });
});

describe('microphone audio and paced voice (test mode)', () => {
  const pcm = (mark: number) => Buffer.alloc(1280, mark);
  const audio = (mark: number) => ({
    realtimeInput: {
      audio: { data: pcm(mark).toString('base64'), mimeType: 'audio/pcm;rate=16000' },
    },
  });
  const mic = (body: Record<string, unknown> = {}) => h.call('/__test/live-mic', { body });

  it('keeps a conversation across resumed sockets as a 16 kHz WAV with each arrival', async () => {
    expect((await mic()).status).toBe(404);
    const before = Date.now();
    const first = await ready(user);
    for (const mark of [1, 2, 3]) first.c.send(audio(mark));
    await expect.poll(async () => list(obj((await mic()).json).pieces).length).toBe(3);
    first.c.ws.close();
    const second = await ready(user, first.handle);
    second.c.send(audio(4));
    second.c.send({ realtimeInput: { audio: { data: 'AAE=', mimeType: 'audio/pcm;rate=8000' } } });
    await expect.poll(async () => list(obj((await mic()).json).pieces).length).toBe(5);
    const got = obj((await mic()).json);
    const wav = Buffer.from(got.wav as string, 'base64');
    expect(wav.subarray(0, 4).toString()).toBe('RIFF');
    expect(wav.readUInt32LE(24)).toBe(16000);
    expect(wav.readUInt32LE(40)).toBe(4 * 1280 + 2);
    expect(wav.subarray(44)).toEqual(
      Buffer.concat([pcm(1), pcm(2), pcm(3), pcm(4), Buffer.from([0, 1])]),
    );
    const pieces = list(got.pieces).map(obj);
    expect(pieces.map((p) => [p.bytes, p.mimeType])).toEqual([
      ...Array(4).fill([1280, 'audio/pcm;rate=16000']),
      [2, 'audio/pcm;rate=8000'],
    ]);
    const at = pieces.map((p) => p.at as number);
    expect(at[0]).toBeGreaterThanOrEqual(before);
    expect(at.every((t, i) => i === 0 || t >= at[i - 1])).toBe(true);
    // Another conversation is asked for by its id; a wrong id or type is refused.
    const other = await ready(user);
    other.c.send(audio(9));
    await expect.poll(async () => obj((await mic()).json).conversation).not.toBe(got.conversation);
    expect(obj((await mic({ conversation: got.conversation })).json).pieces).toHaveLength(5);
    expect((await mic({ conversation: 'v999' })).status).toBe(404);
    expect((await mic({ conversation: 7 })).status).toBe(400);
    await h.call('/__test/reset', { body: {} });
    expect((await mic()).status).toBe(404);
  });

  it('streams voice at real-time pace with a pause mid-turn, then waits, recording send times', async () => {
    const { c } = await ready(user);
    const arrived: number[] = [];
    c.ws.on('message', () => arrived.push(Date.now()));
    const start = Date.now();
    const r = await send([
      { type: 'audio', ms: 400, pace: true, gapAtMs: 200, gapMs: 300 },
      { type: 'wait', ms: 150 },
      { type: 'said', text: 'after' },
    ]);
    expect(r.status).toBe(200);
    // The route answers at once; the script goes on by itself.
    expect(Date.now() - start).toBeLessThan(150);
    await expect.poll(() => arrived.length, { timeout: 3000 }).toBe(11);
    const conn = list(obj(await log()).connections)
      .map(obj)
      .at(-1)!;
    const sent = list(conn.sent).map(obj);
    expect(sent.map((s) => s.type)).toEqual([...Array(10).fill('audio'), 'said']);
    expect(sent.slice(0, 10).every((s) => s.bytes === 1920)).toBe(true);
    const t0 = sent[0].at as number;
    const offsets = sent.map((s) => (s.at as number) - t0);
    const due = [0, 40, 80, 120, 160, 500, 540, 580, 620, 660, 850];
    offsets.forEach((o, i) => {
      expect(o).toBeGreaterThanOrEqual(due[i] - 2);
      expect(o).toBeLessThan(due[i] + 60);
    });
  });

  it('stops a paced stream when its socket closes', async () => {
    const { c } = await ready(user);
    await send([
      { type: 'audio', ms: 2000, pace: true },
      { type: 'said', text: 'never' },
    ]);
    await new Promise((r) => setTimeout(r, 100));
    c.ws.close();
    await c.closed;
    await new Promise((r) => setTimeout(r, 200));
    const conn = list(obj(await log()).connections)
      .map(obj)
      .at(-1)!;
    const sent = list(conn.sent).map(obj);
    expect(sent.length).toBeLessThan(10);
    expect(sent.some((s) => s.type === 'said')).toBe(false);
  });

  it.each([
    [{ type: 'wait' }],
    [{ type: 'wait', ms: -1 }],
    [{ type: 'audio', pace: 'yes' }],
    [{ type: 'audio', pace: true, gapMs: 70_000 }],
  ])('refuses %j', async (step) => {
    await ready(user);
    expect((await send([step])).status).toBe(400);
  });
});

describe('microphone audio store', () => {
  it('forgets the oldest pieces and conversations beyond its bounds', () => {
    const store = new MicAudioStore(3000, 2);
    for (const mark of [1, 2, 3])
      store.add('a', Buffer.alloc(1280, mark).toString('base64'), 'm', mark);
    const a = store.read('a')!;
    expect(a.pieces.map((p) => p.at)).toEqual([2, 3]);
    expect(a.wav.subarray(44)).toEqual(
      Buffer.concat([Buffer.alloc(1280, 2), Buffer.alloc(1280, 3)]),
    );
    store.add('b', 'AAAA', 'm', 4);
    store.add('a', 'AAAA', 'm', 5);
    store.add('c', 'AAAA', 'm', 6);
    // "b" was fed least recently.
    expect([store.read('b'), store.latest()]).toEqual([undefined, 'c']);
    expect(store.read('a')!.pieces.at(-1)!.at).toBe(5);
  });
});
