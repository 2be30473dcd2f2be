import { describe, expect, it } from 'vitest';
import {
  LIVE_PATH,
  audioMessage,
  buildSetup,
  convertDeclarations,
  decodeFrame,
  liveUrl,
  modelVersion,
  parseServerMessage,
  pictureMessage,
  textMessage,
  toBase64,
  toolResponseMessage,
  type CallSetup,
  type SetupLevel,
  type ToolDeclaration,
} from './protocol';

const call: CallSetup = {
  system: 'You are Orvo.',
  languageRule: 'Always speak Bangla.',
  language: 'bn',
  voice: 'Puck',
  tools: [
    {
      type: 'function',
      function: {
        name: 'open_app',
        description: 'Open an app',
        parameters: {
          type: 'object',
          properties: { name: { type: 'string' } },
          required: ['name'],
        },
      },
    },
  ],
};

const vad = {
  automaticActivityDetection: {
    startOfSpeechSensitivity: 'START_SENSITIVITY_LOW',
    endOfSpeechSensitivity: 'END_SENSITIVITY_HIGH',
    prefixPaddingMs: 200,
    silenceDurationMs: 600,
  },
};
const wireTools = [
  {
    functionDeclarations: [
      {
        name: 'open_app',
        description: 'Open an app',
        parameters: {
          type: 'OBJECT',
          properties: { name: { type: 'STRING' } },
          required: ['name'],
        },
      },
    ],
  },
];

