// The API client: the one object through which the front end talks to the backend service.
// It holds the signed-in session, keeps the access token fresh (one shared refresh for all
// callers), frames every request the same way and turns error answers into `ApiError`.
// Tokens and PINs are never logged or put into error texts.
//
// Exports:
//   createApiClient(deps) / ApiClient    the client; the program's one instance is `api` in ./client
//   ApiClientDeps                        apiUrl, anonKey, store (session store), fetchImpl, clock, uuid
//   CallOptions                          method, headers, body, auth
//   ApiError, errorText, TEXT_* / CODE_*  re-exported from ./errors
//   Session                              re-exported from ./storage
//   Row, PcTask, Automation, RunAutomationReply, InboxItem, Brand, Channel, Video,
//   VideoIdea, AutopilotLogRow, ApprovalRecord, LiveToken, SpeakResult,
//   ChatMessage, ChatPart, ToolCall, ToolDeclaration, ChatOptions, InboxOptions, IntegrationKeys
//   MANAGER_STILL_RUNNING, MANAGER_FAILED, MANAGER_MAX_POLLS, TOKEN_MARGIN_S
//
// Session operations: signedIn, userId, signOut() (revokes on the server, best effort),
//   setSession(s), accessToken(), refresh(force),
//   call(path, options, retried), onSessionChange(listener).
// Login (used by the login screen): sendCode(phone), verifyCode(phone, code) → {newUser},
//   loginWithPin(phone, pin), setPin(pin), also reachable as otpSend, otpVerify, pinLogin,
//   pinSet (the backend functions' names); isOwner(). Sign-in stores the session at once.
// Speech and live: transcribe, speak, liveToken. Chat gateway: chat, chatWithTools. diag.
// Phone requests: pcHeartbeat, pcTasks, pcTask, claimPcTask, updatePcTask.
// Manager: askManager(message, onWait). Automations: automations, addAutomation,
//   deleteAutomation, runAutomation.
// Content: brands, saveBrand, deleteBrand, channels, saveChannel, videos, addVideos,
//   renderVideo, reviewVideo, connectChannel, connectDrive, driveLibrary, postVideo,
//   integrationKeys, setIntegrationKey, deleteIntegrationKey, testIntegrationKey,
//   providerVoices, learnNow, setupStatus, approvals, decide, runAutopilot, autopilotLog,
//   resetTrust, setVideoStatus.
// Inbox: inbox({onlyOpen, limit}), setInboxStatus.
// Addresses shown but never called: channelCallbackUrl, inboxAddUrl.

import { approvalFromRow, type ApprovalRecord } from './approval';
import {
  ApiError,
  CODE_BAD_REPLY,
  CODE_GENERIC,
  CODE_OFFLINE,
  CODE_REFRESH_FAILED,
  CODE_SESSION_EXPIRED,
  CODE_SIGNED_OUT,
  TEXT_GENERIC_ERROR,
  TEXT_NETWORK,
  TEXT_REFRESH_FAILED,
  TEXT_SESSION_EXPIRED,
  TEXT_SIGNED_OUT,
} from './errors';
import { DEFAULT_VOICE, type ChatMessage, type ToolDeclaration } from './chat';
import { randomUuid, type Session, type SessionStore } from './storage';

export * from './errors';
export type { Session, SessionStore } from './storage';
export type { ApprovalRecord } from './approval';
export { DEFAULT_VOICE } from './chat';
export type { ChatMessage, ChatPart, ToolCall, ToolDeclaration } from './chat';

/** A token counts as stale this many seconds before it runs out. */
export const TOKEN_MARGIN_S = 60;
/** Lifetime assumed when a token reply does not say. */
const DEFAULT_EXPIRES_IN_S = 3600;
export const MANAGER_MAX_POLLS = 8;
export const MANAGER_STILL_RUNNING = 'ম্যানেজার এখনো কাজ করছে; একটু পরে আবার জিজ্ঞেস করুন।';
export const MANAGER_FAILED = 'ম্যানেজার এই মুহূর্তে উত্তর দিতে পারেনি। একটু পরে আবার চেষ্টা করুন।';
const MANAGER_EMPTY_ANSWER = '…';
const DIAG_DEVICE_MAX = 80;

