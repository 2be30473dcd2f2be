// One running live conversation: the microphone streamed in 40 ms pieces, the model's voice
// scheduled on the audio clock, the echo gate with barge-in, and the call's quality figures.
import type { LiveToken } from '../../backend/api';
import { LiveSession, type LiveSessionOptions, type LiveState } from '../session/liveSession';
import {
  audioMessage,
  buildSetup,
  pictureMessage,
  textMessage,
  toolResponseMessage,
  type LiveEvent,
  type ReplyLanguage,
  type ToolCall,
  type ToolDeclaration,
  type ToolResult,
} from '../session/protocol';
import { DEFAULT_VOICE, languageRule } from '../vocab/language';
import { EchoGate } from './echoGate';
import { openMicrophone, stopTracks } from './mic';
import { MIC_PROCESSOR, type AudioPlatform } from './platform';
import { PlaybackScheduler } from './scheduler';
import { SPEECH_RATE, fromBase64, wavBase64, wavFromPcm16 } from './wav';

export type CallQuality = 'ok' | 'weak' | 'reconnecting';

export interface LiveCallOptions {
  api: { liveToken(voice?: string, language?: string): Promise<LiveToken> };
  voice?: string;
  headphones?: boolean;
  language?: ReplyLanguage;
  system: string;
  tools?: readonly ToolDeclaration[];
  firstText?: string;
  onLevel?: (level: number) => void;
  onSpeaking?: (speaking: boolean) => void;
  onQuality?: (quality: CallQuality) => void;
  keepGoing?: () => boolean;
  onToolCall?: (calls: ToolCall[]) => Promise<ToolResult[]>;
  onEvent?: (event: LiveEvent) => void;
}

export interface LiveCallStats {
  started: number;
  echoMuted: number;
  bargeIns: number;
  reconnects: number;
  micSkipped: number;
  micSent: number;
  worstLagMs: number;
  lagOver150: number;
  audioPieces: number;
  echoLoop: 0 | 1;
  seconds: number;
  voiceDrops: number;
}

export interface LiveCallHandle {
  stop(): void;
  sendImage(dataUrl: string): boolean;
  sendFrame(dataUrl: string): boolean;
  busy(): boolean;
  stats(): LiveCallStats;
  /** Microphone audio captured at or after `time` (page clock) as 16 kHz WAV base64. */
  audioSince(time: number): string | undefined;
  sendText(text: string): boolean;
  /** The end reason: undefined (stopped), "mic", or a reason of the session. */
  ended: Promise<string | undefined>;
}

const HISTORY_MS = 30_000;
const LAG_TICK_MS = 250;
const LAG_REPORTED_MS = 150;
const QUALITY_TICK_MS = 2000;
const LEVEL_EVERY_MS = 66;
const LOOPBACK_LIMIT_MS = 3000;
const LOOPBACK_POLL_MS = 100;
const MIN_AUDIO_BYTES = 16000;
const BURST_PIECES = 3;

interface Piece {
  t: number;
  pcm: ArrayBuffer;
}

interface Loopback {
  send: RTCPeerConnection;
  receive: RTCPeerConnection;
  element: HTMLAudioElement | null;
}

/** Starts a live call; resolves once its session has started. */
export async function startLiveCall(
  options: LiveCallOptions,
  platform: AudioPlatform,
): Promise<LiveCallHandle> {
  const call = new LiveCall(options, platform);
  await call.start();
  return call.handle();
}

function isArrayBuffer(v: unknown): v is ArrayBuffer {
  return Object.prototype.toString.call(v) === '[object ArrayBuffer]';
}

class LiveCall {
  private ended = false;
  private finish!: (reason: string | undefined) => void;
  private readonly endedPromise = new Promise<string | undefined>((r) => (this.finish = r));
  private endedAt = 0;

