// What a caller can make the stand-in hold or do is bounded: replies of the AI server, request
// bodies, the console, the consent page, speech programs and the test logs. Each over real HTTP.
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createBusinessPlugin } from '../src/business/index';
import { TEXT_UPSTREAM_FAILED, type UpstreamConfig } from '../src/chat/gateway';
import { TEXT_SPEECH_BUSY, createChatPlugin } from '../src/chat/index';
import { makeIntegrationsPlugin } from '../src/integrations/index';
import { type Harness, list, obj, startHarness } from './harness';

const MB = 1024 * 1024;
const tmp = mkdtempSync(join(tmpdir(), 'orvo-bounds-'));
afterAll(() => rmSync(tmp, { recursive: true, force: true }));

/** A 16 kHz mono 16-bit WAV of `ms` milliseconds of silence. */
function wav(ms: number): Buffer {
  const data = Math.round((16000 * ms) / 1000) * 2;
  const b = Buffer.alloc(44 + data);
  b.write('RIFF', 0, 'latin1');
  b.writeUInt32LE(36 + data, 4);
  b.write('WAVEfmt ', 8, 'latin1');
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(16000, 24);
  b.writeUInt32LE(32000, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36, 'latin1');
  b.writeUInt32LE(data, 40);
  return b;
}

/** A shell script standing in for a program. */
function script(name: string, body: string): string {
  const file = join(tmp, name);
  writeFileSync(file, `#!/bin/sh\n${body}\n`);
  chmodSync(file, 0o755);
  return file;
}

type Mode = 'huge' | 'redirect';

/** An OpenAI-compatible server whose answers are too large, or redirects. */
async function badUpstream(): Promise<{ url: string; mode: { now: Mode }; close(): void }> {
  const mode = { now: 'huge' as Mode };
  const ok = (path: string): string =>
    path.includes('transcriptions')
      ? JSON.stringify({ text: 'ঠিক আছে' })
      : JSON.stringify({ choices: [{ index: 0, message: { role: 'assistant', content: 'ok' } }] });
  const server: Server = createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      const path = req.url ?? '';
      if (path.startsWith('/moved')) {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(ok(path));
        return;
      }
      if (mode.now === 'redirect') {
        res.writeHead(307, { location: `/moved${path}` });
        res.end();
        return;
      }
      // Valid JSON of 9 MiB, sent in pieces without a length.
      res.writeHead(200, { 'content-type': 'application/json' });
      const head = path.includes('transcriptions')
        ? '{"text": "'
        : '{"choices": [{"index": 0, "message": {"role": "assistant", "content": "';
      const tail = path.includes('transcriptions') ? '"}' : '"}}]}';
      res.write(head);
      const piece = 'x'.repeat(MB);
      for (let i = 0; i < 9; i++) res.write(piece);
      res.end(tail);
    });
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    mode,
    close: () => {
      server.closeAllConnections();
      server.close();
    },
  };
}

describe('replies of the AI server', { timeout: 30_000 }, () => {
  let up: Awaited<ReturnType<typeof badUpstream>>;
  let h: Harness;
  let token: string;
  beforeAll(async () => {
    up = await badUpstream();
    const upstream: UpstreamConfig = {
      baseUrl: up.url,
      key: 'k',
      models: {},
      transcribeModel: 'w',
      timeoutMs: 10_000,
    };
    h = await startHarness({
      plugins: [
        createChatPlugin({ upstream }),
        createBusinessPlugin({ upstream, pollWaitMs: 10_000 }),
      ],
    });
    token = (await h.signIn('01711000101')).access_token;
  });
  afterAll(async () => {
    await h.close();
    up.close();
  });

  const audio = wav(500).toString('base64');
  it.each([
    ['huge', 'ai-gateway', { messages: [{ role: 'user', content: 'hi' }] }],
    ['huge', 'voice-transcribe', { audio_base64: audio, mime: 'audio/wav' }],
    ['redirect', 'ai-gateway', { messages: [{ role: 'user', content: 'hi' }] }],
    ['redirect', 'voice-transcribe', { audio_base64: audio, mime: 'audio/wav' }],
  ] as const)('a %s reply to %s answers 502', async (mode, name, body) => {
    up.mode.now = mode;
    const r = await h.call(`/functions/v1/${name}`, { token, body });
    expect(r.status).toBe(502);
    expect(obj(r.json).message).toBe(TEXT_UPSTREAM_FAILED);
  });

  it.each(['huge', 'redirect'] as const)('a %s reply fails the manager run', async (mode) => {
    up.mode.now = mode;
    const r = await h.call('/functions/v1/manager', {
      token,
      body: { message: 'আজ কী করব?', request_id: `q-${mode}` },
    });
    expect(obj(r.json)).toMatchObject({ status: 'failed', answer: null });
  });
});

