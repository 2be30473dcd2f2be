import { describe, expect, it } from 'vitest';
import {
  LiveSession,
  rememberedLevels,
  type LiveState,
  type LiveTokenReply,
  type TokenRequest,
} from './liveSession';
import {
  LIVE_PATH,
  buildSetup,
  toolResponseMessage,
  type LiveEvent,
  type SetupLevel,
} from './protocol';
import { FakeClock, FakeSocket, flush } from './testing';

const MODEL = 'gemini-2.5-flash-native-audio-preview';
const WINDOW_MS = 300_000;

interface HarnessOptions {
  token?: (req: TokenRequest | undefined, n: number) => Promise<LiveTokenReply>;
  keepGoing?: () => boolean;
  /** Runs after each state change is recorded. */
  onState?: (state: LiveState, session: LiveSession) => void;
  levels?: Map<string, SetupLevel> | null;
  model?: string;
}

function harness(o: HarnessOptions = {}) {
  const clock = new FakeClock();
  const t0 = clock.t;
  const sockets: FakeSocket[] = [];
  const events: LiveEvent[] = [];
  const ends: (string | undefined)[] = [];
  const states: LiveState[] = [];
  const tokenCalls: (TokenRequest | undefined)[] = [];
  const levels = o.levels === null ? undefined : (o.levels ?? new Map<string, SetupLevel>());
  let readies = 0;
  const model = o.model ?? MODEL;
  const token = async (req?: TokenRequest): Promise<LiveTokenReply> => {
    tokenCalls.push(req);
    const n = tokenCalls.length;
    if (o.token) return o.token(req, n);
    return { token: 'tok-' + n, model, expires_at: '2030-01-01T00:00:00Z' };
  };
  const session = new LiveSession({
    token,
    open: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
    setup: (m, opts) =>
      buildSetup(m, opts, { system: 'sys', languageRule: 'rule', language: 'bn' }),
    keepGoing: o.keepGoing,
    onState: (s) => {
      states.push(s);
      o.onState?.(s, session);
    },
    onReady: () => readies++,
    onEvent: (e) => events.push(e),
    onEnd: (r) => ends.push(r),
    wsBase: 'wss://live.test',
    clock,
    levels,
  });
  return {
    session,
    clock,
    sockets,
    events,
    ends,
    states,
    tokenCalls,
    levels,
    get readies() {
      return readies;
    },
    last: () => sockets[sockets.length - 1],
    /** Moves the clock to t0 + ms. */
    at: (ms: number) => clock.advance(t0 + ms - clock.t),
  };
}

type Harness = ReturnType<typeof harness>;

/** Starts a session, confirms the first socket and hands it a resumption handle. */
async function live(h: Harness, handle: string | null = 'h1'): Promise<FakeSocket> {
  await h.session.start();
  const s = h.sockets[0];
  s.open();
  s.ready();
  if (handle) s.message({ sessionResumptionUpdate: { resumable: true, newHandle: handle } });
  return s;
}

const said = (text: string) => ({ serverContent: { outputTranscription: { text } } });
const audio = {
  serverContent: {
    modelTurn: { parts: [{ inlineData: { data: 'AAAA', mimeType: 'audio/pcm;rate=24000' } }] },
  },
};
const toolCall = { toolCall: { functionCalls: [{ id: 'c1', name: 'open_app', args: {} }] } };
const handleOf = (s: FakeSocket) =>
  (s.setup.sessionResumption as { handle?: string } | undefined)?.handle;
const texts = (events: LiveEvent[]) => events.flatMap((e) => (e.type === 'said' ? [e.text] : []));