  private out!: AudioContext;
  private gain!: GainNode;
  private readonly scheduler = new PlaybackScheduler();
  private readonly playing = new Set<AudioBufferSourceNode>();
  private speaking = false;
  private readonly history: Piece[] = [];
  private readonly gate: EchoGate | null;
  private readonly recent: ArrayBuffer[] = [];
  private lastPassed = true;
  private lastLevelAt = -Infinity;
  private state: LiveState | 'connecting' = 'connecting';
  private quality: CallQuality = 'ok';
  private echoLoop: 0 | 1 = 0;
  private readonly stats = {
    started: 0,
    echoMuted: 0,
    bargeIns: 0,
    reconnects: 0,
    micSkipped: 0,
    micSent: 0,
    worstLagMs: 0,
    lagOver150: 0,
    audioPieces: 0,
  };
  private startedAt = 0;

  private session!: LiveSession;
  private lagTimer: unknown = null;
  private qualityTimer: unknown = null;
  private lastTick = 0;
  private readonly timeouts = new Set<unknown>();
  private micStream: MediaStream | null = null;
  private micContext: AudioContext | null = null;
  private micSource: MediaStreamAudioSourceNode | null = null;
  private micNode: AudioWorkletNode | null = null;
  private loop: Loopback | null = null;

  constructor(
    private readonly opts: LiveCallOptions,
    private readonly platform: AudioPlatform,
  ) {
    this.gate = opts.headphones ? null : new EchoGate();
  }

  async start(): Promise<void> {
    const { platform, opts } = this;
    const clock = platform.clock;
    this.stats.started = platform.sessionClock.now();
    this.startedAt = clock.now();
    this.out = platform.createContext({ latencyHint: 'interactive' });
    try {
      this.gain = this.out.createGain();
      this.gain.gain.value = 1;
      this.gain.connect(this.out.destination);
    } catch (err) {
      this.out.close().catch(() => {});
      throw err;
    }
    void this.tryLoopback();

    this.lastTick = clock.now();
    this.lagTimer = clock.setInterval(() => this.lagTick(), LAG_TICK_MS);
    this.qualityTimer = clock.setInterval(() => this.updateQuality(), QUALITY_TICK_MS);

    const language: ReplyLanguage = opts.language ?? 'bn';
    const voice = opts.voice || DEFAULT_VOICE;
    const sessionOptions: LiveSessionOptions = {
      token: (req) => opts.api.liveToken(voice, req?.plain ? 'auto' : language),
      open: (url) => platform.openSocket(url),
      setup: (model, o) =>
        buildSetup(model, o, {
          system: opts.system,
          languageRule: languageRule(language),
          language,
          voice,
          tools: opts.tools ?? [],
        }),
      keepGoing: () => opts.keepGoing?.() ?? true,
      onState: (s) => {
        this.state = s;
        if (s === 'reconnecting') this.stats.reconnects++;
        this.updateQuality();
      },
      onReady: () => this.ready(),
      onEvent: (e) => this.event(e),
      onEnd: (reason) => this.end(reason),
      clock: platform.sessionClock,
      wsBase: platform.wsBase,
    };
    this.session = new LiveSession(sessionOptions);
    try {
      await this.session.start();
    } catch (err) {
      this.end(undefined, false);
      throw err;
    }
  }

  handle(): LiveCallHandle {
    return {
      stop: () => this.end(undefined),
      sendImage: (url) => !this.ended && this.session.send(pictureMessage(url)),
      sendFrame: (url) =>
        !this.ended && !this.session.busy() && this.session.send(pictureMessage(url)),
      busy: () => this.ended || this.session.busy(),
      stats: () => this.snapshot(),
      audioSince: (time) => this.audioSince(time),
      sendText: (text) => !this.ended && this.session.send(textMessage(text)),
      ended: this.endedPromise,
    };
  }

  // ---------------------------------------------------------------- session

  private ready(): void {
    this.startMic().catch(() => this.end('mic'));
    if (this.opts.firstText) this.session.send(textMessage(this.opts.firstText));
  }