// ---- records -------------------------------------------------------------------------------

/** A decoded JSON object as the backend sent it. */
export type Row = Record<string, unknown>;

export interface PcTask extends Row {
  id: string;
  text: string;
  status: string;
  answer?: boolean | null;
  result?: string | null;
  created_at: string;
}

export interface Automation extends Row {
  id: string;
  name: string;
  description: string;
  webhook_url: string;
  enabled: boolean;
}

export interface RunAutomationReply extends Row {
  ok?: boolean;
  status?: number;
  result?: unknown;
}

export interface InboxItem extends Row {
  id: string;
  kind: string;
  source: string;
  external_id?: string | null;
  title: string;
  name?: string | null;
  phone?: string | null;
  email?: string | null;
  score?: number | null;
  status: string;
  reason?: string | null;
  next_step?: string | null;
  data?: Row | null;
  created_at: string;
  updated_at?: string;
}

/** A brand row; its fields are the content studio's (only `id` and `name` are relied on here). */
export interface Brand extends Row {
  id?: string;
  name?: string;
}

export interface Channel extends Row {
  brand_id: string;
  platform: string;
  handle?: string;
  connected?: boolean;
}

export interface Video extends Row {
  id: string;
  brand_id: string;
  topic: string;
  hook: string;
  format?: string;
  status: string;
}

/** An idea from planning: topic and hook become columns, the rest is the video's plan. */
export interface VideoIdea extends Row {
  topic: string;
  hook: string;
}

export interface AutopilotLogRow extends Row {
  brand_id: string;
  day: string;
  lines: unknown;
  counts: unknown;
  paused: boolean;
}

export interface LiveToken {
  token: string;
  model: string;
  expires_at: string;
  window_seconds: number;
}

export interface SpeakResult {
  audioBase64: string;
  mime: string;
}

export type IntegrationKeys = Row;

export type ModelAlias = 'orvo-lite' | 'orvo-fast';
export type FeatureLabel = 'chat' | 'pc_control' | 'automation';

export interface ChatOptions {
  model?: ModelAlias;
  feature?: FeatureLabel;
  maxTokens?: number;
}

export interface InboxOptions {
  onlyOpen?: boolean;
  limit?: number;
}

// ---- client --------------------------------------------------------------------------------

export interface CallOptions {
  method?: string;
  headers?: Record<string, string>;
  /** Any JSON value; sent as its JSON text. */
  body?: unknown;
  /** Send the access token. */
  auth?: boolean;
}

export type FetchLike = (url: string, init: RequestInit) => Promise<Response>;

export interface ApiClientDeps {
  /** The backend's base URL (no trailing slash needed). */
  apiUrl: string;
  /** The backend's public anonymous key. */
  anonKey: string;
  store: SessionStore;
  /** The platform's fetch by default. */
  fetchImpl?: FetchLike;
  /** Milliseconds since the Unix epoch; Date.now by default. */
  clock?: () => number;
  /** Random UUID v4 for manager request ids. */
  uuid?: () => string;
}

type Json = unknown;

const isRecord = (v: unknown): v is Row => typeof v === 'object' && v !== null && !Array.isArray(v);
const firstText = (...vals: unknown[]): string | undefined =>
  vals.find((v): v is string => typeof v === 'string' && v !== '');

function decodeBody(text: string): Json {
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return { message: text };
  }
}

const asList = <T>(v: Json): T[] => (Array.isArray(v) ? (v as T[]) : []);
const firstRow = <T>(v: Json): T | null => {
  if (Array.isArray(v)) return (v[0] as T | undefined) ?? null;
  return isRecord(v) ? (v as T) : null;
};

