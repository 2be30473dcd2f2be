import { describe, expect, it, vi } from 'vitest';
import { ApiError, createApiClient, errorText, type ApiClient, type Session } from './api';
import { createPersistence } from './storage';
import { fakeFetch, memoryStorage, type FakeReply, type RecordedRequest } from './testkit';

const BASE = 'https://api.example.test';
const KEY = 'anon.key.value';
const NOW_S = 1_700_000_000;
const ISO_NOW = new Date(NOW_S * 1000).toISOString();
const REFRESH_PATH = '/auth/v1/token?grant_type=refresh_token';

const session = (validFor = 3600): Session => ({
  access_token: 'tok-old',
  refresh_token: 'ref-old',
  expires_at: NOW_S + validFor,
  user_id: 'u1',
});

type Handler = (req: RecordedRequest) => FakeReply | undefined | Promise<FakeReply | undefined>;

const refreshOk: FakeReply = {
  json: { access_token: 'tok-new', refresh_token: 'ref-new', expires_in: 1800 },
};

function setup(opts: { session?: Session | null; handler?: Handler } = {}) {
  const s = opts.session === undefined ? session() : opts.session;
  const storage = memoryStorage(s ? { 'ov.session': JSON.stringify(s) } : {});
  const nowMs = { value: NOW_S * 1000 };
  const ff = fakeFetch(BASE, (req) =>
    req.path === REFRESH_PATH && !opts.handler ? refreshOk : opts.handler?.(req),
  );
  const api = createApiClient({
    apiUrl: BASE + '/',
    anonKey: KEY,
    store: createPersistence(storage).session,
    fetchImpl: ff.fetch,
    clock: () => nowMs.value,
    uuid: () => 'req-uuid-1',
  });
  const storedSession = () => {
    const t = storage.map.get('ov.session');
    return t === undefined ? undefined : (JSON.parse(t) as Session);
  };
  return { api, storage, requests: ff.requests, nowMs, storedSession };
}

async function rejection(p: Promise<unknown>): Promise<unknown> {
  try {
    await p;
  } catch (e) {
    return e;
  }
  throw new Error('expected a failure');
}

describe('request frame', () => {
  it('sends apikey, content type, extra headers and the bearer token', async () => {
    const { api, requests } = setup();
    await api.call('/x', { headers: { prefer: 'p' }, body: { a: 1 }, auth: true });
    await api.call('/y');
    expect(requests[0]).toMatchObject({
      url: BASE + '/x',
      method: 'POST',
      body: { a: 1 },
      headers: {
        apikey: KEY,
        'content-type': 'application/json',
        prefer: 'p',
        authorization: 'Bearer tok-old',
      },
    });
    expect(requests[1].method).toBe('GET');
    expect(requests[1].body).toBeUndefined();
    expect(requests[1].headers).not.toHaveProperty('authorization');
  });

  it.each([
    ['empty body', { text: '' }, null],
    ['JSON body', { json: [{ id: 1 }] }, [{ id: 1 }]],
    ['non-JSON text', { text: 'ok' }, { message: 'ok' }],
  ])('a success with %s decodes to the expected value', async (_n, reply, expected) => {
    const { api } = setup({ handler: () => reply });
    expect(await api.call('/x', { method: 'PATCH', body: {}, auth: true })).toEqual(expected);
  });

  it.each([
    [
      'error and message',
      { status: 422, json: { error: 'sms_failed', message: 'এসএমএস যায়নি' } },
      [422, 'sms_failed', 'এসএমএস যায়নি'],
    ],
    [
      'error_code and msg',
      { status: 400, json: { error_code: 'bad_pin', msg: 'ভুল PIN' } },
      [400, 'bad_pin', 'ভুল PIN'],
    ],
    ['no fields', { status: 500, json: { details: 'x' } }, [500, 'error', 'কিছু একটা ভুল হয়েছে']],
    ['empty body', { status: 404, text: '' }, [404, 'error', 'কিছু একটা ভুল হয়েছে']],
    ['plain text', { status: 502, text: 'Bad gateway' }, [502, 'error', 'Bad gateway']],
    [
      'an HTML page',
      { status: 503, text: '<html><body><h1>503</h1></body></html>' },
      [503, 'error', '<html><body><h1>503</h1></body></html>'],
    ],
    ['a JSON list', { status: 500, json: [1] }, [500, 'error', 'কিছু একটা ভুল হয়েছে']],
  ])('an error answer with %s becomes an API error', async (_n, reply, [status, code, message]) => {
    const { api } = setup({ handler: () => reply });
    const err = await rejection(api.call('/x'));
    expect(err).toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ status, code, message });
  });

  it('keeps the decoded error body as data', async () => {
    const { api } = setup({ handler: () => ({ status: 409, json: { error: 'dup', hint: 'h' } }) });
    const err = (await rejection(api.call('/x'))) as ApiError;
    expect(err.data).toEqual({ error: 'dup', hint: 'h' });
  });

  it('a transport failure reaches the caller as a plain failure, not an API error', async () => {
    const { api } = setup({ handler: () => new TypeError('Failed to fetch') });
    const err = await rejection(api.call('/x'));
    expect(err).toBeInstanceOf(TypeError);
    expect(errorText(err)).toBe('নেটওয়ার্কে সমস্যা। ইন্টারনেট দেখে আবার চেষ্টা করুন।');
    expect(errorText(err, 'নেটওয়ার্কে সমস্যা।')).toBe('নেটওয়ার্কে সমস্যা।');
    expect(errorText(new ApiError(400, 'x', 'বার্তা'))).toBe('বার্তা');
  });

  it('an authenticated call without a session fails as signed out and sends nothing', async () => {
    const { api, requests } = setup({ session: null });
    const err = await rejection(api.call('/x', { auth: true }));
    expect(err).toMatchObject({ status: 401, code: 'signed_out', message: 'আগে লগইন করুন' });
    expect(requests).toHaveLength(0);
  });
});

