// The backend stand-in started inside the test process, in test mode, on a free port with a
// throwaway data folder, plus typed helpers for its /__test/ control routes.
import { randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, TEST_SECRET_HEADER } from '../../../devserver/src/server';

export interface StandIn {
  url: string;
  port: number;
  anonKey: string;
  dataDir: string;
  /** Console lines of the stand-in (SMS codes are printed there). */
  log: string[];
  /** Calls a test-control route (always POST, with the stand-in's test secret). */
  control<T = unknown>(route: string, body?: unknown): Promise<T>;
  /** The last SMS code sent to a number. */
  smsCode(phone: string): Promise<string>;
  /** Makes sending SMS codes fail (answered with code "sms_failed") or work again. */
  setSmsFailing(on: boolean): Promise<void>;
  /** Calls a backend function as the app does (anon key, optional access token). */
  fn<T = unknown>(
    name: string,
    body: unknown,
    accessToken?: string,
  ): Promise<{ status: number; body: T }>;
  /** Makes an account through the SMS code flow and gives it a PIN. */
  createAccount(phone: string, pin: string): Promise<{ userId: string }>;
  close(): Promise<void>;
}

export interface StandInOptions {
  /** Serve a built front end from the stand-in itself (same origin as the API). */
  staticDir?: string;
  /** Echo the stand-in's console to the test output. */
  verbose?: boolean;
  /** A fixed port (a built program only reaches the backend baked into it); free by default. */
  port?: number;
  /** The anon key to accept instead of a fresh one (the one baked into a built front end). */
  anonKey?: string;
}

export async function startStandIn(opts: StandInOptions = {}): Promise<StandIn> {
  const dataDir = await mkdtemp(join(tmpdir(), 'orvo-standin-'));
  const log: string[] = [];
  let server;
  try {
    if (opts.anonKey !== undefined) {
      const keys = { jwtSecret: randomBytes(48).toString('base64'), anonKey: opts.anonKey };
      await writeFile(join(dataDir, 'keys.json'), JSON.stringify(keys), { mode: 0o600 });
    }
    server = await startServer({
      port: opts.port ?? 0,
      dataDir,
      test: true,
      staticDir: opts.staticDir,
      log: (line) => {
        log.push(line);
        if (opts.verbose) console.log(`[stand-in] ${line}`);
      },
    });
  } catch (err) {
    await rm(dataDir, { recursive: true, force: true });
    throw err;
  }
  const { url, port, anonKey } = server;
  const secret = server.testSecret ?? '';

  async function control<T>(route: string, body?: unknown): Promise<T> {
    const res = await fetch(`${url}/__test/${route}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', [TEST_SECRET_HEADER]: secret },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`test control ${route}: ${res.status} ${text}`);
    return (text ? JSON.parse(text) : null) as T;
  }

  async function fn<T>(name: string, body: unknown, accessToken?: string) {
    const res = await fetch(`${url}/functions/v1/${name}`, {
      method: 'POST',
      headers: {
        apikey: anonKey,
        'content-type': 'application/json',
        authorization: `Bearer ${accessToken ?? anonKey}`,
      },
      body: JSON.stringify(body),
    });
    const text = await res.text();
    return { status: res.status, body: (text ? JSON.parse(text) : null) as T };
  }

  const smsCode = async (phone: string): Promise<string> =>
    (await control<{ code: string }>(`sms?phone=${encodeURIComponent(phone)}`)).code;

  return {
    url,
    port,
    anonKey,
    dataDir,
    log,
    control,
    smsCode,
    async setSmsFailing(on) {
      await control('sms-failed', { on });
    },
    fn,
    async createAccount(phone, pin) {
      const sent = await fn('otp-send', { phone });
      if (sent.status !== 200) throw new Error(`otp-send ${sent.status}`);
      const verified = await fn<{ access_token: string; user_id: string }>('otp-verify', {
        phone,
        code: await smsCode(phone),
      });
      if (verified.status !== 200) throw new Error(`otp-verify ${verified.status}`);
      const set = await fn('pin-set', { pin }, verified.body.access_token);
      if (set.status !== 200) throw new Error(`pin-set ${set.status}`);
      return { userId: verified.body.user_id };
    },
    async close() {
      await server.close();
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