/** Ids go into query values URL-encoded so they can never add filters of their own. */
const enc = (v: string | number): string => encodeURIComponent(String(v));
function decimal(n: number, name: string): string {
  if (!Number.isFinite(n) || n < 0) throw new RangeError(`${name} must be a non-negative number`);
  return String(Math.floor(n));
}

/** Shapes a session from a token reply; the reply's own expiry wins over the default hour. */
function sessionFromReply(reply: Json, nowS: number, userId?: string): Session | null {
  if (!isRecord(reply) || typeof reply.access_token !== 'string' || reply.access_token === '') {
    return null;
  }
  const expiresIn =
    typeof reply.expires_in === 'number' && Number.isFinite(reply.expires_in)
      ? reply.expires_in
      : DEFAULT_EXPIRES_IN_S;
  const uid = userId ?? (typeof reply.user_id === 'string' ? reply.user_id : '');
  return {
    access_token: reply.access_token,
    refresh_token: typeof reply.refresh_token === 'string' ? reply.refresh_token : '',
    expires_at: nowS + expiresIn,
    user_id: uid,
  };
}

/** The claims of a JWT, unchecked (only for showing them); {} when it is not one. */
function tokenClaims(token: string): Record<string, unknown> {
  const part = token.split('.')[1];
  if (!part) return {};
  try {
    const b64 = part.replace(/-/g, '+').replace(/_/g, '/');
    const bytes = Uint8Array.from(atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4)), (c) =>
      c.charCodeAt(0),
    );
    const claims: unknown = JSON.parse(new TextDecoder().decode(bytes));
    return isRecord(claims) ? claims : {};
  } catch {
    return {};
  }
}

const badReply = (): ApiError => new ApiError(502, CODE_BAD_REPLY, TEXT_GENERIC_ERROR);

export class ApiClient {
  readonly apiUrl: string;
  readonly anonKey: string;
  private readonly store: SessionStore;
  private readonly fetchImpl: FetchLike;
  private readonly clock: () => number;
  private readonly uuid: () => string;
  private session: Session | null;
  private refreshing: Promise<string> | null = null;
  private readonly listeners = new Set<(session: Session | null) => void>();

  constructor(deps: ApiClientDeps) {
    this.apiUrl = deps.apiUrl.replace(/\/+$/, '');
    this.anonKey = deps.anonKey;
    this.store = deps.store;
    // Looked up at call time so a page or test that replaces fetch later is honoured.
    this.fetchImpl = deps.fetchImpl ?? ((url, init) => globalThis.fetch(url, init));
    this.clock = deps.clock ?? Date.now;
    this.uuid = deps.uuid ?? randomUuid;
    this.session = deps.store.load();
  }

  // ---- session ----

  /** Current Unix time in whole seconds. */
  now(): number {
    return Math.floor(this.clock() / 1000);
  }

  private isoNow(): string {
    return new Date(this.clock()).toISOString();
  }

  get signedIn(): boolean {
    return this.session !== null;
  }

  get userId(): string | null {
    return this.session?.user_id ?? null;
  }

  /** The signed-in account's number, as the backend wrote it into the access token; or ''. */
  get phone(): string {
    const claim = tokenClaims(this.session?.access_token ?? '').phone;
    return typeof claim === 'string' ? claim : '';
  }

  /** Called after every change of the held session (sign-in, refresh, sign-out). */
  onSessionChange(listener: (session: Session | null) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    for (const l of [...this.listeners]) l(this.session);
  }

  /**
   * The owner signs out: the session is forgotten at once, and the server is asked to revoke
   * its refresh token so that a copy of it is worth nothing. That request is best effort: its
   * failure (no network, a token already expired) is ignored and delays nothing.
   */
  signOut(): void {
    const held = this.session;
    this.dropSession();
    if (held) void this.revoke(held.access_token);
  }

  private dropSession(): void {
    this.session = null;
    this.store.save(null);
    this.changed();
  }

