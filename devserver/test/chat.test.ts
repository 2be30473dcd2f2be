import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  TEXT_BAD_AUDIO,
  TEXT_NO_SPEECH,
  TEXT_NO_TRANSCRIBER,
  createChatPlugin,
} from '../src/chat/index';
import {
  TEXT_UPSTREAM_FAILED,
  TEXT_UPSTREAM_TIMEOUT,
  type UpstreamConfig,
} from '../src/chat/gateway';
import { OFFLINE_PC_OFF } from '../src/chat/offline';
import { type Harness, list, obj, startHarness } from './harness';

const KEY = 'sk-test-5f1e9c0d7a';
const PIC = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ==';
const OPEN_TOOL = {
  type: 'function',
  function: {
    name: 'open',
    description: 'Open an app',
    parameters: {
      type: 'object',
      properties: { target: { type: 'string' } },
      required: ['target'],
    },
  },
};

/** A 16 kHz mono 16-bit WAV of `samples` zero samples, with fields to spoil. */
function wav(
  samples = 1600,
  o: { rate?: number; channels?: number; bits?: number; format?: number } = {},
) {
  const data = samples * 2;
  const b = Buffer.alloc(44 + data);
  b.write('RIFF', 0, 'latin1');
  b.writeUInt32LE(36 + data, 4);
  b.write('WAVE', 8, 'latin1');
  b.write('fmt ', 12, 'latin1');
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(o.format ?? 1, 20);
  b.writeUInt16LE(o.channels ?? 1, 22);
  b.writeUInt32LE(o.rate ?? 16000, 24);
  b.writeUInt32LE((o.rate ?? 16000) * 2, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(o.bits ?? 16, 34);
  b.write('data', 36, 'latin1');
  b.writeUInt32LE(data, 40);
  return b;
}

interface Seen {
  path: string;
  headers: IncomingMessage['headers'];
  body: string;
}

/** An OpenAI-compatible server on 127.0.0.1 that answers as the test says. */
async function fakeUpstream() {
  const seen: Seen[] = [];
  let mode: 'ok' | '500' | 'hang' = 'ok';
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      seen.push({
        path: req.url ?? '',
        headers: req.headers,
        body: Buffer.concat(chunks).toString(),
      });
      if (mode === 'hang') return;
      if (mode === '500') {
        res.writeHead(500, { 'content-type': 'application/json' });
        res.end('{"error":{"message":"boom"}}');
        return;
      }
      res.writeHead(200, { 'content-type': 'application/json' });
      if (req.url === '/v1/audio/transcriptions') {
        res.end(JSON.stringify({ text: 'আমি শুনেছি' }));
        return;
      }
      res.end(
        JSON.stringify({
          id: 'x',
          choices: [
            {
              index: 0,
              finish_reason: 'tool_calls',
              message: {
                role: 'assistant',
                content: null,
                tool_calls: [
                  {
                    id: 'call_9',
                    type: 'function',
                    function: { name: 'open', arguments: '{"target":"notepad"}' },
                  },
                ],
              },
            },
          ],
        }),
      );
    });
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const port = (server.address() as AddressInfo).port;
  return {
    seen,
    url: `http://127.0.0.1:${port}/v1`,
    setMode: (m: typeof mode) => (mode = m),
    close: () =>
      new Promise<void>((r) => {
        server.closeAllConnections();
        server.close(() => r());
      }),
  };
}

