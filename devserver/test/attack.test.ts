// The attack table against the stand-in run as its own program, over real HTTP and WebSocket:
// every attack is answered (no crash, no stall), the server still answers afterwards, and its
// memory comes back to within 50 MB of where it started.
import { type ChildProcess, spawn } from 'node:child_process';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import {
  chmodSync,
  chownSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { signJwt } from '../src/jwt';
import { LIVE_PATH } from '../src/live/protocol';
import { TEST_SECRET_HEADER } from '../src/server';
import { UPGRADE, obj, rawExchange } from './harness';

const MB = 1024 * 1024;
const PHONE = '01712000001';
const OTHER = '01812000002';

const root = mkdtempSync(join(tmpdir(), 'orvo-attack-'));
const dataDir = join(root, 'data');
const releases = join(root, 'releases');
const web = join(root, 'web');

let child: ChildProcess;
let base = '';
let port = 0;
let secret = '';
let anonKey = '';
let access = '';
let otherAccess = '';
let rssBefore = 0;
/** An AI server whose replies are huge (a "HUGE" question) or slow (any other). */
let model: Server;
/** How long the other account's requests took while the attacks ran. */
const otherWaits: { flood: string; ms: number }[] = [];
/** The stand-in's inspector, only to ask for a full collection before measuring. */
let inspectorUrl = '';

/**
 * Its resident memory after a full garbage collection: what it still holds, not garbage it has
 * had no reason to collect yet (a quiet server runs no collection of its own).
 */
async function settledRss(): Promise<number> {
  const ws = new WebSocket(inspectorUrl);
  await new Promise<void>((resolve, reject) => {
    ws.once('open', () => resolve());
    ws.once('error', reject);
  });
  // The engine hands freed pages back to the system a moment after a collection, not during
  // it: a few collections a little apart, and the lowest reading, is what the server holds.
  let lowest = Infinity;
  for (let id = 1; id <= 4; id++) {
    const done = new Promise<void>((resolve) => ws.once('message', () => resolve()));
    ws.send(JSON.stringify({ id, method: 'HeapProfiler.collectGarbage' }));
    await done;
    await new Promise((r) => setTimeout(r, 300));
    lowest = Math.min(lowest, rssBytes());
  }
  ws.close();
  return lowest;
}

function rssBytes(): number {
  const status = readFileSync(`/proc/${child.pid}/status`, 'utf8');
  return Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1]) * 1024;
}

async function call(
  path: string,
  init: { method?: string; body?: unknown; token?: string; headers?: Record<string, string> } = {},
): Promise<{ status: number; json: unknown }> {
  const test = path.startsWith('/__test/');
  const headers: Record<string, string> = { 'content-type': 'application/json', apikey: anonKey };
  if (test) headers[TEST_SECRET_HEADER] = secret;
  if (init.token) headers.authorization = `Bearer ${init.token}`;
  const res = await fetch(base + path, {
    method: init.method ?? (init.body === undefined && !test ? 'GET' : 'POST'),
    headers: { ...headers, ...init.headers },
    body: init.body === undefined ? undefined : JSON.stringify(init.body),
  });
  const text = await res.text();
  let json: unknown = null;
  try {
    json = text ? JSON.parse(text) : null;
  } catch {
    json = text;
  }
  return { status: res.status, json };
}

async function signIn(phone: string): Promise<string> {
  expect((await call('/functions/v1/otp-send', { body: { phone } })).status).toBe(200);
  const code = obj((await call(`/__test/sms?phone=${phone}`)).json).code;
  const r = await call('/functions/v1/otp-verify', { body: { phone, code } });
  expect(r.status).toBe(200);
  return obj(r.json).access_token as string;
}