  private async revoke(accessToken: string): Promise<void> {
    try {
      const res = await this.fetchImpl(this.apiUrl + '/auth/v1/logout', {
        method: 'POST',
        headers: { apikey: this.anonKey, authorization: 'Bearer ' + accessToken },
      });
      await res.text();
    } catch {
      // best effort: the session is gone here either way
    }
  }

  setSession(session: Session): void {
    this.session = session;
    this.store.save(session);
    this.changed();
  }

  private fresh(s: Session): boolean {
    return s.expires_at - TOKEN_MARGIN_S > this.now();
  }

  async accessToken(): Promise<string> {
    const s = this.session;
    if (!s) throw new ApiError(401, CODE_SIGNED_OUT, TEXT_SIGNED_OUT);
    if (this.fresh(s)) return s.access_token;
    return this.refresh(false);
  }

  /**
   * Renews the access token. Concurrent callers share the one request in flight, so a burst
   * of calls after expiry sends a single refresh.
   */
  refresh(force = false): Promise<string> {
    if (this.refreshing) return this.refreshing;
    const s = this.session;
    if (!s) return Promise.reject(new ApiError(401, CODE_SIGNED_OUT, TEXT_SIGNED_OUT));
    if (!force && this.fresh(s)) return Promise.resolve(s.access_token);
    const p = this.runRefresh(s).finally(() => {
      if (this.refreshing === p) this.refreshing = null;
    });
    this.refreshing = p;
    return p;
  }

  private async runRefresh(old: Session): Promise<string> {
    let res: Response;
    let text: string;
    try {
      res = await this.fetchImpl(this.apiUrl + '/auth/v1/token?grant_type=refresh_token', {
        method: 'POST',
        headers: { apikey: this.anonKey, 'content-type': 'application/json' },
        body: JSON.stringify({ refresh_token: old.refresh_token }),
      });
      text = await res.text();
    } catch {
      throw new ApiError(0, CODE_OFFLINE, TEXT_NETWORK);
    }
    if (res.status === 400 || res.status === 401 || res.status === 403) {
      // Only drop the session that was refused: a sign-in that happened meanwhile stays. The
      // server has refused this token already, so there is nothing to revoke.
      if (this.session === old) this.dropSession();
      throw new ApiError(401, CODE_SESSION_EXPIRED, TEXT_SESSION_EXPIRED);
    }
    if (!res.ok) throw new ApiError(res.status, CODE_REFRESH_FAILED, TEXT_REFRESH_FAILED);
    const next = sessionFromReply(decodeBody(text), this.now(), old.user_id);
    if (!next) throw new ApiError(res.status, CODE_REFRESH_FAILED, TEXT_REFRESH_FAILED);
    // Rotation may omit a new refresh token; the old one then stays valid.
    if (next.refresh_token === '') next.refresh_token = old.refresh_token;
    if (this.session === null) {
      // Signed out while the refresh ran: do not sign back in behind the owner's back.
      throw new ApiError(401, CODE_SIGNED_OUT, TEXT_SIGNED_OUT);
    }
    if (this.session !== old) return this.session.access_token;
    this.setSession(next);
    return next.access_token;
  }

  /** One request to the backend (the frame every operation uses). */
  async call<T = Json>(path: string, options: CallOptions = {}, retried = false): Promise<T> {
    const headers: Record<string, string> = {
      apikey: this.anonKey,
      'content-type': 'application/json',
      ...options.headers,
    };
    if (options.auth) headers.authorization = 'Bearer ' + (await this.accessToken());
    const hasBody = options.body !== undefined;
    const init: RequestInit = {
      method: options.method ?? (hasBody ? 'POST' : 'GET'),
      headers,
    };
    if (hasBody) init.body = JSON.stringify(options.body);
    // Transport failures are left to the caller as plain errors, not API errors.
    const res = await this.fetchImpl(this.apiUrl + path, init);
    const body = decodeBody(await res.text());
    if (res.ok) return body as T;
    if (res.status === 401 && options.auth && !retried && this.session) {
      await this.refresh(true);
      return this.call<T>(path, options, true);
    }
    const rec = isRecord(body) ? body : {};
    throw new ApiError(
      res.status,
      firstText(rec.error, rec.error_code) ?? CODE_GENERIC,
      firstText(rec.message, rec.msg) ?? TEXT_GENERIC_ERROR,
      rec,
    );
  }

