import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  TEXT_CODE_EXPIRED,
  TEXT_PIN_FORMAT,
  TEXT_PIN_LOCKED,
  TEXT_SIGNED_OUT,
  TEXT_SMS_FAILED,
  TEXT_UNKNOWN_PHONE,
  TEXT_WRONG_CODE,
  TEXT_WRONG_PIN,
  TEXT_CODE_BUDGET,
  TEXT_SMS_HOURLY,
  TEXT_SMS_WAIT,
  normalisePhone,
} from '../src/auth';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { peekJwt } from '../src/jwt';
import { TEST_SECRET_HEADER, startServer } from '../src/server';
import { type Harness, list, obj, startHarness } from './harness';

const PHONE = '01712345678';
const BANGLA = /[\u0980-\u09FF]/;

let h: Harness;
beforeEach(async () => {
  h = await startHarness();
});
afterEach(async () => {
  await h.close();
});

/** Codes are limited to one a minute per number. */
async function minuteLater(): Promise<void> {
  await h.call('/__test/clock', { body: { advance_ms: 61_000 } });
}

async function code(phone = PHONE): Promise<string> {
  return obj((await h.call(`/__test/sms?phone=${phone}`)).json).code as string;
}

describe('phone numbers', () => {
  it.each([
    ['01712345678', '01712345678'],
    ['017-1234-5678', '01712345678'],
    ['+8801712345678', '01712345678'],
    ['8801712345678', '01712345678'],
    ['0171234567', null],
    ['01212345678', null],
    ['not a number', null],
  ])('%s → %s', (input, expected) => {
    expect(normalisePhone(input)).toBe(expected);
  });
});

