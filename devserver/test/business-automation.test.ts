// Running automations against a real local HTTPS receiver with a throwaway certificate. Every
// request in this file stays on 127.0.0.0/8: names resolve through an injected resolver.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ResolvedAddress } from '../src/business/address';
import { addressRefusal } from '../src/business/address';
import { createBusinessPlugin } from '../src/business/index';
import {
  MAX_ANSWER_BYTES,
  TEXT_INTERNAL_ADDRESS,
  TEXT_NOT_HTTPS,
  TEXT_UNKNOWN_HOST,
} from '../src/business/webhook';
import { type Harness, list, obj, selfSignedCert, startHarness } from './harness';

interface Received {
  path: string;
  headers: Record<string, unknown>;
  body: string;
}

let dir: string;
let certFile: string;
let receiver: Server;
let port: number;
const received: Received[] = [];
const resolved: string[] = [];

const NAMES: Record<string, ResolvedAddress[]> = {
  localhost: [{ address: '127.0.0.1', family: 4 }],
  'hook.test': [{ address: '127.0.0.1', family: 4 }],
  'evil.test': [{ address: '127.0.0.1', family: 4 }],
  // A public address first, an internal one second: every address counts.
  'mixed.test': [
    { address: '93.184.216.34', family: 4 },
    { address: '127.0.0.1', family: 4 },
  ],
};

const resolve = async (host: string): Promise<ResolvedAddress[]> => {
  resolved.push(host);
  const found = NAMES[host];
  if (!found) throw Object.assign(new Error(`no such host ${host}`), { code: 'ENOTFOUND' });
  return found;
};

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'orvo-hook-'));
  const cert = selfSignedCert(dir, 'DNS:hook.test,DNS:localhost,IP:127.0.0.1');
  certFile = cert.certFile;
  const keyFile = cert.keyFile;
  receiver = createServer(
    { key: readFileSync(keyFile), cert: readFileSync(certFile) },
    (req, res) => {
      const chunks: Buffer[] = [];
      req.on('data', (c: Buffer) => chunks.push(c));
      req.on('end', () => {
        const body = Buffer.concat(chunks).toString('utf8');
        received.push({ path: req.url ?? '', headers: req.headers, body });
        switch (req.url) {
          case '/json':
            res.writeHead(200, { 'content-type': 'application/json' });
            res.end(JSON.stringify({ got: JSON.parse(body) as unknown }));
            return;
          case '/fail':
            res.writeHead(500, { 'content-type': 'text/plain' });
            res.end('boom');
            return;
          case '/redirect':
            res.writeHead(302, { location: '/json' });
            res.end();
            return;
          case '/text':
            res.writeHead(200, { 'content-type': 'text/plain; charset=utf-8' });
            res.end('চলেছে');
            return;
          case '/big':
            // 5 MB of a three-byte character: a cut anywhere could split one.
            res.writeHead(200, { 'content-type': 'application/json' });
            res.end('অ'.repeat((5 * 1024 * 1024) / 3));
            return;
          case '/silent':
            return; // never answers
          default:
            res.writeHead(404);
            res.end();
        }
      });
    },
  );
  await new Promise<void>((r) => receiver.listen(0, '127.0.0.1', r));
  port = (receiver.address() as AddressInfo).port;
});

afterAll(async () => {
  receiver?.closeAllConnections();
  await new Promise((r) => receiver?.close(r));
  rmSync(dir, { recursive: true, force: true });
});

async function ownerWith(h: Harness, phone: string) {
  const token = (await h.signIn(phone)).access_token;
  const add = async (webhookUrl: string): Promise<string> => {
    const made = await h.call('/rest/v1/automations', {
      method: 'POST',
      token,
      headers: { prefer: 'return=representation' },
      body: { name: 'অর্ডার রিপোর্ট', webhook_url: webhookUrl },
    });
    return list(made.json)[0].id as string;
  };
  const run = (id: string, input?: unknown) =>
    h.call('/functions/v1/automation-run', {
      method: 'POST',
      token,
      body: input === undefined ? { automation_id: id } : { automation_id: id, input },
    });
  return { token, add, run };
}

