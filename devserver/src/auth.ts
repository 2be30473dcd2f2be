// Accounts and sessions: SMS codes, PINs, access and refresh tokens.
import {
  createHash,
  randomBytes,
  randomInt,
  randomUUID,
  scrypt,
  timingSafeEqual,
} from 'node:crypto';
import { promisify } from 'node:util';
import type Database from 'better-sqlite3';
import type { AuthedUser, FunctionHandler, FunctionResult } from './plugin';
import { isRecord, signJwt, verifyJwt } from './jwt';
import type { RestEngine } from './rest';

const scryptAsync = promisify(scrypt) as (
  password: string,
  salt: Buffer,
  keylen: number,
  options: { N: number; r: number; p: number },
) => Promise<Buffer>;

// Texts the login screen shows as they come.
export const TEXT_INVALID_PHONE = 'মোবাইল নম্বরটা ঠিক নেই। 01XXXXXXXXX আকারে লিখুন।';
export const TEXT_SMS_FAILED = 'SMS পাঠানো যায়নি। একটু পর আবার কোড চেয়ে দেখুন।';
export const TEXT_WRONG_CODE = 'কোডটা মেলেনি। SMS-এর ৬ সংখ্যার কোডটা আবার দেখে লিখুন।';
export const TEXT_CODE_EXPIRED = 'কোডের মেয়াদ শেষ হয়ে গেছে। নতুন কোড চেয়ে নিন।';
export const TEXT_NO_CODE = 'এই নম্বরে কোনো কোড পাঠানো হয়নি। আগে কোড চেয়ে নিন।';
export const TEXT_CODE_TOO_MANY = 'অনেকবার ভুল কোড দেওয়া হয়েছে। নতুন কোড চেয়ে নিন।';
export const TEXT_UNKNOWN_PHONE = 'এই নম্বরে কোনো অ্যাকাউন্ট নেই। প্রথমবার হলে SMS কোড দিয়ে ঢুকুন।';
export const TEXT_NO_PIN = 'এই নম্বরে এখনো PIN রাখা হয়নি। SMS কোড দিয়ে ঢুকে PIN বানিয়ে নিন।';
export const TEXT_WRONG_PIN = 'PIN ভুল হয়েছে। আবার চেষ্টা করুন।';
export const TEXT_PIN_LOCKED =
  'অনেকবার ভুল PIN দেওয়া হয়েছে। ১৫ মিনিট পরে আবার চেষ্টা করুন, অথবা SMS কোড দিয়ে ঢুকুন।';
export const TEXT_PIN_FORMAT = 'PIN হতে হবে ঠিক ৬ সংখ্যার।';
export const TEXT_SIGNED_OUT = 'আগে লগইন করুন';
export const TEXT_SESSION_EXPIRED = 'আবার লগইন করুন';
export const TEXT_BAD_REQUEST = 'অনুরোধটা বোঝা যায়নি।';
export const TEXT_SMS_WAIT = 'একটু আগেই কোড পাঠানো হয়েছে। এক মিনিট পরে আবার কোড চাইতে পারবেন।';
export const TEXT_SMS_HOURLY = 'এই নম্বরে অনেকবার কোড চাওয়া হয়েছে। কিছুক্ষণ পরে আবার চেষ্টা করুন।';
export const TEXT_CODE_BUDGET = 'অনেকবার ভুল কোড দেওয়া হয়েছে। কিছুক্ষণ পরে আবার চেষ্টা করুন।';

export const ACCESS_TOKEN_SECONDS = 3600;
const CODE_LIFETIME_MS = 5 * 60_000;
const MAX_CODE_ATTEMPTS = 5;
const MAX_PIN_FAILURES = 5;
const PIN_LOCK_MS = 15 * 60_000;
/** A refresh token is good for this long after it was issued (and only once). */
export const REFRESH_TOKEN_MS = 30 * 24 * 3600_000;
// Codes per number: one a minute and a few an hour, and a budget of wrong codes per number
// that a new code does not refill, so asking again never buys more guesses.
const SMS_MIN_GAP_MS = 60_000;
const SMS_PER_HOUR = 5;
const CODE_FAILURES_PER_HOUR = 10;
const HOUR_MS = 3600_000;
const SCRYPT = { N: 16384, r: 8, p: 1 };

