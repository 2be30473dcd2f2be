// Starts the stand-in in-process on a free port with a throwaway data folder.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { connect } from 'node:net';
import { join } from 'node:path';
import type { PluginFactory } from '../src/plugin';
import {
  type RunningServer,
  type ServerOptions,
  TEST_SECRET_HEADER,
  startServer,
} from '../src/server';

export interface Harness {
  server: RunningServer;
  base: string;
  anonKey: string;
  /** Every console line the server wrote. */
  lines: string[];
  call(path: string, init?: CallInit): Promise<Reply>;
  signIn(phone: string): Promise<Session>;
  close(): Promise<void>;
}

export interface CallInit {
  method?: string;
  body?: unknown;
  token?: string;
  headers?: Record<string, string>;
  /** Leave out the apikey header. */
  noKey?: boolean;
  /** Leave out the test secret that /__test/ requests carry. */
  noSecret?: boolean;
}

export interface Reply {
  status: number;
  headers: Headers;
  text: string;
  // Test code reads fields freely.
  json: unknown;
}

export interface Session {
  access_token: string;
  refresh_token: string;
  user_id: string;
  expires_in: number;
}

export async function startHarness(
  opts: Omit<ServerOptions, 'port' | 'dataDir' | 'log'> & { plugins?: PluginFactory[] } = {},
): Promise<Harness> {
  const dataDir = mkdtempSync(join(tmpdir(), 'orvo-dev-test-'));
  const lines: string[] = [];
  let server: RunningServer;
  try {
    server = await startServer({
      test: true,
      plugins: [],
      ...opts,
      port: 0,
      dataDir,
      log: (l) => lines.push(l),
    });
  } catch (e) {
    rmSync(dataDir, { recursive: true, force: true });
    throw e;
  }
  const base = server.url;
  const call = async (path: string, init: CallInit = {}): Promise<Reply> => {
    const headers: Record<string, string> = { 'content-type': 'application/json' };
    if (!init.noKey) headers.apikey = server.anonKey;
    if (init.token) headers.authorization = `Bearer ${init.token}`;
    // Test routes take POST only, with the secret the server made.
    const testRoute = path.startsWith('/__test/');
    if (testRoute && !init.noSecret && server.testSecret) {
      headers[TEST_SECRET_HEADER] = server.testSecret;
    }
    Object.assign(headers, init.headers ?? {});
    const res = await fetch(base + path, {
      method: init.method ?? (init.body === undefined && !testRoute ? 'GET' : 'POST'),
      headers,
      body: init.body === undefined ? undefined : JSON.stringify(init.body),
    });
    const text = await res.text();
    let json: unknown = null;
    try {
      json = text === '' ? null : JSON.parse(text);
    } catch {
      json = null;
    }
    return { status: res.status, headers: res.headers, text, json };
  };
  const signIn = async (phone: string): Promise<Session> => {
    const sent = await call('/functions/v1/otp-send', { body: { phone } });
    if (sent.status !== 200) throw new Error(`otp-send ${sent.status} ${sent.text}`);
    const sms = (await call(`/__test/sms?phone=${encodeURIComponent(phone)}`)).json as {
      code: string;
    };
    const verified = await call('/functions/v1/otp-verify', { body: { phone, code: sms.code } });
    if (verified.status !== 200) throw new Error(`otp-verify ${verified.status} ${verified.text}`);
    return verified.json as Session;
  };
  return {
    server,
    base,
    anonKey: server.anonKey,
    lines,
    call,
    signIn,
    close: async () => {
      await server.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** Shorthand for reading fields of a decoded reply in assertions. */
export function obj(v: unknown): Record<string, unknown> {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) {
    throw new Error(`expected an object, got ${JSON.stringify(v)}`);
  }
  return v as Record<string, unknown>;
}

export function list(v: unknown): Record<string, unknown>[] {
  if (!Array.isArray(v)) throw new Error(`expected a list, got ${JSON.stringify(v)}`);
  return v as Record<string, unknown>[];
}

/** Sends raw bytes on a new connection; resolves with the status line of the answer. */
export function rawExchange(port: number, text: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const sock = connect(port, '127.0.0.1');
    let got = '';
    sock.on('data', (c: Buffer) => {
      got += c.toString('latin1');
      if (got.includes('\r\n')) {
        resolve(got.slice(0, got.indexOf('\r\n')));
        sock.destroy();
      }
    });
    sock.on('error', reject);
    sock.on('close', () => resolve(got.split('\r\n')[0] || '(closed without an answer)'));
    sock.write(text);
  });
}

/** Headers that make a raw request a WebSocket upgrade. */
export const UPGRADE =
  'Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n';

/** A throwaway self-signed certificate for a test HTTPS server, written into `dir`. */
export function selfSignedCert(
  dir: string,
  altNames: string,
): { certFile: string; keyFile: string } {
  const certFile = join(dir, 'cert.pem');
  const keyFile = join(dir, 'key.pem');
  execFileSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'rsa:2048',
      '-nodes',
      '-days',
      '1',
      '-keyout',
      keyFile,
      '-out',
      certFile,
      '-subj',
      '/CN=hook.test',
      '-addext',
      `subjectAltName=${altNames}`,
    ],
    { stdio: 'ignore' },
  );
  return { certFile, keyFile };
}