describe('setup message', () => {
  // Exact expected messages; JSON text comparison also checks the member order.
  it.each<[string, string, SetupLevel, string | undefined, object]>([
    [
      'full, older model, resuming',
      'gemini-live-2.5-flash-preview',
      'full',
      'h-1',
      {
        model: 'models/gemini-live-2.5-flash-preview',
        generationConfig: {
          responseModalities: ['AUDIO'],
          speechConfig: {
            voiceConfig: { prebuiltVoiceConfig: { voiceName: 'Puck' } },
            languageCode: 'bn-IN',
          },
          mediaResolution: 'MEDIA_RESOLUTION_LOW',
        },
        systemInstruction: { parts: [{ text: 'You are Orvo.\nAlways speak Bangla.' }] },
        inputAudioTranscription: { languageCodes: ['bn-IN', 'en-US'] },
        outputAudioTranscription: {},
        realtimeInputConfig: vad,
        contextWindowCompression: { slidingWindow: {} },
        sessionResumption: { handle: 'h-1' },
        tools: wireTools,
      },
    ],
    [
      'full, native audio',
      'models/gemini-2.5-flash-native-audio-preview-09-2025',
      'full',
      undefined,
      {
        model: 'models/gemini-2.5-flash-native-audio-preview-09-2025',
        generationConfig: {
          responseModalities: ['AUDIO'],
          speechConfig: { voiceConfig: { prebuiltVoiceConfig: { voiceName: 'Puck' } } },
          mediaResolution: 'MEDIA_RESOLUTION_LOW',
          thinkingConfig: { thinkingBudget: 0 },
        },
        systemInstruction: { parts: [{ text: 'You are Orvo.\nAlways speak Bangla.' }] },
        inputAudioTranscription: { languageCodes: ['bn-IN', 'en-US'] },
        outputAudioTranscription: {},
        realtimeInputConfig: vad,
        contextWindowCompression: { slidingWindow: {} },
        sessionResumption: {},
        tools: wireTools,
      },
    ],
    [
      'standard, native audio',
      'gemini-2.5-flash-native-audio-preview-09-2025',
      'standard',
      'h-2',
      {
        model: 'models/gemini-2.5-flash-native-audio-preview-09-2025',
        generationConfig: {
          responseModalities: ['AUDIO'],
          speechConfig: { voiceConfig: { prebuiltVoiceConfig: { voiceName: 'Puck' } } },
          mediaResolution: 'MEDIA_RESOLUTION_LOW',
        },
        systemInstruction: { parts: [{ text: 'You are Orvo.\nAlways speak Bangla.' }] },
        inputAudioTranscription: {},
        outputAudioTranscription: {},
        realtimeInputConfig: vad,
        contextWindowCompression: { slidingWindow: {} },
        sessionResumption: { handle: 'h-2' },
        tools: wireTools,
      },
    ],
    [
      'bare drops resumption even with a handle',
      'gemini-3.1-flash-live',
      'bare',
      'h-3',
      {
        model: 'models/gemini-3.1-flash-live',
        generationConfig: {
          responseModalities: ['AUDIO'],
          speechConfig: { voiceConfig: { prebuiltVoiceConfig: { voiceName: 'Puck' } } },
        },
        systemInstruction: { parts: [{ text: 'You are Orvo.\nAlways speak Bangla.' }] },
        inputAudioTranscription: {},
        outputAudioTranscription: {},
        realtimeInputConfig: vad,
        tools: wireTools,
      },
    ],
  ])('%s', (_name, model, extras, handle, expected) => {
    const msg = buildSetup(model, handle ? { handle, extras } : { extras }, call);
    expect(JSON.stringify(msg)).toBe(JSON.stringify({ setup: expected }));
  });

  it.each<[string, SetupLevel, unknown]>([
    ['gemini-3-flash-live', 'full', { thinkingLevel: 'LOW' }],
    ['gemini-3.0-native-audio', 'full', { thinkingLevel: 'LOW' }],
    ['gemini-2.5-flash-native-audio', 'full', { thinkingBudget: 0 }],
    ['gemini-2.0-flash-live-001', 'full', undefined],
    ['gemini-3-flash-live', 'standard', undefined],
  ])('thinking for %s at %s', (model, extras, thinking) => {
    const cfg = buildSetup(model, { extras }, call).setup.generationConfig as Record<
      string,
      unknown
    >;
    expect(cfg.thinkingConfig).toEqual(thinking);
  });

  it.each([
    ['bn', 'bn-IN', ['bn-IN', 'en-US']],
    ['en', 'en-US', ['en-US']],
    ['auto', undefined, undefined],
  ] as const)('language codes for %s', (language, speak, hear) => {
    const { setup } = buildSetup(
      'gemini-live-2.5-flash',
      { extras: 'full' },
      { ...call, language },
    );
    const speech = (setup.generationConfig as { speechConfig: Record<string, unknown> })
      .speechConfig;
    expect(speech.languageCode).toBe(speak);
    expect(setup.inputAudioTranscription).toEqual(hear ? { languageCodes: hear } : {});
  });

  it('uses the default voice and leaves tools out when there are none', () => {
    const { setup } = buildSetup(
      'gemini-live-2.5-flash',
      { extras: 'bare' },
      { ...call, voice: '', tools: [] },
    );
    expect(JSON.stringify(setup.generationConfig)).toContain('"voiceName":"Kore"');
    expect('tools' in setup).toBe(false);
  });

  it.each([
    ['gemini-2.5-flash-native-audio', 2.5],
    ['gemini-live-2.5-flash-preview', 2.5],
    ['models/gemini-3-pro', 3],
    ['gemini-2.0-flash-live-001', 2],
    ['orvo-live', 0],
  ])('version of %s is %d', (model, version) => {
    expect(modelVersion(model)).toBe(version);
  });
});

// A declaration as another module may hand it over: the converter reads whatever is declared.
const declared = (name: string, parameters: unknown, description?: string): ToolDeclaration =>
  ({ type: 'function', function: { name, description, parameters } }) as ToolDeclaration;