describe('token freshness and refresh', () => {
  it.each([
    [60, true],
    [61, false],
    [-5, true],
  ])('a token valid for %i s more is refreshed first: %s', async (validFor, refreshes) => {
    const { api, requests } = setup({ session: session(validFor) });
    await api.call('/x', { auth: true });
    const paths = requests.map((r) => r.path);
    expect(paths).toEqual(refreshes ? [REFRESH_PATH, '/x'] : ['/x']);
    expect(requests.at(-1)!.headers.authorization).toBe(
      refreshes ? 'Bearer tok-new' : 'Bearer tok-old',
    );
  });

  it('sends the refresh with apikey and content type only, and stores the new session', async () => {
    const { api, requests, storedSession } = setup({ session: session(0) });
    expect(await api.accessToken()).toBe('tok-new');
    expect(requests[0]).toMatchObject({
      method: 'POST',
      path: REFRESH_PATH,
      headers: { apikey: KEY, 'content-type': 'application/json' },
      body: { refresh_token: 'ref-old' },
    });
    expect(Object.keys(requests[0].headers).sort()).toEqual(['apikey', 'content-type']);
    expect(storedSession()).toEqual({
      access_token: 'tok-new',
      refresh_token: 'ref-new',
      expires_at: NOW_S + 1800,
      user_id: 'u1',
    });
  });

  it('assumes an hour when the refresh reply has no expires_in', async () => {
    const { api, storedSession } = setup({
      session: session(0),
      handler: () => ({ json: { access_token: 'a2', refresh_token: 'r2' } }),
    });
    await api.refresh(true);
    expect(storedSession()!.expires_at).toBe(NOW_S + 3600);
  });

  it('three calls with a stale token share exactly one refresh', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { api, requests } = setup({
      session: session(10),
      handler: async (req) => {
        if (req.path !== REFRESH_PATH) return { json: { ok: true } };
        await gate;
        return refreshOk;
      },
    });
    const calls = [api.call('/a', { auth: true }), api.call('/b', { auth: true }), api.isOwner()];
    release();
    await Promise.all(calls);
    expect(requests.filter((r) => r.path === REFRESH_PATH)).toHaveLength(1);
    expect(requests.filter((r) => r.path !== REFRESH_PATH)).toHaveLength(3);
    for (const r of requests.slice(1)) expect(r.headers.authorization).toBe('Bearer tok-new');
  });

  it('a failed shared refresh fails every waiting call, and the next call tries again', async () => {
    let fail = true;
    const { api, requests } = setup({
      session: session(0),
      handler: (req) =>
        req.path === REFRESH_PATH ? (fail ? { status: 500, text: '' } : refreshOk) : undefined,
    });
    const results = await Promise.allSettled([
      api.call('/a', { auth: true }),
      api.call('/b', { auth: true }),
    ]);
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    fail = false;
    await api.call('/c', { auth: true });
    expect(requests.map((r) => r.path)).toEqual([REFRESH_PATH, REFRESH_PATH, '/c']);
  });

  it.each([400, 401, 403])(
    'a refresh refused with %i signs out with 401/session_expired',
    async (status) => {
      const { api, storedSession, requests } = setup({
        session: session(0),
        handler: () => ({ status, json: { error: 'invalid_grant', message: 'x' } }),
      });
      const seen: (Session | null)[] = [];
      api.onSessionChange((s) => seen.push(s));
      const err = await rejection(api.call('/x', { auth: true }));
      // The server refused the token itself: nothing is left to revoke.
      expect(requests.map((r) => r.path)).toEqual([REFRESH_PATH]);
      expect(err).toBeInstanceOf(ApiError);
      expect(err).toMatchObject({
        status: 401,
        code: 'session_expired',
        message: 'আবার লগইন করুন',
      });
      expect(storedSession()).toBeUndefined();
      expect(api.signedIn).toBe(false);
      expect(seen).toEqual([null]);
    },
  );

  it.each([
    [
      'a server failure',
      { status: 500, text: 'boom' },
      [500, 'refresh_failed', 'সার্ভারে সমস্যা। একটু পর আবার চেষ্টা করুন।'],
    ],
    [
      'a transport failure',
      new TypeError('Failed to fetch'),
      [0, 'offline', 'নেটওয়ার্কে সমস্যা। ইন্টারনেট দেখে আবার চেষ্টা করুন।'],
    ],
    [
      'a success without a token',
      { json: { refresh_token: 'r' } },
      [200, 'refresh_failed', 'সার্ভারে সমস্যা। একটু পর আবার চেষ্টা করুন।'],
    ],
  ] as const)('%s keeps the session', async (_n, reply, [status, code, message]) => {
    const { api, storedSession } = setup({ session: session(0), handler: () => reply });
    const err = await rejection(api.accessToken());
    expect(err).toMatchObject({ status, code, message });
    expect(storedSession()).toEqual(session(0));
    expect(api.signedIn).toBe(true);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['without refresh_token keeps the old one', { access_token: 'tok-2' }, 'ref-old'],
    [
      'with an empty refresh_token keeps the old one',
      { access_token: 'tok-2', refresh_token: '' },
      'ref-old',
    ],
    [
      'with a non-text refresh_token keeps the old one',
      { access_token: 'tok-2', refresh_token: 7 },
      'ref-old',
    ],
    [
      'with a one-letter refresh_token takes it',
      { access_token: 'tok-2', refresh_token: 'n' },
      'n',
    ],
  ])('a refresh reply %s', async (_n, json, kept) => {
    const { api, storedSession, requests, nowMs } = setup({
      session: session(0),
      handler: (req) => (req.path === REFRESH_PATH ? { json } : undefined),
    });
    expect(await api.accessToken()).toBe('tok-2');
    expect(storedSession()).toEqual({
      access_token: 'tok-2',
      refresh_token: kept,
      expires_at: NOW_S + 3600,
      user_id: 'u1',
    });
    // The next renewal presents the kept token.
    nowMs.value += 3600_000;
    await api.accessToken();
    expect(requests.map((r) => r.body)).toEqual([
      { refresh_token: 'ref-old' },
      { refresh_token: kept },
    ]);
  });

  it('a refresh without session fails as signed out', async () => {
    const { api } = setup({ session: null });
    expect(await rejection(api.refresh(true))).toMatchObject({ status: 401, code: 'signed_out' });
  });

  it('a refresh that is not forced keeps a fresh token without a request', async () => {
    const { api, requests } = setup();
    expect(await api.refresh(false)).toBe('tok-old');
    expect(requests).toHaveLength(0);
  });

  it('signing out while a refresh runs is not undone by its success', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { api, storedSession } = setup({
      session: session(0),
      handler: async () => {
        await gate;
        return refreshOk;
      },
    });
    const pending = rejection(api.accessToken());
    api.signOut();
    release();
    expect(await pending).toMatchObject({ status: 401, code: 'signed_out' });
    expect(api.signedIn).toBe(false);
    expect(storedSession()).toBeUndefined();
  });

  it('a sign-in made while an old refresh is refused stays signed in', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { api } = setup({
      session: session(0),
      handler: async (req) => {
        if (req.path !== REFRESH_PATH) return undefined;
        await gate;
        return { status: 400, text: '' };
      },
    });
    const pending = rejection(api.accessToken());
    api.setSession({ ...session(), access_token: 'tok-other', user_id: 'u2' });
    release();
    expect(await pending).toMatchObject({ code: 'session_expired' });
    expect(api.userId).toBe('u2');
  });
});

