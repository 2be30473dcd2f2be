// The live speech service stand-in: token-checked sockets that confirm setups, keep one
// conversation record across resumed sockets, and do what a test scripts.
import { randomBytes } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocket, WebSocketServer, type RawData } from 'ws';
import { isRecord } from '../jwt';
import type { DevContext } from '../plugin';
import { tonePieces, VOICE_MIME } from './audio';
import {
  LIVE_PATH,
  setupHandle,
  setupLevel,
  stepMessages,
  type ScriptStep,
  type SetupLevel,
} from './protocol';

export const DEFAULT_LIVE_MODEL = 'gemini-2.5-flash-native-audio-preview-09-2025';
export const DEFAULT_WINDOW_SECONDS = 300;
/** Received entries kept per conversation; older ones are forgotten. */
const MAX_RECEIVED = 2000;

// Close reasons, modelled on what the real service says.
export const CLOSE_BAD_TOKEN = 'access token is not valid';
export const CLOSE_BAD_SETUP = 'Request contains an invalid argument.';
export const CLOSE_BAD_HANDLE = 'session resumption handle is not valid';
export const CLOSE_NOT_JSON = 'message is not JSON';
export const CLOSE_TIME_UP = 'session time limit reached';

export interface LiveConfig {
  model: string;
  windowSeconds: number;
  /** Setup levels answered by closing the socket instead of confirming. */
  refuse: SetupLevel[];
  /** Send a resumption handle right after confirming a setup that asks for resumption. */
  autoHandle: boolean;
  /** Answer text turns by itself (said text, a short tone, turn end). Off in test mode. */
  respond: boolean;
}

export interface LiveTokenClaims {
  role: 'live';
  sub: string;
  model: string;
  voice: string;
  language: string | null;
  plain: boolean;
}

export interface Received {
  at: number;
  connection: string;
  kind: 'setup' | 'audio' | 'video' | 'text' | 'tool_response' | 'other' | 'invalid';
  /** Payload size in bytes for audio and pictures (their data is not kept). */
  bytes?: number;
  mimeType?: string;
  text?: string;
  level?: SetupLevel;
  handle?: string;
  message?: unknown;
}

interface Conversation {
  id: string;
  userId: string;
  createdAt: number;
  connections: string[];
  handles: string[];
  received: Received[];
}

interface Connection {
  id: string;
  ws: WebSocket;
  claims: LiveTokenClaims | null;
  conversation: Conversation | null;
  level: SetupLevel | null;
  handle: string;
  ready: boolean;
  open: boolean;
  closeCode: number | null;
  closeReason: string;
  received: Received[];
  timers: Set<NodeJS.Timeout>;
}

function defaults(test: boolean): LiveConfig {
  return {
    model: DEFAULT_LIVE_MODEL,
    windowSeconds: DEFAULT_WINDOW_SECONDS,
    refuse: [],
    autoHandle: true,
    respond: !test,
  };
}

function base64Bytes(data: unknown): number {
  if (typeof data !== 'string') return 0;
  return Buffer.byteLength(data, 'base64');
}

export class LiveService {
  config: LiveConfig;
  private readonly wss = new WebSocketServer({ noServer: true });
  private readonly connections = new Map<string, Connection>();
  private readonly conversations = new Map<string, Conversation>();
  private readonly handles = new Map<string, Conversation>();
  private counter = 0;

  constructor(private readonly ctx: DevContext) {
    this.config = defaults(ctx.test);
  }

  // ---------------------------------------------------------------- tokens

  /** Signs a token for one window; the socket accepts it until the window ends. */
  issueToken(userId: string, voice: string, language: string | null, plain: boolean) {
    const now = this.ctx.now();
    const exp = Math.ceil((now + this.config.windowSeconds * 1000) / 1000);
    const claims: LiveTokenClaims = {
      role: 'live',
      sub: userId,
      model: this.config.model,
      voice,
      language,
      plain,
    };
    const token = this.ctx.signJwt({ ...claims, iat: Math.floor(now / 1000), exp });
    return {
      token,
      model: this.config.model,
      expires_at: new Date(exp * 1000).toISOString(),
      window_seconds: this.config.windowSeconds,
      plain,
    };
  }

  private readClaims(token: string | null): LiveTokenClaims | null {
    if (!token) return null;
    const p = this.ctx.verifyJwt(token);
    if (!p || p.role !== 'live' || typeof p.sub !== 'string' || typeof p.model !== 'string')
      return null;
    return {
      role: 'live',
      sub: p.sub,
      model: p.model,
      voice: typeof p.voice === 'string' ? p.voice : '',
      language: typeof p.language === 'string' ? p.language : null,
      plain: p.plain === true,
    };
  }