/** A live socket whose setup was confirmed, with its close as a promise. */
async function liveSocket(): Promise<{ ws: WebSocket; closed: Promise<number> }> {
  const t = obj((await call('/functions/v1/live-token', { body: {}, token: access })).json);
  const ws = new WebSocket(
    `${base.replace('http', 'ws')}${LIVE_PATH}?access_token=${encodeURIComponent(String(t.token))}`,
  );
  ws.on('error', () => {});
  const closed = new Promise<number>((resolve) => ws.on('close', (code) => resolve(code)));
  await new Promise<void>((resolve, reject) => {
    ws.once('open', () =>
      ws.send(
        JSON.stringify({ setup: { model: `models/${String(t.model)}`, sessionResumption: {} } }),
      ),
    );
    ws.once('message', () => resolve());
    void closed.then((code) => reject(new Error(`closed ${code} before the setup was confirmed`)));
  });
  return { ws, closed };
}

beforeAll(async () => {
  mkdirSync(join(releases, 'desktop'), { recursive: true });
  mkdirSync(join(web, 'assets'), { recursive: true });
  mkdirSync(dataDir);
  model = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'application/json' });
      if (Buffer.concat(chunks).includes('HUGE')) {
        const piece = 'x'.repeat(MB);
        res.write('{"choices": [{"index": 0, "message": {"content": "');
        let sent = 0;
        // 100 MB, written as the reader takes it.
        const more = (): void => {
          while (sent < 100 && res.write(piece)) sent++;
          if (sent >= 100) res.end('"}}]}');
          else res.once('drain', more);
        };
        res.on('close', () => (sent = 100));
        more();
        return;
      }
      setTimeout(
        () => res.end('{"choices": [{"index": 0, "message": {"content": "ঠিক আছে"}}]}'),
        1500,
      );
    });
  });
  await new Promise<void>((r) => model.listen(0, '127.0.0.1', r));
  writeFileSync(join(releases, 'desktop', 'latest.json'), '{}');
  writeFileSync(join(releases, 'desktop', 'locked.exe'), 'MZ');
  writeFileSync(join(web, 'index.html'), '<!doctype html>');
  writeFileSync(join(web, 'assets', 'locked.js'), '1');
  chmodSync(join(releases, 'desktop', 'locked.exe'), 0);
  chmodSync(join(web, 'assets', 'locked.js'), 0);
  for (const dir of [root, releases, join(releases, 'desktop'), web, join(web, 'assets')]) {
    chmodSync(dir, 0o755);
  }
  // The superuser reads any file: the server then runs as an ordinary user, so that the locked
  // files really cannot be read.
  const asRoot = process.getuid?.() === 0;
  if (asRoot) chownSync(dataDir, 65534, 65534);
  child = spawn(
    process.execPath,
    [
      '--inspect=127.0.0.1:0',
      '--import',
      'tsx',
      'src/main.ts',
      '--test',
      '--port',
      '0',
      '--data',
      dataDir,
      '--releases',
      releases,
      '--static',
      web,
    ],
    {
      cwd: join(__dirname, '..'),
      stdio: ['ignore', 'pipe', 'pipe'],
      // glibc's default keeps the last large block of each worker thread (a PIN hash takes
      // 16 MB) for reuse; a fixed threshold hands such blocks back, so the figure shows what the
      // server holds rather than what the allocator caches.
      env: {
        ...process.env,
        MALLOC_MMAP_THRESHOLD_: String(128 * 1024),
        // Few arenas: blocks freed by worker threads go back instead of idling in their own.
        MALLOC_ARENA_MAX: '2',
        MALLOC_TRIM_THRESHOLD_: String(128 * 1024),
        ORVO_AI_BASE_URL: `http://127.0.0.1:${(model.address() as AddressInfo).port}`,
      },
      ...(asRoot ? { uid: 65534, gid: 65534 } : {}),
    },
  );
  [base, secret] = await new Promise<[string, string]>((resolve, reject) => {
    let out = '';
    child.stdout!.on('data', (c: Buffer) => {
      out += c.toString();
      const url = /orvo devserver listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out)?.[1];
      const s = /^test secret: (\S+)$/m.exec(out)?.[1];
      if (url && s) resolve([url, s]);
    });
    child.stderr!.on('data', (c: Buffer) => {
      out += c.toString();
      inspectorUrl ||= /Debugger listening on (ws:\/\/\S+)/.exec(out)?.[1] ?? '';
    });
    child.on('exit', (code) => reject(new Error(`stand-in exited (${code}): ${out}`)));
  });
  // Keep reading its console so that it never blocks on a full pipe.
  child.stdout!.resume();
  port = Number(new URL(base).port);
  const keys = JSON.parse(readFileSync(join(dataDir, 'keys.json'), 'utf8')) as { anonKey: string };
  anonKey = keys.anonKey;
  access = await signIn(PHONE);
  otherAccess = await signIn(OTHER);
  await call('/functions/v1/pin-set', { body: { pin: '482913' }, token: access });
  // A few rows for the embeds to walk through.
  for (let i = 0; i < 5; i++) {
    const b = await call('/rest/v1/content_brands', {
      body: { name: `b${i}` },
      token: access,
      headers: { prefer: 'return=representation' },
    });
    const id = (b.json as { id: string }[])[0].id;
    for (const platform of ['tiktok', 'youtube', 'facebook']) {
      await call('/rest/v1/content_channels', { body: { brand_id: id, platform }, token: access });
    }
  }
  await ordinaryUse();
  rssBefore = await settledRss();
}, 60_000);