describe('function declarations', () => {
  it('converts schemas recursively', () => {
    const out = convertDeclarations([
      declared('content_tool', {
        type: 'OBJECT',
        properties: {
          action: { type: 'string', enum: ['list', 2], description: 'what to do' },
          ids: { type: 'array' },
          tags: { type: 'array', items: { type: 'integer' } },
          input: { type: 'object', description: ' free-form fields ' },
          when: { description: 'untyped' },
          nested: {
            type: 'object',
            properties: {
              deep: { type: 'object', properties: { ok: { type: 'boolean' } }, required: [] },
            },
            required: ['deep'],
          },
        },
        required: ['action'],
      }),
    ]);
    expect(out).toEqual([
      {
        name: 'content_tool',
        description: '',
        parameters: {
          type: 'OBJECT',
          properties: {
            action: { type: 'STRING', description: 'what to do', enum: ['list', '2'] },
            ids: { type: 'ARRAY', items: { type: 'STRING' } },
            tags: { type: 'ARRAY', items: { type: 'INTEGER' } },
            input: { type: 'STRING', description: 'free-form fields  (JSON text)' },
            when: { type: 'STRING', description: 'untyped' },
            nested: {
              type: 'OBJECT',
              properties: { deep: { type: 'OBJECT', properties: { ok: { type: 'BOOLEAN' } } } },
              required: ['deep'],
            },
          },
          required: ['action'],
        },
      },
    ]);
  });

  it.each([
    ['no parameters', undefined],
    ['no properties', { type: 'object', properties: {} }],
    ['properties missing', { type: 'object' }],
  ])('leaves parameters out with %s', (_name, parameters) => {
    const [decl] = convertDeclarations([declared('camera_look', parameters, 'Look')]);
    expect(decl).toEqual({ name: 'camera_look', description: 'Look' });
    expect('parameters' in decl).toBe(false);
  });

  it('describes an object without properties as JSON text even without a description', () => {
    const [decl] = convertDeclarations([
      declared('x', { type: 'object', properties: { a: { type: 'object' } } }),
    ]);
    expect(decl.parameters).toEqual({
      type: 'OBJECT',
      properties: { a: { type: 'STRING', description: '(JSON text)' } },
    });
  });
});