  private fn<T = Json>(name: string, body: unknown, auth = true): Promise<T> {
    return this.call<T>('/functions/v1/' + name, { body, auth });
  }

  private get<T = Json>(path: string): Promise<T> {
    return this.call<T>(path, { auth: true });
  }

  private async list<T>(path: string): Promise<T[]> {
    return asList<T>(await this.get(path));
  }

  // ---- sign-in ----

  private signInFrom(reply: Json): boolean {
    const s = sessionFromReply(reply, this.now());
    // The user id names the per-account keys; a session without one cannot be used.
    if (!s || s.user_id === '') throw badReply();
    this.setSession(s);
    return isRecord(reply) && Boolean(reply.new_user);
  }

  async sendCode(phone: string): Promise<void> {
    await this.fn('otp-send', { phone }, false);
  }

  async verifyCode(phone: string, code: string): Promise<{ newUser: boolean }> {
    const reply = await this.fn('otp-verify', { phone, code }, false);
    return { newUser: this.signInFrom(reply) };
  }

  async loginWithPin(phone: string, pin: string): Promise<void> {
    this.signInFrom(await this.fn('pin-login', { phone, pin }, false));
  }

  async setPin(pin: string): Promise<void> {
    await this.fn('pin-set', { pin });
  }

  // The same four operations under the names of their backend functions.
  otpSend(phone: string): Promise<void> {
    return this.sendCode(phone);
  }
  otpVerify(phone: string, code: string): Promise<{ newUser: boolean }> {
    return this.verifyCode(phone, code);
  }
  pinLogin(phone: string, pin: string): Promise<void> {
    return this.loginWithPin(phone, pin);
  }
  pinSet(pin: string): Promise<void> {
    return this.setPin(pin);
  }

  async isOwner(): Promise<boolean> {
    const row = firstRow<Row>(await this.get('/rest/v1/profiles?select=is_owner'));
    return row?.is_owner === true;
  }

  // ---- speech and live ----

  async transcribe(audioBase64: string, mime = 'audio/wav'): Promise<{ text: string }> {
    const r = await this.fn('voice-transcribe', { audio_base64: audioBase64, mime });
    return { text: isRecord(r) && typeof r.text === 'string' ? r.text : '' };
  }

  async speak(text: string, voice = DEFAULT_VOICE): Promise<SpeakResult> {
    const r = await this.fn('voice-speak', { text, voice });
    const rec = isRecord(r) ? r : {};
    return {
      audioBase64: typeof rec.audio_base64 === 'string' ? rec.audio_base64 : '',
      mime: firstText(rec.mime) ?? 'audio/wav',
    };
  }

  async liveToken(voice = DEFAULT_VOICE, language?: string): Promise<LiveToken> {
    const body: Row = { voice };
    if (language !== undefined) body.language = language;
    const r = await this.fn('live-token', body);
    const rec = isRecord(r) ? r : {};
    return {
      token: typeof rec.token === 'string' ? rec.token : '',
      model: typeof rec.model === 'string' ? rec.model : '',
      expires_at: typeof rec.expires_at === 'string' ? rec.expires_at : '',
      window_seconds:
        typeof rec.window_seconds === 'number' && Number.isFinite(rec.window_seconds)
          ? rec.window_seconds
          : 300,
    };
  }

  // ---- chat gateway and diagnostics ----

  async chat(messages: ChatMessage[], options: ChatOptions = {}): Promise<{ text: string }> {
    const r = await this.fn('ai-gateway', {
      model: options.model ?? 'orvo-lite',
      feature: options.feature ?? 'chat',
      messages,
      max_tokens: options.maxTokens ?? 1024,
    });
    const content = firstChoiceMessage(r)?.content;
    return { text: typeof content === 'string' ? content.trim() : '' };
  }