describe('the signed-in number', () => {
  const token = (claims: unknown) =>
    ['e30', Buffer.from(JSON.stringify(claims)).toString('base64url'), 'sig'].join('.');
  it.each([
    ['the phone claim of the token', token({ sub: 'u1', phone: '01712345678' }), '01712345678'],
    [
      'a claim that needs padding and URL-safe letters',
      token({ phone: '+8801712?>>' }),
      '+8801712?>>',
    ],
    ['a token without one', token({ sub: 'u1' }), ''],
    ['a phone claim that is no text', token({ phone: 8801712 }), ''],
    ['a token that is no JWT', 'tok-old', ''],
    ['a payload that is no JSON', 'a.%%%.b', ''],
  ])('is read from %s', (_what, access_token, phone) => {
    const { api } = setup({ session: { ...session(), access_token } });
    expect(api.phone).toBe(phone);
  });

  it('is empty once signed out', () => {
    const { api } = setup({ session: null });
    expect(api.phone).toBe('');
  });
});

describe('401 retry', () => {
  it('refreshes once and repeats an authenticated call', async () => {
    let n = 0;
    const { api, requests } = setup({
      handler: (req) =>
        req.path === REFRESH_PATH ? refreshOk : n++ === 0 ? { status: 401 } : { json: [1] },
    });
    expect(await api.call('/x', { auth: true })).toEqual([1]);
    expect(requests.map((r) => [r.path, r.headers.authorization])).toEqual([
      ['/x', 'Bearer tok-old'],
      [REFRESH_PATH, undefined],
      ['/x', 'Bearer tok-new'],
    ]);
  });

  it('a second 401 is the answer: no third attempt', async () => {
    let n = 0;
    const { api, requests } = setup({
      handler: (req) =>
        req.path === REFRESH_PATH
          ? refreshOk
          : { status: 401, json: { error: `e${++n}`, message: `m${n}` } },
    });
    const err = await rejection(api.call('/x', { auth: true }));
    expect(err).toMatchObject({ status: 401, code: 'e2', message: 'm2' });
    expect(requests.map((r) => r.path)).toEqual(['/x', REFRESH_PATH, '/x']);
  });

  it('an unauthenticated 401 (a wrong PIN) is not retried', async () => {
    const { api, requests } = setup({
      handler: () => ({ status: 401, json: { error: 'bad_pin', message: 'PIN ভুল' } }),
    });
    const err = await rejection(api.loginWithPin('01700000000', '123456'));
    expect(err).toMatchObject({ status: 401, code: 'bad_pin', message: 'PIN ভুল' });
    expect(requests).toHaveLength(1);
  });
});