describe('ai-gateway forwarding', () => {
  let up: Awaited<ReturnType<typeof fakeUpstream>>;
  let h: Harness;
  let token: string;
  beforeAll(async () => {
    up = await fakeUpstream();
    const upstream: UpstreamConfig = {
      baseUrl: up.url,
      key: KEY,
      models: { 'orvo-lite': 'lite-model', 'orvo-fast': 'fast-model' },
      transcribeModel: 'whisper-test',
      timeoutMs: 400,
    };
    h = await startHarness({ plugins: [createChatPlugin({ upstream })] });
    token = (await h.signIn('01711000001')).access_token;
  });
  afterAll(async () => {
    await h.close();
    await up.close();
  });
  afterEach(() => up.setMode('ok'));

  const messages = [
    { role: 'system', content: 'be short' },
    {
      role: 'user',
      content: [
        { type: 'text', text: 'The screenshot you asked for:' },
        { type: 'image_url', image_url: { url: PIC } },
      ],
    },
  ];

  it.each([
    ['orvo-fast', 'fast-model'],
    ['orvo-lite', 'lite-model'],
  ])('maps %s to %s and passes messages, tools and tool calls unchanged', async (alias, model) => {
    const r = await h.call('/functions/v1/ai-gateway', {
      token,
      body: { model: alias, feature: 'pc_control', messages, tools: [OPEN_TOOL], max_tokens: 300 },
    });
    expect(r.status).toBe(200);
    const sent = up.seen.at(-1)!;
    expect(sent.path).toBe('/v1/chat/completions');
    expect(sent.headers.authorization).toBe(`Bearer ${KEY}`);
    expect(JSON.parse(sent.body)).toEqual({ model, messages, tools: [OPEN_TOOL], max_tokens: 300 });
    const choice = list(obj(r.json).choices)[0];
    expect(obj(choice.message).tool_calls).toEqual([
      {
        id: 'call_9',
        type: 'function',
        function: { name: 'open', arguments: '{"target":"notepad"}' },
      },
    ]);
  });

  it.each([
    ['500', 502, TEXT_UPSTREAM_FAILED],
    ['hang', 504, TEXT_UPSTREAM_TIMEOUT],
  ] as const)('an upstream %s answers %i with a Bangla message', async (mode, status, message) => {
    up.setMode(mode);
    const r = await h.call('/functions/v1/ai-gateway', {
      token,
      body: { model: 'orvo-lite', messages },
    });
    expect(r.status).toBe(status);
    expect(obj(r.json).message).toBe(message);
  });

  it('forwards speech to the transcription endpoint', async () => {
    const r = await h.call('/functions/v1/voice-transcribe', {
      token,
      body: { audio_base64: wav().toString('base64'), mime: 'audio/wav' },
    });
    expect(r.json).toEqual({ text: 'আমি শুনেছি' });
    const sent = up.seen.at(-1)!;
    expect(sent.path).toBe('/v1/audio/transcriptions');
    expect(sent.headers['content-type']).toMatch(/^multipart\/form-data/);
    expect(sent.body).toContain('whisper-test');
  });

  it('never writes the key into its console or request log', async () => {
    const log = await h.call('/__test/requests', { body: {} });
    expect(log.text).not.toContain(KEY);
    expect(h.lines.join('\n')).not.toContain(KEY);
    expect(list(obj(log.json).requests).some((q) => q.path === '/functions/v1/ai-gateway')).toBe(
      true,
    );
  });
});