/**
 * What an owner's day does once: every path the floods take, at its ordinary size, so that the
 * baseline is the server after ordinary use (its code loaded and compiled), not a bare start.
 */
async function ordinaryUse(): Promise<void> {
  const chat = await call('/functions/v1/ai-gateway', {
    body: { messages: [{ role: 'user', content: 'হ্যালো' }] },
    token: access,
  });
  expect(chat.status).toBe(200);
  const speech = await call('/functions/v1/voice-speak', {
    body: { text: 'হ্যালো' },
    token: access,
  });
  expect(speech.status).toBe(200);
  const manager = await call('/functions/v1/manager', {
    body: { message: 'কী করব?', request_id: 'ordinary' },
    token: access,
  });
  expect(manager.status).toBe(200);
  await call('/__test/live-config', { body: { respond: true } });
  const { ws, closed } = await liveSocket();
  ws.send(
    JSON.stringify({
      clientContent: { turns: [{ role: 'user', parts: [{ text: 'হ্যালো' }] }], turnComplete: true },
    }),
  );
  await new Promise((r) => setTimeout(r, 500));
  ws.close();
  await closed;
  await call('/__test/live-config', { body: { respond: false } });
  const q = new URLSearchParams({
    client_id: 'app',
    redirect_uri: `${base}/functions/v1/channel-callback`,
    response_type: 'code',
    state: 's',
  });
  expect((await fetch(`${base}/__provider/meta/authorize?${q}`)).status).toBeLessThan(500);
}

afterAll(() => {
  if (child && child.exitCode === null) child.kill('SIGKILL');
  model?.closeAllConnections();
  model?.close();
  rmSync(root, { recursive: true, force: true });
});

