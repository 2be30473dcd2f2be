// The Gemini Live wire protocol as this app speaks it: the endpoint, the setup message, the
// client messages and the events derived from server messages. Pure functions, no socket.
import type { ToolDeclaration } from '../../backend/chat';
import { DEFAULT_VOICE, type ReplyLanguage } from '../vocab/language';

export type { ReplyLanguage, ToolDeclaration };

/** Path of the constrained (ephemeral-token) Live endpoint. */
export const LIVE_PATH =
  '/ws/google.ai.generativelanguage.v1alpha.GenerativeService.BidiGenerateContentConstrained';

export const DEFAULT_AUDIO_RATE = 24000;
export const MIC_MIME = 'audio/pcm;rate=16000';
/** Tool results longer than this are cut before they reach the model. */
export const TOOL_RESULT_MAX = 8000;

/** How rich the setup message is: the server may refuse the richer ones. */
export type SetupLevel = 'full' | 'standard' | 'bare';

/** Spoken-language code and transcription hints per reply language. */
const LANGUAGE_CODES: Record<ReplyLanguage, { speak?: string; hear?: string[] }> = {
  bn: { speak: 'bn-IN', hear: ['bn-IN', 'en-US'] },
  en: { speak: 'en-US', hear: ['en-US'] },
  auto: {},
};

/** Builds the socket URL for one token. */
export function liveUrl(base: string, token: string): string {
  return base.replace(/\/+$/, '') + LIVE_PATH + '?access_token=' + encodeURIComponent(token);
}

/** The version number in a model name ("gemini-2.5-flash..." → 2.5); 0 when it has none. */
export function modelVersion(model: string): number {
  const m = /gemini-(?:live-)?(\d+(?:\.\d+)?)/.exec(model);
  return m ? Number(m[1]) : 0;
}

// ---------------------------------------------------------------- tool declarations

export interface WireFunctionDeclaration {
  name: string;
  description: string;
  parameters?: unknown;
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function hasProperties(schema: Record<string, unknown>): boolean {
  return isRecord(schema.properties) && Object.keys(schema.properties).length > 0;
}

/**
 * Converts a JSON schema to the Live API's schema form. An object without properties cannot be
 * declared there, so it travels as JSON text and the receiver parses it back.
 */
export function convertSchema(schema: unknown): unknown {
  if (!isRecord(schema)) return schema;
  const type = typeof schema.type === 'string' ? schema.type.toLowerCase() : 'string';
  const described = typeof schema.description === 'string';
  if (type === 'object' && !hasProperties(schema)) {
    const text = (described ? (schema.description as string) : '') + ' (JSON text)';
    return { type: 'STRING', description: text.trim() };
  }
  const out: Record<string, unknown> = { type: type.toUpperCase() };
  if (described) out.description = schema.description;
  if (Array.isArray(schema.enum) && schema.enum.length > 0)
    out.enum = schema.enum.map((v) => String(v));
  if (type === 'array')
    out.items = schema.items === undefined ? { type: 'STRING' } : convertSchema(schema.items);
  if (type === 'object') {
    const props: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(schema.properties as Record<string, unknown>)) {
      props[key] = convertSchema(value);
    }
    out.properties = props;
    if (Array.isArray(schema.required) && schema.required.length > 0)
      out.required = schema.required;
  }
  return out;
}

/** Turns the app's tool declarations into the setup message's function declarations. */
export function convertDeclarations(tools: readonly ToolDeclaration[]): WireFunctionDeclaration[] {
  return tools.map(({ function: fn }) => {
    const out: WireFunctionDeclaration = { name: fn.name, description: fn.description ?? '' };
    const parameters: unknown = fn.parameters;
    if (isRecord(parameters) && hasProperties(parameters))
      out.parameters = convertSchema(parameters);
    return out;
  });
}

// ---------------------------------------------------------------- setup message

/** What a call contributes to its setup messages. */
export interface CallSetup {
  /** The call's system text. */
  system: string;
  /** The language rule for the reply language, appended to the system text. */
  languageRule: string;
  language: ReplyLanguage;
  /** Voice name; "Kore" when empty. */
  voice?: string;
  tools?: readonly ToolDeclaration[];
}

export interface SetupOptions {
  /** Resumption handle; absent for a fresh session. */
  handle?: string;
  extras: SetupLevel;
}

