// The live session client in Chromium against the live stand-in over real WebSockets: start,
// a scripted go-away moved to a new socket without losing events, a dropped socket resumed,
// and a token window that runs out.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'esbuild';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { livePlugin } from '../../devserver/src/live/index';
import { startServer, TEST_SECRET_HEADER, type RunningServer } from '../../devserver/src/server';
import { launchChromium } from './harness/browser';
import { UI_ROOT } from './harness/build';
import { serveStatic, type StaticServer } from './harness/static';

// Runs in the page: a LiveSession wired to the stand-in, with everything it reports kept on
// window.__live for the test to read.
const PAGE_ENTRY = `
import { LiveSession, buildSetup } from './index';

const w = window as unknown as Record<string, unknown>;
w.startLive = async (cfg: { base: string; wsBase: string; anonKey: string; access: string; keepGoing: boolean }) => {
  const log = { events: [] as unknown[], states: [] as string[], ends: [] as unknown[], sockets: 0 };
  const session = new LiveSession({
    token: async (req) => {
      const res = await fetch(cfg.base + '/functions/v1/live-token', {
        method: 'POST',
        headers: { apikey: cfg.anonKey, authorization: 'Bearer ' + cfg.access, 'content-type': 'application/json' },
        body: JSON.stringify(req && req.plain ? { voice: 'Kore', language: 'auto' } : { voice: 'Kore', language: 'bn' }),
      });
      if (!res.ok) throw new Error('live-token ' + res.status);
      return res.json();
    },
    open: (url) => {
      log.sockets++;
      return new WebSocket(url);
    },
    setup: (model, o) => buildSetup(model, o, { system: 'You are a test.', languageRule: 'Speak English.', language: 'en' }),
    keepGoing: () => cfg.keepGoing,
    onState: (s) => log.states.push(s),
    onEvent: (e) => log.events.push(e),
    onEnd: (r) => log.ends.push(r ?? null),
    wsBase: cfg.wsBase,
  });
  w.__live = log;
  w.__session = session;
  await session.start();
};
`;

interface PageLog {
  events: { type: string; text?: string; handle?: string; seconds?: number }[];
  states: string[];
  ends: (string | null)[];
  sockets: number;
}

let server: RunningServer;
let site: StaticServer;
let browser: Browser;
let page: Page;
let bundleDir: string;
let dataDir: string;