export const AUTH_SCHEMA = `
CREATE TABLE IF NOT EXISTS auth_users (
  id TEXT PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  pin_hash TEXT,
  pin_failures INTEGER NOT NULL DEFAULT 0,
  pin_locked_until INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS auth_codes (
  phone TEXT PRIMARY KEY,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS auth_refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE TABLE IF NOT EXISTS auth_sms_sent (
  phone TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS auth_sms_sent_phone ON auth_sms_sent (phone, at);
CREATE TABLE IF NOT EXISTS auth_code_failures (
  phone TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS auth_code_failures_phone ON auth_code_failures (phone, at);
`;

/** Columns added since the first release of the stand-in; old databases get them at start. */
const AUTH_COLUMNS: readonly [table: string, column: string, type: string][] = [
  // The sign-in a refresh token descends from: a reused token or a sign-out revokes them all.
  ['auth_refresh_tokens', 'session_id', 'TEXT'],
  ['auth_refresh_tokens', 'revoked_at', 'INTEGER'],
];

export function prepareAuthSchema(db: Database.Database): void {
  db.exec(AUTH_SCHEMA);
  for (const [table, column, type] of AUTH_COLUMNS) {
    const cols = db.prepare(`PRAGMA table_info(${table})`).all() as { name: string }[];
    if (!cols.some((c) => c.name === column)) {
      db.exec(`ALTER TABLE ${table} ADD COLUMN ${column} ${type}`);
    }
  }
  db.exec(
    'CREATE INDEX IF NOT EXISTS auth_refresh_tokens_session ON auth_refresh_tokens (session_id)',
  );
}

interface UserRow {
  id: string;
  phone: string;
  pin_hash: string | null;
  pin_failures: number;
  pin_locked_until: number;
}

export interface SessionReply {
  access_token: string;
  token_type: 'bearer';
  expires_in: number;
  expires_at: number;
  refresh_token: string;
  user_id: string;
  user: { id: string; phone: string };
}

/** Bangladeshi mobile numbers in any common form become 01XXXXXXXXX; anything else is null. */
export function normalisePhone(input: unknown): string | null {
  if (typeof input !== 'string') return null;
  let digits = input.replace(/\D/g, '');
  if (digits.startsWith('880')) digits = digits.slice(2);
  return /^01[3-9]\d{8}$/.test(digits) ? digits : null;
}

function fail(status: number, error: string, message: string): FunctionResult {
  return { status, body: { error, message } };
}

function tooMany(error: string, message: string, retryMs: number): FunctionResult {
  const retryAfter = Math.max(1, Math.ceil(retryMs / 1000));
  return {
    status: 429,
    body: { error, message, retry_after_s: retryAfter },
    headers: { 'retry-after': String(retryAfter) },
  };
}

function sha256(text: string): string {
  return createHash('sha256').update(text).digest('hex');
}

async function hashPin(pin: string): Promise<string> {
  const salt = randomBytes(16);
  const hash = await scryptAsync(pin, salt, 32, SCRYPT);
  return `scrypt$${SCRYPT.N}$${SCRYPT.r}$${SCRYPT.p}$${salt.toString('base64')}$${hash.toString('base64')}`;
}

async function pinMatches(pin: string, stored: string): Promise<boolean> {
  const [kind, n, r, p, salt, hash] = stored.split('$');
  if (kind !== 'scrypt') return false;
  const expected = Buffer.from(hash, 'base64');
  const got = await scryptAsync(pin, Buffer.from(salt, 'base64'), expected.length, {
    N: Number(n),
    r: Number(r),
    p: Number(p),
  });
  return timingSafeEqual(expected, got);
}

export interface AuthOptions {
  db: Database.Database;
  secret: Buffer;
  now(): number;
  log(message: string): void;
  rest: RestEngine;
  /** Test control: answer otp-send as an SMS delivery failure. */
  smsFailing(): boolean;
}

export class AuthService {
  private readonly o: AuthOptions;
  /** The last code sent to each number (the console is the SMS channel; tests read it here). */
  readonly outbox = new Map<string, { code: string; at: number }>();
  /** PIN tries of one account run one after another, so each is counted before the next. */
  private readonly pinQueues = new Map<string, Promise<void>>();

  constructor(o: AuthOptions) {
    this.o = o;
  }

  verifyAccessToken(token: string): AuthedUser | null {
    const p = verifyJwt(token, this.o.secret, this.o.now());
    if (!p || p.role !== 'authenticated' || typeof p.sub !== 'string') return null;
    const row = this.o.db.prepare('SELECT id, phone FROM auth_users WHERE id = ?').get(p.sub) as
      { id: string; phone: string } | undefined;
    return row ? { id: row.id, phone: row.phone } : null;
  }