describe('sign-in and session', () => {
  it.each([
    ['verifyCode', (api: ApiClient) => api.verifyCode('01700-000000', '123456'), { newUser: true }],
    ['loginWithPin', (api: ApiClient) => api.loginWithPin('01700-000000', '654321'), undefined],
  ])('%s stores the session from the reply', async (_n, run, result) => {
    const { api, storedSession } = setup({
      session: null,
      handler: () => ({
        json: {
          access_token: 'A',
          refresh_token: 'R',
          expires_in: 600,
          user_id: 'u9',
          new_user: 1,
        },
      }),
    });
    expect(await run(api)).toEqual(result);
    const expected = {
      access_token: 'A',
      refresh_token: 'R',
      expires_at: NOW_S + 600,
      user_id: 'u9',
    };
    expect(storedSession()).toEqual(expected);
    expect(api.signedIn).toBe(true);
    expect(api.userId).toBe('u9');
  });

  it('a sign-in reply without expires_in lasts an hour; new_user missing is false', async () => {
    const { api, storedSession } = setup({
      session: null,
      handler: () => ({ json: { access_token: 'A', refresh_token: 'R', user_id: 'u9' } }),
    });
    expect(await api.verifyCode('01700000000', '111111')).toEqual({ newUser: false });
    expect(storedSession()!.expires_at).toBe(NOW_S + 3600);
  });

  it.each([
    ['no token', { ok: true }],
    ['no user id', { access_token: 'A', refresh_token: 'R' }],
  ])('a sign-in reply with %s is an error and signs nobody in', async (_n, json) => {
    const { api, storedSession } = setup({ session: null, handler: () => ({ json }) });
    expect(await rejection(api.loginWithPin('01700000000', '111111'))).toBeInstanceOf(ApiError);
    expect(api.signedIn).toBe(false);
    expect(storedSession()).toBeUndefined();
  });

  it('the client starts from the stored session; signOut removes only it and revokes it', async () => {
    const { api, storage, requests } = setup();
    storage.map.set('ov.deviceId', '"d"');
    expect(api.signedIn).toBe(true);
    expect(api.userId).toBe('u1');
    api.signOut();
    expect(api.signedIn).toBe(false);
    expect(api.userId).toBeNull();
    expect([...storage.map.keys()]).toEqual(['ov.deviceId']);
    expect(requests).toEqual([
      {
        url: BASE + '/auth/v1/logout',
        path: '/auth/v1/logout',
        method: 'POST',
        headers: { apikey: KEY, authorization: 'Bearer tok-old' },
        body: undefined,
      },
    ]);
    // Signed out already: a second sign-out has nothing to revoke.
    api.signOut();
    expect(requests).toHaveLength(1);
  });

  it.each<[string, FakeReply | (() => Promise<FakeReply>)]>([
    ['no network', new TypeError('Failed to fetch')],
    ['a refused token', { status: 401, json: { error: 'invalid_token', message: 'x' } }],
    ['a server that never answers', () => new Promise<FakeReply>(() => {})],
  ])('signOut with %s still signs out at once and raises nothing', async (_n, reply) => {
    const { api, storedSession, requests } = setup({
      handler: () => (typeof reply === 'function' ? reply() : reply),
    });
    const seen: (Session | null)[] = [];
    api.onSessionChange((s) => seen.push(s));
    expect(() => api.signOut()).not.toThrow();
    expect(api.signedIn).toBe(false);
    expect(storedSession()).toBeUndefined();
    expect(seen).toEqual([null]);
    await new Promise((r) => setTimeout(r, 0));
    expect(requests.map((r) => r.path)).toEqual(['/auth/v1/logout']);
  });
});

describe('askManager', () => {
  it.each([
    ['completed at once', [{ status: 'completed', answer: 'উত্তর' }], 1, 'উত্তর'],
    ['completed empty', [{ status: 'completed', answer: '' }], 1, '…'],
    [
      'completed after polls',
      [
        { status: 'running', run_id: 'r1' },
        { status: 'running', run_id: 'r1' },
        { status: 'completed', answer: 'ok' },
      ],
      3,
      'ok',
    ],
    [
      'always running',
      [{ status: 'running', run_id: 'r1' }],
      9,
      'ম্যানেজার এখনো কাজ করছে; একটু পরে আবার জিজ্ঞেস করুন।',
    ],
    [
      'failed',
      [{ status: 'failed' }],
      1,
      'ম্যানেজার এই মুহূর্তে উত্তর দিতে পারেনি। একটু পরে আবার চেষ্টা করুন।',
    ],
    ['an empty reply', [null], 1, 'ম্যানেজার এই মুহূর্তে উত্তর দিতে পারেনি। একটু পরে আবার চেষ্টা করুন।'],
  ])('%s', async (_n, replies, requestCount, text) => {
    let i = 0;
    const { api, requests } = setup({
      handler: () => {
        const r = replies[Math.min(i++, replies.length - 1)];
        return r === null ? { text: '' } : { json: r };
      },
    });
    const onWait = vi.fn();
    expect(await api.askManager('কী খবর?', onWait)).toBe(text);
    expect(requests).toHaveLength(requestCount);
    expect(onWait).toHaveBeenCalledTimes(requestCount - 1);
    expect(requests[0]).toMatchObject({
      path: '/functions/v1/manager',
      body: { message: 'কী খবর?', request_id: 'req-uuid-1' },
    });
    for (const r of requests.slice(1)) expect(r.body).toEqual({ run_id: 'r1' });
  });
});

describe('diag', () => {
  it('cuts the device to 80 characters and swallows every failure', async () => {
    const { api, requests } = setup({ handler: () => ({ status: 500, text: 'x' }) });
    await expect(api.diag('error', { a: 1 }, 'd'.repeat(100))).resolves.toBeUndefined();
    expect((requests[0].body as { device: string }).device).toBe('d'.repeat(80));
    const offline = setup({ handler: () => new TypeError('offline') });
    await expect(offline.api.diag('live', {})).resolves.toBeUndefined();
    await expect(setup({ session: null }).api.diag('wake', {})).resolves.toBeUndefined();
  });
});