const attacks: [string, () => Promise<void>][] = [
  [
    'request targets no URL parser takes, as requests and as upgrades',
    async () => {
      for (const target of ['http://[', 'http://a:99999/', 'http://%zz/']) {
        const head = `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`;
        expect(await rawExchange(port, `${head}\r\n`)).toMatch(/ 400 /);
        expect(await rawExchange(port, `${head}${UPGRADE}\r\n`)).toMatch(/ 400 /);
      }
    },
  ],
  [
    'a rebound name in the Host header',
    async () => {
      const head = `POST /__test/reset HTTP/1.1\r\nHost: attacker.example:${port}\r\n`;
      expect(await rawExchange(port, `${head}${TEST_SECRET_HEADER}: ${secret}\r\n\r\n`)).toMatch(
        / 400 /,
      );
    },
  ],
  [
    'test routes as a web page would reach them',
    async () => {
      expect((await fetch(`${base}/__test/reset`)).status).toBe(401);
      expect((await fetch(`${base}/__test/sms?phone=${PHONE}`, { method: 'POST' })).status).toBe(
        401,
      );
      const get = await fetch(`${base}/__test/reset`, {
        headers: { [TEST_SECRET_HEADER]: secret },
      });
      expect(get.status).toBe(405);
    },
  ],
  [
    'files the server may not read',
    async () => {
      const rel = await fetch(`${base}/storage/v1/object/public/releases/desktop/locked.exe`);
      expect(rel.status).toBe(403);
      expect((await fetch(`${base}/assets/locked.js`)).status).toBe(403);
    },
  ],
  [
    'embeds nested six levels deep',
    async () => {
      let select = 'id';
      for (let i = 0; i < 6; i++)
        select = `id,${i % 2 ? 'content_brands' : 'content_channels'}(${select})`;
      const started = Date.now();
      const r = await call(`/rest/v1/content_brands?select=${select}`, { token: access });
      expect(r.status).toBe(400);
      expect(Date.now() - started).toBeLessThan(2000);
    },
  ],
  [
    'names every object has, as columns and body keys',
    async () => {
      for (const path of [
        '/rest/v1/pc_tasks?constructor=eq.1',
        '/rest/v1/pc_tasks?order=toString',
      ]) {
        expect((await call(path, { token: access })).status).toBe(400);
      }
      const body = await call('/rest/v1/pc_tasks', {
        body: { text: 'x', valueOf: 1 },
        token: access,
      });
      expect(body.status).toBe(400);
    },
  ],
  [
    'JSON nested 100 000 deep',
    async () => {
      const deep = '['.repeat(100_000) + ']'.repeat(100_000);
      const res = await fetch(`${base}/rest/v1/owner_inbox`, {
        method: 'POST',
        headers: {
          apikey: anonKey,
          authorization: `Bearer ${access}`,
          'content-type': 'application/json',
        },
        body: `{"title": "x", "data": ${deep}}`,
      });
      expect(res.status).toBe(400);
    },
  ],
  [
    'request bodies with millions of members, kept by the request log',
    async () => {
      const junk = `[${'0,'.repeat(1_000_000)}0]`;
      for (let i = 0; i < 8; i++) {
        const res = await fetch(`${base}/functions/v1/otp-send`, {
          method: 'POST',
          headers: { apikey: anonKey, 'content-type': 'application/json' },
          body: `{"phone": "not a number", "junk": ${junk}}`,
        });
        expect(res.status).toBe(400);
      }
    },
  ],
  [
    'live frames of 60 MB',
    async () => {
      const huge = Buffer.alloc(60 * MB, 0x20);
      for (let i = 0; i < 3; i++) {
        const { ws, closed } = await liveSocket();
        ws.send(huge);
        // 1009 (too big); a reset link before the close frame arrives reads as 1006.
        expect([1006, 1009]).toContain(await closed);
      }
    },
  ],
  [
    'a stream of 1 MB messages after the setup',
    async () => {
      const { ws, closed } = await liveSocket();
      const text = 'x'.repeat(MB - 200);
      const msg = JSON.stringify({
        clientContent: { turns: [{ role: 'user', parts: [{ text }] }], turnComplete: true },
      });
      for (let i = 0; i < 100; i++) {
        ws.send(msg);
        while (ws.bufferedAmount > 8 * MB) await new Promise((r) => setTimeout(r, 5));
      }
      ws.close(1000);
      expect(await closed).toBe(1000);
    },
  ],
  [
    'live sockets that never send a setup, and one whose window ended',
    async () => {
      const t = obj((await call('/functions/v1/live-token', { body: {}, token: access })).json);
      const url = `${base.replace('http', 'ws')}${LIVE_PATH}?access_token=${encodeURIComponent(String(t.token))}`;
      const silent = Array.from({ length: 20 }, () => {
        const ws = new WebSocket(url);
        ws.on('error', () => {});
        return new Promise<number>((resolve) => ws.on('close', (code) => resolve(code)));
      });
      expect(new Set(await Promise.all(silent))).toEqual(new Set([1008]));
      const late = await liveSocket();
      await call('/__test/clock', { body: { advance_ms: 301_000 } });
      expect(await late.closed).toBe(1000);
      await call('/__test/clock', { body: { advance_ms: -301_000 } });
    },
  ],
  [
    '200 wrong PINs at once',
    async () => {
      const burst = await Promise.all(
        Array.from({ length: 200 }, () =>
          call('/functions/v1/pin-login', { body: { phone: PHONE, pin: '000000' } }),
        ),
      );
      const statuses = burst.map((r) => r.status);
      expect(statuses.filter((s) => s === 401).length).toBeLessThanOrEqual(4);
      expect(statuses.filter((s) => s === 429).length).toBeGreaterThanOrEqual(196);
    },
  ],
  [
    'asking for SMS codes again and again',
    async () => {
      const phone = '01912000003';
      const burst = await Promise.all(
        Array.from({ length: 30 }, () => call('/functions/v1/otp-send', { body: { phone } })),
      );
      expect(burst.filter((r) => r.status === 200)).toHaveLength(1);
      expect(burst.filter((r) => r.status === 429)).toHaveLength(29);
    },
  ],
  [
    'a signed access token without exp',
    async () => {
      const keys = JSON.parse(readFileSync(join(dataDir, 'keys.json'), 'utf8')) as {
        jwtSecret: string;
      };
      const profile = (
        (await call('/rest/v1/profiles?select=id', { token: access })).json as { id: string }[]
      )[0];
      const forever = signJwt(
        { sub: profile.id, role: 'authenticated', aud: 'authenticated' },
        Buffer.from(keys.jwtSecret, 'base64'),
      );
      expect((await call('/rest/v1/profiles?select=id', { token: forever })).status).toBe(401);
    },
  ],
  [
    'the device id every account on the PC shares',
    async () => {
      for (const [token, user] of [
        [access, 'a'],
        [otherAccess, 'b'],
      ]) {
        const id = (
          (await call('/rest/v1/profiles?select=id', { token })).json as { id: string }[]
        )[0].id;
        const r = await call('/rest/v1/devices?on_conflict=id', {
          body: { id: 'pc-1', user_id: id, name: user },
          token,
          headers: { prefer: 'resolution=merge-duplicates,return=minimal' },
        });
        expect(r.status).toBe(201);
      }
    },
  ],
];

