// The chat gateway's request checks, the forwarding to an OpenAI-compatible server and the
// offline responder that answers when none is configured.
import { isRecord } from '../jwt';

export type Json = Record<string, unknown>;

export const ALIASES = ['orvo-lite', 'orvo-fast'] as const;
export type Alias = (typeof ALIASES)[number];
const ROLES = new Set(['system', 'user', 'assistant', 'tool']);
const FEATURES = new Set(['chat', 'pc_control', 'automation']);
const MAX_MESSAGES = 400;
const MAX_TOOLS = 128;
const MAX_TOKENS = 16384;
/** Largest reply read from the AI server; a chat or a transcript is far smaller. */
export const MAX_UPSTREAM_REPLY_BYTES = 8 * 1024 * 1024;

export const TEXT_UPSTREAM_FAILED = 'AI সার্ভার এখন উত্তর দিচ্ছে না। একটু পর আবার চেষ্টা করুন।';
export const TEXT_UPSTREAM_TIMEOUT = 'AI সার্ভার সময়মতো উত্তর দেয়নি। একটু পর আবার চেষ্টা করুন।';

export interface GatewayRequest {
  model: Alias;
  feature: string;
  messages: Json[];
  tools: Json[] | undefined;
  max_tokens: number;
}

/** The request when it is well formed, else the reason (English, for the caller's log). */
export function checkGatewayRequest(body: unknown): GatewayRequest | string {
  if (!isRecord(body)) return 'body is not an object';
  const model = body.model ?? 'orvo-lite';
  if (!ALIASES.includes(model as Alias)) return 'unknown model';
  const feature = body.feature ?? 'chat';
  if (typeof feature !== 'string' || !FEATURES.has(feature)) return 'unknown feature';
  const { messages, tools } = body;
  if (!Array.isArray(messages) || messages.length === 0 || messages.length > MAX_MESSAGES) {
    return 'messages must be a non-empty list';
  }
  for (const m of messages) {
    if (!isRecord(m) || typeof m.role !== 'string' || !ROLES.has(m.role)) return 'bad message';
    const c = m.content;
    if (!(c === null || c === undefined || typeof c === 'string' || Array.isArray(c))) {
      return 'bad message content';
    }
    if (Array.isArray(c) && !c.every((p) => isRecord(p) && typeof p.type === 'string')) {
      return 'bad content part';
    }
    if (m.tool_calls !== undefined && !Array.isArray(m.tool_calls)) return 'bad tool_calls';
  }
  if (tools !== undefined) {
    if (!Array.isArray(tools) || tools.length > MAX_TOOLS) return 'tools must be a list';
    for (const t of tools) {
      if (!isRecord(t) || !isRecord(t.function) || typeof t.function.name !== 'string') {
        return 'bad tool declaration';
      }
    }
  }
  const maxTokens = body.max_tokens ?? 1024;
  if (typeof maxTokens !== 'number' || !Number.isInteger(maxTokens) || maxTokens < 1) {
    return 'bad max_tokens';
  }
  return {
    model: model as Alias,
    feature,
    messages: messages as Json[],
    tools: tools as Json[] | undefined,
    max_tokens: Math.min(maxTokens, MAX_TOKENS),
  };
}

export interface UpstreamConfig {
  baseUrl: string;
  key: string;
  models: Partial<Record<Alias, string>>;
  transcribeModel: string;
  timeoutMs: number;
}

/** The forwarding settings from the environment; null when no server is configured. */
export function upstreamFromEnv(env: NodeJS.ProcessEnv = process.env): UpstreamConfig | null {
  const baseUrl = env.ORVO_AI_BASE_URL?.trim();
  if (!baseUrl) return null;
  return {
    baseUrl: baseUrl.replace(/\/+$/, ''),
    key: env.ORVO_AI_KEY ?? '',
    models: {
      'orvo-lite': env.ORVO_AI_MODEL_LITE || undefined,
      'orvo-fast': env.ORVO_AI_MODEL_FAST || undefined,
    },
    transcribeModel: env.ORVO_AI_MODEL_TRANSCRIBE || 'whisper-1',
    timeoutMs: Number(env.ORVO_AI_TIMEOUT_MS) > 0 ? Number(env.ORVO_AI_TIMEOUT_MS) : 60_000,
  };
}