  /** A new access and refresh token; `sessionId` continues a sign-in's chain (new when absent). */
  private issue(user: { id: string; phone: string }, sessionId?: string): SessionReply {
    const session = sessionId ?? randomUUID();
    const nowS = Math.floor(this.o.now() / 1000);
    const exp = nowS + ACCESS_TOKEN_SECONDS;
    const access = signJwt(
      {
        sub: user.id,
        role: 'authenticated',
        aud: 'authenticated',
        phone: user.phone,
        iat: nowS,
        exp,
        session_id: session,
      },
      this.o.secret,
    );
    const refresh = randomBytes(32).toString('base64url');
    this.o.db
      .prepare(
        `INSERT INTO auth_refresh_tokens (token_hash, user_id, created_at, session_id)
         VALUES (?, ?, ?, ?)`,
      )
      .run(sha256(refresh), user.id, this.o.now(), session);
    return {
      access_token: access,
      token_type: 'bearer',
      expires_in: ACCESS_TOKEN_SECONDS,
      expires_at: exp,
      refresh_token: refresh,
      user_id: user.id,
      user: { id: user.id, phone: user.phone },
    };
  }

  /**
   * Token refresh: each refresh token works once and for at most 30 days; the reply carries its
   * successor. A used token coming back means a copy is in other hands: the whole chain of that
   * sign-in is revoked, the successor too.
   */
  refresh(body: unknown): FunctionResult {
    const token = isRecord(body) ? body.refresh_token : undefined;
    if (typeof token !== 'string' || token === '') {
      return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
    }
    const db = this.o.db;
    const grantError = (code: string): FunctionResult => ({
      status: 400,
      body: { error: 'invalid_grant', error_code: code, message: TEXT_SESSION_EXPIRED },
    });
    const run = db.transaction((): FunctionResult => {
      const row = db
        .prepare(
          `SELECT user_id, created_at, used_at, session_id, revoked_at
           FROM auth_refresh_tokens WHERE token_hash = ?`,
        )
        .get(sha256(token)) as
        | {
            user_id: string;
            created_at: number;
            used_at: number | null;
            session_id: string | null;
            revoked_at: number | null;
          }
        | undefined;
      if (!row) return grantError('refresh_token_not_found');
      if (row.revoked_at !== null) return grantError('session_revoked');
      if (row.used_at !== null) {
        if (row.session_id !== null) this.revoke('session_id = ?', row.session_id);
        return grantError('refresh_token_already_used');
      }
      if (row.created_at + REFRESH_TOKEN_MS <= this.o.now()) {
        return grantError('refresh_token_expired');
      }
      const user = db.prepare('SELECT id, phone FROM auth_users WHERE id = ?').get(row.user_id) as
        { id: string; phone: string } | undefined;
      if (!user) return grantError('user_not_found');
      db.prepare('UPDATE auth_refresh_tokens SET used_at = ? WHERE token_hash = ?').run(
        this.o.now(),
        sha256(token),
      );
      return { status: 200, body: this.issue(user, row.session_id ?? undefined) };
    });
    return run();
  }

  private revoke(where: string, ...params: string[]): void {
    this.o.db
      .prepare(
        `UPDATE auth_refresh_tokens SET revoked_at = ? WHERE revoked_at IS NULL AND ${where}`,
      )
      .run(this.o.now(), ...params);
  }

  /**
   * Sign-out with an access token: revokes the refresh chain of its sign-in ("local", the
   * default), every sign-in of the account ("global"), or all but this one ("others").
   */
  logout(accessToken: string, scope: string | null): FunctionResult {
    const p = verifyJwt(accessToken, this.o.secret, this.o.now());
    if (!p || p.role !== 'authenticated' || typeof p.sub !== 'string') {
      return fail(401, 'invalid_token', TEXT_SESSION_EXPIRED);
    }
    const session = typeof p.session_id === 'string' ? p.session_id : '';
    switch (scope ?? 'local') {
      case 'local':
        this.revoke('session_id = ?', session);
        break;
      case 'global':
        this.revoke('user_id = ?', p.sub);
        break;
      case 'others':
        this.revoke('user_id = ? AND (session_id IS NULL OR session_id <> ?)', p.sub, session);
        break;
      default:
        return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
    }
    return { status: 204 };
  }

  private user(phone: string): UserRow | undefined {
    return this.o.db.prepare('SELECT * FROM auth_users WHERE phone = ?').get(phone) as
      UserRow | undefined;
  }