describe('starting', () => {
  it('connects with the token, sends the setup on open and reports ready once', async () => {
    const h = harness();
    await h.session.start();
    expect(h.tokenCalls).toEqual([undefined]);
    const s = h.sockets[0];
    expect(s.url).toBe('wss://live.test' + LIVE_PATH + '?access_token=tok-1');
    expect(s.binaryType).toBe('arraybuffer');
    expect(s.sent).toEqual([]);
    s.open();
    expect(s.setup.model).toBe('models/' + MODEL);
    expect(handleOf(s)).toBeUndefined();
    s.message(said('before ready'));
    expect(h.events).toEqual([]);
    s.ready();
    s.ready();
    s.message({ setupComplete: {}, ...said('after') });
    expect(h.events).toEqual([{ type: 'ready' }, { type: 'said', text: 'after' }]);
    expect(h.readies).toBe(1);
    expect(h.states).toEqual(['live']);
    expect(h.ends).toEqual([]);
  });

  it('delivers nothing more when stopped from the first state change', async () => {
    const h = harness({ onState: (_s, session) => session.stop() });
    await live(h);
    expect(h.states).toEqual(['live']);
    expect(h.events).toEqual([]);
    expect(h.readies).toBe(0);
    expect(h.ends).toEqual([undefined]);
  });

  it('fails with the token error and opens nothing', async () => {
    const h = harness({ token: () => Promise.reject(new Error('no token')) });
    await expect(h.session.start()).rejects.toThrow('no token');
    expect(h.sockets).toEqual([]);
    expect(h.ends).toEqual([]);
    expect(h.clock.pending).toBe(0);
  });

  it('opens nothing when stopped while the token is on its way', async () => {
    const h = harness();
    const started = h.session.start();
    h.session.stop();
    await started;
    expect(h.sockets).toEqual([]);
    expect(h.ends).toEqual([undefined]);
    expect(h.clock.pending).toBe(0);
  });
});

describe('sending', () => {
  it('sends only on an open adopted socket', async () => {
    const h = harness();
    await h.session.start();
    expect(h.session.send({ a: 1 })).toBe(false);
    h.sockets[0].open();
    expect(h.session.send({ a: 1 })).toBe(false); // connecting, not adopted
    h.sockets[0].ready();
    expect(h.session.send({ a: 2 })).toBe(true);
    expect(h.sockets[0].sent.at(-1)).toBe('{"a":2}');
    h.session.stop();
    expect(h.session.send({ a: 3 })).toBe(false);
  });

  it.each([
    [0, false],
    [256 * 1024, false],
    [256 * 1024 + 1, true],
  ])('busy with %d unsent bytes: %s', async (buffered, busy) => {
    const h = harness();
    expect(h.session.busy()).toBe(true);
    const s = await live(h);
    s.bufferedAmount = buffered;
    expect(h.session.busy()).toBe(busy);
    s.readyState = 2;
    expect(h.session.busy()).toBe(true);
  });

  it('sends the result of a cancelled running tool, and the cancellation makes the moment quiet', async () => {
    const h = harness();
    const s = await live(h);
    s.message(toolCall);
    s.message({ goAway: { timeLeft: '20s' } });
    h.at(5000);
    expect(h.sockets).toHaveLength(1); // the open tool call holds the move
    s.message({ toolCallCancellation: { ids: ['c1'] } });
    expect(h.events.map((e) => e.type)).toContain('tool_cancel');
    h.at(5500);
    expect(h.sockets).toHaveLength(2);
    const ok = h.session.sendTools(
      toolResponseMessage([{ id: 'c1', name: 'open_app', output: 'opened' }]),
    );
    expect(ok).toBe(true);
    expect(s.messages.at(-1)).toEqual({
      toolResponse: {
        functionResponses: [{ id: 'c1', name: 'open_app', response: { result: 'opened' } }],
      },
    });
  });
});