  async chatWithTools(
    messages: ChatMessage[],
    tools: ToolDeclaration[],
    options: ChatOptions = {},
  ): Promise<{ message: ChatMessage }> {
    const r = await this.fn('ai-gateway', {
      model: options.model ?? 'orvo-lite',
      feature: options.feature ?? 'pc_control',
      messages,
      tools,
      max_tokens: options.maxTokens ?? 1024,
    });
    return { message: firstChoiceMessage(r) ?? { role: 'assistant', content: '' } };
  }

  /** Fire-and-forget report; it never fails and never holds its caller up. */
  async diag(kind: string, data: unknown, device = ''): Promise<void> {
    try {
      await this.call('/rest/v1/app_diag', {
        headers: { prefer: 'return=minimal' },
        body: { kind, data, device: Array.from(device).slice(0, DIAG_DEVICE_MAX).join('') },
        auth: true,
      });
    } catch {
      // diagnostics are best effort
    }
  }

  // ---- devices and phone requests ----

  async pcHeartbeat(deviceId: string, name: string, version: string): Promise<void> {
    await this.call('/rest/v1/devices?on_conflict=id', {
      headers: { prefer: 'resolution=merge-duplicates,return=minimal' },
      body: {
        id: deviceId,
        user_id: this.userId,
        kind: 'desktop',
        name,
        platform: 'windows',
        app_version: version,
        last_seen: this.isoNow(),
      },
      auth: true,
    });
  }

  async pcTasks(limit = 20): Promise<PcTask[]> {
    return this.list(
      `/rest/v1/pc_tasks?select=*&order=created_at.desc&limit=${decimal(limit, 'limit')}`,
    );
  }

  async pcTask(id: string): Promise<PcTask | null> {
    return firstRow<PcTask>(await this.get(`/rest/v1/pc_tasks?id=eq.${enc(id)}&select=*`));
  }

  async claimPcTask(deviceId: string): Promise<PcTask | null> {
    const r = await this.call('/rest/v1/rpc/pc_task_claim', {
      body: { p_device: deviceId },
      auth: true,
    });
    const row = firstRow<PcTask>(r);
    // A claim with nothing to do may come back as a row of nulls.
    return row && row.id != null ? row : null;
  }

  updatePcTask(id: string, status: string, text: string): Promise<Json> {
    return this.call('/rest/v1/rpc/pc_task_update', {
      body: { p_id: id, p_status: status, p_text: text },
      auth: true,
    });
  }

  // ---- manager ----

  /** Asks the manager agent; polls up to 8 times and always ends with a text. */
  async askManager(message: string, onWait?: () => void): Promise<string> {
    let reply: Json = await this.fn('manager', { message, request_id: this.uuid() });
    for (let polls = 0; statusOf(reply) === 'running' && polls < MANAGER_MAX_POLLS; polls++) {
      onWait?.();
      reply = await this.fn('manager', { run_id: (reply as Row).run_id });
    }
    const status = statusOf(reply);
    if (status === 'completed') {
      const a = (reply as Row).answer;
      const text = typeof a === 'string' ? a : a == null ? '' : String(a);
      return text.trim() === '' ? MANAGER_EMPTY_ANSWER : text;
    }
    return status === 'running' ? MANAGER_STILL_RUNNING : MANAGER_FAILED;
  }

  // ---- automations ----

  automations(): Promise<Automation[]> {
    return this.list(
      '/rest/v1/automations?select=id,name,description,webhook_url,enabled&order=name',
    );
  }

  async addAutomation(record: {
    name: string;
    description: string;
    webhook_url: string;
  }): Promise<Automation | null> {
    const r = await this.call('/rest/v1/automations', {
      headers: { prefer: 'return=representation' },
      body: record,
      auth: true,
    });
    return firstRow<Automation>(r);
  }