  readonly otpSend: FunctionHandler = (req) => {
    const phone = normalisePhone(isRecord(req.body) ? req.body.phone : undefined);
    if (!phone) return fail(400, 'invalid_phone', TEXT_INVALID_PHONE);
    const now = this.o.now();
    const limited = this.sendLimit(phone, now);
    if (limited) return limited;
    // A failed delivery keeps any earlier code valid: the owner may already hold it.
    if (this.o.smsFailing()) {
      this.o.log(`sms to ${phone}: delivery failed (test switch)`);
      return fail(502, 'sms_failed', TEXT_SMS_FAILED);
    }
    const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
    this.o.db.prepare('INSERT INTO auth_sms_sent (phone, at) VALUES (?, ?)').run(phone, now);
    this.o.db
      .prepare(
        `INSERT INTO auth_codes (phone, code_hash, expires_at, attempts) VALUES (?, ?, ?, 0)
         ON CONFLICT(phone) DO UPDATE SET code_hash = excluded.code_hash,
           expires_at = excluded.expires_at, attempts = 0`,
      )
      .run(phone, sha256(`${phone}:${code}`), now + CODE_LIFETIME_MS);
    this.outbox.set(phone, { code, at: now });
    this.o.log(`sms to ${phone}: Orvo code ${code}`);
    return { status: 200, body: { ok: true } };
  };

  /** The rate-limit answer when `phone` may not get another code yet, else null. */
  private sendLimit(phone: string, now: number): FunctionResult | null {
    const db = this.o.db;
    // Older sends count for nothing any more, for any number.
    db.prepare('DELETE FROM auth_sms_sent WHERE at <= ?').run(now - HOUR_MS);
    const sent = (
      db.prepare('SELECT at FROM auth_sms_sent WHERE phone = ? ORDER BY at').all(phone) as {
        at: number;
      }[]
    ).map((r) => r.at);
    if (sent.length >= SMS_PER_HOUR) {
      return tooMany(
        'rate_limited',
        TEXT_SMS_HOURLY,
        sent[sent.length - SMS_PER_HOUR] + HOUR_MS - now,
      );
    }
    const last = sent[sent.length - 1];
    if (last !== undefined && last + SMS_MIN_GAP_MS > now) {
      return tooMany('rate_limited', TEXT_SMS_WAIT, last + SMS_MIN_GAP_MS - now);
    }
    return null;
  }

  /** Wrong codes for `phone` within the last hour, oldest first. */
  private codeFailures(phone: string, now: number): number[] {
    const db = this.o.db;
    db.prepare('DELETE FROM auth_code_failures WHERE at <= ?').run(now - HOUR_MS);
    return (
      db.prepare('SELECT at FROM auth_code_failures WHERE phone = ? ORDER BY at').all(phone) as {
        at: number;
      }[]
    ).map((r) => r.at);
  }

  readonly otpVerify: FunctionHandler = (req) => {
    const body = isRecord(req.body) ? req.body : {};
    const phone = normalisePhone(body.phone);
    if (!phone) return fail(400, 'invalid_phone', TEXT_INVALID_PHONE);
    if (typeof body.code !== 'string') return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
    const db = this.o.db;
    const run = db.transaction((): FunctionResult => {
      const row = db.prepare('SELECT * FROM auth_codes WHERE phone = ?').get(phone) as
        { code_hash: string; expires_at: number; attempts: number } | undefined;
      if (!row) return fail(400, 'no_code', TEXT_NO_CODE);
      const now = this.o.now();
      const failures = this.codeFailures(phone, now);
      if (failures.length >= CODE_FAILURES_PER_HOUR) {
        return tooMany(
          'too_many_attempts',
          TEXT_CODE_BUDGET,
          failures[failures.length - CODE_FAILURES_PER_HOUR] + HOUR_MS - now,
        );
      }
      if (row.expires_at <= now) {
        db.prepare('DELETE FROM auth_codes WHERE phone = ?').run(phone);
        return fail(400, 'code_expired', TEXT_CODE_EXPIRED);
      }
      const given = Buffer.from(sha256(`${phone}:${String(body.code).trim()}`));
      if (!timingSafeEqual(given, Buffer.from(row.code_hash))) {
        db.prepare('INSERT INTO auth_code_failures (phone, at) VALUES (?, ?)').run(phone, now);
        if (row.attempts + 1 >= MAX_CODE_ATTEMPTS) {
          db.prepare('DELETE FROM auth_codes WHERE phone = ?').run(phone);
          return fail(429, 'too_many_attempts', TEXT_CODE_TOO_MANY);
        }
        db.prepare('UPDATE auth_codes SET attempts = attempts + 1 WHERE phone = ?').run(phone);
        return fail(400, 'invalid_code', TEXT_WRONG_CODE);
      }
      db.prepare('DELETE FROM auth_codes WHERE phone = ?').run(phone);
      db.prepare('DELETE FROM auth_code_failures WHERE phone = ?').run(phone);
      let user = this.user(phone);
      const newUser = !user;
      if (!user) {
        const id = randomUUID();
        // The first account of a fresh stand-in is its owner (one owner per PC, as in use).
        const first = (db.prepare('SELECT COUNT(*) AS n FROM auth_users').get() as { n: number }).n;
        db.prepare('INSERT INTO auth_users (id, phone, created_at) VALUES (?, ?, ?)').run(
          id,
          phone,
          new Date(this.o.now()).toISOString(),
        );
        this.o.rest.insertAs('profiles', { id }, { id, phone, is_owner: first === 0 });
        user = this.user(phone)!;
      } else {
        // The code proves the number: it also lifts a PIN lock.
        db.prepare('UPDATE auth_users SET pin_failures = 0, pin_locked_until = 0 WHERE id = ?').run(
          user.id,
        );
      }
      return { status: 200, body: { ...this.issue(user), new_user: newUser } };
    });
    return run();
  };

