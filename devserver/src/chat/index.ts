// The chat gateway and the speech functions of the stand-in.
//
// POST /functions/v1/ai-gateway (signed in) {model, feature?, messages, tools?, max_tokens?}
//   → a chat-completions reply. With ORVO_AI_BASE_URL set it is forwarded to that
//   OpenAI-compatible server (ORVO_AI_KEY, ORVO_AI_MODEL_LITE, ORVO_AI_MODEL_FAST); failures
//   answer 502, a time-out 504. Otherwise scripted replies (--test) or the offline responder.
// POST /functions/v1/voice-transcribe (signed in) {audio_base64, mime} → {text}: a 16 kHz mono
//   16-bit PCM WAV only; scripted transcripts (--test), else the server's
//   /audio/transcriptions when configured, else 503 with a Bangla message.
// POST /functions/v1/voice-speak (signed in) {text, voice?} → {audio_base64, mime}: espeak-ng.
// Test routes (--test only, POST):
//   /__test/ai-script {replies?: [...], transcripts?: [...], user_id?, clear?}: queue gateway
//     replies ({content?, tool_calls?} | {status, message?} | {body}) and transcripts
//     (text | {status, message?}); with user_id only for that account.
//   /__test/ai-log {clear?} → {requests, audio, spoken}: what came in.
import { availableParallelism } from 'node:os';
import { TEXT_BAD_REQUEST, TEXT_SIGNED_OUT } from '../auth';
import { isRecord } from '../jwt';
import type { AuthedUser, FunctionResult, PluginFactory } from '../plugin';
import {
  UpstreamError,
  checkGatewayRequest,
  completion,
  forwardChat,
  upstreamFetch,
  upstreamFromEnv,
  type Json,
  type UpstreamConfig,
} from './gateway';
import { offlineAnswer } from './offline';
import { SpeechUnavailable, synthesize } from './speech';
import { checkWav } from './wav';

export const TEXT_BAD_AUDIO = 'অডিওটা ঠিক নেই: ১৬ kHz, মনো, ১৬-বিট WAV পাঠাতে হবে।';
export const TEXT_NO_TRANSCRIBER =
  'কথা লেখার সার্ভার যুক্ত নেই। লিখে বলুন, অথবা ORVO_AI_BASE_URL দিয়ে AI সার্ভার যুক্ত করুন।';
export const TEXT_NO_SPEECH = 'কণ্ঠ তৈরির প্রোগ্রাম (espeak-ng) এই কম্পিউটারে নেই।';
export const TEXT_SPEECH_FAILED = 'কথাটা বলা গেল না। একটু পর আবার চেষ্টা করুন।';
export const TEXT_SPEECH_BUSY = 'এখন অনেক কথা বলানো হচ্ছে। একটু পর আবার চেষ্টা করুন।';

const MAX_AUDIO_BASE64 = 20 * 1024 * 1024;
const MAX_SPEAK_CHARS = 5000;
const LOG_SIZE = 100;
const AUDIO_LOG_SIZE = 20;
/** Bytes of whole requests and audio the test log keeps; older entries keep only a summary. */
const MAX_LOG_BYTES = 8 * 1024 * 1024;
/**
 * espeak-ng programs run at once (a core is left for the server), requests waiting for one,
 * and of those one account's.
 */
const SPEAK_WORKERS = Math.max(1, Math.min(2, availableParallelism() - 1));
const SPEAK_WAITING = 6;
const SPEAK_PER_ACCOUNT = 3;
const BASE64_RE = /^[A-Za-z0-9+/]*={0,2}$/;
const ANY = '*';

type Scripted = { kind: 'reply'; message: Json } | { kind: 'body'; body: unknown } | Failure;
type Failure = { kind: 'fail'; status: number; message: string };
type ScriptedText = { kind: 'text'; text: string } | Failure;

export interface ChatPluginOptions {
  /** The forwarding settings; by default from the environment. */
  upstream?: UpstreamConfig | null;
  /** The speech program (espeak-ng by default). */
  espeak?: string;
}