  // ---------------------------------------------------------------- sockets

  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer, url: URL): boolean {
    if (url.pathname !== LIVE_PATH) return false;
    this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws, url));
    return true;
  }

  private accept(ws: WebSocket, url: URL): void {
    const conn: Connection = {
      id: 'c' + ++this.counter,
      ws,
      claims: this.readClaims(url.searchParams.get('access_token')),
      conversation: null,
      level: null,
      handle: '',
      ready: false,
      open: true,
      closeCode: null,
      closeReason: '',
      received: [],
      timers: new Set(),
    };
    this.connections.set(conn.id, conn);
    ws.on('close', (code, reason) => {
      conn.open = false;
      conn.closeCode = code;
      conn.closeReason = reason.toString('utf8');
      for (const t of conn.timers) clearTimeout(t);
      conn.timers.clear();
    });
    ws.on('error', (err) => this.ctx.log(`live ${conn.id}: ${err.message}`));
    if (!conn.claims) {
      ws.close(1008, CLOSE_BAD_TOKEN);
      return;
    }
    ws.on('message', (data) => this.receive(conn, data));
  }

  private record(conn: Connection, entry: Omit<Received, 'at' | 'connection'>): void {
    const full: Received = { at: this.ctx.now(), connection: conn.id, ...entry };
    for (const list of [conn.received, conn.conversation?.received]) {
      if (!list) continue;
      list.push(full);
      if (list.length > MAX_RECEIVED) list.splice(0, list.length - MAX_RECEIVED);
    }
  }

  private receive(conn: Connection, data: RawData): void {
    const buf = Array.isArray(data)
      ? Buffer.concat(data)
      : Buffer.isBuffer(data)
        ? data
        : Buffer.from(data);
    const text = buf.toString('utf8');
    let msg: unknown;
    try {
      msg = JSON.parse(text);
    } catch {
      this.record(conn, { kind: 'invalid', text: text.slice(0, 200) });
      conn.ws.close(1007, CLOSE_NOT_JSON);
      return;
    }
    if (!conn.ready) {
      this.setup(conn, msg);
      return;
    }
    if (!isRecord(msg)) {
      this.record(conn, { kind: 'other', message: msg });
      return;
    }
    const input = isRecord(msg.realtimeInput) ? msg.realtimeInput : null;
    if (input && isRecord(input.audio)) {
      this.record(conn, {
        kind: 'audio',
        bytes: base64Bytes(input.audio.data),
        mimeType: String(input.audio.mimeType ?? ''),
      });
    } else if (input && isRecord(input.video)) {
      this.record(conn, {
        kind: 'video',
        bytes: base64Bytes(input.video.data),
        mimeType: String(input.video.mimeType ?? ''),
      });
    } else if (isRecord(msg.clientContent)) {
      const turns = Array.isArray(msg.clientContent.turns) ? msg.clientContent.turns : [];
      const said = turns
        .flatMap((t) => (isRecord(t) && Array.isArray(t.parts) ? t.parts : []))
        .map((p) => (isRecord(p) && typeof p.text === 'string' ? p.text : ''))
        .join('');
      this.record(conn, { kind: 'text', text: said, message: msg });
      if (this.config.respond && said) this.answer(conn, said);
    } else if (isRecord(msg.toolResponse)) {
      this.record(conn, { kind: 'tool_response', message: msg });
    } else {
      this.record(conn, { kind: 'other', message: msg });
    }
  }

  private setup(conn: Connection, msg: unknown): void {
    const claims = conn.claims!;
    const setup = isRecord(msg) && isRecord(msg.setup) ? msg.setup : null;
    if (!setup || setup.model !== 'models/' + claims.model) {
      this.record(conn, { kind: 'invalid', message: msg });
      conn.ws.close(1007, CLOSE_BAD_SETUP);
      return;
    }
    const level = setupLevel(setup);
    const handle = setupHandle(setup);
    conn.level = level;
    conn.handle = handle;
    if (this.config.refuse.includes(level)) {
      this.record(conn, { kind: 'setup', level, handle, message: msg });
      conn.ws.close(1007, CLOSE_BAD_SETUP);
      return;
    }
    let conversation: Conversation | undefined;
    if (handle) {
      conversation = this.handles.get(handle);
      if (!conversation || conversation.userId !== claims.sub) {
        this.record(conn, { kind: 'setup', level, handle, message: msg });
        conn.ws.close(1008, CLOSE_BAD_HANDLE);
        return;
      }
    } else {
      conversation = {
        id: 'v' + ++this.counter,
        userId: claims.sub,
        createdAt: this.ctx.now(),
        connections: [],
        handles: [],
        received: [],
      };
      this.conversations.set(conversation.id, conversation);
    }
    conn.conversation = conversation;
    conversation.connections.push(conn.id);
    this.record(conn, { kind: 'setup', level, handle, message: msg });
    conn.ready = true;
    this.sendJson(conn, { setupComplete: {} });
    if (level !== 'bare' && this.config.autoHandle) this.sendJson(conn, this.resumeMessage(conn));
  }

  private newHandle(conn: Connection, given?: string): string {
    const conversation = conn.conversation!;
    const handle = given ?? randomBytes(12).toString('base64url');
    conversation.handles.push(handle);
    this.handles.set(handle, conversation);
    return handle;
  }

  private resumeMessage(conn: Connection): unknown {
    return stepMessages({ type: 'resume' }, this.newHandle(conn))[0];
  }

  private sendJson(conn: Connection, msg: unknown, binary = false): void {
    if (conn.ws.readyState !== WebSocket.OPEN) return;
    const text = JSON.stringify(msg);
    conn.ws.send(binary ? Buffer.from(text, 'utf8') : text, { binary });
  }

  /** The offline answer to a text turn, so that a live call does something without a script. */
  private answer(conn: Connection, said: string): void {
    this.sendJson(conn, {
      serverContent: { outputTranscription: { text: 'Live stand-in heard: ' + said } },
    });
    for (const data of tonePieces(400)) {
      this.sendJson(conn, {
        serverContent: { modelTurn: { parts: [{ inlineData: { mimeType: VOICE_MIME, data } }] } },
      });
    }
    this.sendJson(conn, { serverContent: { turnComplete: true } });
  }

  // ---------------------------------------------------------------- test control

  /** The newest confirmed open connection, or the one named. */
  target(id?: string): Connection | null {
    if (id !== undefined) {
      const conn = this.connections.get(id);
      return conn && conn.open ? conn : null;
    }
    let found: Connection | null = null;
    for (const conn of this.connections.values()) if (conn.open && conn.ready) found = conn;
    return found;
  }

  /** Plays a checked script on a connection; returns the resumption handles it issued. */
  play(conn: Connection, steps: (ScriptStep & { binary?: boolean })[]): { handles: string[] } {
    const handles: string[] = [];
    for (const step of steps) {
      if (!conn.open || conn.ws.readyState !== WebSocket.OPEN) break;
      if (step.type === 'drop') {
        if (step.code === undefined) conn.ws.terminate();
        else conn.ws.close(step.code, step.reason ?? '');
        break;
      }
      if (step.type === 'resume') {
        const handle = this.newHandle(conn, step.handle);
        handles.push(handle);
        this.sendJson(conn, stepMessages(step, handle)[0], step.binary);
        continue;
      }
      for (const msg of stepMessages(step, '')) this.sendJson(conn, msg, step.binary);
      if (step.type === 'go_away' && step.closeAfter !== false) {
        const ms = Number.parseFloat(step.timeLeft ?? '0') * 1000;
        const timer = setTimeout(() => {
          conn.timers.delete(timer);
          if (conn.open) conn.ws.close(1000, CLOSE_TIME_UP);
        }, ms);
        conn.timers.add(timer);
      }
    }
    return { handles };
  }

  /** Everything the stand-in saw, for tests. */
  log() {
    return {
      config: this.config,
      connections: [...this.connections.values()].map((c) => ({
        id: c.id,
        conversation: c.conversation?.id ?? null,
        user: c.claims?.sub ?? null,
        model: c.claims?.model ?? null,
        plain: c.claims?.plain ?? null,
        level: c.level,
        handle: c.handle,
        ready: c.ready,
        open: c.open,
        closeCode: c.closeCode,
        closeReason: c.closeReason,
        received: c.received,
      })),
      conversations: [...this.conversations.values()].map((v) => ({
        id: v.id,
        user: v.userId,
        createdAt: v.createdAt,
        connections: v.connections,
        handles: v.handles,
        received: v.received,
      })),
    };
  }

  reset(): void {
    for (const conn of this.connections.values()) {
      for (const t of conn.timers) clearTimeout(t);
      if (conn.open) conn.ws.terminate();
    }
    this.connections.clear();
    this.conversations.clear();
    this.handles.clear();
    this.config = defaults(this.ctx.test);
  }

  async close(): Promise<void> {
    this.reset();
    await new Promise<void>((resolve) => this.wss.close(() => resolve()));
  }
}