describe('go-away', () => {
  it('moves to a new socket at the next tick when 0 s are left and a handle exists', async () => {
    const h = harness();
    const old = await live(h);
    old.message({ goAway: { timeLeft: '0s' } });
    h.at(499);
    expect(h.sockets).toHaveLength(1);
    h.at(500);
    expect(h.sockets).toHaveLength(2);
    const next = h.sockets[1];
    expect(next.token).toBe('tok-1');
    next.open();
    expect(handleOf(next)).toBe('h1');

    // The old socket keeps delivering until the new one is ready; the new one's early events are dropped.
    old.message(said('old-1'));
    next.message(said('new-early'));
    const lateHandler = old.onmessage!;
    next.ready();
    expect(old.closedWith).toBe(1000);
    expect(old.detached).toBe(true);
    next.message(said('new-1'));
    lateHandler({ data: JSON.stringify(said('old-late')) } as MessageEvent);
    expect(texts(h.events)).toEqual(['old-1', 'new-1']);
    expect(h.events.filter((e) => e.type === 'ready')).toHaveLength(1);
    expect(h.readies).toBe(1);
    expect(h.states).toEqual(['live', 'live']);

    // No further move: the go-away was consumed.
    h.at(5000);
    expect(h.sockets).toHaveLength(2);
  });

  it('does nothing without a handle and ends when the server closes', async () => {
    const h = harness();
    const s = await live(h, null);
    s.message({ goAway: { timeLeft: '0s' } });
    h.at(5000);
    expect(h.sockets).toHaveLength(1);
    s.drop(1000, 'session over');
    expect(h.ends).toEqual(['closed 1000: session over']);
  });

  it.each([
    // what keeps the moment busy, what frees it after 3 s (none: never), when the move starts
    ['speaking', audio, { serverContent: { turnComplete: true } }, 3500],
    ['speaking', audio, null, 8500],
    ['interrupted speech', audio, { serverContent: { interrupted: true } }, 3500],
    ['an open tool call', toolCall, 'answer', 3500],
    ['an open tool call', toolCall, null, 8500],
    [
      'a fresh user transcription',
      { serverContent: { inputTranscription: { text: 'hm' } } },
      null,
      2000,
    ],
  ])(
    'with %s waits for a quiet moment, but not past the deadline less 1.5 s (%#)',
    async (_n, busy, release, moveAt) => {
      const h = harness();
      const s = await live(h);
      s.message(busy);
      s.message({ goAway: { timeLeft: '10s' } });
      let movedAt = 0;
      for (let t = 500; t <= 10_000 && !movedAt; t += 500) {
        h.at(t);
        if (h.sockets.length > 1) movedAt = t;
        if (t !== 3000 || !release) continue;
        if (typeof release === 'string')
          h.session.sendTools(toolResponseMessage([{ id: 'c1', name: 'open_app', output: 'x' }]));
        else s.message(release);
      }
      expect(movedAt).toBe(moveAt);
      h.sockets[1].open();
      expect(handleOf(h.sockets[1])).toBe('h1');
    },
  );

  it('keeps the live socket, without "reconnecting", while resumption attempts fail', async () => {
    const h = harness();
    const s = await live(h);
    s.message({ goAway: { timeLeft: '30s' } });
    h.at(500);
    for (let i = 1; i <= 4; i++) {
      h.sockets[i].open();
      h.sockets[i].drop(1006);
    }
    // The move and three retries; after two failed attempts the rest open fresh sessions, then
    // the live socket carries on.
    expect(h.sockets.slice(1).map(handleOf)).toEqual(['h1', 'h1', undefined, undefined]);
    h.at(20_000);
    expect(h.sockets).toHaveLength(5);
    s.message(said('still here'));
    expect(texts(h.events)).toEqual(['still here']);
    expect(h.states).toEqual(['live']);
    expect(h.ends).toEqual([]);
  });
});

describe('failed resumptions', () => {
  it.each<[string, (h: Harness, s: FakeSocket) => Promise<void>, string]>([
    [
      'a go-away move',
      async (h, s) => {
        s.message({ goAway: { timeLeft: '30s' } });
        h.at(500);
      },
      'tok-1',
    ],
    [
      'a token switch',
      async (h) => {
        h.at(WINDOW_MS - 29_500);
        await flush();
        h.at(WINDOW_MS - 29_000);
      },
      'tok-2',
    ],
  ])(
    'after two failed attempts during %s the third opens without the handle',
    async (_n, move, token) => {
      const h = harness();
      const s = await live(h);
      await move(h, s);
      for (let i = 1; i <= 3; i++) {
        const attempt = h.sockets[i];
        expect(attempt.token).toBe(token);
        attempt.open();
        if (i < 3) attempt.drop(1011);
      }
      expect(h.sockets.slice(1).map(handleOf)).toEqual(['h1', 'h1', undefined]);
      // The fresh session is adopted like any other; the next drop resumes with its own handle.
      h.sockets[3].ready();
      h.sockets[3].message({ sessionResumptionUpdate: { resumable: true, newHandle: 'h2' } });
      expect(s.closedWith).toBe(1000);
      h.sockets[3].drop(1006);
      h.sockets[4].open();
      expect(handleOf(h.sockets[4])).toBe('h2');
      expect(h.states).toEqual(['live', 'live', 'reconnecting']);
      expect(h.ends).toEqual([]);
    },
  );
});