  async deleteAutomation(id: string): Promise<void> {
    await this.call(`/rest/v1/automations?id=eq.${enc(id)}`, { method: 'DELETE', auth: true });
  }

  runAutomation(id: string, input: unknown = {}): Promise<RunAutomationReply> {
    return this.fn('automation-run', { automation_id: id, input });
  }

  // ---- content: brands, channels, videos ----

  brands(): Promise<Brand[]> {
    return this.list('/rest/v1/content_brands?select=*&order=created_at');
  }

  /** Creates (no id) or updates a brand; backend-owned fields are never sent. */
  async saveBrand(record: Brand, id?: string | null): Promise<Brand | null> {
    const body: Row = { ...record };
    delete body.insights;
    delete body.trusted_at;
    delete body.trust_since;
    const hasId = id !== undefined && id !== null && id !== '';
    const r = await this.call(
      hasId ? `/rest/v1/content_brands?id=eq.${enc(id)}` : '/rest/v1/content_brands',
      {
        method: hasId ? 'PATCH' : 'POST',
        headers: { prefer: 'return=representation' },
        body,
        auth: true,
      },
    );
    return firstRow<Brand>(r);
  }

  async deleteBrand(id: string): Promise<void> {
    await this.call(`/rest/v1/content_brands?id=eq.${enc(id)}`, { method: 'DELETE', auth: true });
  }

  channels(brandId: string): Promise<Channel[]> {
    return this.list(`/rest/v1/content_channels?brand_id=eq.${enc(brandId)}&select=*`);
  }

  async saveChannel(brandId: string, platform: string, handle: string): Promise<void> {
    await this.call('/rest/v1/content_channels?on_conflict=brand_id,platform', {
      headers: { prefer: 'resolution=merge-duplicates,return=minimal' },
      body: { brand_id: brandId, platform, handle },
      auth: true,
    });
  }

  async videos(brandId: string, limit = 50): Promise<Video[]> {
    return this.list(
      `/rest/v1/content_videos?brand_id=eq.${enc(brandId)}&select=*&order=created_at.desc&limit=${decimal(limit, 'limit')}`,
    );
  }

  async addVideos(brandId: string, format: string, ideas: readonly VideoIdea[]): Promise<void> {
    if (ideas.length === 0) return;
    const body = ideas.map((idea) => {
      const { topic, hook, ...plan } = idea;
      return { brand_id: brandId, topic, hook, format, plan };
    });
    await this.call('/rest/v1/content_videos', {
      headers: { prefer: 'return=minimal' },
      body,
      auth: true,
    });
  }

  renderVideo(videoId: string, autofix = false): Promise<Json> {
    return this.fn('content-render', { video_id: videoId, autofix });
  }

  reviewVideo(videoId: string, autofix = false): Promise<Json> {
    return this.fn('content-review', { video_id: videoId, autofix });
  }

  connectChannel(brandId: string, platform: string): Promise<Json> {
    return this.fn('channel-connect', { brand_id: brandId, platform });
  }

  connectDrive(): Promise<Json> {
    return this.fn('channel-connect', { provider: 'drive' });
  }

  driveLibrary(brandId: string, refresh = false): Promise<Json> {
    return this.fn('drive-library', { brand_id: brandId, refresh });
  }

  /** Posts now; without platforms the backend posts to every connected channel. */
  postVideo(videoId: string, platforms?: readonly string[]): Promise<Json> {
    const body: Row = { video_id: videoId };
    if (platforms !== undefined) body.platforms = platforms;
    return this.fn('content-post', body);
  }

  // ---- integration keys ----

  private async keysReply(body: Row): Promise<IntegrationKeys> {
    const r = await this.fn('integration-keys', body);
    return isRecord(r) && isRecord(r.keys) ? r.keys : {};
  }

  integrationKeys(): Promise<IntegrationKeys> {
    return this.keysReply({ action: 'status' });
  }

  setIntegrationKey(provider: string, values: Record<string, unknown>): Promise<IntegrationKeys> {
    return this.keysReply({ action: 'set', provider, values });
  }