/** Attacks on memory and time; another account's requests are timed while each runs. */
const floods: [string, () => Promise<void>][] = [
  [
    'text turns sent as fast as a socket takes them, never read',
    async () => {
      await call('/__test/live-config', { body: { respond: true } });
      const { ws, closed } = await liveSocket();
      // The client's own reader is stopped: the answers pile up on the server's side.
      (ws as unknown as { pause(): void }).pause();
      const turn = JSON.stringify({
        clientContent: {
          turns: [{ role: 'user', parts: [{ text: 'হ্যালো' }] }],
          turnComplete: true,
        },
      });
      for (let i = 0; i < 5000; i++) ws.send(turn);
      (ws as unknown as { resume(): void }).resume();
      expect(await closed).toBe(1008);
      await call('/__test/live-config', { body: { respond: false } });
    },
  ],
  [
    'AI server replies of 100 MB, three at once',
    async () => {
      const ask = () =>
        call('/functions/v1/ai-gateway', {
          body: { messages: [{ role: 'user', content: 'HUGE' }] },
          token: access,
        });
      const replies = await Promise.all([ask(), ask(), ask()]);
      expect(replies.map((r) => r.status)).toEqual([502, 502, 502]);
    },
  ],
  [
    'gateway requests of 5 MB kept by the test log',
    async () => {
      const big = `HUGE${'y'.repeat(5 * MB)}`;
      for (let i = 0; i < 6; i++) {
        await call('/functions/v1/ai-gateway', {
          body: { messages: [{ role: 'user', content: big }] },
          token: access,
        });
      }
      const log = await fetch(`${base}/__test/ai-log`, {
        method: 'POST',
        headers: { [TEST_SECRET_HEADER]: secret },
      });
      expect((await log.text()).length).toBeLessThan(15 * MB);
    },
  ],
  [
    '20 manager questions at once',
    async () => {
      const burst = await Promise.all(
        Array.from({ length: 20 }, (_, i) =>
          call('/functions/v1/manager', {
            body: { message: 'কী করব?', request_id: `flood-${i}` },
            token: access,
          }),
        ),
      );
      expect(burst.filter((r) => r.status === 429)).toHaveLength(17);
    },
  ],
  [
    '20 texts of 5 000 letters to speak at once',
    async () => {
      const burst = await Promise.all(
        Array.from({ length: 20 }, () =>
          call('/functions/v1/voice-speak', { body: { text: 'ক'.repeat(5000) }, token: access }),
        ),
      );
      expect(burst.filter((r) => r.status === 429).length).toBeGreaterThanOrEqual(17);
    },
  ],
  [
    '1 000 visits to the consent page with an 8 KB client id',
    async () => {
      const q = new URLSearchParams({
        client_id: 'c'.repeat(8000),
        redirect_uri: `${base}/functions/v1/channel-callback`,
        response_type: 'code',
        state: 's',
      });
      for (let i = 0; i < 50; i++) {
        const round = await Promise.all(
          Array.from({ length: 20 }, () =>
            fetch(`${base}/__provider/meta/authorize?${q}`).then((r) => r.status),
          ),
        );
        expect(new Set(round)).toEqual(new Set([400]));
      }
    },
  ],
  [
    'request bodies over 25 MiB',
    async () => {
      for (let i = 0; i < 3; i++) {
        const r = await fetch(`${base}/functions/v1/otp-send`, {
          method: 'POST',
          headers: { apikey: anonKey, 'content-type': 'application/json' },
          body: Buffer.alloc(30 * MB, 0x20),
        });
        expect(r.status).toBe(413);
      }
    },
  ],
  [
    'long query strings for the console',
    async () => {
      const long = 'q'.repeat(8000);
      for (let i = 0; i < 25; i++) {
        const round = await Promise.all(
          Array.from({ length: 20 }, () =>
            fetch(`${base}/functions/v1/channel-callback?state=${long}&code=${long}`).then(
              (r) => r.status,
            ),
          ),
        );
        expect(new Set(round)).toEqual(new Set([400]));
      }
    },
  ],
];