describe('sign-in by SMS code', () => {
  it('sends a code, verifies it once and makes the first account the owner', async () => {
    expect(
      (await h.call('/functions/v1/otp-send', { body: { phone: '017-1234-5678' } })).status,
    ).toBe(200);
    const c = await code();
    expect(c).toMatch(/^\d{6}$/);
    expect(h.lines.some((l) => l.includes(c))).toBe(true); // the console is the SMS channel

    const first = await h.call('/functions/v1/otp-verify', { body: { phone: PHONE, code: c } });
    expect(first.status).toBe(200);
    const s = obj(first.json);
    expect(s).toMatchObject({ expires_in: 3600, new_user: true, token_type: 'bearer' });
    expect(typeof s.access_token).toBe('string');
    expect(typeof s.refresh_token).toBe('string');
    expect(typeof s.user_id).toBe('string');
    const profile = await h.call('/rest/v1/profiles?select=is_owner', {
      token: s.access_token as string,
    });
    expect(profile.json).toEqual([{ is_owner: true }]);

    // A code works once.
    const again = await h.call('/functions/v1/otp-verify', { body: { phone: PHONE, code: c } });
    expect(again.status).toBe(400);

    // The same number signs in again (a minute later) as the same, existing account.
    await minuteLater();
    const second = await h.signIn(PHONE);
    expect(obj(second).user_id).toBe(s.user_id);
    expect(obj(second).new_user).toBe(false);

    const other = await h.signIn('01812345678');
    const otherProfile = await h.call('/rest/v1/profiles?select=is_owner', {
      token: other.access_token,
    });
    expect(otherProfile.json).toEqual([{ is_owner: false }]);
  });

  it('answers a wrong code, an expired code and too many tries in Bangla', async () => {
    await h.call('/functions/v1/otp-send', { body: { phone: PHONE } });
    const c = await code();
    const wrong = c === '000000' ? '111111' : '000000';
    const r = await h.call('/functions/v1/otp-verify', { body: { phone: PHONE, code: wrong } });
    expect(r.status).toBe(400);
    expect(r.json).toEqual({ error: 'invalid_code', message: TEXT_WRONG_CODE });
    expect(TEXT_WRONG_CODE).toMatch(BANGLA);

    // After five wrong tries the code is gone, even the right one fails.
    for (let i = 0; i < 4; i++) {
      await h.call('/functions/v1/otp-verify', { body: { phone: PHONE, code: wrong } });
    }
    const late = await h.call('/functions/v1/otp-verify', { body: { phone: PHONE, code: c } });
    expect(late.status).toBe(400);
    expect(obj(late.json).message).toMatch(BANGLA);

    await minuteLater();
    await h.call('/functions/v1/otp-send', { body: { phone: PHONE } });
    const fresh = await code();
    await h.call('/__test/clock', { body: { advance_ms: 5 * 60_000 + 1 } });
    const expired = await h.call('/functions/v1/otp-verify', {
      body: { phone: PHONE, code: fresh },
    });
    expect(expired.status).toBe(400);
    expect(expired.json).toEqual({ error: 'code_expired', message: TEXT_CODE_EXPIRED });
  });

  it('answers an SMS delivery failure with code sms_failed while the switch is on', async () => {
    await h.call('/functions/v1/otp-send', { body: { phone: PHONE } });
    const earlier = await code();
    await h.call('/__test/sms-failed', { body: { on: true } });
    await minuteLater();
    const r = await h.call('/functions/v1/otp-send', { body: { phone: PHONE } });
    expect(r.status).toBe(502);
    expect(r.json).toEqual({ error: 'sms_failed', message: TEXT_SMS_FAILED });
    // The code the owner may already hold still works.
    const ok = await h.call('/functions/v1/otp-verify', { body: { phone: PHONE, code: earlier } });
    expect(ok.status).toBe(200);
    await h.call('/__test/sms-failed', { body: { on: false } });
    // A failed delivery sent nothing, so it does not count against the next code.
    expect((await h.call('/functions/v1/otp-send', { body: { phone: PHONE } })).status).toBe(200);
  });

  it('limits codes to one a minute and five an hour per number, with a Bangla reason', async () => {
    const send = (phone = PHONE) => h.call('/functions/v1/otp-send', { body: { phone } });
    expect((await send()).status).toBe(200);
    const first = await code();
    const again = await send();
    expect(again.status).toBe(429);
    expect(obj(again.json)).toMatchObject({ error: 'rate_limited', message: TEXT_SMS_WAIT });
    expect(obj(again.json).retry_after_s).toBeGreaterThan(55);
    expect(obj(again.json).retry_after_s).toBeLessThanOrEqual(60);
    expect(again.headers.get('retry-after')).toBe(String(obj(again.json).retry_after_s));
    // The refused request sent nothing: the code in hand still works for the owner.
    expect(await code()).toBe(first);
    // Another number is not held up.
    expect((await send('01812345678')).status).toBe(200);

    for (let i = 0; i < 4; i++) {
      await minuteLater();
      expect((await send()).status).toBe(200);
    }
    await minuteLater();
    const hourly = await send();
    expect(hourly.status).toBe(429);
    expect(obj(hourly.json).message).toBe(TEXT_SMS_HOURLY);
    // The first of the five was sent 5 × 61 s ago: the hour ends 3600 − 305 s from now.
    expect(obj(hourly.json).retry_after_s).toBe(3600 - 305);
    await h.call('/__test/clock', { body: { advance_ms: (3600 - 305) * 1000 } });
    expect((await send()).status).toBe(200);
  });

  it('keeps a budget of wrong codes per number that a new code does not refill', async () => {
    const verify = (c: string) =>
      h.call('/functions/v1/otp-verify', { body: { phone: PHONE, code: c } });
    const wrongFor = (c: string) => (c === '000000' ? '111111' : '000000');
    // Four wrong tries on each of two codes, two on a third: ten in the hour.
    for (const tries of [4, 4, 2]) {
      await h.call('/functions/v1/otp-send', { body: { phone: PHONE } });
      const c = await code();
      for (let i = 0; i < tries; i++) expect((await verify(wrongFor(c))).status).toBe(400);
      await minuteLater();
    }
    const c = await code();
    const spent = await verify(c);
    expect(spent.status).toBe(429);
    expect(obj(spent.json)).toMatchObject({
      error: 'too_many_attempts',
      message: TEXT_CODE_BUDGET,
    });
    expect(obj(spent.json).retry_after_s).toBeGreaterThan(0);
    // An hour after the first wrong try the budget has room again.
    await h.call('/__test/clock', { body: { advance_ms: 3600_000 } });
    await h.call('/functions/v1/otp-send', { body: { phone: PHONE } });
    expect((await verify(await code())).status).toBe(200);
  });

  it('refuses a malformed number', async () => {
    const r = await h.call('/functions/v1/otp-send', { body: { phone: '12345' } });
    expect(r.status).toBe(400);
    expect(obj(r.json).error).toBe('invalid_phone');
  });
});

