// CORS, files, test routes, keys and the plugin extension points.
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { peekJwt } from '../src/jwt';
import { writeDeploymentLocal } from '../src/keys';
import type { PluginFactory } from '../src/plugin';
import { TEST_SECRET_HEADER, startServer } from '../src/server';
import { type Harness, UPGRADE, obj, rawExchange, startHarness } from './harness';

/** A raw GET that keeps the path exactly as written (fetch would normalise dot segments). */
function rawGet(
  base: string,
  path: string,
  headers: Record<string, string> = {},
): Promise<{ status: number; body: string }> {
  const u = new URL(base);
  return new Promise((resolve, reject) => {
    const req = request({ host: u.hostname, port: u.port, path, method: 'GET', headers }, (res) => {
      let body = '';
      res.on('data', (c: Buffer) => (body += c.toString()));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

const files = mkdtempSync(join(tmpdir(), 'orvo-dev-files-'));
const web = join(files, 'web');
const releases = join(files, 'releases');
const manifest = { version: '0.2.0', notes: 'n', pub_date: '2025-01-01T00:00:00Z', platforms: {} };

let h: Harness;
beforeAll(async () => {
  mkdirSync(join(web, 'assets'), { recursive: true });
  mkdirSync(join(releases, 'desktop'), { recursive: true });
  writeFileSync(join(web, 'index.html'), '<!doctype html><title>orvo</title>');
  writeFileSync(join(web, 'assets', 'app.js'), 'console.log(1)');
  writeFileSync(join(releases, 'desktop', 'latest.json'), JSON.stringify(manifest));
  writeFileSync(join(releases, 'desktop', 'Orvo_0.2.0_x64-setup.exe'), 'MZ');
  writeFileSync(join(files, 'secret.txt'), 'outside');
  symlinkSync(join(files, 'secret.txt'), join(releases, 'link.txt'));
  h = await startHarness({
    staticDir: web,
    releasesDir: releases,
    appOrigins: ['orvo://app', 'http://localhost:1420'],
  });
});
afterAll(async () => {
  await h.close();
  rmSync(files, { recursive: true, force: true });
});

describe('CORS', () => {
  it.each([
    ['orvo://app', '01712345671'],
    ['http://localhost:1420', '01712345672'],
    ['http://127.0.0.1:4173', '01712345673'],
  ])(
    'answers %s',
    // One number per origin: codes are limited to one a minute per number.
    async (origin, phone) => {
      const pre = await fetch(`${h.base}/rest/v1/profiles?select=is_owner`, {
        method: 'OPTIONS',
        headers: {
          origin,
          'access-control-request-method': 'GET',
          'access-control-request-headers': 'apikey,authorization,prefer',
        },
      });
      expect(pre.status).toBe(204);
      expect(pre.headers.get('access-control-allow-origin')).toBe(origin);
      expect(pre.headers.get('access-control-allow-headers')).toMatch(/prefer/);
      expect(pre.headers.get('access-control-allow-methods')).toMatch(/PATCH/);
      const r = await h.call('/functions/v1/otp-send', {
        body: { phone },
        headers: { origin },
      });
      expect(r.status).toBe(200);
      expect(r.headers.get('access-control-allow-origin')).toBe(origin);
    },
  );

  it.each(['https://evil.example', 'http://192.168.1.5:1420', 'null'])(
    'refuses %s',
    async (origin) => {
      const pre = await fetch(`${h.base}/functions/v1/otp-send`, {
        method: 'OPTIONS',
        headers: { origin, 'access-control-request-method': 'POST' },
      });
      expect(pre.status).toBe(403);
      expect(pre.headers.get('access-control-allow-origin')).toBeNull();
      const r = await h.call('/functions/v1/otp-send', {
        body: { phone: '01712345678' },
        headers: { origin },
      });
      expect(r.status).toBe(403);
      expect(r.headers.get('access-control-allow-origin')).toBeNull();
    },
  );

  it('accepts loopback test origins only in test mode', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'orvo-dev-plain-'));
    const plain = await startServer({
      port: 0,
      dataDir: dir,
      plugins: [],
      log: () => {},
      appOrigins: ['orvo://app'],
    });
    try {
      const r = await fetch(`${plain.url}/functions/v1/otp-send`, {
        method: 'POST',
        headers: { origin: 'http://127.0.0.1:4173', apikey: plain.anonKey },
        body: '{"phone":"01712345678"}',
      });
      expect(r.status).toBe(403);
      expect((await fetch(`${plain.url}/__test/reset`, { method: 'POST' })).status).toBe(404);
      expect(plain.testSecret).toBeNull();
    } finally {
      await plain.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('request guards', () => {
  const host = () => `127.0.0.1:${h.server.port}`;

  it.each(['http://[', 'http://a:99999/', 'http://%zz/', '/a b'])(
    'answers the target %s with 400, as a request and as an upgrade, and keeps serving',
    async (target) => {
      const asRequest = await rawExchange(
        h.server.port,
        `GET ${target} HTTP/1.1\r\nHost: ${host()}\r\n\r\n`,
      );
      expect(asRequest).toMatch(/^HTTP\/1\.1 400 /);
      const asUpgrade = await rawExchange(
        h.server.port,
        `GET ${target} HTTP/1.1\r\nHost: ${host()}\r\n${UPGRADE}\r\n`,
      );
      expect(asUpgrade).toMatch(/^HTTP\/1\.1 400 /);
      expect((await h.call('/functions/v1/none', { body: {} })).status).toBe(404);
    },
  );

  it.each([
    ['another name', 'evil.example'],
    ['another name with our port', 'evil.example:PORT'],
    ['our address on another port', '127.0.0.1:1'],
    ['no port', 'localhost'],
  ])('refuses a Host header with %s (DNS rebinding)', async (_n, hostHeader) => {
    const value = hostHeader.replace('PORT', String(h.server.port));
    const req = `GET /storage/v1/object/public/releases/desktop/latest.json HTTP/1.1\r\nHost: ${value}\r\n`;
    expect(await rawExchange(h.server.port, `${req}\r\n`)).toMatch(/^HTTP\/1\.1 400 /);
    expect(await rawExchange(h.server.port, `${req}${UPGRADE}\r\n`)).toMatch(/^HTTP\/1\.1 400 /);
  });

  it('takes both loopback names for this port', async () => {
    for (const name of ['127.0.0.1', 'localhost', 'LOCALHOST']) {
      const line = await rawExchange(
        h.server.port,
        `GET /storage/v1/object/public/releases/desktop/latest.json HTTP/1.1\r\nHost: ${name}:${h.server.port}\r\nConnection: close\r\n\r\n`,
      );
      expect(line).toMatch(/^HTTP\/1\.1 200 /);
    }
  });

  it('keeps test routes behind POST and the secret', async () => {
    const secret = h.server.testSecret!;
    expect(secret.length).toBeGreaterThanOrEqual(32);
    const at = (method: string, headers: Record<string, string>) =>
      fetch(`${h.base}/__test/reset`, { method, headers });
    expect((await at('GET', {})).status).toBe(401);
    expect((await at('POST', {})).status).toBe(401);
    expect((await at('POST', { [TEST_SECRET_HEADER]: secret.slice(1) })).status).toBe(401);
    expect((await at('POST', { [TEST_SECRET_HEADER]: secret + 'x' })).status).toBe(401);
    // With the secret, a GET still changes nothing.
    const before = await h.signIn('01912345678');
    expect((await at('GET', { [TEST_SECRET_HEADER]: secret })).status).toBe(405);
    const sms = await fetch(`${h.base}/__test/sms?phone=01912345678`, {
      headers: { [TEST_SECRET_HEADER]: secret },
    });
    expect(sms.status).toBe(405);
    expect(
      (await h.call('/rest/v1/profiles?select=is_owner', { token: before.access_token })).status,
    ).toBe(200);
    // A web page cannot be allowed to send the secret's header.
    const pre = await fetch(`${h.base}/__test/reset`, {
      method: 'OPTIONS',
      headers: {
        origin: 'http://127.0.0.1:4173',
        'access-control-request-method': 'POST',
        'access-control-request-headers': TEST_SECRET_HEADER,
      },
    });
    expect(pre.headers.get('access-control-allow-headers') ?? '').not.toContain(TEST_SECRET_HEADER);
    expect((await at('POST', { [TEST_SECRET_HEADER]: secret })).status).toBe(200);
  });
});

describe('release files', () => {
  const prefix = '/storage/v1/object/public/releases/';

  it('serves the manifest and installers without a key', async () => {
    const r = await fetch(`${h.base}${prefix}desktop/latest.json`);
    expect(r.status).toBe(200);
    expect(r.headers.get('content-type')).toMatch(/application\/json/);
    expect(await r.json()).toEqual(manifest);
    const exe = await fetch(`${h.base}${prefix}desktop/Orvo_0.2.0_x64-setup.exe`);
    expect(await exe.text()).toBe('MZ');
    expect((await fetch(`${h.base}${prefix}desktop/none.json`)).status).toBe(404);
  });

  it('publishes the running version without a release folder; a folder without one is a 404', async () => {
    const cmake = readFileSync(join(__dirname, '../../host/CMakeLists.txt'), 'utf8');
    const version = /project\(OrvoAgent VERSION (\S+)/.exec(cmake)?.[1];
    const dir = mkdtempSync(join(tmpdir(), 'orvo-dev-norel-'));
    const empty = mkdtempSync(join(tmpdir(), 'orvo-dev-emptyrel-'));
    const bare = await startServer({ port: 0, dataDir: dir, plugins: [], log: () => {} });
    const withFolder = await startServer({
      port: 0,
      dataDir: join(dir, 'b'),
      releasesDir: empty,
      plugins: [],
      log: () => {},
    });
    try {
      const r = await fetch(`${bare.url}${prefix}desktop/latest.json`);
      expect(r.status).toBe(200);
      const m = (await r.json()) as Record<string, unknown>;
      expect(m.version).toBe(version);
      const platforms = m.platforms as Record<string, { url: string; signature: string }>;
      expect(Object.keys(platforms).sort()).toEqual(['linux-x86_64', 'windows-x86_64']);
      for (const p of Object.values(platforms)) {
        expect(p.url.startsWith(`${bare.url}${prefix}`)).toBe(true);
        expect(p.signature).not.toBe('');
      }
      expect((await fetch(`${bare.url}${prefix}desktop/other.json`)).status).toBe(404);
      expect((await fetch(`${withFolder.url}${prefix}desktop/latest.json`)).status).toBe(404);
    } finally {
      await bare.close();
      await withFolder.close();
      rmSync(dir, { recursive: true, force: true });
      rmSync(empty, { recursive: true, force: true });
    }
  });

  it.each([
    'desktop/../../secret.txt',
    '..%2fsecret.txt',
    '%2e%2e/secret.txt',
    'desktop%2f..%2f..%2fsecret.txt',
    '..%5csecret.txt',
    'link.txt',
  ])('never leaves the folder: %s', async (p) => {
    const r = await rawGet(h.base, prefix + p);
    expect(r.body).not.toContain('outside');
    expect([400, 404]).toContain(r.status);
  });
});

describe('static front end', () => {
  it('serves index, assets and single-page paths, and stays inside its folder', async () => {
    expect(await (await fetch(`${h.base}/`)).text()).toContain('<title>orvo</title>');
    const js = await fetch(`${h.base}/assets/app.js`);
    expect(js.headers.get('content-type')).toMatch(/javascript/);
    expect(await (await fetch(`${h.base}/settings`)).text()).toContain('<title>orvo</title>');
    expect((await fetch(`${h.base}/assets/missing.js`)).status).toBe(404);
    for (const p of ['/../secret.txt', '/..%2fsecret.txt', '/assets/..%2f..%2fsecret.txt']) {
      const r = await rawGet(h.base, p);
      expect(r.body).not.toContain('outside');
    }
  });
});

describe('test control', () => {
  it('moves the clock, resets data and lists what was received', async () => {
    const before = obj((await h.call('/__test/clock')).json).now as number;
    const moved = obj((await h.call('/__test/clock', { body: { advance_ms: 86_400_000 } })).json);
    expect((moved.now as number) - before).toBeGreaterThanOrEqual(86_400_000);

    const s = await h.signIn('01712345678');
    await h.call('/rest/v1/pc_tasks', { body: { text: 'x' }, token: s.access_token });
    const log = obj((await h.call('/__test/requests?path=/rest/v1/pc_tasks')).json)
      .requests as unknown[];
    expect(log).toHaveLength(1);
    expect(obj(log[0])).toMatchObject({
      method: 'POST',
      status: 201,
      auth: 'user',
      user_id: s.user_id,
      body: { text: 'x' },
    });

    expect(
      (await h.call('/__test/owner', { body: { phone: '01712345678', is_owner: false } })).status,
    ).toBe(200);
    expect(
      (await h.call('/rest/v1/profiles?select=is_owner', { token: s.access_token })).json,
    ).toEqual([{ is_owner: false }]);

    await h.call('/__test/reset', { method: 'POST' });
    const after = obj((await h.call('/__test/clock')).json);
    expect(after.offset_ms).toBe(0);
    expect((await h.call('/__test/requests')).json).toEqual({ requests: [] });
    // The account is gone, so its token no longer opens anything.
    expect((await h.call('/rest/v1/pc_tasks?select=*', { token: s.access_token })).status).toBe(
      401,
    );
  });
});

describe('request log', () => {
  it('keeps a small copy of a big body', async () => {
    const s = await h.signIn('01712345699');
    const members = Object.fromEntries(Array.from({ length: 1000 }, (_, i) => [`k${i}`, i]));
    const body = {
      kind: 'report',
      data: { items: Array.from({ length: 10_000 }, (_, i) => i), members },
    };
    expect((await h.call('/rest/v1/app_diag', { body, token: s.access_token })).status).toBe(201);
    const logged = obj(
      (
        obj((await h.call('/__test/requests?path=/rest/v1/app_diag')).json).requests as unknown[]
      )[0],
    );
    const data = obj(obj(logged.body).data);
    expect(data.items).toHaveLength(51);
    expect((data.items as unknown[]).at(-1)).toBe('[9950 more items]');
    expect(Object.keys(obj(data.members))).toHaveLength(51);
    // A member named __proto__ is logged as a member, not taken as the copy's prototype.
    const raw = '{"kind": "report", "data": {"__proto__": {"pin": "123456"}}}';
    const res = await fetch(`${h.base}/rest/v1/app_diag`, {
      method: 'POST',
      headers: {
        apikey: h.anonKey,
        authorization: `Bearer ${s.access_token}`,
        'content-type': 'application/json',
      },
      body: raw,
    });
    expect(res.status).toBe(201);
    const second = obj(
      (
        obj((await h.call('/__test/requests?path=/rest/v1/app_diag')).json).requests as unknown[]
      )[1],
    );
    expect(JSON.stringify(second.body)).toBe(
      '{"kind":"report","data":{"__proto__":{"pin":"[redacted]"}}}',
    );
  });
});

describe('keys', () => {
  it('makes a 169-character anon key once and keeps it across restarts', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'orvo-dev-keys-'));
    try {
      const first = await startServer({ port: 0, dataDir: dir, plugins: [], log: () => {} });
      await first.close();
      const second = await startServer({ port: 0, dataDir: dir, plugins: [], log: () => {} });
      await second.close();
      expect(second.anonKey).toBe(first.anonKey);
      expect(first.anonKey).toHaveLength(169);
      expect(peekJwt(first.anonKey)).toMatchObject({ role: 'anon' });
      expect(statSync(join(dir, 'keys.json')).mode & 0o077).toBe(0);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('merges the anon key into deployment.local.json', () => {
    const dir = mkdtempSync(join(tmpdir(), 'orvo-dev-local-'));
    try {
      writeFileSync(join(dir, 'deployment.local.json'), JSON.stringify({ updatePublicKey: 'k' }));
      writeDeploymentLocal(dir, 'anon');
      expect(JSON.parse(readFileSync(join(dir, 'deployment.local.json'), 'utf8'))).toEqual({
        updatePublicKey: 'k',
        anonKey: 'anon',
      });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('plugins', () => {
  it('adds functions, tables, test routes and a reset hook', async () => {
    let resets = 0;
    const echo: PluginFactory = (ctx) => ({
      name: 'echo',
      functions: {
        echo: (req) => ({ body: { user: req.user?.id ?? null, got: req.body, test: ctx.test } }),
      },
      testRoutes: { 'echo-count': () => ({ body: { resets } }) },
      tables: [
        {
          name: 'notes',
          primaryKey: 'id',
          owner: 'user_id',
          allow: { select: true, insert: true, update: true, delete: true },
          columns: {
            id: { type: 'text', notNull: true, default: 'uuid' },
            user_id: { type: 'text', notNull: true },
            body: { type: 'text', notNull: true },
          },
        },
      ],
      reset: () => {
        resets++;
      },
    });
    const p = await startHarness({ plugins: [echo] });
    try {
      const s = await p.signIn('01712345678');
      const r = await p.call('/functions/v1/echo', { body: { a: 1 }, token: s.access_token });
      expect(r.json).toEqual({ user: s.user_id, got: { a: 1 }, test: true });
      expect(
        (await p.call('/rest/v1/notes', { body: { body: 'hi' }, token: s.access_token })).status,
      ).toBe(201);
      expect((await p.call('/rest/v1/notes?select=body', { token: s.access_token })).json).toEqual([
        { body: 'hi' },
      ]);
      await p.call('/__test/reset', { method: 'POST' });
      expect((await p.call('/__test/echo-count')).json).toEqual({ resets: 1 });
    } finally {
      await p.close();
    }
  });

  it('refuses two plugins with the same function', async () => {
    const twice: PluginFactory = () => ({ name: 'twice', functions: { 'otp-send': () => ({}) } });
    await expect(startHarness({ plugins: [twice] })).rejects.toThrow(/otp-send/);
  });
});

describe('command line', () => {
  it('prints the ready line and stops cleanly on SIGTERM', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'orvo-dev-cli-'));
    const child = spawn(
      process.execPath,
      ['--import', 'tsx', 'src/main.ts', '--port', '0', '--data', dir, '--test'],
      { cwd: join(__dirname, '..'), stdio: ['ignore', 'pipe', 'pipe'] },
    );
    try {
      const [ready, secret] = await new Promise<[string, string]>((resolve, reject) => {
        let out = '';
        child.stdout.on('data', (c: Buffer) => {
          out += c.toString();
          const m = /orvo devserver listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
          const secretLine = /^test secret: (\S+)$/m.exec(out);
          if (m && secretLine) resolve([m[1], secretLine[1]]);
        });
        child.on('exit', (code) => reject(new Error(`exited early (${code}): ${out}`)));
      });
      const clock = (headers: Record<string, string>) =>
        fetch(`${ready}/__test/clock`, { method: 'POST', headers });
      expect((await clock({ [TEST_SECRET_HEADER]: secret })).status).toBe(200);
      expect((await clock({})).status).toBe(401);
      const exited = new Promise<number | null>((resolve) => child.on('exit', resolve));
      child.kill('SIGTERM');
      expect(await exited).toBe(0);
    } finally {
      if (child.exitCode === null) child.kill('SIGKILL');
      rmSync(dir, { recursive: true, force: true });
    }
  }, 30_000);

  it('refuses an unknown option', () => {
    const r = spawnSync(process.execPath, ['--import', 'tsx', 'src/main.ts', '--bogus'], {
      cwd: join(__dirname, '..'),
      encoding: 'utf8',
    });
    expect(r.status).toBe(2);
    expect(r.stderr).toMatch(/unknown option --bogus/);
  }, 30_000);
});