/** The first message of every socket, members in the order the service documents them. */
export function buildSetup(
  model: string,
  options: SetupOptions,
  call: CallSetup,
): { setup: Record<string, unknown> } {
  const { extras, handle } = options;
  const rich = extras !== 'bare';
  const nativeAudio = model.includes('native-audio');
  const codes = LANGUAGE_CODES[call.language] ?? {};

  const speechConfig: Record<string, unknown> = {
    voiceConfig: { prebuiltVoiceConfig: { voiceName: call.voice || DEFAULT_VOICE } },
  };
  if (rich && !nativeAudio && codes.speak) speechConfig.languageCode = codes.speak;

  const generationConfig: Record<string, unknown> = { responseModalities: ['AUDIO'], speechConfig };
  if (rich) generationConfig.mediaResolution = 'MEDIA_RESOLUTION_LOW';
  if (extras === 'full') {
    if (modelVersion(model) >= 3) generationConfig.thinkingConfig = { thinkingLevel: 'LOW' };
    else if (nativeAudio) generationConfig.thinkingConfig = { thinkingBudget: 0 };
  }

  const setup: Record<string, unknown> = {
    model: model.startsWith('models/') ? model : 'models/' + model,
    generationConfig,
    systemInstruction: { parts: [{ text: call.system + '\n' + call.languageRule }] },
    inputAudioTranscription: extras === 'full' && codes.hear ? { languageCodes: codes.hear } : {},
    outputAudioTranscription: {},
    realtimeInputConfig: {
      automaticActivityDetection: {
        startOfSpeechSensitivity: 'START_SENSITIVITY_LOW',
        endOfSpeechSensitivity: 'END_SENSITIVITY_HIGH',
        prefixPaddingMs: 200,
        silenceDurationMs: 600,
      },
    },
  };
  if (rich) {
    setup.contextWindowCompression = { slidingWindow: {} };
    setup.sessionResumption = handle ? { handle } : {};
  }
  if (call.tools && call.tools.length > 0)
    setup.tools = [{ functionDeclarations: convertDeclarations(call.tools) }];
  return { setup };
}

// ---------------------------------------------------------------- client messages

const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

/** Standard base64 with "=" padding. */
export function toBase64(input: ArrayBuffer | ArrayBufferView): string {
  const bytes = ArrayBuffer.isView(input)
    ? new Uint8Array(input.buffer, input.byteOffset, input.byteLength)
    : new Uint8Array(input);
  const parts: string[] = [];
  let chunk = '';
  const full = bytes.length - (bytes.length % 3);
  for (let i = 0; i < full; i += 3) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    chunk += B64[n >> 18] + B64[(n >> 12) & 63] + B64[(n >> 6) & 63] + B64[n & 63];
    if (chunk.length >= 8192) {
      parts.push(chunk);
      chunk = '';
    }
  }
  const rest = bytes.length - full;
  if (rest === 1) {
    const n = bytes[full] << 16;
    chunk += B64[n >> 18] + B64[(n >> 12) & 63] + '==';
  } else if (rest === 2) {
    const n = (bytes[full] << 16) | (bytes[full + 1] << 8);
    chunk += B64[n >> 18] + B64[(n >> 12) & 63] + B64[(n >> 6) & 63] + '=';
  }
  parts.push(chunk);
  return parts.join('');
}

/** One microphone piece (16-bit little-endian mono at 16 kHz). */
export function audioMessage(pcm: ArrayBuffer | ArrayBufferView) {
  return { realtimeInput: { audio: { data: toBase64(pcm), mimeType: MIC_MIME } } };
}

/** A picture from a data URL; anything else is passed as JPEG data as it is. */
export function pictureMessage(dataUrl: string) {
  const m = /^data:(image\/[a-z]+);base64,(.*)$/s.exec(dataUrl);
  const video = m ? { data: m[2], mimeType: m[1] } : { data: dataUrl, mimeType: 'image/jpeg' };
  return { realtimeInput: { video } };
}

/** A complete user turn of text. */
export function textMessage(text: string) {
  return { clientContent: { turns: [{ role: 'user', parts: [{ text }] }], turnComplete: true } };
}

export interface ToolResult {
  id: string;
  name: string;
  output: string;
}

/** Cuts a text to `max` UTF-16 units without leaving half of a surrogate pair at the end. */
function cut(text: string, max: number): string {
  if (text.length <= max) return text;
  const code = text.charCodeAt(max - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? max - 1 : max);
}

/** The results of all calls of one tool-call message, in one message. */
export function toolResponseMessage(results: readonly ToolResult[]) {
  return {
    toolResponse: {
      functionResponses: results.map((r) => ({
        id: r.id,
        name: r.name,
        response: { result: cut(String(r.output), TOOL_RESULT_MAX) },
      })),
    },
  };
}

// ---------------------------------------------------------------- server messages

export interface ToolCall {
  id: string;
  name: string;
  args: Record<string, unknown>;
}