describe('automation-run calls the webhook', () => {
  let h: Harness;
  let owner: Awaited<ReturnType<typeof ownerWith>>;

  beforeAll(async () => {
    h = await startHarness({
      plugins: [
        createBusinessPlugin({
          upstream: null,
          resolve,
          caFile: certFile,
          allowHosts: [],
          webhookTimeoutMs: 700,
        }),
      ],
    });
    owner = await ownerWith(h, '01711000201');
  });
  afterAll(async () => h?.close());

  const allow = (hosts: string[]) =>
    h.call('/__test/automation-allow', { body: { clear: true, hosts } });

  it('posts the input as JSON to an allowed host, at the address it checked, without the caller’s credentials', async () => {
    await allow(['Hook.Test']);
    const id = await owner.add(`https://hook.test:${port}/json`);
    received.length = 0;
    resolved.length = 0;
    const r = await owner.run(id, { date: 'আজ', n: 2 });
    expect(r.status).toBe(200);
    expect(r.json).toEqual({ ok: true, status: 200, result: { got: { date: 'আজ', n: 2 } } });
    expect(received).toHaveLength(1);
    const got = received[0];
    expect(JSON.parse(got.body)).toEqual({ date: 'আজ', n: 2 });
    expect(got.headers['content-type']).toBe('application/json');
    for (const name of ['authorization', 'apikey', 'cookie'])
      expect(got.headers[name]).toBeUndefined();
    expect(got.body).not.toContain(owner.token);
    // hook.test exists only in the injected resolver: the connection used the checked answer.
    expect(resolved).toEqual(['hook.test']);
    expect(obj((await owner.run(id, null)).json).result).toEqual({ got: {} });
  });

  it.each([
    ['/fail', { ok: false, status: 500, result: 'boom' }],
    ['/redirect', { ok: false, status: 302, result: '' }],
    ['/text', { ok: true, status: 200, result: 'চলেছে' }],
    ['/silent', { ok: false, result: 'no answer within 1 s' }],
  ])('%s answers %j', async (path, reply) => {
    await allow(['hook.test']);
    const id = await owner.add(`https://hook.test:${port}${path}`);
    received.length = 0;
    const started = Date.now();
    const r = await owner.run(id, {});
    expect(r.json).toEqual(reply);
    expect(Date.now() - started).toBeLessThan(5000);
    // A redirect is reported, never followed.
    expect(received.map((x) => x.path)).toEqual([path]);
  });

  it('cuts a 5 MB answer at 1 MiB on a whole character', async () => {
    await allow(['hook.test']);
    const id = await owner.add(`https://hook.test:${port}/big`);
    const r = obj((await owner.run(id)).json);
    expect(r.ok).toBe(true);
    const text = r.result as string;
    expect(typeof text).toBe('string');
    expect(Buffer.byteLength(text)).toBeLessThanOrEqual(MAX_ANSWER_BYTES);
    expect(Buffer.byteLength(text)).toBeGreaterThan(MAX_ANSWER_BYTES - 3);
    expect(text).toMatch(/^অ+$/);
  });

  it.each([
    ['localhost', 'https://localhost:PORT/json', TEXT_INTERNAL_ADDRESS],
    ['127.1', 'https://127.1:PORT/json', TEXT_INTERNAL_ADDRESS],
    ['[::1]', 'https://[::1]:PORT/json', TEXT_INTERNAL_ADDRESS],
    ['[::ffff:127.0.0.1]', 'https://[::ffff:127.0.0.1]:PORT/json', TEXT_INTERNAL_ADDRESS],
    ['2130706433', 'https://2130706433:PORT/json', TEXT_INTERNAL_ADDRESS],
    ['0x7f.1', 'https://0x7f.1:PORT/json', TEXT_INTERNAL_ADDRESS],
    ['a name resolved to loopback', 'https://evil.test:PORT/json', TEXT_INTERNAL_ADDRESS],
    ['one internal address among others', 'https://mixed.test:PORT/json', TEXT_INTERNAL_ADDRESS],
    ['plain http', 'http://hook.test:PORT/json', TEXT_NOT_HTTPS],
    ['an unknown host', 'https://nowhere.test:PORT/json', TEXT_UNKNOWN_HOST],
  ])('with no host allowed, %s is refused and nothing is sent', async (_, url, message) => {
    await allow([]);
    const id = await owner.add(url.replace('PORT', String(port)));
    received.length = 0;
    const r = await owner.run(id, { x: 1 });
    expect(r.status).toBe(400);
    expect(obj(r.json).message).toBe(message);
    expect(received).toEqual([]);
  });

  it('runs only the caller’s own automation, with an object input, for a signed-in caller', async () => {
    await allow(['hook.test']);
    const id = await owner.add(`https://hook.test:${port}/json`);
    const other = await ownerWith(h, '01711000202');
    received.length = 0;
    expect((await other.run(id)).status).toBe(404);
    for (const bad of ['x', [1], 5]) {
      const r = await owner.run(id, bad);
      expect(r.status).toBe(400);
      expect(obj(r.json).message).toMatch(/[\u0980-\u09FF]/);
    }
    const anon = await h.call('/functions/v1/automation-run', {
      method: 'POST',
      body: { automation_id: id },
    });
    expect(anon.status).toBe(401);
    expect(received).toEqual([]);
    // The address may carry the workflow's secret path: it never reaches the console.
    expect(h.lines.join('\n')).not.toContain('/json');
  });
});