async function call(
  path: string,
  body?: unknown,
  access?: string,
): Promise<Record<string, unknown>> {
  const headers: Record<string, string> = {
    apikey: server.anonKey,
    'content-type': 'application/json',
  };
  if (access) headers.authorization = 'Bearer ' + access;
  // Test routes take POST only, with the secret the stand-in made.
  const testRoute = path.startsWith('/__test/');
  if (testRoute) headers[TEST_SECRET_HEADER] = server.testSecret ?? '';
  const res = await fetch(server.url + path, {
    method: body === undefined && !testRoute ? 'GET' : 'POST',
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await res.json()) as Record<string, unknown>;
  if (!res.ok) throw new Error(`${path}: ${res.status} ${JSON.stringify(json)}`);
  return json;
}

async function signIn(phone: string): Promise<string> {
  await call('/functions/v1/otp-send', { phone });
  const sms = await call('/__test/sms?phone=' + encodeURIComponent(phone));
  const session = await call('/functions/v1/otp-verify', { phone, code: sms.code });
  return session.access_token as string;
}

const pageLog = () => page.evaluate(() => (window as unknown as { __live: PageLog }).__live);
const serverLog = async () =>
  (await call('/__test/live-log')) as {
    connections: {
      id: string;
      conversation: string;
      ready: boolean;
      open: boolean;
      handle: string;
    }[];
    conversations: { id: string; connections: string[] }[];
  };
const script = (steps: unknown[]) => call('/__test/live-send', { steps });
const said = (log: PageLog) => log.events.filter((e) => e.type === 'said').map((e) => e.text);

async function startLive(keepGoing: boolean): Promise<void> {
  const access = await signIn('01722000001');
  await page.evaluate(
    (cfg) => (window as unknown as { startLive(c: unknown): Promise<void> }).startLive(cfg),
    {
      base: server.url,
      wsBase: server.url.replace(/^http/, 'ws'),
      anonKey: server.anonKey,
      access,
      keepGoing,
    },
  );
  await expect.poll(async () => (await pageLog()).states).toEqual(['live']);
}

beforeAll(async () => {
  dataDir = await mkdtemp(join(tmpdir(), 'orvo-live-e2e-data-'));
  server = await startServer({
    port: 0,
    test: true,
    dataDir,
    plugins: [livePlugin],
    log: () => {},
  });

  bundleDir = await mkdtemp(join(tmpdir(), 'orvo-live-e2e-'));
  await build({
    stdin: {
      contents: PAGE_ENTRY,
      resolveDir: resolve(UI_ROOT, 'live/session'),
      loader: 'ts',
      sourcefile: 'page.ts',
    },
    bundle: true,
    format: 'esm',
    target: 'es2022',
    outfile: join(bundleDir, 'live.js'),
    // No build-time deployment: the session takes everything it needs as options.
    logLevel: 'warning',
  });
  await writeFile(
    join(bundleDir, 'index.html'),
    '<!doctype html><html><head><meta charset="utf-8"><script type="module" src="/live.js"></script></head><body></body></html>',
  );
  site = await serveStatic(bundleDir);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
  await server?.close();
  if (bundleDir) await rm(bundleDir, { recursive: true, force: true });
  if (dataDir) await rm(dataDir, { recursive: true, force: true });
});

beforeEach(async () => {
  // Close the old page first: its session would otherwise reconnect after the reset.
  await page?.close();
  await call('/__test/reset', {});
  page = await browser.newPage();
  await page.goto(site.url + '/');
  await page.waitForFunction(() => 'startLive' in window);
});

describe('live session in the browser', () => {
  it('starts, moves to a new socket on go-away without losing events, and stops', async () => {
    await startLive(true);
    let log = await pageLog();
    expect(log.events.map((e) => e.type)).toEqual(['ready', 'resume']);
    const firstHandle = log.events[1].handle;

    // The model is speaking when the notice comes, so the move waits for the turn to end.
    await script([
      { type: 'audio', ms: 200 },
      { type: 'said', text: 'before' },
      { type: 'go_away', timeLeft: '20s' },
    ]);
    await expect
      .poll(async () => (await pageLog()).events.some((e) => e.type === 'ending'))
      .toBe(true);
    await new Promise((r) => setTimeout(r, 1200));
    expect((await pageLog()).sockets).toBe(1);
    await script([{ type: 'said', text: 'during' }, { type: 'turn_done' }]);

    await expect
      .poll(async () => (await serverLog()).connections.map((c) => [c.ready, c.open]))
      .toEqual([
        [true, false],
        [true, true],
      ]);
    await script([{ type: 'said', text: 'after' }]);
    await expect.poll(async () => said(await pageLog())).toEqual(['before', 'during', 'after']);

    log = await pageLog();
    expect(log.sockets).toBe(2);
    expect(log.states).toEqual(['live', 'live']);
    expect(log.ends).toEqual([]);
    expect(log.events.filter((e) => e.type === 'ready')).toHaveLength(1);
    const s = await serverLog();
    expect(s.connections[1].handle).toBe(firstHandle);
    expect(s.conversations).toHaveLength(1);
    expect(s.conversations[0].connections).toEqual(s.connections.map((c) => c.id));

    await page.evaluate(() =>
      (window as unknown as { __session: { stop(): void } }).__session.stop(),
    );
    expect((await pageLog()).ends).toEqual([null]);
    await expect.poll(async () => (await serverLog()).connections.every((c) => !c.open)).toBe(true);
  });

  it('resumes after the socket drops', async () => {
    await startLive(true);
    await script([{ type: 'drop' }]);
    await expect
      .poll(async () => (await pageLog()).states)
      .toEqual(['live', 'reconnecting', 'live']);
    await script([{ type: 'said', text: 'back' }]);
    await expect.poll(async () => said(await pageLog())).toEqual(['back']);
    const s = await serverLog();
    expect(s.conversations).toHaveLength(1);
    expect(s.connections).toHaveLength(2);
  });

  it('ends with "window" when the token window runs out', async () => {
    await call('/__test/live-config', { window_seconds: 4 });
    await startLive(false);
    await expect.poll(async () => (await pageLog()).ends, { timeout: 8000 }).toEqual(['window']);
    const s = await serverLog();
    expect(s.connections).toHaveLength(1);
    await expect.poll(async () => (await serverLog()).connections[0].open).toBe(false);
  });
});