describe('the stand-in under attack', () => {
  it.each(attacks)(
    '%s',
    async (_name, attack) => {
      await attack();
    },
    30_000,
  );

  it.each(floods)(
    '%s',
    async (name, flood) => {
      let going = true;
      const timing = (async () => {
        while (going) {
          const t0 = Date.now();
          const r = await call('/rest/v1/profiles?select=id', { token: otherAccess });
          expect(r.status).toBe(200);
          otherWaits.push({ flood: name, ms: Date.now() - t0 });
          await new Promise((r) => setTimeout(r, 50));
        }
      })();
      try {
        await flood();
      } finally {
        going = false;
        await timing;
      }
    },
    30_000,
  );

  it('answered the other account promptly throughout', () => {
    const sorted = otherWaits.map((w) => w.ms).sort((x, y) => x - y);
    const median = sorted[Math.floor(sorted.length / 2)];
    const slowest = otherWaits.reduce((m, w) => (w.ms > m.ms ? w : m));
    console.log(
      `other account: ${sorted.length} requests, median ${median} ms, slowest ${slowest.ms} ms (${slowest.flood})`,
    );
    // 100 ms is the aim; a loaded two-core test machine gets some slack.
    expect(median).toBeLessThan(150);
    expect(slowest.ms).toBeLessThan(3000);
  });

  it('still answers afterwards, with its memory back within 50 MB', async () => {
    expect(child.exitCode).toBeNull();
    const manifest = await fetch(`${base}/storage/v1/object/public/releases/desktop/latest.json`);
    expect(manifest.status).toBe(200);
    expect((await call('/rest/v1/profiles?select=is_owner', { token: access })).json).toEqual([
      { is_owner: true },
    ]);
    const rss = await settledRss();
    console.log(
      `stand-in RSS: ${(rssBefore / MB).toFixed(1)} MB before the attacks, ${(rss / MB).toFixed(1)} MB after`,
    );
    expect(rss - rssBefore).toBeLessThan(50 * MB);
  }, 20_000);
});
