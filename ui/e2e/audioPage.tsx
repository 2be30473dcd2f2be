// The page side of the audio tests: a live call, the recorder and the picker driven from the
// test through window functions, with every context and stream the code makes kept so the test
// can check that all of them are closed. Bundled into a test page (browser) or evaluated in
// the program's page (desktop).
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { createPersistence } from '../backend/storage';
import { browserCaptureDeps, browserPlatform, startLiveCall, startRecorder } from '../live/audio';
import type { LiveCallHandle } from '../live/audio';
import { MicPicker } from '../screens/MicPicker';

const store = createPersistence();
const made = { contexts: [] as AudioContext[], streams: [] as MediaStream[] };
const log = {
  events: [] as string[],
  quality: [] as string[],
  ended: undefined as unknown,
  error: '',
};
let handle: LiveCallHandle | null = null;

// Timings for the benchmark (page clock, ms). Cheap enough to keep on in the tests.
const bench = {
  /** Main-thread time of the call's handler per microphone piece. */
  micHandlerMs: [] as number[],
  /** A piece's last sample (its worklet frame mapped to page time) → its `send` returned. */
  micLatencyMs: [] as number[],
  /** A voice message's arrival → its piece's start() call. */
  voiceStartMs: [] as number[],
  /** How far ahead of the audio clock each voice piece was started (s). */
  startOffsets: [] as number[],
  longTasks: [] as { at: number; ms: number }[],
  captured: 0,
  /** When the call became ready: the figures count from here. */
  readyAt: 0,
};
let lastSampleAt: number | null = null;
let voiceArrivedAt = 0;
try {
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) bench.longTasks.push({ at: e.startTime, ms: e.duration });
  }).observe({ type: 'longtask', buffered: false });
} catch {
  // No long-task timing here: the lag monitor still measures stalls.
}

const onmessageOf = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage')!;

/** Wraps the port's handler to time it and to note the page time of the piece's last sample. */
function timePort(ctx: BaseAudioContext, port: MessagePort): void {
  Object.defineProperty(port, 'onmessage', {
    configurable: true,
    get: () => onmessageOf.get!.call(port) as unknown,
    set: (h: ((ev: MessageEvent) => void) | null) =>
      onmessageOf.set!.call(
        port,
        h &&
          ((ev: MessageEvent) => {
            const t0 = performance.now();
            bench.captured++;
            const frame = (ev.data as { frame?: number }).frame;
            if (typeof frame === 'number' && ctx instanceof AudioContext) {
              // The output timestamp says when a context time is heard; the audio thread
              // renders that far (base and output latency) ahead of it.
              const ts = ctx.getOutputTimestamp();
              const ahead = (ctx.baseLatency + (ctx.outputLatency || 0)) * 1000;
              lastSampleAt =
                (ts.performanceTime ?? 0) +
                (frame / ctx.sampleRate - (ts.contextTime ?? 0)) * 1000 -
                ahead;
            }
            h.call(port, ev);
            bench.micHandlerMs.push(performance.now() - t0);
          }),
      ),
  });
}

function timeSocket(ws: WebSocket): WebSocket {
  const send = ws.send.bind(ws);
  ws.send = (data: string | ArrayBufferLike | Blob | ArrayBufferView) => {
    send(data);
    if (
      lastSampleAt !== null &&
      typeof data === 'string' &&
      data.startsWith('{"realtimeInput":{"audio"')
    ) {
      bench.micLatencyMs.push(performance.now() - lastSampleAt);
      lastSampleAt = null;
    }
  };
  // Registered before the session's own handler, so this runs first for each message.
  ws.addEventListener('message', (e) => {
    if (typeof e.data === 'string' && e.data.includes('"inlineData"'))
      voiceArrivedAt = performance.now();
  });
  return ws;
}

function timeStarts(ctx: AudioContext): AudioContext {
  const make = ctx.createBufferSource.bind(ctx);
  ctx.createBufferSource = () => {
    const src = make();
    const start = src.start.bind(src);
    src.start = (when?: number, offset?: number, duration?: number) => {
      bench.voiceStartMs.push(performance.now() - voiceArrivedAt);
      bench.startOffsets.push((when ?? 0) - ctx.currentTime);
      start(when, offset, duration);
    };
    return src;
  };
  return ctx;
}

function platform(wsBase: string) {
  const p = browserPlatform(store.micId, wsBase);
  return {
    ...p,
    devices: {
      getUserMedia: async (c: MediaStreamConstraints) => {
        const s = await navigator.mediaDevices.getUserMedia(c);
        made.streams.push(s);
        return s;
      },
      enumerateDevices: () => navigator.mediaDevices.enumerateDevices(),
    },
    createContext: (o?: AudioContextOptions) => {
      const c = timeStarts(p.createContext(o));
      made.contexts.push(c);
      return c;
    },
    createWorkletNode: (ctx: BaseAudioContext, name: string, opts: AudioWorkletNodeOptions) => {
      const node = p.createWorkletNode(ctx, name, opts);
      timePort(ctx, node.port);
      return node;
    },
    openSocket: (url: string) => timeSocket(new WebSocket(url)),
  };
}

const w = window as unknown as Record<string, unknown>;
w.startCall = async (cfg: {
  base: string;
  anonKey: string;
  access: string;
  headphones: boolean;
}) => {
  const api = {
    liveToken: async (voice?: string, language?: string) => {
      const res = await fetch(cfg.base + '/functions/v1/live-token', {
        method: 'POST',
        headers: {
          apikey: cfg.anonKey,
          authorization: 'Bearer ' + cfg.access,
          'content-type': 'application/json',
        },
        body: JSON.stringify({ voice, language }),
      });
      if (!res.ok) throw new Error('live-token ' + res.status);
      return res.json();
    },
  };
  handle = await startLiveCall(
    {
      api,
      system: 'You are a test.',
      language: 'en',
      headphones: cfg.headphones,
      onEvent: (e) => {
        log.events.push(e.type);
        if (e.type === 'ready') bench.readyAt = performance.now();
      },
      onQuality: (q) => log.quality.push(q),
    },
    platform(cfg.base.replace(/^http/, 'ws')),
  );
  void handle.ended.then((r) => (log.ended = r ?? null));
};
w.callState = () => ({
  ...log,
  stats: handle?.stats(),
  tracks: made.streams.flatMap((s) => s.getTracks().map((t) => t.readyState)),
  contexts: made.contexts.map((c) => c.state),
  micId: localStorage.getItem('ov.micId'),
});
w.stopCall = () => handle?.stop();
w.benchState = () => ({ ...bench, stats: handle?.stats() });
/** Blocks the page's thread, as a busy page would. */
w.stall = (ms: number) => {
  const end = performance.now() + ms;
  while (performance.now() < end) {
    // busy
  }
};
w.audioSince = (t: number) => handle?.audioSince(t) ?? null;
w.record = async () => {
  const rec = await startRecorder({}, browserCaptureDeps(store.micId));
  const wav = await rec.done;
  return { wav: wav ?? null, peak: rec.peak, label: rec.label, tracks: made.streams.length };
};
w.showPicker = () => {
  const div = document.createElement('div');
  document.body.append(div);
  createRoot(div).render(createElement(MicPicker));
};
