// The stand-in's HTTP server: CORS, the anon key, auth, REST, functions, release files, the
// built front end and (with --test) the test control routes. Feature modules plug in.
import { randomBytes, timingSafeEqual } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import Database from 'better-sqlite3';
// @ts-expect-error plain ES module shared with Vite and the scripts
import { loadDeployment } from '../../config/load.mjs';
import {
  AuthService,
  TEXT_BAD_REQUEST,
  TEXT_SESSION_EXPIRED,
  TEXT_SIGNED_OUT,
  prepareAuthSchema,
} from './auth';
import { resolveInside, sendFile, type Resolved } from './files';
import { jsonTooDeep } from './json';
import { isRecord, peekJwt, verifyJwt, signJwt } from './jwt';
import { loadOrCreateKeys, writeDeploymentLocal } from './keys';
import { pcTaskClaim, pcTaskUpdate } from './pcTasks';
import type {
  AuthedUser,
  DevContext,
  DevPlugin,
  FunctionHandler,
  FunctionRequest,
  FunctionResult,
  PluginFactory,
} from './plugin';
import { plugins as defaultPlugins } from './plugins';
import { consoleUrl, redact, redactUrl } from './redact';
import { defaultManifest, runningVersion } from './releases';
import { RestEngine } from './rest';
import { TABLES, createTableSql, migrateKey } from './tables';

export const DEFAULT_PORT = 54321;
export const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const DEFAULT_DATA_DIR = resolve(REPO_ROOT, '.orvo-dev');

const MAX_BODY = 25 * 1024 * 1024;
const REQUEST_LOG_SIZE = 500;
const RELEASES_PREFIX = '/storage/v1/object/public/releases/';
const MANIFEST_NAME = 'desktop/latest.json';
const TEXT_SERVER_ERROR = 'সার্ভারে সমস্যা। একটু পর আবার চেষ্টা করুন।';
// The test secret's header is deliberately not among them: no web page may send it.
const ALLOWED_HEADERS =
  'apikey, authorization, content-type, prefer, x-client-info, accept, accept-profile, content-profile, range';
/** Header carrying the test secret on every /__test/ request. */
export const TEST_SECRET_HEADER = 'x-orvo-test-secret';

export interface ServerOptions {
  /** 0 picks a free port; default 54321. */
  port?: number;
  dataDir?: string;
  test?: boolean;
  staticDir?: string;
  releasesDir?: string;
  /** Where console lines go (default: stdout). */
  log?: (line: string) => void;
  plugins?: PluginFactory[];
  /** Origins answered with CORS; default `appOrigins` of the deployment config. */
  appOrigins?: string[];
}

export interface RunningServer {
  port: number;
  url: string;
  anonKey: string;
  /** With `test`: the secret every /__test/ request carries in `x-orvo-test-secret`; else null. */
  testSecret: string | null;
  ctx: DevContext;
  close(): Promise<void>;
}

export interface LoggedRequest {
  at: string;
  method: string;
  path: string;
  status: number;
  ms: number;
  origin: string | null;
  /** "user", "anon" (the anon key only), "none" or "invalid". */
  auth: string;
  user_id: string | null;
  body: unknown;
}

class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly body: unknown,
  ) {
    super(typeof body === 'string' ? body : JSON.stringify(body));
  }
}

/** The request target as a URL; null for one no URL parser accepts (`http://[`, a bad port). */
function requestUrl(req: IncomingMessage): URL | null {
  try {
    return new URL(req.url ?? '/', 'http://127.0.0.1');
  } catch {
    return null;
  }
}

function secretMatches(given: string | string[] | undefined, secret: string): boolean {
  if (typeof given !== 'string') return false;
  const a = Buffer.from(given);
  const b = Buffer.from(secret);
  return a.length === b.length && timingSafeEqual(a, b);
}

function appOriginsFromConfig(): string[] {
  const cfg: unknown = loadDeployment();
  const list = isRecord(cfg) ? cfg.appOrigins : undefined;
  return Array.isArray(list) ? list.filter((o): o is string => typeof o === 'string') : [];
}

