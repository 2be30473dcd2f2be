// The live speech service stand-in: token-checked sockets that confirm setups, keep one
// conversation record across resumed sockets, and do what a test scripts.
import { randomBytes } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocket, WebSocketServer, type RawData } from 'ws';
import { jsonTooDeep } from '../json';
import { isRecord } from '../jwt';
import type { DevContext } from '../plugin';
import { tonePieces, VOICE_MIME } from './audio';
import { MicAudioStore, type MicPiece } from './micAudio';
import { PictureLog, type PictureNote } from './pictures';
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
/** Received entries kept per connection and conversation in test mode; older ones are forgotten. */
const MAX_RECEIVED = 2000;
/** Outside test mode only short summaries are kept, and fewer. */
const MAX_RECEIVED_SUMMARIES = 200;
/** Test mode keeps whole messages up to this size, and this many bytes of them per list. */
const MAX_KEPT_MESSAGE_BYTES = 256 * 1024;
const MAX_KEPT_BYTES_PER_LOG = 8 * 1024 * 1024;
/**
 * The largest message a socket takes: a setup with every tool declaration, a picture of at most
 * 1024 pixels as Base64, or a tool result are far smaller. Larger frames close the socket (1009).
 */
export const MAX_MESSAGE_BYTES = 4 * 1024 * 1024;
/** A socket must send its setup this soon after opening (the client sends it on open). */
export const SETUP_TIMEOUT_MS = 5000;
/** The go-away notice comes this long before the token window ends (at most a fifth of it). */
const GO_AWAY_LEAD_MS = 10_000;
/** A conversation without sockets can be resumed for this long; then it is forgotten. */
const RESUMABLE_MS = 2 * 3600_000;
/** Closed connections (and idle conversations) test mode keeps for the log. */
const MAX_CLOSED_KEPT = 100;
const CONNECTIONS_PER_CONVERSATION = 100;
/** Outside test mode, the idle conversations kept per account for resuming; older ones go. */
const MAX_IDLE_PER_ACCOUNT = 20;
/** Open sockets one account may hold; a reconnect overlaps its old socket for a moment. */
export const MAX_SOCKETS_PER_ACCOUNT = 4;
/** Text turns answered per socket within a second; more close the socket. */
export const MAX_TURNS_PER_SECOND = 5;
/** Bytes sent but not yet taken by the peer past which its socket is no longer read. */
export const MAX_UNSENT_BYTES = 1024 * 1024;
/** An answer's voice, streamed at the pace of speech. */
const ANSWER_MS = 400;
const ANSWER_PIECE_MS = 40;
const SWEEP_MS = 250;

// Close reasons, modelled on what the real service says.
export const CLOSE_BAD_TOKEN = 'access token is not valid';
export const CLOSE_BAD_SETUP = 'Request contains an invalid argument.';
export const CLOSE_BAD_HANDLE = 'session resumption handle is not valid';
export const CLOSE_NOT_JSON = 'message is not JSON';
export const CLOSE_TIME_UP = 'session time limit reached';
export const CLOSE_NO_SETUP = 'no setup received in time';
export const CLOSE_TOO_MANY_TURNS = 'too many requests; slow down';
export const CLOSE_TOO_MANY_SOCKETS = 'too many live sessions for this account';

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
  /** Real time of the last socket change, for forgetting idle conversations. */
  touchedAt: number;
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
  /** Real time the socket opened (the setup deadline counts from it). */
  openedAt: number;
  /** Server-clock time at which the token window ends and the socket is closed. */
  endsAt: number;
  /** Server-clock time of the go-away notice before the window's end. */
  warnAt: number;
  /** The go-away notice has been sent. */
  warned: boolean;
  /** What scripts sent, with real send times (test mode; bounded). */
  sent: Sent[];
  /** Real times of the text turns answered within the last second. */
  turnTimes: number[];
  /** Timers of the answer being spoken; a new turn cuts it short. */
  answer: Set<NodeJS.Timeout>;
}