function fail(status: number, error: string, message: string): FunctionResult {
  return { status, body: { error, message } };
}

function push<T>(list: T[], item: T, size: number): void {
  list.push(item);
  if (list.length > size) list.splice(0, list.length - size);
}

/**
 * A log of at most `size` entries whose heavy fields (`heavy`) together stay under a byte
 * budget: the oldest entries lose them first and keep their summary.
 */
class BoundedLog {
  readonly entries: Json[] = [];
  private readonly weights = new WeakMap<Json, number>();
  private bytes = 0;

  constructor(
    private readonly size: number,
    private readonly heavy: readonly string[],
  ) {}

  push(entry: Json, weight: number): void {
    this.entries.push(entry);
    this.weights.set(entry, weight);
    this.bytes += weight;
    while (this.entries.length > this.size) this.bytes -= this.weightOf(this.entries.shift()!);
    for (let i = 0; this.bytes > MAX_LOG_BYTES && i < this.entries.length; i++) {
      const old = this.entries[i];
      const w = this.weightOf(old);
      if (w === 0) continue;
      const summary: Json = { ...old, trimmed: true };
      for (const k of this.heavy) delete summary[k];
      this.entries[i] = summary;
      this.bytes -= w;
    }
  }

  clear(): void {
    this.entries.length = 0;
    this.bytes = 0;
  }

  private weightOf(entry: Json): number {
    return this.weights.get(entry) ?? 0;
  }
}

/**
 * A few espeak-ng programs at a time; requests beyond them wait in a short queue, and past that
 * (or past one account's share) are refused at once instead of starting more programs.
 */
class SpeakPool {
  private running = 0;
  private readonly waiting: (() => void)[] = [];
  private readonly perAccount = new Map<string, number>();

  async run<T>(account: string, work: () => Promise<T>): Promise<T | null> {
    const mine = this.perAccount.get(account) ?? 0;
    if (mine >= SPEAK_PER_ACCOUNT) return null;
    if (this.running >= SPEAK_WORKERS && this.waiting.length >= SPEAK_WAITING) return null;
    this.perAccount.set(account, mine + 1);
    try {
      if (this.running >= SPEAK_WORKERS) await new Promise<void>((r) => this.waiting.push(r));
      else this.running++;
      try {
        return await work();
      } finally {
        const next = this.waiting.shift();
        if (next) next();
        else this.running--;
      }
    } finally {
      const left = (this.perAccount.get(account) ?? 1) - 1;
      if (left <= 0) this.perAccount.delete(account);
      else this.perAccount.set(account, left);
    }
  }
}

function failureEntry(e: Json): Failure | null {
  if (e.status === undefined) return null;
  const status = Number(e.status);
  if (!Number.isInteger(status) || status < 400 || status > 599) return null;
  return {
    kind: 'fail',
    status,
    message: typeof e.message === 'string' ? e.message : TEXT_BAD_REQUEST,
  };
}

/** One scripted gateway reply; a tool call may give `arguments` as an object or as text. */
function scriptedReply(e: unknown, n: () => number): Scripted | string {
  if (!isRecord(e)) return 'a reply must be an object';
  const failure = failureEntry(e);
  if (failure) return failure;
  if (e.status !== undefined) return 'status must be 400..599';
  if (e.body !== undefined) return { kind: 'body', body: e.body };
  const message: Json = { content: typeof e.content === 'string' ? e.content : null };
  if (e.tool_calls !== undefined) {
    if (!Array.isArray(e.tool_calls)) return 'tool_calls must be a list';
    message.tool_calls = e.tool_calls.map((c: unknown) => {
      const rec = isRecord(c) ? c : {};
      const fn = isRecord(rec.function) ? rec.function : rec;
      const args = fn.arguments ?? {};
      return {
        ...(rec.id === null ? {} : { id: typeof rec.id === 'string' ? rec.id : `call_s${n()}` }),
        type: 'function',
        function: {
          name: typeof fn.name === 'string' ? fn.name : '',
          arguments: typeof args === 'string' ? args : JSON.stringify(args),
        },
      };
    });
  }
  return { kind: 'reply', message };
}