describe('PIN', () => {
  it('sets a PIN with a session and signs in with it', async () => {
    const s = await h.signIn(PHONE);
    expect((await h.call('/functions/v1/pin-set', { body: { pin: '123456' } })).json).toEqual({
      error: 'signed_out',
      message: TEXT_SIGNED_OUT,
    });
    const bad = await h.call('/functions/v1/pin-set', {
      body: { pin: '12345' },
      token: s.access_token,
    });
    expect(bad.status).toBe(400);
    expect(obj(bad.json).message).toBe(TEXT_PIN_FORMAT);
    const set = await h.call('/functions/v1/pin-set', {
      body: { pin: '482913' },
      token: s.access_token,
    });
    expect(set.status).toBe(200);

    const login = await h.call('/functions/v1/pin-login', {
      body: { phone: '017-1234-5678', pin: '482913' },
    });
    expect(login.status).toBe(200);
    expect(obj(login.json)).toMatchObject({ user_id: s.user_id, expires_in: 3600 });
    const rows = await h.call('/rest/v1/profiles?select=is_owner', {
      token: obj(login.json).access_token as string,
    });
    expect(rows.status).toBe(200);
  });

  it('answers a wrong PIN with 401 and Bangla text, then locks after five', async () => {
    const s = await h.signIn(PHONE);
    await h.call('/functions/v1/pin-set', { body: { pin: '482913' }, token: s.access_token });
    const wrong = await h.call('/functions/v1/pin-login', {
      body: { phone: PHONE, pin: '000000' },
    });
    expect(wrong.status).toBe(401);
    expect(wrong.json).toEqual({ error: 'invalid_pin', message: TEXT_WRONG_PIN });
    for (let i = 0; i < 3; i++) {
      await h.call('/functions/v1/pin-login', { body: { phone: PHONE, pin: '000000' } });
    }
    const fifth = await h.call('/functions/v1/pin-login', {
      body: { phone: PHONE, pin: '000000' },
    });
    expect(fifth.status).toBe(429);
    expect(obj(fifth.json).message).toBe(TEXT_PIN_LOCKED);
    // Locked: even the right PIN waits.
    const right = await h.call('/functions/v1/pin-login', {
      body: { phone: PHONE, pin: '482913' },
    });
    expect(right.status).toBe(429);
    await h.call('/__test/clock', { body: { advance_ms: 15 * 60_000 + 1 } });
    const later = await h.call('/functions/v1/pin-login', {
      body: { phone: PHONE, pin: '482913' },
    });
    expect(later.status).toBe(200);
  });

  it('counts every try of a parallel burst: at most five are checked before the lock', async () => {
    const s = await h.signIn(PHONE);
    await h.call('/functions/v1/pin-set', { body: { pin: '482913' }, token: s.access_token });
    const login = (pin: string) =>
      h.call('/functions/v1/pin-login', { body: { phone: PHONE, pin } });
    const burst = await Promise.all([
      ...Array.from({ length: 40 }, () => login('000000')),
      login('482913'),
    ]);
    const statuses = burst.map((r) => r.status);
    // Five tries are checked (four wrong answers and the fifth locks, or the right one among
    // them); every other try meets the lock.
    expect(statuses.filter((st) => st !== 429).length).toBeLessThanOrEqual(5);
    expect(statuses.filter((st) => st === 401).length).toBeLessThanOrEqual(4);
    if (statuses[40] !== 200) expect(statuses.filter((st) => st === 429)).toHaveLength(41 - 4);
  });

  it('stays locked at 14 minutes and opens after 15', async () => {
    const s = await h.signIn(PHONE);
    await h.call('/functions/v1/pin-set', { body: { pin: '482913' }, token: s.access_token });
    await h.call('/__test/clock', { body: { freeze: true } });
    for (let i = 0; i < 5; i++) {
      await h.call('/functions/v1/pin-login', { body: { phone: PHONE, pin: '000000' } });
    }
    const right = () =>
      h.call('/functions/v1/pin-login', { body: { phone: PHONE, pin: '482913' } });
    await h.call('/__test/clock', { body: { advance_ms: 14 * 60_000 } });
    expect((await right()).status).toBe(429);
    await h.call('/__test/clock', { body: { advance_ms: 60_000 - 1 } });
    expect((await right()).status).toBe(429);
    await h.call('/__test/clock', { body: { advance_ms: 1 } });
    expect((await right()).status).toBe(200);
  });

  it('a right SMS code lifts a PIN lock at once; a wrong one does not', async () => {
    const s = await h.signIn(PHONE);
    await h.call('/functions/v1/pin-set', { body: { pin: '482913' }, token: s.access_token });
    const login = (pin: string) =>
      h.call('/functions/v1/pin-login', { body: { phone: PHONE, pin } });
    for (let i = 0; i < 5; i++) await login('000000');
    expect((await login('482913')).status).toBe(429);
    await minuteLater();
    expect((await h.call('/functions/v1/otp-send', { body: { phone: PHONE } })).status).toBe(200);
    const sent = await code();
    const wrongCode = sent === '000000' ? '111111' : '000000';
    const wrong = await h.call('/functions/v1/otp-verify', {
      body: { phone: PHONE, code: wrongCode },
    });
    expect(wrong.status).toBe(400);
    expect((await login('482913')).status).toBe(429);
    const verified = await h.call('/functions/v1/otp-verify', {
      body: { phone: PHONE, code: sent },
    });
    expect(verified.status).toBe(200);
    // Well inside the 15 minutes: the code proved the owner, so the right PIN works now...
    expect((await login('482913')).status).toBe(200);
    // ...and the count of wrong PINs started again.
    expect((await login('000000')).status).toBe(401);
  });

  it('starts the count again after a right PIN: 4 wrong, right, 1 wrong is a plain 401', async () => {
    const s = await h.signIn(PHONE);
    await h.call('/functions/v1/pin-set', { body: { pin: '482913' }, token: s.access_token });
    const login = (pin: string) =>
      h.call('/functions/v1/pin-login', { body: { phone: PHONE, pin } });
    for (let i = 0; i < 4; i++) expect((await login('000000')).status).toBe(401);
    expect((await login('482913')).status).toBe(200);
    expect((await login('000000')).status).toBe(401);
  });

  it('tells an unknown number and an account without PIN apart', async () => {
    const unknown = await h.call('/functions/v1/pin-login', {
      body: { phone: PHONE, pin: '123456' },
    });
    expect(unknown.status).toBe(400);
    expect(obj(unknown.json).message).toBe(TEXT_UNKNOWN_PHONE);
    await h.signIn(PHONE);
    const noPin = await h.call('/functions/v1/pin-login', {
      body: { phone: PHONE, pin: '123456' },
    });
    expect(noPin.status).toBe(400);
    expect(obj(noPin.json).error).toBe('no_pin');
    expect(obj(noPin.json).message).toMatch(BANGLA);
  });
});