export interface Sent {
  /** Real time (ms since 1970) right after the frame was handed to the socket. */
  at: number;
  type: ScriptStep['type'];
  /** PCM bytes of an audio piece. */
  bytes?: number;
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

/**
 * A copy of a short text that does not keep the text it was cut from alive (a slice of a
 * megabyte message would otherwise hold the whole message in memory).
 */
function detached(text: string): string {
  return Buffer.from(text, 'utf8').toString('utf8');
}

/** PCM bytes of a voice message made by a script. */
function pieceBytes(msg: unknown): number {
  const parts = (
    msg as { serverContent?: { modelTurn?: { parts?: { inlineData?: { data?: unknown } }[] } } }
  ).serverContent?.modelTurn?.parts;
  return base64Bytes(parts?.[0]?.inlineData?.data);
}

function base64Bytes(data: unknown): number {
  if (typeof data !== 'string') return 0;
  return Buffer.byteLength(data, 'base64');
}

export class LiveService {
  config: LiveConfig;
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
  private readonly connections = new Map<string, Connection>();
  private readonly conversations = new Map<string, Conversation>();
  private readonly handles = new Map<string, Conversation>();
  /** Kept message bytes of each received list (test mode). */
  private readonly keptBytes = new WeakMap<Received[], number>();
  private readonly entryBytes = new WeakMap<Received, number>();
  private readonly sweeper: NodeJS.Timeout;
  private counter = 0;
  /** Test mode: each conversation's microphone audio. */
  private readonly mic = new MicAudioStore();
  /** Test mode: every picture received, with its real arrival time. */
  private readonly pictures = new PictureLog();