  private event(e: LiveEvent): void {
    if (this.ended) return;
    switch (e.type) {
      case 'tool_call':
        // A pause while tools run is not a drop.
        this.scheduler.turnEnd();
        if (this.opts.onToolCall) this.runTools(this.opts.onToolCall, e.calls);
        break;
      case 'audio':
        this.stats.audioPieces++;
        this.play(e.data, e.rate);
        break;
      case 'interrupted':
        this.interrupt();
        break;
      case 'turn_done':
        this.scheduler.turnEnd();
        break;
    }
    try {
      this.opts.onEvent?.(e);
    } catch {
      // The caller's trouble must not stop the call.
    }
  }

  private runTools(run: (calls: ToolCall[]) => Promise<ToolResult[]>, calls: ToolCall[]): void {
    Promise.resolve()
      .then(() => run(calls))
      .then(
        (results) => {
          if (!this.ended) this.session.sendTools(toolResponseMessage(results));
        },
        () => {
          // The orchestrator reports tool failures as results; anything else is dropped.
        },
      );
  }

  // ---------------------------------------------------------------- playback

  private play(data: string, rate: number): void {
    const ctx = this.out;
    if (ctx.state !== 'running') ctx.resume().catch(() => {});
    const bytes = fromBase64(data);
    if (!bytes) return;
    const n = bytes.length >> 1;
    if (n === 0) return;
    let src: AudioBufferSourceNode;
    try {
      const buffer = ctx.createBuffer(1, n, rate);
      const channel = buffer.getChannelData(0);
      const view = new DataView(bytes.buffer, bytes.byteOffset, n * 2);
      for (let i = 0; i < n; i++) channel[i] = view.getInt16(i * 2, true) / 32768;
      src = ctx.createBufferSource();
      src.buffer = buffer;
      src.connect(this.gain);
      src.start(this.scheduler.place(ctx.currentTime, n / rate));
    } catch {
      // A rate the platform cannot play: the piece is skipped.
      return;
    }
    src.onended = () => {
      this.playing.delete(src);
      this.speakingChanged();
    };
    this.playing.add(src);
    this.speakingChanged();
  }

  private interrupt(): void {
    for (const src of this.playing) {
      src.onended = null;
      try {
        src.stop();
      } catch {
        // Not started or already stopped.
      }
    }
    this.playing.clear();
    this.scheduler.reset();
    this.speakingChanged();
  }

  private speakingChanged(): void {
    const now = this.playing.size > 0;
    if (now === this.speaking) return;
    this.speaking = now;
    this.opts.onSpeaking?.(now);
  }

  // ---------------------------------------------------------------- monitors

  private lagTick(): void {
    const t = this.platform.clock.now();
    const lag = t - this.lastTick - LAG_TICK_MS;
    this.lastTick = t;
    this.stats.worstLagMs = Math.max(this.stats.worstLagMs, Math.round(lag));
    if (lag > LAG_REPORTED_MS) this.stats.lagOver150++;
  }

  private updateQuality(): void {
    if (this.ended) return;
    let q: CallQuality = 'ok';
    if (this.state === 'reconnecting') q = 'reconnecting';
    else if (this.scheduler.weak(this.out.currentTime)) q = 'weak';
    if (q === this.quality) return;
    this.quality = q;
    this.opts.onQuality?.(q);
  }

  // ---------------------------------------------------------------- microphone

  private async startMic(): Promise<void> {
    const { platform } = this;
    const stream = await openMicrophone(platform.devices, platform.choice);
    if (this.ended) {
      stopTracks(stream);
      return;
    }
    this.micStream = stream;
    try {
      const ctx = platform.createContext({ latencyHint: 'interactive' });
      this.micContext = ctx;
      await ctx.resume();
      if (this.ended) return this.stopMic();
      await ctx.audioWorklet.addModule(platform.workletUrl);
      if (this.ended) return this.stopMic();
      const source = ctx.createMediaStreamSource(stream);
      this.micSource = source;
      const node = platform.createWorkletNode(ctx, MIC_PROCESSOR, {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [1],
      });
      this.micNode = node;
      node.port.onmessage = (ev: MessageEvent) => this.piece(ev.data);
      source.connect(node);
      node.connect(ctx.destination);
    } catch (err) {
      this.stopMic();
      throw err;
    }
  }