export class UpstreamError extends Error {
  constructor(
    readonly status: 502 | 504,
    readonly detail: string,
  ) {
    super(status === 504 ? TEXT_UPSTREAM_TIMEOUT : TEXT_UPSTREAM_FAILED);
  }
}

/** One request to the configured server; the key goes only into its authorization header. */
export async function upstreamFetch(
  cfg: UpstreamConfig,
  path: string,
  init: { body: string | FormData; json: boolean },
): Promise<unknown> {
  const headers: Record<string, string> = {};
  if (cfg.key) headers.authorization = `Bearer ${cfg.key}`;
  if (init.json) headers['content-type'] = 'application/json';
  let res: Response;
  try {
    res = await fetch(cfg.baseUrl + path, {
      method: 'POST',
      headers,
      body: init.body,
      signal: AbortSignal.timeout(cfg.timeoutMs),
      // A redirect could lead the key's request anywhere: none are followed.
      redirect: 'error',
    });
  } catch (e) {
    const name = (e as { name?: string }).name;
    if (name === 'TimeoutError' || name === 'AbortError') throw new UpstreamError(504, 'timeout');
    throw new UpstreamError(502, 'unreachable');
  }
  if (!res.ok) {
    await res.body?.cancel().catch(() => undefined);
    throw new UpstreamError(502, `status ${res.status}`);
  }
  const text = await readCapped(res, MAX_UPSTREAM_REPLY_BYTES);
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new UpstreamError(502, 'reply is not JSON');
  }
}

/** The reply's text, read piece by piece and given up beyond `max` bytes. */
async function readCapped(res: Response, max: number): Promise<string> {
  const declared = Number(res.headers.get('content-length'));
  if (declared > max) {
    await res.body?.cancel().catch(() => undefined);
    throw new UpstreamError(502, 'reply too large');
  }
  if (!res.body) return '';
  const reader = res.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.byteLength;
      if (size > max) {
        await reader.cancel().catch(() => undefined);
        throw new UpstreamError(502, 'reply too large');
      }
      chunks.push(value);
    }
  } catch (e) {
    if (e instanceof UpstreamError) throw e;
    throw new UpstreamError(504, 'timeout while reading');
  }
  return Buffer.concat(chunks).toString('utf8');
}

/** Forwards a chat request with the alias mapped to the configured model. */
export async function forwardChat(cfg: UpstreamConfig, req: GatewayRequest): Promise<Json> {
  const body: Json = {
    model: cfg.models[req.model] ?? req.model,
    messages: req.messages,
    max_tokens: req.max_tokens,
  };
  if (req.tools !== undefined) body.tools = req.tools;
  const reply = await upstreamFetch(cfg, '/chat/completions', {
    body: JSON.stringify(body),
    json: true,
  });
  if (!isRecord(reply) || !Array.isArray(reply.choices)) {
    throw new UpstreamError(502, 'reply has no choices');
  }
  return reply;
}

/** A chat-completions reply holding one assistant message. */
export function completion(model: string, message: Json): Json {
  const calls = Array.isArray(message.tool_calls) && message.tool_calls.length > 0;
  return {
    id: `chatcmpl-${Date.now().toString(36)}`,
    object: 'chat.completion',
    created: Math.floor(Date.now() / 1000),
    model,
    choices: [
      {
        index: 0,
        message: {
          role: 'assistant',
          content: message.content ?? null,
          ...(calls ? { tool_calls: message.tool_calls } : {}),
        },
        finish_reason: calls ? 'tool_calls' : 'stop',
      },
    ],
  };
}