describe('client messages', () => {
  it.each([0, 1, 2, 3, 4, 5, 1280, 7001])(
    'base64 of %d bytes matches the standard encoding',
    (n) => {
      const bytes = new Uint8Array(n).map((_, i) => (i * 37 + 11) & 255);
      expect(toBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
      expect(toBase64(bytes.buffer)).toBe(Buffer.from(bytes).toString('base64'));
    },
  );

  it('encodes a view at its own offset', () => {
    const all = new Uint8Array([9, 9, 1, 2, 3, 9]);
    expect(audioMessage(all.subarray(2, 5))).toEqual({
      realtimeInput: { audio: { data: 'AQID', mimeType: 'audio/pcm;rate=16000' } },
    });
  });

  it.each([
    ['data:image/png;base64,iVBOR\nw0KG', { data: 'iVBOR\nw0KG', mimeType: 'image/png' }],
    ['data:image/jpeg;base64,/9j/', { data: '/9j/', mimeType: 'image/jpeg' }],
    ['/9j/raw', { data: '/9j/raw', mimeType: 'image/jpeg' }],
    [
      'data:image/svg+xml;base64,AAA',
      { data: 'data:image/svg+xml;base64,AAA', mimeType: 'image/jpeg' },
    ],
  ])('picture %#', (input, video) => {
    expect(pictureMessage(input)).toEqual({ realtimeInput: { video } });
  });

  it('frames a text turn', () => {
    expect(textMessage('হ্যালো')).toEqual({
      clientContent: { turns: [{ role: 'user', parts: [{ text: 'হ্যালো' }] }], turnComplete: true },
    });
  });

  it('cuts tool results to 8000 characters without splitting a pair', () => {
    const msg = toolResponseMessage([
      { id: 'a', name: 'read_file', output: 'x'.repeat(9000) },
      { id: 'b', name: 'list', output: 'y'.repeat(7999) + '😀' },
      { id: 'c', name: 'ok', output: 'done' },
    ]);
    const [a, b, c] = msg.toolResponse.functionResponses;
    expect(a).toEqual({ id: 'a', name: 'read_file', response: { result: 'x'.repeat(8000) } });
    expect(b.response.result).toBe('y'.repeat(7999));
    expect(c.response.result).toBe('done');
  });

  it('builds the endpoint with the token encoded', () => {
    expect(liveUrl('wss://live.example/', 'a+b/c=')).toBe(
      'wss://live.example' + LIVE_PATH + '?access_token=a%2Bb%2Fc%3D',
    );
  });
});

describe('server messages', () => {
  it('derives every event in the fixed order', () => {
    const events = parseServerMessage({
      error: { message: 'quota' },
      sessionResumptionUpdate: { resumable: true, newHandle: 'h9' },
      goAway: { timeLeft: '12.5s' },
      toolCallCancellation: { ids: ['c1', 7] },
      toolCall: {
        functionCalls: [
          { id: 'c1', name: 'open_app', args: { name: 'x' } },
          { name: 'camera_look', args: 'bad' },
        ],
      },
      serverContent: {
        turnComplete: true,
        outputTranscription: { text: 'ok' },
        modelTurn: {
          parts: [
            { inlineData: { data: 'AAA=', mimeType: 'audio/pcm;rate=16000' } },
            { text: 'thinking' },
            { inlineData: { data: 'BBB=', mimeType: 'audio/pcm' } },
            { inlineData: { data: 'CCC=', mimeType: 'image/png' } },
            { inlineData: { data: '', mimeType: 'audio/pcm' } },
          ],
        },
        inputTranscription: { text: 'hi' },
        interrupted: true,
        generationComplete: true,
      },
      setupComplete: {},
      usageMetadata: { totalTokenCount: 5 },
    });
    expect(events).toEqual([
      { type: 'ready' },
      { type: 'interrupted' },
      { type: 'heard', text: 'hi' },
      { type: 'audio', data: 'AAA=', rate: 16000 },
      { type: 'audio', data: 'BBB=', rate: 24000 },
      { type: 'said', text: 'ok' },
      { type: 'turn_done' },
      {
        type: 'tool_call',
        calls: [
          { id: 'c1', name: 'open_app', args: { name: 'x' } },
          { id: '', name: 'camera_look', args: {} },
        ],
      },
      { type: 'tool_cancel', ids: ['c1', '7'] },
      { type: 'ending', seconds: 12.5 },
      { type: 'resume', handle: 'h9' },
      { type: 'error', message: 'quota' },
    ]);
  });

  it.each([
    [{ goAway: {} }, [{ type: 'ending', seconds: 0 }]],
    [{ goAway: { timeLeft: 'soon' } }, [{ type: 'ending', seconds: 0 }]],
    [{ goAway: { timeLeft: '30s' } }, [{ type: 'ending', seconds: 30 }]],
    [{ error: 'plain text' }, [{ type: 'error', message: 'plain text' }]],
    [{ error: { code: 3 } }, [{ type: 'error', message: '{"code":3}' }]],
    [{ sessionResumptionUpdate: { resumable: false, newHandle: 'h' } }, []],
    [{ sessionResumptionUpdate: { resumable: true, newHandle: '' } }, []],
    [{ serverContent: { inputTranscription: { text: '' }, turnComplete: 'yes' } }, []],
    [{ toolCall: { functionCalls: [] } }, []],
  ])('reads %j', (msg, events) => {
    expect(parseServerMessage(msg)).toEqual(events);
  });

  it.each([
    null,
    5,
    'text',
    [],
    { serverContent: 5 },
    {
      serverContent: {
        modelTurn: {
          parts: [null, 5, { inlineData: null }, { inlineData: { data: 5, mimeType: 7 } }],
        },
      },
    },
    { serverContent: { modelTurn: { parts: 'x' } } },
    { toolCall: { functionCalls: [null, 'x'] } },
    { toolCallCancellation: { ids: 'x' } },
    { goAway: 'x' },
  ])('never throws on malformed %j', (msg) => {
    expect(() => parseServerMessage(msg)).not.toThrow();
  });

  it('decodes byte frames as UTF-8 and skips what is not JSON', () => {
    const text = JSON.stringify({ serverContent: { outputTranscription: { text: 'আমি' } } });
    expect(decodeFrame(new TextEncoder().encode(text).buffer)).toEqual(JSON.parse(text));
    expect(decodeFrame(new TextEncoder().encode(text))).toEqual(JSON.parse(text));
    const bad = new Uint8Array([
      ...new TextEncoder().encode('{"t":"a'),
      0xff,
      ...new TextEncoder().encode('b"}'),
    ]);
    expect(decodeFrame(bad)).toEqual({ t: 'a\ufffdb' });
    expect(decodeFrame('not json')).toBeUndefined();
    expect(decodeFrame(42)).toBeUndefined();
  });
});