interface EndpointCase {
  name: string;
  run: (api: ApiClient) => Promise<unknown>;
  method: string;
  path: string;
  body?: unknown;
  prefer?: string;
  auth?: boolean;
}

const WAITING =
  '/rest/v1/content_videos?autopilot->>state=eq.waiting&select=*,content_brands(name,content_channels(platform,connected))&order=created_at.asc&limit=50';

// Every operation: method, path with query, body and prefer header as the backend expects.
// prettier-ignore
const endpoints: EndpointCase[] = [
  { name: 'sendCode', run: (a) => a.sendCode('01700-000000'), method: 'POST', path: '/functions/v1/otp-send', body: { phone: '01700-000000' }, auth: false },
  { name: 'verifyCode', run: (a) => a.verifyCode('017', '123456').catch(() => 0), method: 'POST', path: '/functions/v1/otp-verify', body: { phone: '017', code: '123456' }, auth: false },
  { name: 'loginWithPin', run: (a) => a.loginWithPin('017', '999999').catch(() => 0), method: 'POST', path: '/functions/v1/pin-login', body: { phone: '017', pin: '999999' }, auth: false },
  { name: 'setPin', run: (a) => a.setPin('123456'), method: 'POST', path: '/functions/v1/pin-set', body: { pin: '123456' } },
  { name: 'otpSend', run: (a) => a.otpSend('017'), method: 'POST', path: '/functions/v1/otp-send', body: { phone: '017' }, auth: false },
  { name: 'otpVerify', run: (a) => a.otpVerify('017', '1').catch(() => 0), method: 'POST', path: '/functions/v1/otp-verify', body: { phone: '017', code: '1' }, auth: false },
  { name: 'pinLogin', run: (a) => a.pinLogin('017', '2').catch(() => 0), method: 'POST', path: '/functions/v1/pin-login', body: { phone: '017', pin: '2' }, auth: false },
  { name: 'pinSet', run: (a) => a.pinSet('3'), method: 'POST', path: '/functions/v1/pin-set', body: { pin: '3' } },
  { name: 'isOwner', run: (a) => a.isOwner(), method: 'GET', path: '/rest/v1/profiles?select=is_owner' },
  { name: 'transcribe', run: (a) => a.transcribe('QUJD'), method: 'POST', path: '/functions/v1/voice-transcribe', body: { audio_base64: 'QUJD', mime: 'audio/wav' } },
  { name: 'speak', run: (a) => a.speak('হ্যালো'), method: 'POST', path: '/functions/v1/voice-speak', body: { text: 'হ্যালো', voice: 'Kore' } },
  { name: 'liveToken', run: (a) => a.liveToken(), method: 'POST', path: '/functions/v1/live-token', body: { voice: 'Kore' } },
  { name: 'liveToken language', run: (a) => a.liveToken('Puck', 'en'), method: 'POST', path: '/functions/v1/live-token', body: { voice: 'Puck', language: 'en' } },
  { name: 'pcHeartbeat', run: (a) => a.pcHeartbeat('dev-1', 'Windows PC', '0.1.58'), method: 'POST', path: '/rest/v1/devices?on_conflict=id', prefer: 'resolution=merge-duplicates,return=minimal', body: { id: 'dev-1', user_id: 'u1', kind: 'desktop', name: 'Windows PC', platform: 'windows', app_version: '0.1.58', last_seen: ISO_NOW } },
  { name: 'pcTasks', run: (a) => a.pcTasks(), method: 'GET', path: '/rest/v1/pc_tasks?select=*&order=created_at.desc&limit=20' },
  { name: 'pcTasks limit', run: (a) => a.pcTasks(5), method: 'GET', path: '/rest/v1/pc_tasks?select=*&order=created_at.desc&limit=5' },
  { name: 'pcTask', run: (a) => a.pcTask('a b&c'), method: 'GET', path: '/rest/v1/pc_tasks?id=eq.a%20b%26c&select=*' },
  { name: 'claimPcTask', run: (a) => a.claimPcTask('dev-1'), method: 'POST', path: '/rest/v1/rpc/pc_task_claim', body: { p_device: 'dev-1' } },
  { name: 'updatePcTask', run: (a) => a.updatePcTask('t1', 'done', 'ঠিক আছে'), method: 'POST', path: '/rest/v1/rpc/pc_task_update', body: { p_id: 't1', p_status: 'done', p_text: 'ঠিক আছে' } },
  { name: 'automations', run: (a) => a.automations(), method: 'GET', path: '/rest/v1/automations?select=id,name,description,webhook_url,enabled&order=name' },
  { name: 'addAutomation', run: (a) => a.addAutomation({ name: 'n', description: 'd', webhook_url: 'https://h/w' }), method: 'POST', path: '/rest/v1/automations', prefer: 'return=representation', body: { name: 'n', description: 'd', webhook_url: 'https://h/w' } },
  { name: 'deleteAutomation', run: (a) => a.deleteAutomation('a1'), method: 'DELETE', path: '/rest/v1/automations?id=eq.a1' },
  { name: 'runAutomation', run: (a) => a.runAutomation('a1'), method: 'POST', path: '/functions/v1/automation-run', body: { automation_id: 'a1', input: {} } },
  { name: 'runAutomation input', run: (a) => a.runAutomation('a1', { q: 1 }), method: 'POST', path: '/functions/v1/automation-run', body: { automation_id: 'a1', input: { q: 1 } } },
  { name: 'brands', run: (a) => a.brands(), method: 'GET', path: '/rest/v1/content_brands?select=*&order=created_at' },
  { name: 'saveBrand new', run: (a) => a.saveBrand({ name: 'B', insights: {}, trusted_at: 'x', trust_since: 'y' }), method: 'POST', path: '/rest/v1/content_brands', prefer: 'return=representation', body: { name: 'B' } },
  { name: 'saveBrand id', run: (a) => a.saveBrand({ id: 'b1', name: 'B', insights: null, trusted_at: null, trust_since: null }, 'b1', ), method: 'PATCH', path: '/rest/v1/content_brands?id=eq.b1', prefer: 'return=representation', body: { id: 'b1', name: 'B' } },
  { name: 'deleteBrand', run: (a) => a.deleteBrand('b1'), method: 'DELETE', path: '/rest/v1/content_brands?id=eq.b1' },
  { name: 'channels', run: (a) => a.channels('b1'), method: 'GET', path: '/rest/v1/content_channels?brand_id=eq.b1&select=*' },
  { name: 'saveChannel', run: (a) => a.saveChannel('b1', 'tiktok', '@me'), method: 'POST', path: '/rest/v1/content_channels?on_conflict=brand_id,platform', prefer: 'resolution=merge-duplicates,return=minimal', body: { brand_id: 'b1', platform: 'tiktok', handle: '@me' } },
  { name: 'videos', run: (a) => a.videos('b1'), method: 'GET', path: '/rest/v1/content_videos?brand_id=eq.b1&select=*&order=created_at.desc&limit=50' },
  { name: 'addVideos', run: (a) => a.addVideos('b1', 'short', [{ topic: 't', hook: 'h', title: 'T', scenes: [1] }]), method: 'POST', path: '/rest/v1/content_videos', prefer: 'return=minimal', body: [{ brand_id: 'b1', topic: 't', hook: 'h', format: 'short', plan: { title: 'T', scenes: [1] } }] },
  { name: 'renderVideo', run: (a) => a.renderVideo('v1'), method: 'POST', path: '/functions/v1/content-render', body: { video_id: 'v1', autofix: false } },
  { name: 'reviewVideo', run: (a) => a.reviewVideo('v1', true), method: 'POST', path: '/functions/v1/content-review', body: { video_id: 'v1', autofix: true } },
  { name: 'connectChannel', run: (a) => a.connectChannel('b1', 'youtube'), method: 'POST', path: '/functions/v1/channel-connect', body: { brand_id: 'b1', platform: 'youtube' } },
  { name: 'connectDrive', run: (a) => a.connectDrive(), method: 'POST', path: '/functions/v1/channel-connect', body: { provider: 'drive' } },
  { name: 'driveLibrary', run: (a) => a.driveLibrary('b1'), method: 'POST', path: '/functions/v1/drive-library', body: { brand_id: 'b1', refresh: false } },
  { name: 'postVideo all', run: (a) => a.postVideo('v1'), method: 'POST', path: '/functions/v1/content-post', body: { video_id: 'v1' } },
  { name: 'postVideo some', run: (a) => a.postVideo('v1', ['facebook']), method: 'POST', path: '/functions/v1/content-post', body: { video_id: 'v1', platforms: ['facebook'] } },
  { name: 'integrationKeys', run: (a) => a.integrationKeys(), method: 'POST', path: '/functions/v1/integration-keys', body: { action: 'status' } },
  { name: 'setIntegrationKey', run: (a) => a.setIntegrationKey('elevenlabs', { api_key: 'k' }), method: 'POST', path: '/functions/v1/integration-keys', body: { action: 'set', provider: 'elevenlabs', values: { api_key: 'k' } } },
  { name: 'deleteIntegrationKey', run: (a) => a.deleteIntegrationKey('meta'), method: 'POST', path: '/functions/v1/integration-keys', body: { action: 'delete', provider: 'meta' } },
  { name: 'deleteIntegrationKey field', run: (a) => a.deleteIntegrationKey('meta', 'secret'), method: 'POST', path: '/functions/v1/integration-keys', body: { action: 'delete', provider: 'meta', field: 'secret' } },
  { name: 'testIntegrationKey', run: (a) => a.testIntegrationKey('cartesia'), method: 'POST', path: '/functions/v1/integration-keys', body: { action: 'test', provider: 'cartesia' } },
  { name: 'providerVoices', run: (a) => a.providerVoices('cartesia'), method: 'POST', path: '/functions/v1/integration-keys', body: { action: 'voices', provider: 'cartesia' } },
  { name: 'learnNow', run: (a) => a.learnNow(), method: 'POST', path: '/functions/v1/content-learn', body: {} },
  { name: 'learnNow brand', run: (a) => a.learnNow('b1'), method: 'POST', path: '/functions/v1/content-learn', body: { brand_id: 'b1' } },
  { name: 'setupStatus', run: (a) => a.setupStatus(), method: 'POST', path: '/functions/v1/setup-status', body: {} },
  { name: 'approvals', run: (a) => a.approvals(), method: 'GET', path: WAITING },
  { name: 'decide', run: (a) => a.decide('v1', 'approve'), method: 'POST', path: '/functions/v1/content-autopilot', body: { action: 'approve', video_id: 'v1', when: 'next' } },
  { name: 'decide now', run: (a) => a.decide('v1', 'approve', 'now'), method: 'POST', path: '/functions/v1/content-autopilot', body: { action: 'approve', video_id: 'v1', when: 'now' } },
  { name: 'runAutopilot', run: (a) => a.runAutopilot(), method: 'POST', path: '/functions/v1/content-autopilot', body: {} },
  { name: 'autopilotLog', run: (a) => a.autopilotLog('b1'), method: 'GET', path: '/rest/v1/content_autopilot_log?brand_id=eq.b1&select=brand_id,day,lines,counts,paused&order=day.desc&limit=2' },
  { name: 'resetTrust', run: (a) => a.resetTrust('b1'), method: 'PATCH', path: '/rest/v1/content_brands?id=eq.b1', body: { trusted_at: null, trust_since: ISO_NOW } },
  { name: 'setVideoStatus', run: (a) => a.setVideoStatus('v1', 'approved'), method: 'PATCH', path: '/rest/v1/content_videos?id=eq.v1', body: { status: 'approved', updated_at: ISO_NOW } },
  { name: 'inbox', run: (a) => a.inbox(), method: 'GET', path: '/rest/v1/owner_inbox?select=*&order=created_at.desc&limit=100' },
  { name: 'inbox open', run: (a) => a.inbox({ onlyOpen: true, limit: 150 }), method: 'GET', path: '/rest/v1/owner_inbox?select=*&status=in.(new,seen,contacted)&order=created_at.desc&limit=150' },
  { name: 'setInboxStatus', run: (a) => a.setInboxStatus('i1', 'won'), method: 'PATCH', path: '/rest/v1/owner_inbox?id=eq.i1', body: { status: 'won', updated_at: ISO_NOW } },
  { name: 'chat', run: (a) => a.chat([{ role: 'user', content: 'hi' }]), method: 'POST', path: '/functions/v1/ai-gateway', body: { model: 'orvo-lite', feature: 'chat', messages: [{ role: 'user', content: 'hi' }], max_tokens: 1024 } },
  { name: 'chat options', run: (a) => a.chat([], { model: 'orvo-fast', feature: 'automation', maxTokens: 50 }), method: 'POST', path: '/functions/v1/ai-gateway', body: { model: 'orvo-fast', feature: 'automation', messages: [], max_tokens: 50 } },
  { name: 'chatWithTools', run: (a) => a.chatWithTools([], [{ type: 'function', function: { name: 'f', description: 'd', parameters: { type: 'object', properties: {}, required: [] } } }], ), method: 'POST', path: '/functions/v1/ai-gateway', body: { model: 'orvo-lite', feature: 'pc_control', messages: [], tools: [{ type: 'function', function: { name: 'f', description: 'd', parameters: { type: 'object', properties: {}, required: [] } } }], max_tokens: 1024 } },
  { name: 'diag', run: (a) => a.diag('report', { x: 1 }), method: 'POST', path: '/rest/v1/app_diag', prefer: 'return=minimal', body: { kind: 'report', data: { x: 1 }, device: '' } },
];