describe('request bodies, the console and the consent page', { timeout: 30_000 }, () => {
  let h: Harness;
  let token: string;
  beforeAll(async () => {
    h = await startHarness({ plugins: [makeIntegrationsPlugin({ env: {} })] });
    token = (await h.signIn('01711000102')).access_token;
  });
  afterAll(() => h.close());

  it('answers a body over 25 MiB with 413 instead of a reset link', async () => {
    for (let i = 0; i < 2; i++) {
      const r = await fetch(`${h.base}/functions/v1/otp-send`, {
        method: 'POST',
        headers: { apikey: h.anonKey, 'content-type': 'application/json' },
        body: Buffer.alloc(26 * MB, 0x20),
      });
      expect(r.status).toBe(413);
      expect(obj(await r.json()).error).toBe('too_large');
    }
    expect((await h.call('/rest/v1/profiles?select=id', { token })).status).toBe(200);
  });

  it('prints the path and the query keys only, never their values', async () => {
    const long = 'v'.repeat(10_000);
    await fetch(`${h.base}/functions/v1/channel-callback?state=SECRET-STATE&code=abc&x=${long}`);
    const line = h.lines.find((l) => l.includes('/functions/v1/channel-callback'))!;
    expect(line).toMatch(/^GET \/functions\/v1\/channel-callback \?state,code,x 400 \d+ms$/);
    const log = await h.call('/__test/requests?path=/functions/v1/channel-callback');
    const path = String(list(obj(log.json).requests)[0].path);
    expect(path).not.toContain('SECRET-STATE');
    expect(path).toContain('state=%5Bredacted%5D');
  });

  const consentUrl = (fields: Record<string, string>): string =>
    `${h.base}/__provider/meta/authorize?${new URLSearchParams({
      redirect_uri: `${h.base}/functions/v1/channel-callback`,
      response_type: 'code',
      client_id: 'app-1',
      state: 's',
      scope: 'pages',
      ...fields,
    })}`;

  it('gives out no code until Allow is pressed', async () => {
    const html = await (await fetch(consentUrl({}))).text();
    expect(html).not.toMatch(/code=/);
    const allow = /id="allow" href="([^"]+)"/.exec(html)![1].replace(/&amp;/g, '&');
    const r = await fetch(allow, { redirect: 'manual' });
    expect(r.status).toBe(302);
    const code = new URL(r.headers.get('location')!).searchParams.get('code')!;
    const exchange = (c: string) =>
      fetch(`${h.base}/__provider/meta/token`, {
        method: 'POST',
        body: JSON.stringify({
          code: c,
          client_id: 'app-1',
          client_secret: 'x',
          redirect_uri: `${h.base}/functions/v1/channel-callback`,
        }),
      });
    expect((await exchange(code)).status).toBe(200);
    expect((await exchange(code)).status).toBe(400);
  });

  it.each([
    ['client_id', 'c'.repeat(8000)],
    ['state', 's'.repeat(8000)],
    ['scope', 'p'.repeat(8000)],
  ])('refuses a consent request with an oversized %s', async (field, value) => {
    expect((await fetch(consentUrl({ [field]: value }))).status).toBe(400);
  });
});

