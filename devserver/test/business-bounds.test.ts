// One account's burst of manager questions or automation runs holds a few links at once; the
// rest are refused at once with a Bangla reason, and others are still served.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import {
  createServer as createHttp,
  type Server as HttpServer,
  type ServerResponse,
} from 'node:http';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  MAX_AUTOMATION_RUNS_PER_ACCOUNT,
  TEXT_AUTOMATION_BUSY,
  TEXT_MANAGER_BUSY,
  createBusinessPlugin,
} from '../src/business/index';
import { MAX_RUNNING_PER_ACCOUNT } from '../src/business/manager';
import { type Harness, list, obj, selfSignedCert, startHarness } from './harness';

const SLOW_MS = 1500;
let dir: string;
let hook: Server;
let model: HttpServer;
let h: Harness;
let a: string;
let b: string;
/** Links open at the receivers right now, and the most seen at once. */
const open = { now: 0, most: 0 };

function slowly(res: ServerResponse): void {
  open.now++;
  open.most = Math.max(open.most, open.now);
  setTimeout(() => {
    open.now--;
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ ok: true, choices: [{ index: 0, message: { content: 'ঠিক আছে' } }] }));
  }, SLOW_MS);
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'orvo-busy-'));
  const { certFile, keyFile } = selfSignedCert(dir, 'DNS:hook.test');
  hook = createServer({ key: readFileSync(keyFile), cert: readFileSync(certFile) }, (req, res) =>
    req.resume().on('end', () => slowly(res)),
  );
  model = createHttp((req, res) => req.resume().on('end', () => slowly(res)));
  await new Promise<void>((r) => hook.listen(0, '127.0.0.1', r));
  await new Promise<void>((r) => model.listen(0, '127.0.0.1', r));
  h = await startHarness({
    plugins: [
      createBusinessPlugin({
        upstream: {
          baseUrl: `http://127.0.0.1:${(model.address() as AddressInfo).port}`,
          key: '',
          models: {},
          transcribeModel: '',
          timeoutMs: 10_000,
        },
        resolve: () => Promise.resolve([{ address: '127.0.0.1', family: 4 }]),
        allowHosts: ['hook.test'],
        caFile: certFile,
        pollWaitMs: 50,
      }),
    ],
  });
  a = (await h.signIn('01711000301')).access_token;
  b = (await h.signIn('01711000302')).access_token;
}, 30_000);

afterAll(async () => {
  await h?.close();
  for (const s of [hook, model]) {
    s?.closeAllConnections();
    await new Promise((r) => s?.close(r));
  }
  rmSync(dir, { recursive: true, force: true });
});

async function automation(token: string): Promise<string> {
  const r = await h.call('/rest/v1/automations', {
    token,
    body: {
      name: 'slow',
      webhook_url: `https://hook.test:${(hook.address() as AddressInfo).port}/slow`,
    },
    headers: { prefer: 'return=representation' },
  });
  return String(list(r.json)[0].id);
}

describe('per-account limits under a burst of 20', { timeout: 30_000 }, () => {
  it.each([
    [
      'automation runs',
      MAX_AUTOMATION_RUNS_PER_ACCOUNT,
      TEXT_AUTOMATION_BUSY,
      async (token: string) => {
        const id = await automation(token);
        return () => h.call('/functions/v1/automation-run', { token, body: { automation_id: id } });
      },
    ],
    [
      'manager questions',
      MAX_RUNNING_PER_ACCOUNT,
      TEXT_MANAGER_BUSY,
      (token: string) => {
        let n = 0;
        return Promise.resolve(() =>
          h.call('/functions/v1/manager', {
            token,
            body: { message: 'কী করব?', request_id: `r${token.slice(-6)}-${n++}` },
          }),
        );
      },
    ],
  ])('%s: a few at once, the rest 429', async (_what, most, message, prepare) => {
    const mine = await prepare(a);
    const theirs = await prepare(b);
    open.most = 0;
    const burst = await Promise.all(Array.from({ length: 20 }, () => mine()));
    const refused = burst.filter((r) => r.status === 429);
    expect(refused).toHaveLength(20 - most);
    expect(obj(refused[0].json).message).toBe(message);
    // Another account still gets its own run while the burst's are going.
    expect((await theirs()).status).toBe(200);
    expect(open.most).toBeLessThanOrEqual(most + 1);
    // After the burst a normal request is answered at once.
    const t0 = Date.now();
    expect((await h.call('/rest/v1/profiles?select=id', { token: a })).status).toBe(200);
    expect(Date.now() - t0).toBeLessThan(500);
    await new Promise((r) => setTimeout(r, SLOW_MS + 200));
    expect((await mine()).status).toBe(200);
  });
});