export type LiveEvent =
  | { type: 'ready' }
  | { type: 'interrupted' }
  | { type: 'heard'; text: string }
  | { type: 'audio'; data: string; rate: number }
  | { type: 'said'; text: string }
  | { type: 'turn_done' }
  | { type: 'tool_call'; calls: ToolCall[] }
  | { type: 'tool_cancel'; ids: string[] }
  | { type: 'ending'; seconds: number }
  | { type: 'resume'; handle: string }
  | { type: 'error'; message: string };

const utf8 = new TextDecoder('utf-8');

// Tag test rather than instanceof: buffers may come from another realm (worker, test runner).
function isArrayBuffer(v: unknown): v is ArrayBuffer {
  return Object.prototype.toString.call(v) === '[object ArrayBuffer]';
}

/**
 * Reads one frame: text as it is, bytes as UTF-8 (bad sequences become U+FFFD). Returns
 * undefined for anything that is not JSON.
 */
export function decodeFrame(data: unknown): unknown {
  let text: string;
  if (typeof data === 'string') text = data;
  else if (isArrayBuffer(data) || ArrayBuffer.isView(data)) text = utf8.decode(data);
  else return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function nonEmptyText(v: unknown): string | undefined {
  return typeof v === 'string' && v !== '' ? v : undefined;
}

function transcript(v: unknown): string | undefined {
  return isRecord(v) ? nonEmptyText(v.text) : undefined;
}

function present(v: unknown): boolean {
  return v !== undefined && v !== null;
}

/** The leading number of a duration such as "12.5s"; 0 when there is none. */
function leadingSeconds(v: unknown): number {
  const m = /^\s*(\d+(?:\.\d*)?|\.\d+)/.exec(typeof v === 'string' ? v : '0s');
  return m ? Number(m[1]) : 0;
}

function errorText(v: unknown): string {
  if (isRecord(v) && present(v.message))
    return typeof v.message === 'string' ? v.message : JSON.stringify(v.message);
  if (typeof v === 'string') return v;
  return JSON.stringify(v);
}

/** Derives the session events of one parsed server message, in their fixed order. */
export function parseServerMessage(msg: unknown): LiveEvent[] {
  if (!isRecord(msg)) return [];
  const events: LiveEvent[] = [];
  if (present(msg.setupComplete)) events.push({ type: 'ready' });

  const sc = isRecord(msg.serverContent) ? msg.serverContent : {};
  if (sc.interrupted === true) events.push({ type: 'interrupted' });
  const heard = transcript(sc.inputTranscription);
  if (heard) events.push({ type: 'heard', text: heard });
  const turn = isRecord(sc.modelTurn) ? sc.modelTurn : {};
  if (Array.isArray(turn.parts)) {
    for (const part of turn.parts) {
      const inline = isRecord(part) && isRecord(part.inlineData) ? part.inlineData : undefined;
      if (!inline) continue;
      const data = nonEmptyText(inline.data);
      const mime = typeof inline.mimeType === 'string' ? inline.mimeType : '';
      if (!data || !mime.startsWith('audio/')) continue;
      const rate = /rate=(\d+)/.exec(mime);
      events.push({ type: 'audio', data, rate: rate ? Number(rate[1]) : DEFAULT_AUDIO_RATE });
    }
  }
  const said = transcript(sc.outputTranscription);
  if (said) events.push({ type: 'said', text: said });
  if (sc.turnComplete === true) events.push({ type: 'turn_done' });

  const calls = isRecord(msg.toolCall) ? msg.toolCall.functionCalls : undefined;
  if (Array.isArray(calls) && calls.length > 0) {
    events.push({
      type: 'tool_call',
      calls: calls.map((c) => {
        const call = isRecord(c) ? c : {};
        return {
          id: typeof call.id === 'string' ? call.id : present(call.id) ? String(call.id) : '',
          name:
            typeof call.name === 'string' ? call.name : present(call.name) ? String(call.name) : '',
          args: isRecord(call.args) ? call.args : {},
        };
      }),
    });
  }
  if (isRecord(msg.toolCallCancellation) && Array.isArray(msg.toolCallCancellation.ids)) {
    events.push({ type: 'tool_cancel', ids: msg.toolCallCancellation.ids.map((id) => String(id)) });
  }
  if (present(msg.goAway)) {
    const left = isRecord(msg.goAway) ? msg.goAway.timeLeft : undefined;
    events.push({ type: 'ending', seconds: leadingSeconds(left ?? '0s') });
  }
  const update = isRecord(msg.sessionResumptionUpdate) ? msg.sessionResumptionUpdate : {};
  const handle = nonEmptyText(update.newHandle);
  if (update.resumable === true && handle) events.push({ type: 'resume', handle });
  if (present(msg.error)) events.push({ type: 'error', message: errorText(msg.error) });
  return events;
}