describe('speech programs and the test logs', { timeout: 30_000 }, () => {
  let h: Harness;
  let a: string;
  let b: string;
  const started = join(tmp, 'espeak-runs');
  beforeAll(async () => {
    // Half a second per line, and a note of every start.
    const espeak = script(
      'espeak',
      `cat >/dev/null; echo . >> ${started}; sleep 0.5; head -c 2000 /dev/zero`,
    );
    h = await startHarness({ plugins: [createChatPlugin({ upstream: null, espeak })] });
    a = (await h.signIn('01711000103')).access_token;
    b = (await h.signIn('01711000104')).access_token;
  });
  afterAll(() => h.close());

  const speak = (token: string) =>
    h.call('/functions/v1/voice-speak', { token, body: { text: 'ন'.repeat(5000) } });

  it('runs a few espeak-ng at a time and refuses a burst of 20 beyond that with 429', async () => {
    writeFileSync(started, '');
    const burst = Promise.all(Array.from({ length: 20 }, () => speak(a)));
    await new Promise((r) => setTimeout(r, 100));
    // Another account is still served while the burst runs.
    const t0 = Date.now();
    const other = await speak(b);
    expect(other.status).toBe(200);
    expect(Date.now() - t0).toBeLessThan(3000);
    const statuses = (await burst).map((r) => r.status);
    expect(statuses.filter((s) => s === 200)).toHaveLength(3);
    const refused = (await burst).filter((r) => r.status === 429);
    expect(refused).toHaveLength(17);
    expect(obj(refused[0].json).message).toBe(TEXT_SPEECH_BUSY);
    expect(readFileSync(started, 'utf8').split('\n').filter(Boolean)).toHaveLength(4);
    // After the burst a request is answered at once.
    const t1 = Date.now();
    expect((await speak(a)).status).toBe(200);
    expect(Date.now() - t1).toBeLessThan(1500);
  });

  it('keeps whole gateway requests and audio of test mode within a byte budget', async () => {
    await h.call('/__test/ai-log', { body: { clear: true } });
    const big = 'x'.repeat(3 * MB);
    const sound = wav(90_000).toString('base64'); // about 3.8 MB as Base64
    for (let i = 0; i < 5; i++) {
      await h.call('/functions/v1/ai-gateway', {
        token: a,
        body: { messages: [{ role: 'user', content: `${i}${big}` }] },
      });
      await h.call('/functions/v1/voice-transcribe', {
        token: a,
        body: { audio_base64: sound, mime: 'audio/wav' },
      });
    }
    const log = await h.call('/__test/ai-log', { body: {} });
    expect(log.text.length).toBeLessThan(20 * MB);
    const { requests, audio } = obj(log.json) as { requests: unknown[]; audio: unknown[] };
    expect(requests).toHaveLength(5);
    expect(audio).toHaveLength(5);
    // The newest entries are whole, the oldest kept as summaries.
    expect(JSON.stringify(requests.at(-1))).toContain(`4${big.slice(0, 10)}`);
    expect(obj(audio.at(-1)).wav_base64).toBe(sound);
    expect(obj(requests[0])).toMatchObject({ trimmed: true });
    expect(obj(audio[0])).toMatchObject({ trimmed: true, bytes: wav(90_000).length });
  });
});

describe('the voice list', () => {
  it('is read from espeak-ng once', async () => {
    const dir = mkdtempSync(join(tmp, 'bin-'));
    const runs = join(dir, 'runs');
    writeFileSync(runs, '');
    writeFileSync(
      join(dir, 'espeak-ng'),
      `#!/bin/sh\necho . >> ${runs}\nsleep 0.3\necho 'Pty Language       Age/Gender VoiceName          File                 Other Languages'\necho ' 5  bn              --/M      Bengali            inc/bn'\n`,
    );
    chmodSync(join(dir, 'espeak-ng'), 0o755);
    const path = process.env.PATH;
    process.env.PATH = `${dir}:${path}`;
    const h = await startHarness({ plugins: [makeIntegrationsPlugin({ env: {} })] });
    try {
      const token = (await h.signIn('01711000105')).access_token;
      const fn = (body: unknown) => h.call('/functions/v1/integration-keys', { token, body });
      await fn({ action: 'set', provider: 'elevenlabs', values: { api_key: 'el-key-123456' } });
      for (let i = 0; i < 3; i++) {
        const r = await fn({ action: 'voices', provider: 'elevenlabs' });
        expect(list(obj(r.json).voices)).toEqual([
          { id: 'inc/bn', name: 'Bengali', language: 'bn', gender: 'male' },
        ]);
      }
      expect(readFileSync(runs, 'utf8')).toBe('.\n');
    } finally {
      process.env.PATH = path;
      await h.close();
    }
  });
});