describe('settings from the environment', () => {
  it('ORVO_AUTOMATION_ALLOW_HOSTS and ORVO_AUTOMATION_CA allow a local receiver; without a CA its certificate is refused', async () => {
    const saved = {
      hosts: process.env.ORVO_AUTOMATION_ALLOW_HOSTS,
      ca: process.env.ORVO_AUTOMATION_CA,
    };
    process.env.ORVO_AUTOMATION_ALLOW_HOSTS = ' other.example , HOOK.test';
    process.env.ORVO_AUTOMATION_CA = certFile;
    const trusted = await startHarness({
      plugins: [createBusinessPlugin({ upstream: null, resolve })],
    });
    delete process.env.ORVO_AUTOMATION_CA;
    const untrusted = await startHarness({
      plugins: [createBusinessPlugin({ upstream: null, resolve })],
    });
    process.env.ORVO_AUTOMATION_ALLOW_HOSTS = saved.hosts;
    if (saved.hosts === undefined) delete process.env.ORVO_AUTOMATION_ALLOW_HOSTS;
    if (saved.ca !== undefined) process.env.ORVO_AUTOMATION_CA = saved.ca;
    try {
      const a = await ownerWith(trusted, '01711000203');
      const ok = await a.run(await a.add(`https://hook.test:${port}/text`));
      expect(ok.json).toEqual({ ok: true, status: 200, result: 'চলেছে' });
      const b = await ownerWith(untrusted, '01711000204');
      received.length = 0;
      const refused = obj((await b.run(await b.add(`https://hook.test:${port}/text`))).json);
      expect(refused.ok).toBe(false);
      expect(refused.status).toBeUndefined();
      expect(received).toEqual([]);
      // Under test the CA can also be given after the start, and is forgotten on clear.
      const pem = readFileSync(certFile, 'utf8');
      await untrusted.call('/__test/automation-allow', { body: { ca: pem } });
      const id = await b.add(`https://hook.test:${port}/text`);
      expect(obj((await b.run(id)).json).ok).toBe(true);
      await untrusted.call('/__test/automation-allow', { body: { clear: true } });
      expect(obj((await b.run(id)).json).ok).toBe(false);
    } finally {
      await trusted.close();
      await untrusted.close();
    }
  });
});

describe('the address check', () => {
  it.each([
    ['127.0.0.1', 'loopback'],
    ['::1', 'loopback'],
    ['10.20.30.40', 'private'],
    ['172.16.0.1', 'private'],
    ['172.31.255.255', 'private'],
    ['192.168.1.1', 'private'],
    ['fd12:3456::1', 'private'],
    ['169.254.169.254', 'link-local'],
    ['fe80::1', 'link-local'],
    ['100.64.0.1', 'shared (CGNAT)'],
    ['100.127.255.255', 'shared (CGNAT)'],
    ['224.0.0.251', 'multicast'],
    ['ff02::1', 'multicast'],
    ['0.0.0.0', 'unspecified'],
    ['::', 'unspecified'],
    ['::ffff:8.8.8.8', 'IPv4-mapped'],
    ['::ffff:10.0.0.1', 'IPv4-mapped'],
    ['::127.0.0.1', 'IPv4-compatible loopback'],
    ['::a00:1', 'IPv4-compatible private'],
    ['64:ff9b::7f00:1', 'NAT64 loopback'],
    ['64:ff9b::169.254.169.254', 'NAT64 link-local'],
    ['64:ff9b:1::808:808', 'NAT64 (local use)'],
    ['2002:c0a8:101::1', '6to4 private'],
    ['2002:7f00:1::', '6to4 loopback'],
    ['fec0::1', 'site-local'],
    ['192.0.0.8', 'protocol assignments'],
    ['192.0.2.1', 'documentation'],
    ['198.18.0.1', 'benchmarking'],
    ['198.19.255.254', 'benchmarking'],
    ['198.51.100.7', 'documentation'],
    ['203.0.113.9', 'documentation'],
    ['240.0.0.1', 'reserved'],
    ['255.255.255.255', 'broadcast'],
    // The same forms around a public address stay callable.
    ['::8.8.8.8', null],
    ['64:ff9b::808:808', null],
    ['2002:808:808::1', null],
    ['198.20.0.1', null],
    ['172.32.0.1', null],
    ['100.128.0.1', null],
    ['8.8.8.8', null],
    ['2606:4700::1111', null],
  ])('%s → %s', (ip, kind) => {
    expect(addressRefusal(ip)).toBe(kind);
  });
});