function scriptedTranscript(e: unknown): ScriptedText | string {
  if (typeof e === 'string') return { kind: 'text', text: e };
  if (isRecord(e)) return failureEntry(e) ?? 'status must be 400..599';
  return 'a transcript is a text or {status, message}';
}

export function createChatPlugin(options: ChatPluginOptions = {}): PluginFactory {
  return (ctx) => {
    const upstream = options.upstream === undefined ? upstreamFromEnv() : options.upstream;
    const replies = new Map<string, Scripted[]>();
    const transcripts = new Map<string, ScriptedText[]>();
    const requests = new BoundedLog(LOG_SIZE, ['messages', 'tools']);
    const audio = new BoundedLog(AUDIO_LOG_SIZE, ['wav_base64']);
    const spoken: Json[] = [];
    const speakPool = new SpeakPool();
    let seq = 0;
    const next = (): number => ++seq;

    const take = <T>(queues: Map<string, T[]>, user: AuthedUser): T | undefined => {
      if (!ctx.test) return undefined;
      for (const key of [user.id, ANY]) {
        const q = queues.get(key);
        if (q && q.length > 0) return q.shift();
      }
      return undefined;
    };

    const upstreamFailure = (e: unknown, what: string): FunctionResult => {
      if (e instanceof UpstreamError) {
        ctx.log(`${what}: upstream ${e.detail}`);
        return fail(e.status, e.status === 504 ? 'upstream_timeout' : 'upstream_error', e.message);
      }
      throw e;
    };

    const gateway = async (
      body: unknown,
      user: AuthedUser,
      bytes: number,
    ): Promise<FunctionResult> => {
      const req = checkGatewayRequest(body);
      if (typeof req === 'string') return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
      if (ctx.test) requests.push({ at: ctx.now(), user_id: user.id, ...req }, bytes);
      const scripted = take(replies, user);
      if (scripted?.kind === 'fail') return fail(scripted.status, 'scripted', scripted.message);
      if (scripted?.kind === 'body') return { body: scripted.body };
      if (scripted) return { body: completion(req.model, scripted.message) };
      if (upstream) {
        try {
          return { body: await forwardChat(upstream, req) };
        } catch (e) {
          return upstreamFailure(e, 'ai-gateway');
        }
      }
      return {
        body: completion(
          req.model,
          offlineAnswer(req, () => `call_offline_${next()}`),
        ),
      };
    };

    const transcribe = async (body: unknown, user: AuthedUser): Promise<FunctionResult> => {
      if (!isRecord(body) || typeof body.audio_base64 !== 'string') {
        return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
      }
      const b64 = body.audio_base64;
      if (b64.length > MAX_AUDIO_BASE64 || b64.length % 4 !== 0 || !BASE64_RE.test(b64)) {
        return fail(400, 'invalid_audio', TEXT_BAD_AUDIO);
      }
      const wav = Buffer.from(b64, 'base64');
      const info = checkWav(wav);
      if (typeof info === 'string') {
        ctx.log(`voice-transcribe: refused audio (${info})`);
        return fail(400, 'invalid_audio', TEXT_BAD_AUDIO);
      }
      if (ctx.test) {
        audio.push(
          { at: ctx.now(), user_id: user.id, bytes: wav.length, ms: info.ms, wav_base64: b64 },
          b64.length,
        );
      }
      const scripted = take(transcripts, user);
      if (scripted?.kind === 'fail') return fail(scripted.status, 'scripted', scripted.message);
      if (scripted) return { body: { text: scripted.text } };
      if (!upstream) return fail(503, 'not_configured', TEXT_NO_TRANSCRIBER);
      const form = new FormData();
      form.append('file', new Blob([wav], { type: 'audio/wav' }), 'speech.wav');
      form.append('model', upstream.transcribeModel);
      try {
        const reply = await upstreamFetch(upstream, '/audio/transcriptions', {
          body: form,
          json: false,
        });
        if (!isRecord(reply) || typeof reply.text !== 'string') {
          throw new UpstreamError(502, 'reply has no text');
        }
        return { body: { text: reply.text } };
      } catch (e) {
        return upstreamFailure(e, 'voice-transcribe');
      }
    };

    const speak = async (body: unknown, user: AuthedUser): Promise<FunctionResult> => {
      if (!isRecord(body)) return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
      const { text, voice } = body;
      if (typeof text !== 'string' || text.trim() === '' || text.length > MAX_SPEAK_CHARS) {
        return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
      }
      if (voice !== undefined && (typeof voice !== 'string' || voice.length > 64)) {
        return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
      }
      try {
        const wav = await speakPool.run(user.id, () => synthesize(text, options.espeak));
        if (wav === null) return fail(429, 'busy', TEXT_SPEECH_BUSY);
        if (ctx.test) {
          push(spoken, { at: ctx.now(), user_id: user.id, text, voice: voice ?? null }, LOG_SIZE);
        }
        return { body: { audio_base64: wav.toString('base64'), mime: 'audio/wav' } };
      } catch (e) {
        ctx.log(`voice-speak: ${(e as Error).message}`);
        if (e instanceof SpeechUnavailable) return fail(503, 'tts_unavailable', TEXT_NO_SPEECH);
        return fail(500, 'tts_failed', TEXT_SPEECH_FAILED);
      }
    };

    const signedIn =
      (fn: (body: unknown, user: AuthedUser, bytes: number) => Promise<FunctionResult>) =>
      (req: {
        user: AuthedUser | null;
        body: unknown;
        rawBody: Buffer;
      }): Promise<FunctionResult> | FunctionResult =>
        req.user
          ? fn(req.body, req.user, req.rawBody.length)
          : fail(401, 'unauthorized', TEXT_SIGNED_OUT);

    return {
      name: 'chat',
      functions: {
        'ai-gateway': signedIn(gateway),
        'voice-transcribe': signedIn(transcribe),
        'voice-speak': signedIn(speak),
      },
      testRoutes: {
        'ai-script': (req) => {
          const b = isRecord(req.body) ? req.body : {};
          const key = typeof b.user_id === 'string' && b.user_id ? b.user_id : ANY;
          if (b.clear === true) {
            replies.clear();
            transcripts.clear();
          }
          const newReplies: Scripted[] = [];
          for (const e of Array.isArray(b.replies) ? b.replies : []) {
            const r = scriptedReply(e, next);
            if (typeof r === 'string') return { status: 400, body: { error: r } };
            newReplies.push(r);
          }
          const newTexts: ScriptedText[] = [];
          for (const e of Array.isArray(b.transcripts) ? b.transcripts : []) {
            const t = scriptedTranscript(e);
            if (typeof t === 'string') return { status: 400, body: { error: t } };
            newTexts.push(t);
          }
          replies.set(key, [...(replies.get(key) ?? []), ...newReplies]);
          transcripts.set(key, [...(transcripts.get(key) ?? []), ...newTexts]);
          return {
            body: {
              replies: replies.get(key)!.length,
              transcripts: transcripts.get(key)!.length,
            },
          };
        },
        'ai-log': (req) => {
          const out = {
            requests: [...requests.entries],
            audio: [...audio.entries],
            spoken: [...spoken],
          };
          if (isRecord(req.body) && req.body.clear === true) {
            requests.clear();
            audio.clear();
            spoken.length = 0;
          }
          return { body: out };
        },
      },
      reset: () => {
        replies.clear();
        transcripts.clear();
        requests.clear();
        audio.clear();
        spoken.length = 0;
      },
    };
  };
}

export const chatPlugin: PluginFactory = createChatPlugin();