  /** Runs `fn` after every earlier task of the same key has finished. */
  private serial<T>(key: string, fn: () => Promise<T>): Promise<T> {
    const before = this.pinQueues.get(key) ?? Promise.resolve();
    const run = before.then(fn);
    const tail = run.then(
      () => {},
      () => {},
    );
    this.pinQueues.set(key, tail);
    void tail.then(() => {
      if (this.pinQueues.get(key) === tail) this.pinQueues.delete(key);
    });
    return run;
  }

  readonly pinLogin: FunctionHandler = (req) => {
    const body = isRecord(req.body) ? req.body : {};
    const phone = normalisePhone(body.phone);
    if (!phone) return fail(400, 'invalid_phone', TEXT_INVALID_PHONE);
    const pin = body.pin;
    if (typeof pin !== 'string') return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
    // The failure count is read and written inside the queue: a burst of tries in parallel
    // meets the lock at the sixth, whatever their order.
    return this.serial(phone, async () => {
      const user = this.user(phone);
      if (!user) return fail(400, 'unknown_phone', TEXT_UNKNOWN_PHONE);
      if (!user.pin_hash) return fail(400, 'no_pin', TEXT_NO_PIN);
      if (user.pin_locked_until > this.o.now())
        return fail(429, 'too_many_attempts', TEXT_PIN_LOCKED);
      if (!(await pinMatches(pin, user.pin_hash))) {
        const failures = user.pin_failures + 1;
        const locked = failures >= MAX_PIN_FAILURES;
        this.o.db
          .prepare('UPDATE auth_users SET pin_failures = ?, pin_locked_until = ? WHERE id = ?')
          .run(locked ? 0 : failures, locked ? this.o.now() + PIN_LOCK_MS : 0, user.id);
        return locked
          ? fail(429, 'too_many_attempts', TEXT_PIN_LOCKED)
          : fail(401, 'invalid_pin', TEXT_WRONG_PIN);
      }
      this.o.db
        .prepare('UPDATE auth_users SET pin_failures = 0, pin_locked_until = 0 WHERE id = ?')
        .run(user.id);
      return { status: 200, body: this.issue(user) };
    });
  };

  readonly pinSet: FunctionHandler = async (req) => {
    if (!req.user) return fail(401, 'signed_out', TEXT_SIGNED_OUT);
    const pin = isRecord(req.body) ? req.body.pin : undefined;
    if (typeof pin !== 'string' || !/^\d{6}$/.test(pin)) {
      return fail(400, 'invalid_pin_format', TEXT_PIN_FORMAT);
    }
    const hash = await hashPin(pin);
    this.o.db
      .prepare(
        'UPDATE auth_users SET pin_hash = ?, pin_failures = 0, pin_locked_until = 0 WHERE id = ?',
      )
      .run(hash, req.user.id);
    return { status: 200, body: { ok: true } };
  };

  /** Test control: mark an account as the owner's or not. */
  setOwner(phone: string, isOwner: boolean): boolean {
    const user = this.user(phone);
    if (!user) return false;
    this.o.db
      .prepare('UPDATE profiles SET is_owner = ?, updated_at = ? WHERE id = ?')
      .run(isOwner ? 1 : 0, new Date(this.o.now()).toISOString(), user.id);
    return true;
  }
}