  deleteIntegrationKey(provider: string, field?: string): Promise<IntegrationKeys> {
    const body: Row = { action: 'delete', provider };
    if (field !== undefined) body.field = field;
    return this.keysReply(body);
  }

  testIntegrationKey(provider: string): Promise<Json> {
    return this.fn('integration-keys', { action: 'test', provider });
  }

  async providerVoices(provider: string): Promise<Row[]> {
    const r = await this.fn('integration-keys', { action: 'voices', provider });
    return isRecord(r) && Array.isArray(r.voices) ? (r.voices as Row[]) : [];
  }

  // ---- learning, setup, autopilot ----

  learnNow(brandId?: string): Promise<Json> {
    return this.fn('content-learn', brandId !== undefined ? { brand_id: brandId } : {});
  }

  setupStatus(): Promise<Json> {
    return this.fn('setup-status', {});
  }

  async approvals(): Promise<ApprovalRecord[]> {
    const rows = await this.list<unknown>(
      '/rest/v1/content_videos?autopilot->>state=eq.waiting&select=*,content_brands(name,content_channels(platform,connected))&order=created_at.asc&limit=50',
    );
    return rows.filter(isRecord).map(approvalFromRow);
  }

  decide(videoId: string, action: string, when = 'next'): Promise<Json> {
    return this.fn('content-autopilot', { action, video_id: videoId, when });
  }

  runAutopilot(): Promise<Json> {
    return this.fn('content-autopilot', {});
  }

  async autopilotLog(brandId: string, limit = 2): Promise<AutopilotLogRow[]> {
    return this.list(
      `/rest/v1/content_autopilot_log?brand_id=eq.${enc(brandId)}&select=brand_id,day,lines,counts,paused&order=day.desc&limit=${decimal(limit, 'limit')}`,
    );
  }

  async resetTrust(brandId: string): Promise<void> {
    await this.call(`/rest/v1/content_brands?id=eq.${enc(brandId)}`, {
      method: 'PATCH',
      body: { trusted_at: null, trust_since: this.isoNow() },
      auth: true,
    });
  }

  async setVideoStatus(videoId: string, status: string): Promise<void> {
    await this.call(`/rest/v1/content_videos?id=eq.${enc(videoId)}`, {
      method: 'PATCH',
      body: { status, updated_at: this.isoNow() },
      auth: true,
    });
  }

  // ---- inbox ----

  async inbox(options: InboxOptions = {}): Promise<InboxItem[]> {
    const open = options.onlyOpen ? '&status=in.(new,seen,contacted)' : '';
    const limit = decimal(options.limit ?? 100, 'limit');
    return this.list(`/rest/v1/owner_inbox?select=*${open}&order=created_at.desc&limit=${limit}`);
  }

  async setInboxStatus(id: string, status: string): Promise<void> {
    await this.call(`/rest/v1/owner_inbox?id=eq.${enc(id)}`, {
      method: 'PATCH',
      body: { status, updated_at: this.isoNow() },
      auth: true,
    });
  }

  // ---- addresses shown to the owner, never called here ----

  /** The sign-in redirect address the owner enters in the social apps. */
  get channelCallbackUrl(): string {
    return this.apiUrl + '/functions/v1/channel-callback';
  }

  /** The lead intake address automations post to. */
  get inboxAddUrl(): string {
    return this.apiUrl + '/functions/v1/inbox-add';
  }
}

function statusOf(reply: Json): unknown {
  return isRecord(reply) ? reply.status : undefined;
}

function firstChoiceMessage(reply: Json): ChatMessage | undefined {
  if (!isRecord(reply) || !Array.isArray(reply.choices)) return undefined;
  const choice: unknown = reply.choices[0];
  return isRecord(choice) && isRecord(choice.message)
    ? (choice.message as unknown as ChatMessage)
    : undefined;
}

export function createApiClient(deps: ApiClientDeps): ApiClient {
  return new ApiClient(deps);
}