describe('refused setups', () => {
  it('steps down full → standard (same token) → bare (fresh plain token) and remembers the level', async () => {
    const levels = new Map<string, SetupLevel>();
    const h = harness({ levels });
    await h.session.start();
    const [full] = h.sockets;
    full.open();
    expect(full.setup.generationConfig).toHaveProperty('thinkingConfig');
    full.drop(1007, 'invalid argument');

    const standard = h.sockets[1];
    expect(standard.token).toBe('tok-1');
    standard.open();
    expect(standard.setup.generationConfig).not.toHaveProperty('thinkingConfig');
    expect(standard.setup.generationConfig).toHaveProperty('mediaResolution');
    expect(standard.setup.sessionResumption).toEqual({});
    standard.drop(1007, 'invalid argument');
    expect(h.sockets).toHaveLength(2);

    await flush();
    expect(h.tokenCalls).toEqual([undefined, { plain: true }]);
    const bare = h.sockets[2];
    expect(bare.token).toBe('tok-2');
    bare.open();
    expect(bare.setup).not.toHaveProperty('sessionResumption');
    expect(bare.setup).not.toHaveProperty('contextWindowCompression');
    bare.ready();
    expect(h.events).toEqual([{ type: 'ready' }]);
    expect(levels.get(MODEL)).toBe('bare');

    // The next call to the model starts where the last one worked.
    const again = harness({ levels });
    await again.session.start();
    expect(again.tokenCalls).toEqual([undefined]);
    again.sockets[0].open();
    expect(again.sockets[0].setup).not.toHaveProperty('sessionResumption');

    const other = harness({ levels, model: 'gemini-live-2.5-flash' });
    await other.session.start();
    other.sockets[0].open();
    expect(other.sockets[0].setup).toHaveProperty('sessionResumption');
  });

  it('remembers the working level for the whole page by default', async () => {
    const model = 'gemini-test-default-memory';
    const h = harness({ levels: null, model });
    await h.session.start();
    h.sockets[0].drop(1007);
    h.sockets[1].open();
    h.sockets[1].ready();
    expect(rememberedLevels.get(model)).toBe('standard');
    rememberedLevels.delete(model);
  });

  it('ends with the last failure when bare is refused too', async () => {
    const h = harness({ levels: new Map([[MODEL, 'bare']]) });
    await h.session.start();
    h.sockets[0].drop(1007, 'no');
    expect(h.ends).toEqual(['closed 1007: no']);
  });

  it('ends with the failure when the plain token cannot be had', async () => {
    const h = harness({
      levels: new Map([[MODEL, 'standard']]),
      token: (req, n) =>
        req?.plain
          ? Promise.reject(new Error('x'))
          : Promise.resolve({ token: 't' + n, model: MODEL, expires_at: '' }),
    });
    await h.session.start();
    h.sockets[0].drop();
    await flush();
    expect(h.ends).toEqual(['closed 0']);
    expect(h.sockets).toHaveLength(1);
  });

  it('treats a setup not confirmed within 10 s as refused', async () => {
    const h = harness();
    await h.session.start();
    h.sockets[0].open();
    h.at(10_000);
    expect(h.sockets).toHaveLength(1);
    h.at(10_500);
    expect(h.sockets).toHaveLength(2);
    expect(h.sockets[0].closedWith).toBe(1000);
    expect(h.sockets[0].detached).toBe(true);
    h.sockets[1].open();
    expect(h.sockets[1].setup.generationConfig).not.toHaveProperty('thinkingConfig');
  });
});