  private stopMic(): void {
    const { micNode, micSource, micStream, micContext } = this;
    this.micNode = null;
    this.micSource = null;
    this.micStream = null;
    this.micContext = null;
    if (micNode) {
      micNode.port.onmessage = null;
      try {
        micNode.disconnect();
      } catch {
        // Not connected yet.
      }
    }
    try {
      micSource?.disconnect();
    } catch {
      // Not connected yet.
    }
    stopTracks(micStream);
    micContext?.close().catch(() => {});
  }

  private piece(data: unknown): void {
    if (this.ended) return;
    const msg = data as { pcm?: unknown; level?: unknown } | null;
    if (!msg || !isArrayBuffer(msg.pcm)) return;
    const pcm = msg.pcm;
    const level = typeof msg.level === 'number' ? msg.level : 0;
    const t = this.platform.clock.now();

    // A piece stamped t holds the 40 ms before t, so one stamped 30 s ago already reaches past
    // the 30 s kept.
    this.history.push({ t, pcm });
    while (this.history.length > 0 && this.history[0].t <= t - HISTORY_MS) this.history.shift();

    if (t - this.lastLevelAt > LEVEL_EVERY_MS) {
      this.lastLevelAt = t;
      this.opts.onLevel?.(level);
    }

    let out = pcm;
    if (this.gate) {
      this.recent.push(pcm);
      if (this.recent.length > BURST_PIECES + 1) this.recent.shift();
      const passed = this.gate.pass(level, this.speaking, t);
      if (!passed) {
        out = new ArrayBuffer(pcm.byteLength);
        this.stats.echoMuted++;
      } else if (!this.lastPassed && this.speaking) {
        // The owner broke in: the model also gets the start of what he said, as recorded.
        for (const before of this.recent.slice(0, -1)) {
          if (!this.session.busy()) this.session.send(audioMessage(before));
        }
        this.stats.bargeIns++;
      }
      this.lastPassed = passed;
    }

    if (this.session.busy()) {
      this.stats.micSkipped++;
    } else {
      this.session.send(audioMessage(out));
      this.stats.micSent++;
    }
  }

  private audioSince(time: number): string | undefined {
    const pieces = this.history.filter((p) => p.t >= time);
    const total = pieces.reduce((n, p) => n + p.pcm.byteLength, 0);
    if (total < MIN_AUDIO_BYTES) return undefined;
    const pcm = new Uint8Array(total);
    let at = 0;
    for (const p of pieces) {
      pcm.set(new Uint8Array(p.pcm), at);
      at += p.pcm.byteLength;
    }
    return wavBase64(wavFromPcm16(pcm, SPEECH_RATE));
  }

  // ---------------------------------------------------------------- loopback

  /**
   * Plays the voice through a pair of local peer connections, so that the platform's echo
   * canceller sees it as call audio. Any failure leaves the voice playing directly.
   */
  private async tryLoopback(): Promise<void> {
    const { createPeer } = this.platform;
    if (!createPeer) return;
    try {
      const dest = this.out.createMediaStreamDestination();
      const send = createPeer();
      const loop: Loopback = { send, receive: send, element: null };
      this.loop = loop;
      loop.receive = createPeer();
      const receive = loop.receive;
      send.onicecandidate = (e) => {
        if (e.candidate) receive.addIceCandidate(e.candidate).catch(() => {});
      };
      receive.onicecandidate = (e) => {
        if (e.candidate) send.addIceCandidate(e.candidate).catch(() => {});
      };
      const track = new Promise<MediaStream>((resolve) => {
        receive.ontrack = (e) => {
          const stream = e.streams[0];
          if (stream) resolve(stream);
        };
      });
      for (const t of dest.stream.getAudioTracks()) send.addTrack(t, dest.stream);
      const offer = await send.createOffer();
      await send.setLocalDescription(offer);
      await receive.setRemoteDescription(offer);
      const answer = await receive.createAnswer();
      await receive.setLocalDescription(answer);
      await send.setRemoteDescription(answer);
      if (this.ended) return;
      const [stream] = await Promise.all([
        this.within(track, LOOPBACK_LIMIT_MS),
        this.connected(send, LOOPBACK_LIMIT_MS),
      ]);
      if (this.ended || this.loop !== loop) return;
      const element = this.platform.createAudioElement();
      loop.element = element;
      element.autoplay = true;
      element.srcObject = stream;
      element.play().catch(() => {});
      this.gain.disconnect();
      this.gain.connect(dest);
      this.echoLoop = 1;
    } catch {
      if (!this.ended) this.stopLoopback();
    }
  }