describe('ai-gateway without an AI server', () => {
  let h: Harness;
  let token: string;
  beforeAll(async () => {
    h = await startHarness({
      plugins: [createChatPlugin({ upstream: null, espeak: 'espeak-ng' })],
    });
    token = (await h.signIn('01711000002')).access_token;
  });
  afterAll(() => h.close());

  const ask = (text: string, tools: unknown[] = [OPEN_TOOL]) =>
    h.call('/functions/v1/ai-gateway', {
      token,
      body: { model: 'orvo-lite', messages: [{ role: 'user', content: text }], tools },
    });
  const message = (r: { json: unknown }) => obj(list(obj(r.json).choices)[0].message);

  it('calls only tools the request offers, then tells the results in Bangla', async () => {
    const called = message(await ask('নোটপ্যাড খোলো'));
    expect(list(called.tool_calls)[0].function).toEqual({
      name: 'open',
      arguments: '{"target":"notepad"}',
    });
    expect(message(await ask('open chrome')).tool_calls).toBeDefined();

    const notOffered = message(await ask('নোটপ্যাড খোলো', []));
    expect(notOffered.tool_calls).toBeUndefined();
    expect(notOffered.content).toBe(OFFLINE_PC_OFF);

    const after = await h.call('/functions/v1/ai-gateway', {
      token,
      body: {
        messages: [
          { role: 'user', content: 'open notepad' },
          {
            role: 'assistant',
            content: null,
            tool_calls: [{ id: 'a', function: { name: 'open', arguments: '{}' } }],
          },
          { role: 'tool', tool_call_id: 'a', name: 'open', content: 'opened notepad' },
        ],
        tools: [OPEN_TOOL],
      },
    });
    expect(message(after).content).toBe('notepad খুলেছি।');
    expect(message(after).tool_calls).toBeUndefined();
  });

  it('answers from the test script first, and logs what came in', async () => {
    const s = await h.call('/__test/ai-script', {
      body: {
        replies: [
          { content: 'scripted' },
          { tool_calls: [{ name: 'write_text_file', arguments: { path: 'a.txt' } }] },
          { status: 503, message: 'ব্যস্ত' },
        ],
      },
    });
    expect(s.status).toBe(200);
    expect(message(await ask('x')).content).toBe('scripted');
    const call = list(message(await ask('y')).tool_calls)[0];
    expect(call.function).toEqual({ name: 'write_text_file', arguments: '{"path":"a.txt"}' });
    expect(typeof call.id).toBe('string');
    const failed = await ask('z');
    expect([failed.status, obj(failed.json).message]).toEqual([503, 'ব্যস্ত']);
    const log = obj((await h.call('/__test/ai-log', { body: { clear: true } })).json);
    expect(
      list(log.requests)
        .slice(-3)
        .map((r) => list(r.messages)[0].content),
    ).toEqual(['x', 'y', 'z']);
  });

  it.each([
    ['no messages', { messages: [] }],
    ['an unknown model', { model: 'gpt-5', messages: [{ role: 'user', content: 'x' }] }],
    ['a bad role', { messages: [{ role: 'root', content: 'x' }] }],
    ['tools not a list', { messages: [{ role: 'user', content: 'x' }], tools: {} }],
    ['bad max_tokens', { messages: [{ role: 'user', content: 'x' }], max_tokens: 'lots' }],
    ['no object', [1, 2]],
  ])('refuses a request with %s', async (_, body) => {
    const r = await h.call('/functions/v1/ai-gateway', { token, body });
    expect(r.status).toBe(400);
  });

  it('needs a signed-in caller for every function', async () => {
    for (const fn of ['ai-gateway', 'voice-transcribe', 'voice-speak']) {
      expect((await h.call(`/functions/v1/${fn}`, { body: { text: 'x' } })).status).toBe(401);
    }
  });

  const spoil = (f: (b: Buffer) => void) => {
    const b = wav();
    f(b);
    return b.toString('base64');
  };
  it.each([
    ['not Base64', '***'],
    ['too short', Buffer.from('RIFF').toString('base64')],
    ['not RIFF', spoil((b) => b.write('RIFX', 0, 'latin1'))],
    ['a wrong RIFF size', spoil((b) => b.writeUInt32LE(10, 4))],
    ['8 kHz', wav(1600, { rate: 8000 }).toString('base64')],
    ['stereo', wav(1600, { channels: 2 }).toString('base64')],
    ['8-bit', wav(1600, { bits: 8 }).toString('base64')],
    ['float samples', wav(1600, { format: 3 }).toString('base64')],
    ['a data chunk past the end', spoil((b) => b.writeUInt32LE(1 << 30, 40))],
    ['no samples', wav(0).toString('base64')],
  ])('refuses speech that is %s', async (_, audio) => {
    const r = await h.call('/functions/v1/voice-transcribe', {
      token,
      body: { audio_base64: audio, mime: 'audio/wav' },
    });
    expect([r.status, obj(r.json).message]).toEqual([400, TEXT_BAD_AUDIO]);
  });

  it('keeps good speech, answers a scripted transcript, else fails in Bangla rather than with an empty text', async () => {
    await h.call('/__test/ai-script', { body: { transcripts: ['থামো'] } });
    const body = { audio_base64: wav(3200).toString('base64'), mime: 'audio/wav' };
    expect((await h.call('/functions/v1/voice-transcribe', { token, body })).json).toEqual({
      text: 'থামো',
    });
    const second = await h.call('/functions/v1/voice-transcribe', { token, body });
    expect([second.status, obj(second.json).message]).toEqual([503, TEXT_NO_TRANSCRIBER]);
    const log = obj((await h.call('/__test/ai-log', { body: {} })).json);
    expect(list(log.audio).map((a) => a.ms)).toEqual([200, 200]);
  });

  it('speaks a text that starts with "-" instead of taking it as an option', async () => {
    const r = await h.call('/functions/v1/voice-speak', {
      token,
      body: { text: '--version please', voice: 'Kore' },
    });
    expect(r.status).toBe(200);
    const audio = Buffer.from(String(obj(r.json).audio_base64), 'base64');
    expect(audio.toString('latin1', 0, 4)).toBe('RIFF');
    // Speech of a few words lasts well over a few hundred milliseconds of 22 kHz audio.
    expect(audio.length).toBeGreaterThan(10_000);
    expect(obj(r.json).mime).toBe('audio/wav');
    const log = obj((await h.call('/__test/ai-log', { body: {} })).json);
    expect(list(log.spoken).at(-1)?.text).toBe('--version please');
  });
});

describe('voice-speak without espeak-ng', () => {
  it('says so clearly', async () => {
    const h = await startHarness({
      plugins: [createChatPlugin({ upstream: null, espeak: '/nonexistent/espeak-ng' })],
    });
    try {
      const token = (await h.signIn('01711000003')).access_token;
      const r = await h.call('/functions/v1/voice-speak', { token, body: { text: 'হ্যালো' } });
      expect([r.status, obj(r.json).message]).toEqual([503, TEXT_NO_SPEECH]);
    } finally {
      await h.close();
    }
  });
});