describe('endpoint table', () => {
  it.each(endpoints)('$name', async (c) => {
    const { api, requests } = setup();
    await c.run(api);
    expect(requests).toHaveLength(1);
    const [r] = requests;
    expect(r.url).toBe(BASE + c.path);
    expect(r.method).toBe(c.method);
    expect(r.body).toEqual(c.body);
    expect(r.headers.prefer).toBe(c.prefer);
    expect(r.headers.apikey).toBe(KEY);
    expect(r.headers.authorization).toBe(c.auth === false ? undefined : 'Bearer tok-old');
  });

  it('addVideos with an empty list sends nothing', async () => {
    const { api, requests } = setup();
    await api.addVideos('b1', 'short', []);
    expect(requests).toHaveLength(0);
  });

  it('addresses formed from the base URL', () => {
    const { api } = setup();
    expect(api.channelCallbackUrl).toBe(BASE + '/functions/v1/channel-callback');
    expect(api.inboxAddUrl).toBe(BASE + '/functions/v1/inbox-add');
  });

  it('rejects a limit that is not a number', async () => {
    const { api, requests } = setup();
    await expect(api.pcTasks(Number.NaN)).rejects.toThrow(RangeError);
    expect(requests).toHaveLength(0);
  });
});

interface ResultCase {
  name: string;
  run: (api: ApiClient) => Promise<unknown>;
  reply: FakeReply;
  expected: unknown;
}

