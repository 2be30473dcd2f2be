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
      const c = p.createContext(o);
      made.contexts.push(c);
      return c;
    },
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
      onEvent: (e) => log.events.push(e.type),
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