describe('dropped connections', () => {
  it.each([
    [2500, false],
    // A retry needs more than 3000 ms of the window: exactly 3000 is not enough.
    [3000, false],
    [3001, true],
    [3500, true],
  ])('with %d ms left, retry: %s', async (left, retry) => {
    const h = harness({ keepGoing: () => false });
    const s = await live(h);
    h.at(WINDOW_MS - left);
    s.drop(1006);
    if (retry) {
      expect(h.states).toEqual(['live', 'reconnecting']);
      expect(h.sockets).toHaveLength(2);
      expect(h.ends).toEqual([]);
    } else {
      expect(h.sockets).toHaveLength(1);
      expect(h.ends).toEqual(['closed 1006']);
    }
  });

  it('a drop while a go-away move is connecting waits for that move', async () => {
    const h = harness();
    const s = await live(h);
    s.message({ goAway: { timeLeft: '5s' } });
    h.at(500);
    expect(h.sockets).toHaveLength(2);
    s.drop(1006);
    // No retry of its own and no "reconnecting": the move is already under way.
    h.at(2000);
    expect(h.sockets).toHaveLength(2);
    expect(h.states).toEqual(['live']);
    expect(h.ends).toEqual([]);
    const next = h.sockets[1];
    next.open();
    expect(handleOf(next)).toBe('h1');
    next.ready();
    next.message(said('moved'));
    expect(texts(h.events)).toEqual(['moved']);
    expect(h.states).toEqual(['live', 'live']);
    h.at(20_000);
    expect(h.sockets).toHaveLength(2);
  });

  it('ends at once without a handle', async () => {
    const h = harness();
    const s = await live(h, null);
    s.drop(1011, 'internal');
    expect(h.ends).toEqual(['closed 1011: internal']);
  });

  it('after two failed attempts opens a fresh session without the handle, then gives up', async () => {
    const h = harness();
    const s = await live(h);
    s.drop(1006);
    const handles: (string | undefined)[] = [];
    for (let i = 1; i <= 3; i++) {
      const attempt = h.sockets[i];
      expect(attempt.token).toBe('tok-1');
      attempt.open();
      handles.push(handleOf(attempt));
      attempt.drop(1006, 'attempt ' + i);
    }
    expect(handles).toEqual(['h1', 'h1', undefined]);
    expect(h.sockets).toHaveLength(4);
    expect(h.ends).toEqual(['closed 1006: attempt 3']);
  });

  it('counts attempts again after a successful reconnection', async () => {
    const h = harness();
    const s = await live(h);
    s.drop(1006);
    h.sockets[1].drop(1006);
    h.sockets[2].open();
    h.sockets[2].ready();
    expect(h.states).toEqual(['live', 'reconnecting', 'reconnecting', 'live']);
    h.sockets[2].drop(1006);
    h.sockets[3].open();
    expect(handleOf(h.sockets[3])).toBe('h1');
    expect(h.events.filter((e) => e.type === 'ready')).toHaveLength(1);
  });
});

describe('token windows', () => {
  it('renews 30 s before the end and switches at a quiet moment', async () => {
    const h = harness({ keepGoing: () => true });
    const s = await live(h);
    h.at(WINDOW_MS - 30_000);
    expect(h.tokenCalls).toEqual([undefined]);
    h.at(WINDOW_MS - 29_500);
    expect(h.tokenCalls).toEqual([undefined, { plain: false }]);
    await flush();
    expect(h.sockets).toHaveLength(1);
    h.at(WINDOW_MS - 29_000);
    expect(h.sockets).toHaveLength(2);
    const next = h.sockets[1];
    expect(next.token).toBe('tok-2');
    next.open();
    expect(handleOf(next)).toBe('h1');
    next.ready();
    expect(s.closedWith).toBe(1000);
    // The new window counts now: the old end passes without "window".
    h.at(WINDOW_MS + 10_000);
    expect(h.ends).toEqual([]);
    expect(h.tokenCalls).toHaveLength(2);
  });

  it('after a token switch, later ticks open no further socket', async () => {
    const h = harness({ keepGoing: () => true });
    await live(h);
    h.at(WINDOW_MS - 29_500);
    await flush();
    h.at(WINDOW_MS - 29_000);
    expect(h.sockets).toHaveLength(2);
    h.sockets[1].open();
    h.sockets[1].ready();
    // Quiet ticks all the way through the old window's end and well into the new one.
    for (let t = WINDOW_MS - 28_500; t <= WINDOW_MS + 200_000; t += 500) h.at(t);
    expect(h.sockets).toHaveLength(2);
    expect(h.tokenCalls).toHaveLength(2);
    expect(h.ends).toEqual([]);
  });

  it('switches 6 s before the end when the model keeps talking', async () => {
    const h = harness();
    const s = await live(h);
    s.message(audio);
    h.at(WINDOW_MS - 29_500);
    await flush();
    h.at(WINDOW_MS - 6000);
    expect(h.sockets).toHaveLength(1);
    h.at(WINDOW_MS - 5500);
    expect(h.sockets).toHaveLength(2);
    expect(h.sockets[1].token).toBe('tok-2');
  });

  it.each([
    ['the conversation is idle', { keepGoing: () => false }, 1],
    [
      'renewal fails once',
      {
        token: (_r: TokenRequest | undefined, n: number) =>
          n === 1
            ? Promise.resolve({ token: 't', model: MODEL, expires_at: '' })
            : Promise.reject(new Error('down')),
      },
      2,
    ],
  ])('ends with "window" when %s', async (_n, opts, tokenCalls) => {
    const h = harness(opts);
    await live(h);
    h.at(WINDOW_MS - 2000);
    await flush();
    expect(h.ends).toEqual([]);
    h.at(WINDOW_MS - 1500);
    expect(h.ends).toEqual(['window']);
    expect(h.tokenCalls).toHaveLength(tokenCalls);
    expect(h.clock.pending).toBe(0);
  });

  it('uses the window the token reply gives', async () => {
    const h = harness({
      token: () =>
        Promise.resolve({ token: 't', model: MODEL, expires_at: '', window_seconds: 10 }),
    });
    await live(h, null);
    h.at(8000);
    expect(h.ends).toEqual([]);
    h.at(8500);
    expect(h.ends).toEqual(['window']);
  });
});

