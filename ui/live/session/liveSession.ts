// One live conversation over as many sockets and tokens as it takes: go-away notices, token
// renewal, dropped connections and refused setups are handled here so the call never sees them.
import {
  decodeFrame,
  liveUrl,
  parseServerMessage,
  type LiveEvent,
  type SetupLevel,
} from './protocol';

/** The backend's live-token reply. */
export interface LiveTokenReply {
  token: string;
  model: string;
  expires_at?: string;
  window_seconds?: number;
  plain?: boolean;
}

export interface TokenRequest {
  /** Ask for the simplest kind of token (used with the "bare" setup). */
  plain?: boolean;
}

/** A token reply plus the wall-clock time at which its window closes. */
export interface TokenWindow {
  info: LiveTokenReply;
  end: number;
}

/** The part of a browser WebSocket the session uses. */
export interface LiveSocket {
  readonly readyState: number;
  readonly bufferedAmount: number;
  binaryType: BinaryType;
  onopen: ((ev: Event) => void) | null;
  onmessage: ((ev: MessageEvent) => void) | null;
  onerror: ((ev: Event) => void) | null;
  onclose: ((ev: CloseEvent) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

export interface LiveClock {
  now(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
}

export type LiveState = 'live' | 'reconnecting';

export interface LiveSessionOptions {
  token: (request?: TokenRequest) => Promise<LiveTokenReply>;
  open: (url: string) => LiveSocket;
  /** Builds the first message of a socket. */
  setup: (model: string, options: { handle?: string; extras: SetupLevel }) => unknown;
  /** Whether the conversation is still worth a new token; true when not given. */
  keepGoing?: () => boolean;
  onState?: (state: LiveState) => void;
  onReady?: () => void;
  onEvent: (event: LiveEvent) => void;
  onEnd: (reason: string | undefined) => void;
  /** WebSocket base such as "wss://host" (the deployment's live base in the app). */
  wsBase: string;
  clock?: LiveClock;
  /** Model name → setup level that last worked; the process-wide map when not given. */
  levels?: Map<string, SetupLevel>;
}

/** Setup level that last reached "ready", per model, for the life of the page. */
export const rememberedLevels = new Map<string, SetupLevel>();

const OPEN = 1;
const TICK_MS = 500;
const CONNECT_TIMEOUT_MS = 10_000;
const QUIET_MS = 1500;
const GO_AWAY_MARGIN_MS = 1500;
const GIVE_UP_MS = 2000;
const RETRY_MIN_LEFT_MS = 3000;
const MAX_RETRIES = 3;
/** From this connection attempt since the last adoption on, the handle is left out. */
const FRESH_ATTEMPT = 3;
const DEFAULT_WINDOW_SECONDS = 300;

const systemClock: LiveClock = {
  now: () => Date.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
};

interface SocketInfo {
  win: TokenWindow;
  ready: boolean;
}

/** Reports an error thrown by a user callback without breaking the session's own bookkeeping. */
function report(err: unknown): void {
  queueMicrotask(() => {
    throw err;
  });
}

export class LiveSession {
  static readonly RENEW_BEFORE = 30_000;
  static readonly SWITCH_BY = 6_000;
  static readonly BUSY_BYTES = 256 * 1024;

  private ws: LiveSocket | null = null;
  private pending: LiveSocket | null = null;
  private pendingAt = 0;
  private tok: TokenWindow | null = null;
  private renewed: TokenWindow | null = null;
  private renewing = false;
  private handle = '';
  private extras: SetupLevel = 'full';
  private started = false;
  private stopped = false;
  private inTurn = false;
  private heardAt = -Infinity;
  private readonly tools = new Set<string>();
  private goAwayBy: number | null = null;
  private retries = 0;
  /** Sockets opened since the last adoption: a resumption move counts as well as its retries. */
  private attempts = 0;
  private timer: unknown = null;
  private begun = false;

  private readonly info = new WeakMap<LiveSocket, SocketInfo>();
  private readonly clock: LiveClock;
  private readonly levels: Map<string, SetupLevel>;
  private readonly base: string;

  constructor(private readonly opts: LiveSessionOptions) {
    this.clock = opts.clock ?? systemClock;
    this.levels = opts.levels ?? rememberedLevels;
    this.base = opts.wsBase;
  }

  /** Fetches the first token and begins connecting; fails with the token error. */
  async start(): Promise<void> {
    if (this.begun) throw new Error('a live session starts only once');
    this.begun = true;
    const win = this.window(await this.opts.token());
    if (this.stopped) return;
    this.tok = win;
    this.extras = this.levels.get(win.info.model) ?? 'full';
    this.connect(win, '');
    this.timer = this.clock.setInterval(() => this.tick(), TICK_MS);
  }

  /** Sends one message on the adopted socket; false when it was dropped. */
  send(message: unknown): boolean {
    const ws = this.ws;
    if (this.stopped || !ws || ws.readyState !== OPEN) return false;
    try {
      ws.send(JSON.stringify(message));
      return true;
    } catch {
      return false;
    }
  }

  /** Sends tool results; their calls count as answered even when the message is dropped. */
  sendTools(message: { toolResponse: { functionResponses: readonly { id?: string }[] } }): boolean {
    for (const r of message.toolResponse.functionResponses) {
      if (r.id !== undefined) this.tools.delete(r.id);
    }
    return this.send(message);
  }

  /** True while optional traffic should be skipped: no open socket, or too much unsent. */
  busy(): boolean {
    const ws = this.ws;
    return !ws || ws.readyState !== OPEN || ws.bufferedAmount > LiveSession.BUSY_BYTES;
  }

  stop(): void {
    this.end(undefined);
  }

  get ended(): boolean {
    return this.stopped;
  }

  // ---------------------------------------------------------------- internals

  private window(info: LiveTokenReply): TokenWindow {
    const secs =
      typeof info.window_seconds === 'number' && Number.isFinite(info.window_seconds)
        ? info.window_seconds
        : DEFAULT_WINDOW_SECONDS;
    return { info: { ...info, window_seconds: secs }, end: this.clock.now() + secs * 1000 };
  }

  private connect(win: TokenWindow, handle: string): void {
    const sock = this.opts.open(liveUrl(this.base, win.info.token));
    try {
      sock.binaryType = 'arraybuffer';
    } catch {
      // Text frames still work; byte frames would then be skipped.
    }
    this.pending = sock;
    this.pendingAt = this.clock.now();
    this.attempts++;
    const info: SocketInfo = { win, ready: false };
    this.info.set(sock, info);

    sock.onopen = () => {
      if (this.stopped || sock !== this.pending) return;
      const options: { handle?: string; extras: SetupLevel } = { extras: this.extras };
      if (handle) options.handle = handle;
      try {
        sock.send(JSON.stringify(this.opts.setup(win.info.model, options)));
      } catch (err) {
        // The attempt then fails by its connect time-out.
        report(err);
      }
    };
    sock.onmessage = (ev) => this.receive(sock, info, ev.data);
    sock.onerror = () => {
      // The close that follows carries the reason.
    };
    sock.onclose = (ev) => {
      const code = typeof ev.code === 'number' ? ev.code : 0;
      const reason = typeof ev.reason === 'string' && ev.reason !== '' ? ': ' + ev.reason : '';
      this.closed(sock, info.ready, 'closed ' + code + reason);
    };
  }

  private receive(sock: LiveSocket, info: SocketInfo, data: unknown): void {
    if (this.stopped) return;
    const events = parseServerMessage(decodeFrame(data));
    for (const event of events) {
      if (this.stopped) return;
      if (event.type === 'ready') {
        if (!info.ready) {
          info.ready = true;
          this.adopt(sock, info);
        }
        continue;
      }
      if (sock !== this.ws) continue;
      this.track(event);
      if (this.stopped) return;
      this.call(() => this.opts.onEvent(event));
    }
  }

  private adopt(sock: LiveSocket, info: SocketInfo): void {
    const previous = this.ws;
    this.ws = sock;
    this.pending = null;
    this.retries = 0;
    this.attempts = 0;
    this.goAwayBy = null;
    if (info.win !== this.tok) {
      this.tok = info.win;
      this.renewed = null;
      this.renewing = false;
    }
    this.levels.set(info.win.info.model, this.extras);
    if (previous && previous !== sock) this.closeSocket(previous);
    this.call(() => this.opts.onState?.('live'));
    if (!this.started) {
      this.started = true;
      // The user may have stopped the session from its state callback.
      if (this.stopped) return;
      this.call(() => this.opts.onEvent({ type: 'ready' }));
      if (!this.stopped) this.call(() => this.opts.onReady?.());
    }
  }

  private track(event: LiveEvent): void {
    switch (event.type) {
      case 'audio':
        this.inTurn = true;
        break;
      case 'turn_done':
      case 'interrupted':
        this.inTurn = false;
        break;
      case 'heard':
        this.heardAt = this.clock.now();
        break;
      case 'tool_call':
        for (const c of event.calls) this.tools.add(c.id);
        break;
      case 'tool_cancel':
        // A running tool is not stopped; its result is still sent. Only the quiet test changes.
        for (const id of event.ids) this.tools.delete(id);
        break;
      case 'resume':
        this.handle = event.handle;
        break;
      case 'ending':
        this.goAwayBy = this.clock.now() + Math.max(0, event.seconds * 1000 - GO_AWAY_MARGIN_MS);
        break;
      case 'error':
        this.end('error: ' + event.message);
        break;
    }
  }

  private tick(): void {
    if (this.stopped || !this.tok) return;
    const now = this.clock.now();
    const tok = this.tok;
    const quiet = !this.inTurn && this.tools.size === 0 && now - this.heardAt > QUIET_MS;

    if (
      !this.renewing &&
      !this.renewed &&
      tok.end - now < LiveSession.RENEW_BEFORE &&
      this.handle &&
      (this.opts.keepGoing?.() ?? true)
    ) {
      this.renewing = true;
      this.opts.token({ plain: this.extras === 'bare' }).then(
        (reply) => {
          if (!this.stopped) this.renewed = this.window(reply);
        },
        () => {
          // Not repeated in this window; the switch then simply does not happen.
        },
      );
    }

    if (this.pending) {
      if (now - this.pendingAt > CONNECT_TIMEOUT_MS) {
        const sock = this.pending;
        this.closed(sock, false, 'connect timeout');
        if (this.pending !== sock) this.closeSocket(sock);
      }
      return;
    }

    if (this.renewed && this.handle && (quiet || this.tok.end - now < LiveSession.SWITCH_BY)) {
      this.connect(this.renewed, this.handle);
      return;
    }

    if (this.tok.end - now < GIVE_UP_MS) {
      this.end('window');
      return;
    }

    if (this.goAwayBy !== null && this.handle && (quiet || now >= this.goAwayBy)) {
      this.goAwayBy = null;
      this.connect(this.tok, this.handle);
    }
  }

  private closed(sock: LiveSocket, ready: boolean, reason: string): void {
    if (this.stopped || !this.tok) return;
    if (sock === this.ws) {
      // The live connection dropped.
      this.ws = null;
      if (this.pending) return;
      if (
        this.handle &&
        this.retries < MAX_RETRIES &&
        this.tok.end - this.clock.now() > RETRY_MIN_LEFT_MS
      ) {
        this.retries++;
        this.call(() => this.opts.onState?.('reconnecting'));
        if (!this.stopped) this.connect(this.tok, this.handle);
      } else {
        this.end(reason);
      }
      return;
    }
    if (sock !== this.pending || ready) return;

    // An attempt failed before its setup was confirmed.
    this.pending = null;
    if (!this.started) {
      this.stepDown(reason);
    } else if (this.retries < MAX_RETRIES) {
      this.retries++;
      const win = this.renewed ?? this.tok;
      if (!this.ws) this.call(() => this.opts.onState?.('reconnecting'));
      // Two failed attempts in a row (the move of a resumption counts as one) suggest the old
      // context cannot be resumed: a fresh session beats no session.
      const fresh = this.attempts + 1 >= FRESH_ATTEMPT;
      if (!this.stopped) this.connect(win, fresh ? '' : this.handle);
    } else if (!this.ws) {
      this.end(reason);
    }
  }

  /** The model refused the setup before the session ever ran: try a simpler one. */
  private stepDown(reason: string): void {
    if (this.extras === 'full') {
      this.extras = 'standard';
      this.connect(this.tok!, '');
    } else if (this.extras === 'standard') {
      this.extras = 'bare';
      this.opts.token({ plain: true }).then(
        (reply) => {
          if (this.stopped) return;
          this.tok = this.window(reply);
          this.connect(this.tok, '');
        },
        () => this.end(reason),
      );
    } else {
      this.end(reason);
    }
  }

  /** Detaches a socket's handlers so nothing more arrives from it, then closes it. */
  private closeSocket(sock: LiveSocket): void {
    sock.onopen = null;
    sock.onmessage = null;
    sock.onerror = null;
    sock.onclose = null;
    try {
      sock.close(1000);
    } catch {
      // Already closing or never opened.
    }
  }

  private end(reason: string | undefined): void {
    if (this.stopped) return;
    this.stopped = true;
    if (this.timer !== null) this.clock.clearInterval(this.timer);
    this.timer = null;
    const { ws, pending } = this;
    this.ws = null;
    this.pending = null;
    if (ws) this.closeSocket(ws);
    if (pending) this.closeSocket(pending);
    this.call(() => this.opts.onEnd(reason));
  }

  private call(fn: () => void): void {
    try {
      fn();
    } catch (err) {
      report(err);
    }
  }
}