  private later(fn: () => void, ms: number): unknown {
    // Nothing may be scheduled once the call has ended and cleared its timers.
    if (this.ended) return null;
    const clock = this.platform.clock;
    const id = clock.setTimeout(() => {
      this.timeouts.delete(id);
      fn();
    }, ms);
    this.timeouts.add(id);
    return id;
  }

  private cancel(id: unknown): void {
    this.timeouts.delete(id);
    this.platform.clock.clearTimeout(id);
  }

  private within<T>(p: Promise<T>, ms: number): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const id = this.later(() => reject(new Error('loopback track timed out')), ms);
      p.then(
        (v) => {
          this.cancel(id);
          resolve(v);
        },
        (e: unknown) => {
          this.cancel(id);
          reject(e instanceof Error ? e : new Error(String(e)));
        },
      );
    });
  }

  /** Waits for the sending peer to connect, testing every 100 ms; "failed" gives up at once. */
  private connected(peer: RTCPeerConnection, ms: number): Promise<void> {
    const clock = this.platform.clock;
    const until = clock.now() + ms;
    return new Promise<void>((resolve, reject) => {
      const test = () => {
        const s = peer.connectionState;
        if (s === 'connected') return resolve();
        if (s === 'failed' || s === 'closed') return reject(new Error('loopback ' + s));
        if (clock.now() >= until) return reject(new Error('loopback did not connect'));
        this.later(test, LOOPBACK_POLL_MS);
      };
      test();
    });
  }

  private stopLoopback(): void {
    const loop = this.loop;
    this.loop = null;
    if (!loop) return;
    if (loop.element) {
      try {
        loop.element.pause();
      } catch {
        // Never started.
      }
      loop.element.srcObject = null;
    }
    for (const peer of [loop.send, loop.receive]) {
      peer.onicecandidate = null;
      peer.ontrack = null;
      try {
        peer.close();
      } catch {
        // Already closed.
      }
    }
  }

  // ---------------------------------------------------------------- end

  private snapshot(): LiveCallStats {
    const until = this.ended ? this.endedAt : this.platform.clock.now();
    return {
      ...this.stats,
      echoLoop: this.echoLoop,
      seconds: Math.floor(Math.max(0, until - this.startedAt) / 1000),
      voiceDrops: this.scheduler.dropsTotal,
    };
  }

  /** Ends the call once; `announce` false when the start failed and the caller gets the error. */
  private end(reason: string | undefined, announce = true): void {
    if (this.ended) return;
    this.ended = true;
    const clock = this.platform.clock;
    this.endedAt = clock.now();
    if (this.lagTimer !== null) clock.clearInterval(this.lagTimer);
    if (this.qualityTimer !== null) clock.clearInterval(this.qualityTimer);
    this.lagTimer = this.qualityTimer = null;
    for (const id of this.timeouts) clock.clearTimeout(id);
    this.timeouts.clear();
    this.session?.stop();
    this.stopMic();
    this.interrupt();
    this.stopLoopback();
    this.out.close().catch(() => {});
    this.opts.onLevel?.(0);
    if (announce) this.finish(reason);
  }
}