// prettier-ignore
const results: ResultCase[] = [
  { name: 'sendCode', run: (a) => a.sendCode('017'), reply: { json: { ok: true } }, expected: undefined },
  { name: 'isOwner true', run: (a) => a.isOwner(), reply: { json: [{ is_owner: true }] }, expected: true },
  { name: 'isOwner not a bool', run: (a) => a.isOwner(), reply: { json: [{ is_owner: 'false' }] }, expected: false },
  { name: 'isOwner no row', run: (a) => a.isOwner(), reply: { json: [] }, expected: false },
  { name: 'transcribe', run: (a) => a.transcribe('x'), reply: { json: { text: 'হ্যালো' } }, expected: { text: 'হ্যালো' } },
  { name: 'transcribe missing', run: (a) => a.transcribe('x'), reply: { json: {} }, expected: { text: '' } },
  { name: 'speak', run: (a) => a.speak('x'), reply: { json: { audio_base64: 'UklG', mime: 'audio/mpeg' } }, expected: { audioBase64: 'UklG', mime: 'audio/mpeg' } },
  { name: 'speak default mime', run: (a) => a.speak('x'), reply: { json: { audio_base64: 'UklG' } }, expected: { audioBase64: 'UklG', mime: 'audio/wav' } },
  { name: 'liveToken', run: (a) => a.liveToken(), reply: { json: { token: 't', model: 'm', expires_at: '2030', window_seconds: 120 } }, expected: { token: 't', model: 'm', expires_at: '2030', window_seconds: 120 } },
  { name: 'liveToken window default', run: (a) => a.liveToken(), reply: { json: { token: 't', model: 'm', expires_at: 'e' } }, expected: { token: 't', model: 'm', expires_at: 'e', window_seconds: 300 } },
  { name: 'pcTasks empty body', run: (a) => a.pcTasks(), reply: { text: '' }, expected: [] },
  { name: 'pcTask row', run: (a) => a.pcTask('t1'), reply: { json: [{ id: 't1' }] }, expected: { id: 't1' } },
  { name: 'pcTask none', run: (a) => a.pcTask('t1'), reply: { json: [] }, expected: null },
  { name: 'claimPcTask row', run: (a) => a.claimPcTask('d'), reply: { json: [{ id: 't1', text: 'x' }] }, expected: { id: 't1', text: 'x' } },
  { name: 'claimPcTask nothing', run: (a) => a.claimPcTask('d'), reply: { json: [] }, expected: null },
  { name: 'claimPcTask null row', run: (a) => a.claimPcTask('d'), reply: { json: { id: null } }, expected: null },
  { name: 'updatePcTask', run: (a) => a.updatePcTask('t', 's', 'x'), reply: { json: { status: 'cancelled' } }, expected: { status: 'cancelled' } },
  { name: 'addAutomation', run: (a) => a.addAutomation({ name: 'n', description: '', webhook_url: 'u' }), reply: { json: [{ id: 'a1' }] }, expected: { id: 'a1' } },
  { name: 'deleteAutomation empty', run: (a) => a.deleteAutomation('a1'), reply: { status: 204 }, expected: undefined },
  { name: 'runAutomation', run: (a) => a.runAutomation('a1'), reply: { json: { ok: true, status: 200, result: 'r' } }, expected: { ok: true, status: 200, result: 'r' } },
  { name: 'saveBrand', run: (a) => a.saveBrand({ name: 'B' }), reply: { json: [{ id: 'b1', name: 'B' }] }, expected: { id: 'b1', name: 'B' } },
  { name: 'integrationKeys', run: (a) => a.integrationKeys(), reply: { json: { keys: { meta: { set: true } } } }, expected: { meta: { set: true } } },
  { name: 'integrationKeys missing', run: (a) => a.setIntegrationKey('p', {}), reply: { json: { ok: true } }, expected: {} },
  { name: 'providerVoices', run: (a) => a.providerVoices('p'), reply: { json: { voices: [{ id: 'v' }] } }, expected: [{ id: 'v' }] },
  { name: 'providerVoices missing', run: (a) => a.providerVoices('p'), reply: { text: '' }, expected: [] },
  { name: 'chat', run: (a) => a.chat([]), reply: { json: { choices: [{ message: { role: 'assistant', content: '  হ্যাঁ \n' } }] } }, expected: { text: 'হ্যাঁ' } },
  { name: 'chat missing', run: (a) => a.chat([]), reply: { json: { choices: [] } }, expected: { text: '' } },
  { name: 'chatWithTools', run: (a) => a.chatWithTools([], []), reply: { json: { choices: [{ message: { role: 'assistant', content: null, tool_calls: [{ id: 'c', function: { name: 'f', arguments: '{}' } }] } }] } }, expected: { message: { role: 'assistant', content: null, tool_calls: [{ id: 'c', function: { name: 'f', arguments: '{}' } }] } } },
  { name: 'chatWithTools missing', run: (a) => a.chatWithTools([], []), reply: { json: {} }, expected: { message: { role: 'assistant', content: '' } } },
];