function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolveBody, reject) => {
    let chunks: Buffer[] = [];
    let size = 0;
    let over = false;
    req.on('data', (c: Buffer) => {
      if (over) return;
      size += c.length;
      if (size > MAX_BODY) {
        // The rest is read and thrown away while the 413 goes out: a reset link would lose it.
        over = true;
        chunks = [];
        reject(new HttpError(413, { error: 'too_large', message: 'request body too large' }));
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolveBody(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function sendJson(
  res: ServerResponse,
  status: number,
  body: unknown,
  headers: Record<string, string> = {},
): void {
  if (body === undefined || status === 204) {
    res.writeHead(status, headers);
    res.end();
    return;
  }
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'content-type': 'application/json; charset=utf-8',
    'content-length': String(Buffer.byteLength(text)),
    ...headers,
  });
  res.end(text);
}

export async function startServer(opts: ServerOptions = {}): Promise<RunningServer> {
  const dataDir = resolve(opts.dataDir ?? DEFAULT_DATA_DIR);
  mkdirSync(dataDir, { recursive: true });
  const test = opts.test ?? false;
  const log = opts.log ?? ((line: string) => console.log(line));
  let clockOffset = 0;
  /** A stopped test clock: the time it shows until moved or started again. */
  let frozenAt: number | null = null;
  let smsFailing = false;
  const now = (): number => frozenAt ?? Date.now() + clockOffset;
  const testSecret = test ? randomBytes(24).toString('base64url') : null;

  const keys = loadOrCreateKeys(dataDir, Date.now());
  const version = runningVersion(resolve(REPO_ROOT, 'host/CMakeLists.txt'), log);
  if (dataDir === DEFAULT_DATA_DIR) writeDeploymentLocal(dataDir, keys.anonKey);

  const db = new Database(resolve(dataDir, 'devserver.sqlite'));
  db.pragma('journal_mode = WAL');
  db.pragma('foreign_keys = ON');
  prepareAuthSchema(db);
  const rest = new RestEngine(db, now);
  for (const t of TABLES) {
    db.exec(createTableSql(t));
    migrateKey(db, t);
    rest.addTable(t);
  }
  rest.addRpc('pc_task_claim', pcTaskClaim);
  rest.addRpc('pc_task_update', pcTaskUpdate);

  const auth = new AuthService({
    db,
    secret: keys.secret,
    now,
    log,
    rest,
    smsFailing: () => smsFailing,
  });

  const ctx: DevContext = {
    db,
    test,
    dataDir,
    now,
    verifyAccessToken: (token) => auth.verifyAccessToken(token),
    signJwt: (payload) => signJwt(payload, keys.secret),
    verifyJwt: (token) => verifyJwt(token, keys.secret, now()),
    log,
    anonKey: keys.anonKey,
    rest,
    baseUrl: () => `http://127.0.0.1:${port}`,
    callFunction: async (name, user, body) => {
      const fn = functions.get(name);
      if (!fn) return { status: 404, body: { code: 'NOT_FOUND', message: 'no such function' } };
      const rawBody = Buffer.from(JSON.stringify(body ?? null));
      return await fn({
        method: 'POST',
        body: body ?? null,
        rawBody,
        headers: {},
        query: new URLSearchParams(),
        user,
      });
    },
  };

  const requestLog: LoggedRequest[] = [];

  const core: DevPlugin = {
    name: 'core',
    functions: {
      'otp-send': auth.otpSend,
      'otp-verify': auth.otpVerify,
      'pin-login': auth.pinLogin,
      'pin-set': auth.pinSet,
    },
    testRoutes: {
      sms: (req) => {
        const phone = String(req.query.get('phone') ?? '')
          .replace(/\D/g, '')
          .replace(/^880/, '0');
        const sent = auth.outbox.get(phone);
        if (!sent)
          return { status: 404, body: { error: 'no_sms', message: `no code sent to ${phone}` } };
        return { body: { phone, code: sent.code, at: new Date(sent.at).toISOString() } };
      },
      'sms-failed': (req) => {
        const on = isRecord(req.body) ? req.body.on : undefined;
        if (on !== undefined) {
          if (typeof on !== 'boolean')
            return { status: 400, body: { error: 'expected {on: boolean}' } };
          smsFailing = on;
        }
        return { body: { on: smsFailing } };
      },
      clock: (req) => {
        const b = isRecord(req.body) ? req.body : {};
        if (b.freeze !== undefined && typeof b.freeze !== 'boolean')
          return { status: 400, body: { error: 'freeze must be true or false' } };
        if (typeof b.advance_ms === 'number' && Number.isFinite(b.advance_ms)) {
          clockOffset += b.advance_ms;
          if (frozenAt !== null) frozenAt += b.advance_ms;
        } else if (typeof b.set_ms === 'number' && Number.isFinite(b.set_ms)) {
          clockOffset = b.set_ms - Date.now();
          if (frozenAt !== null) frozenAt = b.set_ms;
        } else if (b.advance_ms !== undefined || b.set_ms !== undefined) {
          return { status: 400, body: { error: 'expected {advance_ms} or {set_ms}' } };
        }
        // A frozen clock stands still, so a test can hit an exact instant.
        if (b.freeze === true && frozenAt === null) frozenAt = now();
        if (b.freeze === false && frozenAt !== null) {
          clockOffset = frozenAt - Date.now();
          frozenAt = null;
        }
        return {
          body: {
            now: now(),
            iso: new Date(now()).toISOString(),
            offset_ms: clockOffset,
            frozen: frozenAt !== null,
          },
        };
      },
      reset: () => {
        reset();
        return { body: { ok: true } };
      },
      requests: (req) => {
        const prefix = req.query.get('path') ?? '';
        const limit = Math.min(
          Number(req.query.get('limit') ?? REQUEST_LOG_SIZE) || 0,
          REQUEST_LOG_SIZE,
        );
        const list = requestLog.filter(
          (r) => r.path.startsWith(prefix) && !r.path.startsWith('/__test/'),
        );
        return { body: { requests: list.slice(-limit) } };
      },
      owner: (req) => {
        const b = isRecord(req.body) ? req.body : {};
        const phone =
          typeof b.phone === 'string' ? b.phone.replace(/\D/g, '').replace(/^880/, '0') : '';
        if (typeof b.is_owner !== 'boolean')
          return { status: 400, body: { error: 'expected {phone, is_owner}' } };
        if (!auth.setOwner(phone, b.is_owner))
          return { status: 404, body: { error: 'no such account' } };
        return { body: { ok: true } };
      },
    },
  };

  const loaded: DevPlugin[] = [core];
  const functions = new Map<string, FunctionHandler>();
  const testRoutes = new Map<string, FunctionHandler>();
  try {
    for (const factory of opts.plugins ?? defaultPlugins) loaded.push(factory(ctx));
    registerPlugins();
  } catch (e) {
    db.close();
    throw e;
  }

  function registerPlugins(): void {
    for (const p of loaded) {
      if (p.schema) db.exec(p.schema);
      for (const t of p.tables ?? []) {
        db.exec(createTableSql(t));
        rest.addTable(t);
      }
      for (const [name, fn] of Object.entries(p.rpc ?? {})) rest.addRpc(name, fn);
      for (const [name, fn] of Object.entries(p.functions ?? {})) {
        if (functions.has(name)) throw new Error(`function ${name} registered twice (${p.name})`);
        functions.set(name, fn);
      }
      if (test) {
        for (const [name, fn] of Object.entries(p.testRoutes ?? {})) {
          if (testRoutes.has(name))
            throw new Error(`test route ${name} registered twice (${p.name})`);
          testRoutes.set(name, fn);
        }
      }
    }
  }

  function reset(): void {
    const tables = db
      .prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")
      .all() as { name: string }[];
    db.pragma('foreign_keys = OFF');
    db.transaction(() => {
      for (const { name } of tables) db.prepare(`DELETE FROM "${name.replace(/"/g, '""')}"`).run();
    })();
    db.pragma('foreign_keys = ON');
    clockOffset = 0;
    frozenAt = null;
    smsFailing = false;
    auth.outbox.clear();
    requestLog.length = 0;
    for (const p of loaded) p.reset?.();
  }

  let port = 0;
  const origins = new Set(opts.appOrigins ?? appOriginsFromConfig());
  function originAllowed(origin: string): boolean {
    if (origins.has(origin)) return true;
    // The built front end served by this process talks to it from its own origin.
    const own = [`http://127.0.0.1:${port}`, `http://localhost:${port}`];
    if (opts.staticDir && own.includes(origin)) return true;
    return test && /^http:\/\/(127\.0\.0\.1|localhost):\d{1,5}$/.test(origin);
  }

  /** Who is calling: the anon key alone, a signed-in user, or a token we refuse. */
  function caller(req: IncomingMessage): {
    kind: 'none' | 'anon' | 'user' | 'invalid' | 'expired';
    user: AuthedUser | null;
  } {
    const header = req.headers.authorization;
    if (!header) return { kind: 'none', user: null };
    const m = /^Bearer\s+(\S+)$/i.exec(header);
    if (!m) return { kind: 'invalid', user: null };
    if (m[1] === keys.anonKey) return { kind: 'anon', user: null };
    const user = auth.verifyAccessToken(m[1]);
    if (user) return { kind: 'user', user };
    const peek = peekJwt(m[1]);
    const expired = typeof peek?.exp === 'number' && peek.exp * 1000 <= now();
    return { kind: expired ? 'expired' : 'invalid', user: null };
  }

  function parseJson(raw: Buffer, onError: unknown): unknown {
    if (raw.length === 0) return undefined;
    // Deeper nesting than any request needs would overflow the stack further on.
    if (jsonTooDeep(raw)) throw new HttpError(400, onError);
    try {
      return JSON.parse(raw.toString('utf8'));
    } catch {
      throw new HttpError(400, onError);
    }
  }

  async function runFunction(
    fn: FunctionHandler,
    req: IncomingMessage,
    url: URL,
    raw: Buffer,
    body: unknown,
    user: AuthedUser | null,
  ): Promise<FunctionResult> {
    const freq: FunctionRequest = {
      method: req.method ?? 'GET',
      body: body ?? null,
      rawBody: raw,
      headers: req.headers,
      query: url.searchParams,
      user,
    };
    return await fn(freq);
  }

  async function handle(
    req: IncomingMessage,
    res: ServerResponse,
    url: URL,
    note: { auth: string; user: string | null; body: unknown },
  ): Promise<void> {
    const method = req.method ?? 'GET';
    const path = url.pathname;
    const origin = req.headers.origin;
    if (origin !== undefined) {
      if (!originAllowed(origin)) {
        throw new HttpError(403, {
          error: 'origin_not_allowed',
          message: `origin ${origin} is not allowed`,
        });
      }
      res.setHeader('access-control-allow-origin', origin);
      res.setHeader('vary', 'Origin');
      res.setHeader('access-control-expose-headers', 'content-range, content-length');
    }
    if (method === 'OPTIONS') {
      res.writeHead(204, {
        'access-control-allow-methods': 'GET, POST, PATCH, PUT, DELETE, OPTIONS',
        'access-control-allow-headers': ALLOWED_HEADERS,
        'access-control-max-age': '600',
      });
      res.end();
      return;
    }

    if (path.startsWith('/__test/')) {
      if (!testSecret) throw new HttpError(404, { error: 'not_found', message: 'not found' });
      if (!secretMatches(req.headers[TEST_SECRET_HEADER], testSecret)) {
        throw new HttpError(401, {
          error: 'invalid_test_secret',
          message: `test routes need the ${TEST_SECRET_HEADER} header the stand-in printed`,
        });
      }
      const fn = testRoutes.get(path.slice('/__test/'.length));
      if (!fn) throw new HttpError(404, { error: 'not_found', message: 'no such test route' });
      // Only POST: a link or a picture on some web page can never set anything off.
      if (method !== 'POST') {
        throw new HttpError(405, {
          error: 'method_not_allowed',
          message: 'test routes take POST',
        });
      }
      const raw = await readBody(req);
      const body = parseJson(raw, { error: 'invalid_json' });
      note.body = redact(body);
      const out = await runFunction(fn, req, url, raw, body, caller(req).user);
      sendJson(res, out.status ?? 200, out.body, out.headers);
      return;
    }

    if (path.startsWith(RELEASES_PREFIX) && (method === 'GET' || method === 'HEAD')) {
      const rel = path.slice(RELEASES_PREFIX.length);
      if (!opts.releasesDir && rel === MANIFEST_NAME && version) {
        // Without a release folder the running version is the newest: checks say up to date.
        sendJson(res, 200, defaultManifest(version, `http://127.0.0.1:${port}`), {
          'cache-control': 'no-cache',
        });
        return;
      }
      const found: Resolved = opts.releasesDir
        ? resolveInside(opts.releasesDir, rel)
        : { kind: 'missing' };
      await serveFile(req, res, found, 'no-cache', () => {
        throw new HttpError(404, {
          statusCode: '404',
          error: 'not_found',
          message: 'Object not found',
        });
      });
      return;
    }

    for (const p of loaded) {
      if (p.http && (await p.http(req, res, url))) return;
    }

    const api = /^\/(rest|auth|functions)\/v1(\/.*)?$/.exec(path);
    if (api) {
      const apikey = req.headers.apikey;
      if (apikey !== keys.anonKey) {
        throw new HttpError(401, {
          error: 'invalid_api_key',
          message: apikey ? 'Invalid API key' : 'No API key found in request',
          hint: 'Send the anon key in the apikey header.',
        });
      }
      const who = caller(req);
      note.auth = who.kind;
      note.user = who.user?.id ?? null;
      const raw = await readBody(req);
      const rest_ = api[2] ?? '/';
      if (api[1] === 'rest') {
        const body = parseJson(raw, {
          code: 'PGRST102',
          message: 'Empty or invalid json',
          details: null,
          hint: null,
        });
        note.body = redact(body);
        if (!who.user) {
          if (who.kind === 'expired' || who.kind === 'invalid') {
            throw new HttpError(401, {
              code: who.kind === 'expired' ? 'PGRST303' : 'PGRST301',
              message: who.kind === 'expired' ? 'JWT expired' : 'JWT could not be decoded',
              details: null,
              hint: null,
            });
          }
          const table = rest_.slice(1).split('/')[0] || 'unknown';
          throw new HttpError(401, {
            code: '42501',
            message: `permission denied for table ${table}`,
            details: null,
            hint: null,
          });
        }
        const out = rest.handle({
          method,
          path: rest_.slice(1),
          query: url.searchParams,
          headers: req.headers,
          body,
          user: who.user,
        });
        sendJson(res, out.status, out.body, out.headers);
        return;
      }
      const body = parseJson(raw, { error: 'invalid_json', message: TEXT_BAD_REQUEST });
      note.body = redact(body);
      if (who.kind === 'expired' || who.kind === 'invalid') {
        throw new HttpError(401, { error: 'invalid_token', message: TEXT_SESSION_EXPIRED });
      }
      if (api[1] === 'auth') {
        if (rest_ === '/logout' && method === 'POST') {
          const bearer = /^Bearer\s+(\S+)$/i.exec(req.headers.authorization ?? '')?.[1];
          if (!who.user || !bearer) {
            throw new HttpError(401, { error: 'not_signed_in', message: TEXT_SIGNED_OUT });
          }
          const out = auth.logout(bearer, url.searchParams.get('scope'));
          sendJson(res, out.status ?? 204, out.body);
          return;
        }
        if (rest_ === '/token' && method === 'POST') {
          const grant = url.searchParams.get('grant_type');
          if (grant !== 'refresh_token') {
            throw new HttpError(400, {
              error: 'unsupported_grant_type',
              message: TEXT_BAD_REQUEST,
            });
          }
          const out = auth.refresh(body);
          sendJson(res, out.status ?? 200, out.body);
          return;
        }
        throw new HttpError(404, { error: 'not_found', message: 'no such auth endpoint' });
      }
      const name = /^\/([A-Za-z0-9_-]+)\/?$/.exec(rest_)?.[1];
      const fn = name ? functions.get(name) : undefined;
      if (!fn)
        throw new HttpError(404, {
          code: 'NOT_FOUND',
          message: 'Requested function was not found',
        });
      const out = await runFunction(fn, req, url, raw, body, who.user);
      sendJson(res, out.status ?? 200, out.body, out.headers);
      return;
    }

    if (opts.staticDir && (method === 'GET' || method === 'HEAD')) {
      const rel = path === '/' ? 'index.html' : path;
      let found = resolveInside(opts.staticDir, rel);
      if (found.kind === 'refused')
        throw new HttpError(400, { error: 'invalid_path', message: 'invalid path' });
      // Paths without a file extension are pages of the single-page app.
      if (found.kind === 'missing' && !/\.[A-Za-z0-9]+$/.test(path)) {
        found = resolveInside(opts.staticDir, 'index.html');
      }
      if (found.kind === 'file') {
        const cache = /\/assets\//.test(path) ? 'public, max-age=31536000, immutable' : 'no-cache';
        await serveFile(req, res, found, cache, notFound);
        return;
      }
    }
    notFound();
  }

  function notFound(): never {
    throw new HttpError(404, { error: 'not_found', message: 'not found' });
  }

  /** A file from a served folder; `missing` says how this folder answers a missing file. */
  async function serveFile(
    req: IncomingMessage,
    res: ServerResponse,
    found: Resolved,
    cache: string,
    missing: () => never,
  ): Promise<void> {
    if (found.kind === 'refused')
      throw new HttpError(400, { error: 'invalid_path', message: 'invalid path' });
    if (found.kind === 'missing') missing();
    const sent = await sendFile(req, res, found, cache);
    if (sent === 'forbidden') {
      throw new HttpError(403, { error: 'forbidden', message: 'the file cannot be read' });
    }
    if (sent === 'missing') missing();
  }

  /** Only requests addressed to this server by its loopback name: closes DNS rebinding. */
  function hostAllowed(host: string | undefined): boolean {
    if (!host) return false;
    const h = host.toLowerCase();
    return h === `127.0.0.1:${port}` || h === `localhost:${port}`;
  }

  const server = createServer((req, res) => {
    const started = Date.now();
    const url = requestUrl(req);
    const note = { auth: 'none', user: null as string | null, body: undefined as unknown };
    res.on('close', () => {
      const entry: LoggedRequest = {
        at: new Date(now()).toISOString(),
        method: req.method ?? 'GET',
        path: url ? redactUrl(url) : '(bad request target)',
        status: res.statusCode,
        ms: Date.now() - started,
        origin: req.headers.origin ?? null,
        auth: note.auth,
        user_id: note.user,
        body: note.body ?? null,
      };
      // Only test mode can read the log back, so only test mode keeps it.
      if (test && !entry.path.startsWith('/__test/')) {
        requestLog.push(entry);
        if (requestLog.length > REQUEST_LOG_SIZE) requestLog.shift();
      }
      log(`${entry.method} ${url ? consoleUrl(url) : entry.path} ${entry.status} ${entry.ms}ms`);
    });
    const refused = refuseRequest(req, url);
    if (refused) {
      sendJson(res, 400, refused, { connection: 'close' });
      return;
    }
    handle(req, res, url!, note).catch((e: unknown) => {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (e instanceof HttpError) {
        // An unread body ends the connection once the answer is out.
        sendJson(res, e.status, e.body, e.status === 413 ? { connection: 'close' } : {});
        return;
      }
      log(
        `error on ${req.method} ${consoleUrl(url!)}: ${e instanceof Error ? (e.stack ?? e.message) : String(e)}`,
      );
      sendJson(res, 500, { error: 'internal', message: TEXT_SERVER_ERROR });
    });
  });

  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => socket.destroy());
    const url = requestUrl(req);
    if (!url || refuseRequest(req, url)) {
      socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
      return;
    }
    const origin = req.headers.origin;
    if (origin !== undefined && !originAllowed(origin)) {
      socket.end('HTTP/1.1 403 Forbidden\r\nConnection: close\r\n\r\n');
      return;
    }
    for (const p of loaded) {
      if (p.upgrade?.(req, socket, head, url)) return;
    }
    socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n');
  });

  /** Why a request is refused before any routing (a body for the 400 answer), or null. */
  function refuseRequest(req: IncomingMessage, url: URL | null): Record<string, string> | null {
    if (!url) return { error: 'bad_request', message: 'the request target is not a valid URL' };
    if (!hostAllowed(req.headers.host)) {
      return { error: 'invalid_host', message: 'the Host header must name this loopback server' };
    }
    return null;
  }

  await new Promise<void>((resolveListen, reject) => {
    server.once('error', reject);
    server.listen(opts.port ?? DEFAULT_PORT, '127.0.0.1', () => {
      server.off('error', reject);
      resolveListen();
    });
  });
  port = (server.address() as AddressInfo).port;
  const url = `http://127.0.0.1:${port}`;

  let closed = false;
  return {
    port,
    url,
    anonKey: keys.anonKey,
    testSecret,
    ctx,
    close: async () => {
      if (closed) return;
      closed = true;
      for (const p of loaded) await p.close?.();
      await new Promise<void>((r) => {
        server.close(() => r());
        server.closeAllConnections();
      });
      db.close();
    },
  };
}
