// Records one spoken command for the non-live path: waits for speech above the room's noise
// floor, stops after 1.3 s of silence, and returns 16 kHz WAV base64.
import { openMicrophone, stopTracks, type MicChoice, type MicDevices } from './mic';
import { resampleTo16k } from './resample';
import { SPEECH_RATE, wavBase64, wavFromFloat } from './wav';

export interface RecorderOptions {
  maxSeconds?: number;
  onLevel?: (level: number) => void;
}

export interface RecorderDeps {
  devices: MicDevices;
  choice: MicChoice;
  createContext(): AudioContext;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

export interface RecorderHandle {
  /** Finish now and keep the audio. */
  stop(): void;
  /** Finish and discard. */
  cancel(): void;
  /** 16 kHz WAV base64, or undefined when nothing worth sending was heard. */
  done: Promise<string | undefined>;
  /** The microphone track's label, for the caller's message when nothing was heard. */
  readonly label: string;
  /** The loudest chunk's RMS, published when the recording finishes. */
  readonly peak: number;
}

const CHUNK = 4096;
const SPEECH_MIN_RMS = 0.004;
const SPEECH_OVER_FLOOR = 2.5;
const SPEECH_NOT_BEFORE_S = 0.25;
const SILENCE_END_S = 1.3;
const NO_SPEECH_S = 10;
const TIMER_SLACK_MS = 2000;
const MANUAL_MIN_S = 0.6;
const MANUAL_MIN_PEAK = 0.003;

type Finish = 'keep' | 'discard' | 'manual';

function rms(x: Float32Array): number {
  if (x.length === 0) return 0;
  let sq = 0;
  for (let i = 0; i < x.length; i++) sq += x[i] * x[i];
  return Math.sqrt(sq / x.length);
}

/** Opens the microphone and starts recording; fails when the microphone cannot be opened. */
export async function startRecorder(
  options: RecorderOptions,
  deps: RecorderDeps,
): Promise<RecorderHandle> {
  const maxSeconds = options.maxSeconds ?? 30;
  const stream = await openMicrophone(deps.devices, deps.choice);
  const label = stream.getAudioTracks()[0]?.label ?? '';
  let opened: AudioContext | undefined;
  let source: MediaStreamAudioSourceNode;
  let proc: ScriptProcessorNode;
  try {
    opened = deps.createContext();
    await opened.resume();
    source = opened.createMediaStreamSource(stream);
    proc = opened.createScriptProcessor(CHUNK, 1, 1);
  } catch (err) {
    stopTracks(stream);
    opened?.close().catch(() => {});
    throw err;
  }
  const ctx = opened;
  const rate = ctx.sampleRate;
  const chunks: Float32Array[] = [];
  let peak = 0;
  let elapsed = 0;
  let floor = -1;
  let speech = false;
  let silence = 0;
  let finished = false;
  let resolveDone!: (v: string | undefined) => void;
  const done = new Promise<string | undefined>((r) => (resolveDone = r));

  const handle = {
    label,
    peak: 0,
    stop: () => finish('manual'),
    cancel: () => finish('discard'),
    done,
  };

  const timer = deps.setTimeout(() => finish('keep'), maxSeconds * 1000 + TIMER_SLACK_MS);

  function finish(how: Finish): void {
    if (finished) return;
    finished = true;
    deps.clearTimeout(timer);
    proc.onaudioprocess = null;
    try {
      source.disconnect();
      proc.disconnect();
    } catch {
      // Already disconnected.
    }
    stopTracks(stream);
    ctx.close().catch(() => {});
    handle.peak = peak;
    const keep =
      how !== 'discard' &&
      (speech || (how === 'manual' && elapsed > MANUAL_MIN_S && peak > MANUAL_MIN_PEAK));
    if (!keep || chunks.length === 0) return resolveDone(undefined);
    const all = new Float32Array(chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const c of chunks) {
      all.set(c, at);
      at += c.length;
    }
    resolveDone(wavBase64(wavFromFloat(resampleTo16k(all, rate), SPEECH_RATE)));
  }

  proc.onaudioprocess = (ev: AudioProcessingEvent) => {
    if (finished) return;
    const chunk = new Float32Array(ev.inputBuffer.getChannelData(0));
    chunks.push(chunk);
    const level = rms(chunk);
    peak = Math.max(peak, level);
    options.onLevel?.(level);
    const seconds = chunk.length / rate;
    elapsed += seconds;
    if (floor < 0) floor = level;
    else if (!speech) floor = floor * 0.9 + level * 0.1;
    if (
      level > Math.max(SPEECH_MIN_RMS, floor * SPEECH_OVER_FLOOR) &&
      elapsed > SPEECH_NOT_BEFORE_S
    ) {
      speech = true;
      silence = 0;
    } else if (speech) {
      silence += seconds;
    }
    if ((speech && silence > SILENCE_END_S) || elapsed > maxSeconds) finish('keep');
    else if (!speech && elapsed > NO_SPEECH_S) finish('discard');
  };
  source.connect(proc);
  proc.connect(ctx.destination);
  return handle;
}