describe('result shaping', () => {
  it.each(results)('$name', async (c) => {
    const { api } = setup({ handler: () => c.reply });
    expect(await c.run(api)).toEqual(c.expected);
  });

  it('approvals become approval records with the brand name and connected platforms', async () => {
    const row = {
      id: 'v12345678',
      brand_id: 'b1',
      topic: 'রান্না',
      hook: 'দেখুন',
      plan: { caption: 'ক্যাপশন', hashtags: ['cooking tips', '##food', '#', ''] },
      media: { video_url: 'https://v', thumb_url: null, seconds: 30, review: { overall: 0 } },
      content_brands: {
        name: 'Kitchen',
        content_channels: [
          { platform: 'youtube', connected: true },
          { platform: 'facebook', connected: false },
          { platform: 'tiktok', connected: true },
        ],
      },
    };
    const bare = { id: 'v2', brand_id: 'b2', topic: 'T', hook: '', content_brands: null };
    const { api } = setup({ handler: () => ({ json: [row, bare] }) });
    const [a, b] = await api.approvals();
    expect(a).toEqual({
      video_id: 'v12345678',
      brand_id: 'b1',
      brand: 'Kitchen',
      topic: 'রান্না',
      hook: 'দেখুন',
      title: 'রান্না',
      video_url: 'https://v',
      thumb_url: null,
      seconds: 30,
      score: 0,
      summary: '',
      platforms: ['youtube', 'tiktok'],
      texts: {
        youtube: { title: 'রান্না', text: 'ক্যাপশন\n\n#cooking_tips #food' },
        tiktok: { text: 'ক্যাপশন\n\n#cooking_tips #food' },
      },
    });
    expect(b).toMatchObject({ brand: '', platforms: [], texts: {}, score: null, title: 'T' });
  });
});