  constructor(private readonly ctx: DevContext) {
    this.config = defaults(ctx.test);
    this.sweeper = setInterval(() => this.sweep(), SWEEP_MS);
    this.sweeper.unref();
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

  /** The claims of a valid live token and the end of its window (server clock, ms). */
  private readClaims(
    token: string | null,
  ): { claims: LiveTokenClaims; endsAt: number; warnAt: number } | null {
    if (!token) return null;
    const p = this.ctx.verifyJwt(token);
    if (!p || p.role !== 'live' || typeof p.sub !== 'string' || typeof p.model !== 'string')
      return null;
    const windowMs = typeof p.iat === 'number' ? (Number(p.exp) - p.iat) * 1000 : 0;
    return {
      claims: {
        role: 'live',
        sub: p.sub,
        model: p.model,
        voice: typeof p.voice === 'string' ? p.voice : '',
        language: typeof p.language === 'string' ? p.language : null,
        plain: p.plain === true,
      },
      // verifyJwt only passes tokens with a numeric exp.
      endsAt: Number(p.exp) * 1000,
      warnAt: Number(p.exp) * 1000 - Math.min(GO_AWAY_LEAD_MS, windowMs / 5),
    };
  }

  // ---------------------------------------------------------------- sockets

  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer, url: URL): boolean {
    if (url.pathname !== LIVE_PATH) return false;
    // Once both close frames are exchanged ws ends its side of the link and waits up to 30 s
    // for the peer to end its own. Qt WebEngine's network stack never does, so a call that has
    // ended would stay open here for half a minute: the server closes the link at once instead,
    // as RFC 6455 has the server do (ws itself does the same after refusing an upgrade).
    socket.once('finish', () => socket.destroy());
    this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws, url));
    return true;
  }

  private accept(ws: WebSocket, url: URL): void {
    const token = this.readClaims(url.searchParams.get('access_token'));
    const conn: Connection = {
      id: 'c' + ++this.counter,
      ws,
      claims: token?.claims ?? null,
      conversation: null,
      level: null,
      handle: '',
      ready: false,
      open: true,
      closeCode: null,
      closeReason: '',
      received: [],
      timers: new Set(),
      openedAt: Date.now(),
      endsAt: token?.endsAt ?? 0,
      warnAt: token?.warnAt ?? 0,
      warned: false,
      sent: [],
      turnTimes: [],
      answer: new Set(),
    };
    const sub = conn.claims?.sub;
    const mine =
      sub === undefined
        ? 0
        : [...this.connections.values()].filter((c) => c.open && c.claims?.sub === sub).length;
    this.connections.set(conn.id, conn);
    ws.on('close', (code, reason) => {
      conn.open = false;
      conn.closeCode = code;
      conn.closeReason = reason.toString('utf8');
      for (const t of conn.timers) clearTimeout(t);
      conn.timers.clear();
      for (const t of conn.answer) clearTimeout(t);
      conn.answer.clear();
      if (conn.conversation) conn.conversation.touchedAt = Date.now();
      // Only test mode reads closed connections back; elsewhere they are forgotten at once.
      if (!this.ctx.test) this.connections.delete(conn.id);
    });
    ws.on('error', (err) => {
      this.ctx.log(`live ${conn.id}: ${err.message}`);
      // The close frame (1009) is on its way; reading the rest of an oversized frame only to
      // throw it away is work for the sender's benefit, so the link ends here.
      if ((err as { code?: unknown }).code === 'WS_ERR_UNSUPPORTED_MESSAGE_LENGTH') {
        setImmediate(() => ws.terminate());
      }
    });
    if (!conn.claims) {
      ws.close(1008, CLOSE_BAD_TOKEN);
      return;
    }
    if (mine >= MAX_SOCKETS_PER_ACCOUNT) {
      ws.close(1008, CLOSE_TOO_MANY_SOCKETS);
      return;
    }
    ws.on('message', (data) => {
      // Messages still queued in the parser after the socket was told to close are not work.
      if (!conn.open || ws.readyState !== WebSocket.OPEN) return;
      try {
        this.receive(conn, data);
      } catch (e) {
        // One bad message ends its socket, never the server.
        this.ctx.log(`live ${conn.id}: ${e instanceof Error ? e.message : String(e)}`);
        if (conn.open) conn.ws.close(1011, 'internal error');
      }
    });
  }

  /**
   * Notes a received message. Test mode keeps whole messages up to a size and a byte budget
   * per list (older ones lose their body first); otherwise only short summaries are kept.
   */
  private record(conn: Connection, entry: Omit<Received, 'at' | 'connection'>, size = 0): void {
    const full: Received = { at: this.ctx.now(), connection: conn.id, ...entry };
    const test = this.ctx.test;
    if (!test || size > MAX_KEPT_MESSAGE_BYTES) delete full.message;
    if (full.text !== undefined) full.text = detached(full.text.slice(0, test ? 2000 : 200));
    if (full.mimeType !== undefined) full.mimeType = detached(full.mimeType.slice(0, 100));
    if (full.handle !== undefined) full.handle = detached(full.handle.slice(0, 200));
    const weight = full.message === undefined ? 0 : size;
    if (weight > 0) this.entryBytes.set(full, weight);
    const max = test ? MAX_RECEIVED : MAX_RECEIVED_SUMMARIES;
    for (const list of [conn.received, conn.conversation?.received]) {
      if (!list) continue;
      list.push(full);
      let kept = (this.keptBytes.get(list) ?? 0) + weight;
      const dropped = list.length > max ? list.splice(0, list.length - max) : [];
      for (const old of dropped) kept -= this.entryBytes.get(old) ?? 0;
      for (let i = 0; kept > MAX_KEPT_BYTES_PER_LOG && i < list.length; i++) {
        const bytes = this.entryBytes.get(list[i]) ?? 0;
        if (bytes === 0) continue;
        // The entry may be shared by the other list: a copy loses its body here only.
        const { message: _dropped, ...summary } = list[i];
        list[i] = summary;
        kept -= bytes;
      }
      this.keptBytes.set(list, kept);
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
      if (jsonTooDeep(buf)) throw new Error('nested too deep');
      msg = JSON.parse(text);
    } catch {
      this.record(conn, { kind: 'invalid', text: text.slice(0, 200) });
      conn.ws.close(1007, CLOSE_NOT_JSON);
      return;
    }
    const size = buf.length;
    if (!conn.ready) {
      this.setup(conn, msg, size);
      return;
    }
    if (!isRecord(msg)) {
      this.record(conn, { kind: 'other', message: msg }, size);
      return;
    }
    const input = isRecord(msg.realtimeInput) ? msg.realtimeInput : null;
    if (input && isRecord(input.audio)) {
      if (this.ctx.test && conn.conversation && typeof input.audio.data === 'string') {
        const mime = typeof input.audio.mimeType === 'string' ? input.audio.mimeType : '';
        this.mic.add(conn.conversation.id, input.audio.data, mime.slice(0, 100), Date.now());
      }
      this.record(
        conn,
        {
          kind: 'audio',
          bytes: base64Bytes(input.audio.data),
          mimeType: String(input.audio.mimeType ?? ''),
        },
        size,
      );
    } else if (input && isRecord(input.video)) {
      if (this.ctx.test && conn.conversation && typeof input.video.data === 'string') {
        const mime = typeof input.video.mimeType === 'string' ? input.video.mimeType : '';
        this.pictures.add(conn.conversation.id, conn.id, mime, input.video.data, Date.now());
      }
      this.record(
        conn,
        {
          kind: 'video',
          bytes: base64Bytes(input.video.data),
          mimeType: String(input.video.mimeType ?? ''),
        },
        size,
      );
    } else if (isRecord(msg.clientContent)) {
      const turns = Array.isArray(msg.clientContent.turns) ? msg.clientContent.turns : [];
      const said = turns
        .flatMap((t) => (isRecord(t) && Array.isArray(t.parts) ? t.parts : []))
        .map((p) => (isRecord(p) && typeof p.text === 'string' ? p.text : ''))
        .join('');
      this.record(conn, { kind: 'text', text: said, message: msg }, size);
      if (this.config.respond && said) this.answerTurn(conn, said);
    } else if (isRecord(msg.toolResponse)) {
      this.record(conn, { kind: 'tool_response', message: msg }, size);
    } else {
      this.record(conn, { kind: 'other', message: msg }, size);
    }
  }

  private setup(conn: Connection, msg: unknown, size: number): void {
    const claims = conn.claims!;
    const setup = isRecord(msg) && isRecord(msg.setup) ? msg.setup : null;
    if (!setup || setup.model !== 'models/' + claims.model) {
      this.record(conn, { kind: 'invalid', message: msg }, size);
      conn.ws.close(1007, CLOSE_BAD_SETUP);
      return;
    }
    const level = setupLevel(setup);
    const handle = setupHandle(setup);
    conn.level = level;
    conn.handle = handle;
    if (this.config.refuse.includes(level)) {
      this.record(conn, { kind: 'setup', level, handle, message: msg }, size);
      conn.ws.close(1007, CLOSE_BAD_SETUP);
      return;
    }
    let conversation: Conversation | undefined;
    if (handle) {
      conversation = this.handles.get(handle);
      if (!conversation || conversation.userId !== claims.sub) {
        this.record(conn, { kind: 'setup', level, handle, message: msg }, size);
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
        touchedAt: Date.now(),
      };
      this.conversations.set(conversation.id, conversation);
    }
    conn.conversation = conversation;
    conversation.touchedAt = Date.now();
    conversation.connections.push(conn.id);
    if (conversation.connections.length > CONNECTIONS_PER_CONVERSATION) {
      conversation.connections.splice(
        0,
        conversation.connections.length - CONNECTIONS_PER_CONVERSATION,
      );
    }
    this.record(conn, { kind: 'setup', level, handle, message: msg }, size);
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
    const ws = conn.ws;
    if (ws.readyState !== WebSocket.OPEN) return;
    const text = JSON.stringify(msg);
    ws.send(binary ? Buffer.from(text, 'utf8') : text, { binary });
    // A peer that does not take what it is sent is not read either, until it catches up.
    if (ws.bufferedAmount > MAX_UNSENT_BYTES && !ws.isPaused) ws.pause();
  }

  /**
   * The offline answer to a text turn, so that a live call does something without a script:
   * the heard text, a short tone streamed at the pace of speech, the turn's end. A new turn
   * cuts the one being spoken short, as the real service does; more turns a second than anyone
   * types close the socket.
   */
  private answerTurn(conn: Connection, said: string): void {
    const real = Date.now();
    conn.turnTimes = conn.turnTimes.filter((t) => real - t < 1000);
    conn.turnTimes.push(real);
    if (conn.turnTimes.length > MAX_TURNS_PER_SECOND) {
      this.stopAnswer(conn);
      const ws = conn.ws;
      ws.close(1008, CLOSE_TOO_MANY_TURNS);
      // Nothing more is read from it; the link ends shortly whether or not the peer answers.
      ws.pause();
      setTimeout(() => ws.terminate(), 1000).unref();
      return;
    }
    if (conn.answer.size > 0) {
      this.stopAnswer(conn);
      this.sendJson(conn, { serverContent: { interrupted: true } });
    }
    this.sendJson(conn, {
      serverContent: {
        outputTranscription: { text: 'Live stand-in heard: ' + detached(said.slice(0, 200)) },
      },
    });
    const pieces = tonePieces(ANSWER_MS, ANSWER_PIECE_MS);
    const send = (k: number): void => {
      if (!conn.open) return;
      if (k >= pieces.length) {
        this.sendJson(conn, { serverContent: { turnComplete: true } });
        return;
      }
      this.sendJson(conn, {
        serverContent: {
          modelTurn: { parts: [{ inlineData: { mimeType: VOICE_MIME, data: pieces[k] } }] },
        },
      });
      const timer = setTimeout(
        () => {
          conn.answer.delete(timer);
          send(k + 1);
        },
        Math.max(0, real + (k + 1) * ANSWER_PIECE_MS - Date.now()),
      );
      conn.answer.add(timer);
    };
    send(0);
  }

  private stopAnswer(conn: Connection): void {
    for (const t of conn.answer) clearTimeout(t);
    conn.answer.clear();
  }

  /**
   * Time rules of the real service: a socket must send its setup soon after opening, and one
   * whose token window ends is told with a go-away and then closed. Idle conversations and old
   * closed connections are forgotten.
   */
  private sweep(): void {
    const real = Date.now();
    const now = this.ctx.now();
    for (const conn of this.connections.values()) {
      if (!conn.open || !conn.claims) continue;
      const ws = conn.ws;
      if (
        ws.isPaused &&
        ws.readyState === WebSocket.OPEN &&
        ws.bufferedAmount < MAX_UNSENT_BYTES / 2
      )
        ws.resume();
      if (!conn.ready && real - conn.openedAt >= SETUP_TIMEOUT_MS) {
        conn.ws.close(1008, CLOSE_NO_SETUP);
        continue;
      }
      const left = conn.endsAt - now;
      if (left <= 0) {
        conn.ws.close(1000, CLOSE_TIME_UP);
        continue;
      }
      if (conn.ready && !conn.warned && now >= conn.warnAt) {
        conn.warned = true;
        this.sendJson(conn, { goAway: { timeLeft: `${Math.ceil(left / 1000)}s` } });
      }
    }
    const closed = [...this.connections.values()].filter((c) => !c.open);
    for (const conn of closed.slice(0, Math.max(0, closed.length - MAX_CLOSED_KEPT))) {
      this.connections.delete(conn.id);
    }
    const idle = [...this.conversations.values()].filter(
      (v) => !v.connections.some((id) => this.connections.get(id)?.open),
    );
    const keep = this.ctx.test ? MAX_CLOSED_KEPT : Infinity;
    if (!this.ctx.test) idle.sort((x, y) => x.touchedAt - y.touchedAt);
    // Outside test mode each account keeps its newest few, whatever the others do.
    const left = new Map<string, number>();
    for (let i = idle.length - 1; i >= 0; i--) {
      const v = idle[i];
      const n = left.get(v.userId) ?? 0;
      left.set(v.userId, n + 1);
      const tooMany = this.ctx.test ? i < idle.length - keep : n >= MAX_IDLE_PER_ACCOUNT;
      if (real - v.touchedAt >= RESUMABLE_MS || tooMany) this.forget(v);
    }
  }

  private forget(conversation: Conversation): void {
    this.conversations.delete(conversation.id);
    this.mic.forget(conversation.id);
    for (const h of conversation.handles) this.handles.delete(h);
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

  /**
   * Plays a checked script on a connection; returns the resumption handles issued before the
   * first paced step. Paced audio and `wait` steps continue the script on timers.
   */
  play(conn: Connection, steps: (ScriptStep & { binary?: boolean })[]): { handles: string[] } {
    const handles: string[] = [];
    this.runSteps(conn, steps, 0, handles);
    return { handles };
  }

  private runSteps(
    conn: Connection,
    steps: (ScriptStep & { binary?: boolean })[],
    from: number,
    handles: string[],
  ): void {
    for (let i = from; i < steps.length; i++) {
      const step = steps[i];
      if (!conn.open || conn.ws.readyState !== WebSocket.OPEN) break;
      const rest = () => this.runSteps(conn, steps, i + 1, handles);
      if (step.type === 'wait') {
        this.later(conn, step.ms, rest);
        return;
      }
      if (step.type === 'audio' && step.pace) {
        this.stream(conn, step, step.binary ?? false, rest);
        return;
      }
      if (step.type === 'drop') {
        if (step.code === undefined) conn.ws.terminate();
        else conn.ws.close(step.code, step.reason ?? '');
        break;
      }
      if (step.type === 'resume') {
        const handle = this.newHandle(conn, step.handle);
        handles.push(handle);
        this.sendJson(conn, stepMessages(step, handle)[0], step.binary);
        this.noteSent(conn, step.type);
        continue;
      }
      for (const msg of stepMessages(step, '')) {
        this.sendJson(conn, msg, step.binary);
        this.noteSent(conn, step.type, step.type === 'audio' ? pieceBytes(msg) : undefined);
      }
      if (step.type === 'go_away' && step.closeAfter !== false) {
        const ms = Number.parseFloat(step.timeLeft ?? '0') * 1000;
        this.later(conn, ms, () => {
          if (conn.open) conn.ws.close(1000, CLOSE_TIME_UP);
        });
      }
    }
  }

  /** A timer that dies with its connection. */
  private later(conn: Connection, ms: number, fn: () => void): void {
    const timer = setTimeout(() => {
      conn.timers.delete(timer);
      if (conn.open) fn();
    }, ms);
    conn.timers.add(timer);
  }

  /**
   * Sends a turn's voice pieces at real-time pace, each at its own due time from the start (so
   * late timers do not add up), with an optional pause in the middle; then `done`.
   */
  private stream(
    conn: Connection,
    step: Extract<ScriptStep, { type: 'audio' }>,
    binary: boolean,
    done: () => void,
  ): void {
    const pieceMs = step.pieceMs ?? 40;
    const pieces = tonePieces(step.ms ?? 400, pieceMs, step.freq);
    const start = Date.now();
    const gapAt = step.gapAtMs ?? Infinity;
    const gap = step.gapMs ?? 0;
    const dueOf = (k: number) => start + k * pieceMs + (k * pieceMs >= gapAt ? gap : 0);
    const send = (k: number) => {
      if (k >= pieces.length) return done();
      const msg = {
        serverContent: {
          modelTurn: { parts: [{ inlineData: { mimeType: VOICE_MIME, data: pieces[k] } }] },
        },
      };
      this.sendJson(conn, msg, binary);
      this.noteSent(conn, 'audio', pieceBytes(msg));
      this.later(conn, Math.max(0, dueOf(k + 1) - Date.now()), () => send(k + 1));
    };
    send(0);
  }

  private noteSent(conn: Connection, type: ScriptStep['type'], bytes?: number): void {
    if (!this.ctx.test) return;
    conn.sent.push(
      bytes === undefined ? { at: Date.now(), type } : { at: Date.now(), type, bytes },
    );
    if (conn.sent.length > MAX_RECEIVED) conn.sent.splice(0, conn.sent.length - MAX_RECEIVED);
  }

  /** The microphone audio kept for a conversation (the newest with audio when none is named). */
  micAudio(
    conversation?: string,
  ): { conversation: string; wav: Buffer; pieces: MicPiece[] } | null {
    const id = conversation ?? this.mic.latest();
    const kept = id === undefined ? undefined : this.mic.read(id);
    return id === undefined || !kept ? null : { conversation: id, ...kept };
  }

  /** Test mode: the pictures received, of one conversation or all. */
  pictureNotes(conversation?: string): PictureNote[] {
    return this.pictures.list(conversation);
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
        sent: c.sent,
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
    this.mic.clear();
    this.pictures.clear();
    this.config = defaults(this.ctx.test);
  }

  async close(): Promise<void> {
    clearInterval(this.sweeper);
    this.reset();
    await new Promise<void>((resolve) => this.wss.close(() => resolve()));
  }
}