describe('tokens', () => {
  const refresh = (token: string) =>
    h.call('/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: token } });

  it('expires access tokens after an hour and rotates refresh tokens', async () => {
    const s = await h.signIn(PHONE);
    const path = '/rest/v1/pc_tasks?select=*&order=created_at.desc&limit=20';
    expect((await h.call(path, { token: s.access_token })).status).toBe(200);
    await h.call('/__test/clock', { body: { advance_ms: 3600_000 } });
    const expired = await h.call(path, { token: s.access_token });
    expect(expired.status).toBe(401);
    expect(obj(expired.json).message).toBe('JWT expired');
    const fnExpired = await h.call('/functions/v1/pin-set', {
      body: { pin: '123456' },
      token: s.access_token,
    });
    expect(fnExpired.status).toBe(401);

    const r1 = await refresh(s.refresh_token);
    expect(r1.status).toBe(200);
    const n1 = obj(r1.json);
    expect(n1).toMatchObject({ expires_in: 3600, token_type: 'bearer' });
    expect(n1.refresh_token).not.toBe(s.refresh_token);
    expect((await h.call(path, { token: n1.access_token as string })).status).toBe(200);

    // Its successor works once.
    const r2 = await refresh(n1.refresh_token as string);
    expect(r2.status).toBe(200);
    expect((await refresh(n1.refresh_token as string)).status).toBe(400);
    expect((await refresh('made-up')).status).toBe(400);
  });

  it('revokes the whole chain when a used refresh token comes back', async () => {
    const s = await h.signIn(PHONE);
    const n1 = obj((await refresh(s.refresh_token)).json);
    const reused = await refresh(s.refresh_token);
    expect(reused.status).toBe(400);
    expect(obj(reused.json)).toMatchObject({
      error: 'invalid_grant',
      error_code: 'refresh_token_already_used',
    });
    // The successor was handed to whoever holds the copy, or to the owner: both are refused.
    expect((await refresh(n1.refresh_token as string)).status).toBe(400);
    // Another sign-in of the same account is not part of that chain.
    await h.call('/__test/clock', { body: { advance_ms: 61_000 } });
    const other = await h.signIn(PHONE);
    expect((await refresh(other.refresh_token)).status).toBe(200);
  });

  it('lets a refresh token expire after 30 days', async () => {
    const s = await h.signIn(PHONE);
    await h.call('/__test/clock', { body: { advance_ms: 30 * 24 * 3600_000 } });
    const late = await refresh(s.refresh_token);
    expect(late.status).toBe(400);
    expect(obj(late.json).error_code).toBe('refresh_token_expired');
    const fresh = await h.signIn('01812345678');
    await h.call('/__test/clock', { body: { advance_ms: 30 * 24 * 3600_000 - 1000 } });
    expect((await refresh(fresh.refresh_token)).status).toBe(200);
  });

  it('adds the sign-in chain to refresh tokens of an older database', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'orvo-dev-olddb-'));
    try {
      const old = new Database(join(dir, 'devserver.sqlite'));
      old.exec(`CREATE TABLE auth_refresh_tokens (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL,
        created_at INTEGER NOT NULL, used_at INTEGER)`);
      old.prepare('INSERT INTO auth_refresh_tokens VALUES (?, ?, ?, NULL)').run('h', 'u', 1);
      old.close();
      const server = await startServer({
        port: 0,
        dataDir: dir,
        test: true,
        plugins: [],
        log: () => {},
      });
      try {
        const post = async (path: string, body: unknown) => {
          const res = await fetch(server.url + path, {
            method: 'POST',
            headers: {
              apikey: server.anonKey,
              'content-type': 'application/json',
              [TEST_SECRET_HEADER]: server.testSecret ?? '',
            },
            body: JSON.stringify(body),
          });
          return { status: res.status, json: (await res.json()) as Record<string, unknown> };
        };
        await post('/functions/v1/otp-send', { phone: PHONE });
        const sms = await post(`/__test/sms?phone=${PHONE}`, {});
        const session = await post('/functions/v1/otp-verify', {
          phone: PHONE,
          code: sms.json.code,
        });
        expect(session.status).toBe(200);
        const grant = `/auth/v1/token?grant_type=refresh_token`;
        const next = await post(grant, { refresh_token: session.json.refresh_token });
        expect(next.status).toBe(200);
        // Reuse still revokes the chain, so the new columns are in use.
        expect((await post(grant, { refresh_token: session.json.refresh_token })).status).toBe(400);
        expect((await post(grant, { refresh_token: next.json.refresh_token })).status).toBe(400);
        const rows = server.ctx.db.prepare('SELECT COUNT(*) AS n FROM auth_refresh_tokens').get();
        expect(rows).toEqual({ n: 3 });
      } finally {
        await server.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('refuses other grant types and a refresh without its body', async () => {
    const s = await h.signIn(PHONE);
    const r = await h.call('/auth/v1/token?grant_type=password', {
      body: { refresh_token: s.refresh_token },
    });
    expect(r.status).toBe(400);
    expect((await h.call('/auth/v1/token?grant_type=refresh_token', { body: {} })).status).toBe(
      400,
    );
  });

  it('takes an access token until just before its exp and not at it', async () => {
    await h.call('/__test/clock', { body: { freeze: true } });
    const s = await h.signIn(PHONE);
    const exp = peekJwt(s.access_token)?.exp as number;
    const read = () => h.call('/rest/v1/profiles?select=is_owner', { token: s.access_token });
    await h.call('/__test/clock', { body: { set_ms: exp * 1000 - 1 } });
    expect((await read()).status).toBe(200);
    await h.call('/__test/clock', { body: { set_ms: exp * 1000 } });
    const at = await read();
    expect(at.status).toBe(401);
    expect(obj(at.json).message).toBe('JWT expired');
  });

  it('refuses a signed token without a numeric exp', async () => {
    const s = await h.signIn(PHONE);
    const claims = { sub: s.user_id, role: 'authenticated', aud: 'authenticated' };
    const read = (token: string) => h.call('/rest/v1/profiles?select=is_owner', { token });
    const nowS = Math.floor(Date.now() / 1000);
    expect((await read(h.server.ctx.signJwt({ ...claims, exp: nowS + 60 }))).status).toBe(200);
    for (const exp of [undefined, 'never', null]) {
      const r = await read(h.server.ctx.signJwt({ ...claims, exp }));
      expect(r.status).toBe(401);
    }
  });

  it('signs out: the refresh chain of that sign-in is revoked, other sign-ins stay', async () => {
    const s = await h.signIn(PHONE);
    const n1 = obj((await refresh(s.refresh_token)).json);
    await h.call('/__test/clock', { body: { advance_ms: 61_000 } });
    const other = await h.signIn(PHONE);
    const logout = (token?: string, query = '') =>
      h.call(`/auth/v1/logout${query}`, { method: 'POST', token });

    expect((await logout()).status).toBe(401);
    expect((await logout(h.anonKey)).status).toBe(401);
    const out = await logout(n1.access_token as string);
    expect(out.status).toBe(204);
    expect(out.text).toBe('');
    const after = await refresh(n1.refresh_token as string);
    expect(after.status).toBe(400);
    expect(obj(after.json).error).toBe('invalid_grant');
    const o1 = obj((await refresh(other.refresh_token)).json);
    expect(o1.refresh_token).toEqual(expect.any(String));

    // scope=global ends every sign-in of the account.
    const third = await h.signIn('01812345678');
    expect((await logout(o1.access_token as string, '?scope=global')).status).toBe(204);
    expect((await refresh(o1.refresh_token as string)).status).toBe(400);
    expect((await refresh(third.refresh_token)).status).toBe(200);
    expect((await logout(third.access_token, '?scope=everything')).status).toBe(400);
  });

  it('refuses a token signed with another secret', async () => {
    const s = await h.signIn(PHONE);
    const [head, body] = s.access_token.split('.');
    const forged = `${head}.${body}.${'A'.repeat(43)}`;
    const r = await h.call('/rest/v1/profiles?select=is_owner', { token: forged });
    expect(r.status).toBe(401);
  });
});

describe('request frame', () => {
  it.each([
    ['no apikey', { noKey: true }],
    ['a wrong apikey', { headers: { apikey: 'nope' } }],
  ])('refuses %s on every API path', async (_name, init) => {
    for (const path of [
      '/rest/v1/profiles',
      '/functions/v1/otp-send',
      '/auth/v1/token?grant_type=refresh_token',
    ]) {
      const r = await h.call(path, { ...init, method: 'POST', body: {} });
      expect(r.status).toBe(401);
    }
  });

  it('answers an unknown function with 404 as a hosted backend does', async () => {
    const r = await h.call('/functions/v1/no-such-function', { body: {} });
    expect(r.status).toBe(404);
    expect(r.json).toEqual({ code: 'NOT_FOUND', message: 'Requested function was not found' });
  });

  it('answers REST without a user token with 401', async () => {
    const r = await h.call('/rest/v1/profiles?select=is_owner');
    expect(r.status).toBe(401);
    expect(obj(r.json).code).toBe('42501');
    const anon = await h.call('/rest/v1/profiles?select=is_owner', { token: h.anonKey });
    expect(anon.status).toBe(401);
  });

  it('keeps PINs, codes and tokens out of the console and the request log', async () => {
    const s = await h.signIn(PHONE);
    const typedCode = await code();
    await h.call('/functions/v1/pin-set', { body: { pin: '482913' }, token: s.access_token });
    const login = obj(
      (await h.call('/functions/v1/pin-login', { body: { phone: PHONE, pin: '482913' } })).json,
    );
    await h.call('/functions/v1/pin-login', { body: { phone: PHONE, pin: '975310' } });
    const refreshed = obj(
      (
        await h.call('/auth/v1/token?grant_type=refresh_token', {
          body: { refresh_token: login.refresh_token },
        })
      ).json,
    );
    const log = (await h.call('/__test/requests')).json;
    const requests = list(obj(log).requests);
    expect(requests.some((r) => r.path === '/functions/v1/pin-login')).toBe(true);
    const secrets = [
      '482913',
      '975310',
      s.access_token,
      s.refresh_token,
      String(login.access_token),
      String(login.refresh_token),
      String(refreshed.access_token),
      String(refreshed.refresh_token),
      h.anonKey,
    ];
    const logText = JSON.stringify(requests);
    const consoleText = h.lines.join('\n');
    for (const secret of secrets) {
      expect(consoleText).not.toContain(secret);
      expect(logText).not.toContain(secret);
    }
    // The code the owner typed is redacted in the log (the console shows it only as the SMS).
    const verify = requests.find((r) => r.path === '/functions/v1/otp-verify');
    expect(obj(verify?.body).code).toBe('[redacted]');
    expect(logText).not.toContain(typedCode);
  });
});
