// The web platform pieces the audio code uses, injected so tests can pass fakes.
import { deployment } from '../../deployment';
import type { LiveClock, LiveSocket } from '../session/liveSession';
import type { MicChoice, MicDevices } from './mic';

/** Page clock (ms, `performance.now`) and its timers. */
export interface AudioClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
}

/** Where the microphone processor is served (built to this fixed path next to the page). */
export const MIC_WORKLET_URL = '/worklets/mic-pcm.js';
export const MIC_PROCESSOR = 'mic-pcm';

export interface AudioPlatform {
  devices: MicDevices;
  choice: MicChoice;
  createContext(options?: AudioContextOptions): AudioContext;
  createWorkletNode(
    ctx: BaseAudioContext,
    name: string,
    options: AudioWorkletNodeOptions,
  ): AudioWorkletNode;
  openSocket(url: string): LiveSocket;
  /** Absent where real-time peers do not exist: the voice then plays directly. */
  createPeer?: () => RTCPeerConnection;
  createAudioElement(): HTMLAudioElement;
  clock: AudioClock;
  /** Wall clock (ms since the epoch) for statistics and the session's token windows. */
  sessionClock: LiveClock;
  workletUrl: string;
  /** The live service's WebSocket base. */
  wsBase: string;
}

export const pageClock: AudioClock = {
  now: () => performance.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
};

const wallClock: LiveClock = {
  now: () => Date.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
};

/** The real platform of the page; `choice` is the stored microphone choice. */
export function browserPlatform(
  choice: MicChoice,
  wsBase: string = deployment.liveWsBase,
): AudioPlatform {
  return {
    devices: navigator.mediaDevices,
    choice,
    createContext: (options) => new AudioContext(options),
    createWorkletNode: (ctx, name, options) => new AudioWorkletNode(ctx, name, options),
    openSocket: (url) => new WebSocket(url),
    createPeer: typeof RTCPeerConnection === 'function' ? () => new RTCPeerConnection() : undefined,
    createAudioElement: () => new Audio(),
    clock: pageClock,
    sessionClock: wallClock,
    workletUrl: MIC_WORKLET_URL,
    wsBase,
  };
}

/** What the recorder, the meter and the reply player take, from the real page. */
export function browserCaptureDeps(choice: MicChoice) {
  return {
    devices: navigator.mediaDevices as MicDevices,
    choice,
    createContext: () => new AudioContext(),
    setTimeout: pageClock.setTimeout,
    clearTimeout: pageClock.clearTimeout,
    frame: (fn: () => void) => requestAnimationFrame(fn),
    cancelFrame: (id: number) => cancelAnimationFrame(id),
  };
}

export function browserReplyDeps() {
  return {
    createContext: () => new AudioContext(),
    createAudioElement: () => new Audio(),
    createObjectURL: (blob: Blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url: string) => URL.revokeObjectURL(url),
    target: window,
  };
}