describe('server messages on the socket', () => {
  it('ends with "error: …" and never hands the error on', async () => {
    const h = harness();
    const s = await live(h);
    s.message({ ...said('last words'), error: { message: 'quota exceeded' } });
    expect(h.ends).toEqual(['error: quota exceeded']);
    expect(h.events.map((e) => e.type)).toEqual(['ready', 'resume', 'said']);
    expect(s.closedWith).toBe(1000);
    expect(h.clock.pending).toBe(0);
  });

  it('handles byte frames and skips frames that are not JSON', async () => {
    const h = harness();
    const s = await live(h);
    const bytes = new TextEncoder().encode(JSON.stringify(said('বাইট')));
    s.frame(bytes.buffer);
    s.frame('{not json');
    s.frame(new Uint8Array([0xff, 0xfe]).buffer);
    s.frame(bytes);
    expect(texts(h.events)).toEqual(['বাইট', 'বাইট']);
    expect(h.ends).toEqual([]);
  });

  it.each([
    'null',
    '5',
    '"text"',
    '[1,2]',
    '{"serverContent":5}',
    '{"serverContent":{"modelTurn":{"parts":[null,5,{"inlineData":null}]}}}',
    '{"toolCall":{"functionCalls":[null,"x"]}}',
    '{"toolCallCancellation":{"ids":null}}',
    '{"goAway":"soon"}',
    '{"sessionResumptionUpdate":"x"}',
    '',
  ])('never throws out of the handler for %s', async (frame) => {
    const h = harness();
    const s = await live(h);
    expect(() => s.frame(frame)).not.toThrow();
    expect(h.ends).toEqual([]);
    expect(h.session.send({ ok: true })).toBe(true);
  });
});

describe('ending', () => {
  it.each<[string, (h: Harness, s: FakeSocket) => void, string | undefined]>([
    ['stop', (h) => h.session.stop(), undefined],
    ['error', (_h, s) => s.message({ error: 'bad' }), 'error: bad'],
    ['drop', (_h, s) => s.drop(1000), 'closed 1000'],
    ['window', (h) => h.at(WINDOW_MS), 'window'],
  ])('by %s ends once and leaves no timer or socket behind', async (_n, how, reason) => {
    const h = harness({ keepGoing: () => false });
    const s = await live(h, _n === 'drop' ? null : 'h1');
    s.message({ goAway: { timeLeft: '0s' } });
    h.at(500);
    const pending = h.sockets[1];
    how(h, s);
    const opened = h.sockets.length;
    h.session.stop();
    expect(h.ends).toEqual([reason]);
    expect(h.clock.pending).toBe(0);
    for (const sock of h.sockets) expect(sock.detached || sock.readyState === 3).toBe(true);
    if (pending) expect(pending.closedWith).toBe(1000);
    h.at(WINDOW_MS * 2);
    expect(h.sockets.length).toBe(opened);
  });
});
