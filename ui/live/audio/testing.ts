// Fakes of the web audio platform for the audio tests: contexts and nodes that record what was
// done to them, devices that open fake tracks, peers whose link can work, fail or stay silent,
// and a manual clock with timeouts and intervals.
import { FakeSocket } from '../session/testing';
import type { AudioPlatform } from './platform';
import type { MicChoice, MicDevices } from './mic';

export { FakeSocket };

interface Timer {
  fn: () => void;
  due: number;
  every: number;
}

/** Lets pending promise callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

export class FakeTimers {
  t = 1_000;
  private next = 1;
  private readonly timers = new Map<number, Timer>();

  now = (): number => this.t;
  setTimeout = (fn: () => void, ms: number): unknown => this.add(fn, ms, 0);
  setInterval = (fn: () => void, ms: number): unknown => this.add(fn, ms, ms);
  clearTimeout = (id: unknown): void => void this.timers.delete(id as number);
  clearInterval = (id: unknown): void => void this.timers.delete(id as number);

  get pending(): number {
    return this.timers.size;
  }

  private add(fn: () => void, ms: number, every: number): number {
    const id = this.next++;
    this.timers.set(id, { fn, due: this.t + ms, every });
    return id;
  }

  /** Moves time forward, running due timers in order and letting promises settle between. */
  async advance(ms: number): Promise<void> {
    const target = this.t + ms;
    for (;;) {
      let found: [number, Timer] | undefined;
      for (const entry of this.timers)
        if (entry[1].due <= target && (!found || entry[1].due < found[1].due)) found = entry;
      if (!found) break;
      const [id, timer] = found;
      this.t = Math.max(this.t, timer.due);
      if (timer.every > 0) timer.due += timer.every;
      else this.timers.delete(id);
      timer.fn();
      await settle();
    }
    this.t = target;
    await settle();
  }
}

export class FakeTrack {
  readonly kind = 'audio';
  readyState: 'live' | 'ended' = 'live';
  constructor(readonly label: string) {}
  stop(): void {
    this.readyState = 'ended';
  }
}

export class FakeStream {
  constructor(readonly tracks: FakeTrack[]) {}
  getTracks(): FakeTrack[] {
    return this.tracks;
  }
  getAudioTracks(): FakeTrack[] {
    return this.tracks;
  }
}

export class FakeParam {
  value = 0;
  readonly calls: [string, number, number][] = [];
  setValueAtTime(v: number, t: number) {
    this.calls.push(['set', v, t]);
  }
  linearRampToValueAtTime(v: number, t: number) {
    this.calls.push(['linear', v, t]);
  }
  exponentialRampToValueAtTime(v: number, t: number) {
    this.calls.push(['exponential', v, t]);
  }
}

export class FakeNode {
  connections: unknown[] = [];
  connect<T>(n: T): T {
    this.connections.push(n);
    return n;
  }
  disconnect(): void {
    this.connections = [];
  }
}

export class FakeBuffer {
  readonly data: Float32Array;
  constructor(
    readonly length: number,
    readonly sampleRate: number,
  ) {
    this.data = new Float32Array(length);
  }
  get duration(): number {
    return this.length / this.sampleRate;
  }
  getChannelData(): Float32Array {
    return this.data;
  }
}

export class FakeBufferSource extends FakeNode {
  buffer: FakeBuffer | null = null;
  onended: (() => void) | null = null;
  startedAt: number | undefined;
  stopped = false;
  start(at = 0): void {
    this.startedAt = at;
  }
  stop(): void {
    this.stopped = true;
  }
}

export class FakeWorkletNode extends FakeNode {
  readonly port: { onmessage: ((ev: MessageEvent) => void) | null } = { onmessage: null };
  /** Posts a piece as the audio thread would. */
  post(pcm: ArrayBuffer, level: number): void {
    this.port.onmessage?.({ data: { pcm, level } } as MessageEvent);
  }
}

export class FakeScriptProcessor extends FakeNode {
  onaudioprocess: ((ev: AudioProcessingEvent) => void) | null = null;
  /** Delivers one chunk of samples. */
  chunk(samples: Float32Array): void {
    this.onaudioprocess?.({
      inputBuffer: { getChannelData: () => samples },
    } as unknown as AudioProcessingEvent);
  }
}

export interface ContextBehaviour {
  failResume?: boolean;
  failModule?: boolean;
  failDecode?: boolean;
}

export class FakeContext {
  state: 'suspended' | 'running' | 'closed' = 'suspended';
  currentTime = 0;
  readonly destination = new FakeNode();
  readonly sources: FakeBufferSource[] = [];
  readonly modules: string[] = [];
  readonly gains: (FakeNode & { gain: FakeParam })[] = [];
  readonly streamDestinations: (FakeNode & { stream: FakeStream })[] = [];
  readonly processors: FakeScriptProcessor[] = [];
  readonly oscillators: (FakeNode & {
    frequency: FakeParam;
    startedAt?: number;
    stopAt?: number;
  })[] = [];
  resumes = 0;
  readonly audioWorklet = {
    addModule: async (url: string) => {
      if (this.behaviour.failModule) throw new Error('module failed');
      this.modules.push(url);
    },
  };

  constructor(
    readonly options: AudioContextOptions | undefined,
    readonly behaviour: ContextBehaviour = {},
    readonly sampleRate = 48000,
  ) {}

  resume(): Promise<void> {
    this.resumes++;
    if (this.behaviour.failResume) return Promise.reject(new Error('cannot start'));
    if (this.state !== 'closed') this.state = 'running';
    return Promise.resolve();
  }
  close(): Promise<void> {
    this.state = 'closed';
    return Promise.resolve();
  }
  createGain() {
    const g = Object.assign(new FakeNode(), { gain: new FakeParam() });
    this.gains.push(g);
    return g;
  }
  createBuffer(_channels: number, length: number, rate: number): FakeBuffer {
    if (!(rate >= 3000 && rate <= 768000)) throw new Error('NotSupportedError: rate ' + rate);
    return new FakeBuffer(length, rate);
  }
  createBufferSource(): FakeBufferSource {
    const s = new FakeBufferSource();
    this.sources.push(s);
    return s;
  }
  createMediaStreamDestination() {
    const d = Object.assign(new FakeNode(), {
      stream: new FakeStream([new FakeTrack('loop')]),
    });
    this.streamDestinations.push(d);
    return d;
  }
  createMediaStreamSource(): FakeNode {
    return new FakeNode();
  }
  createScriptProcessor(): FakeScriptProcessor {
    const p = new FakeScriptProcessor();
    this.processors.push(p);
    return p;
  }
  createAnalyser() {
    return Object.assign(new FakeNode(), {
      fftSize: 2048,
      getFloatTimeDomainData: (out: Float32Array) => out.fill(0.05),
    });
  }
  createOscillator() {
    const o = Object.assign(new FakeNode(), {
      frequency: new FakeParam(),
      startedAt: undefined as number | undefined,
      stopAt: undefined as number | undefined,
      start(t: number) {
        o.startedAt = t;
      },
      stop(t: number) {
        o.stopAt = t;
      },
    });
    this.oscillators.push(o);
    return o;
  }
  async decodeAudioData(data: ArrayBuffer): Promise<FakeBuffer> {
    if (this.behaviour.failDecode) throw new Error('EncodingError');
    return new FakeBuffer(data.byteLength, 16000);
  }
}

export interface FakeDevice {
  deviceId: string;
  label: string;
  kind?: MediaDeviceKind;
}

/** Devices whose "default" opens the first listed entry's label unless `defaultLabel` says. */
export class FakeDevices implements MicDevices {
  readonly opened: { deviceId: string; constraints: MediaTrackConstraints; track: FakeTrack }[] =
    [];
  readonly asked: MediaStreamConstraints[] = [];
  refuse = false;
  /** When set, getUserMedia waits for this before answering. */
  hold: Promise<void> | null = null;

  constructor(
    public devices: FakeDevice[],
    public defaultLabel = devices[0]?.label ?? '',
  ) {}

  async getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream> {
    this.asked.push(constraints);
    if (this.hold) await this.hold;
    if (this.refuse) throw new Error('NotAllowedError');
    const audio = constraints.audio as MediaTrackConstraints;
    const exact = (audio.deviceId as { exact?: string } | undefined)?.exact ?? '';
    let label = this.defaultLabel;
    if (exact) {
      const d = this.devices.find((x) => x.deviceId === exact);
      if (!d) throw new Error('OverconstrainedError');
      label = d.label;
    }
    const track = new FakeTrack(label);
    this.opened.push({ deviceId: exact, constraints: audio, track });
    return new FakeStream([track]) as unknown as MediaStream;
  }

  async enumerateDevices(): Promise<MediaDeviceInfo[]> {
    return this.devices.map(
      (d) =>
        ({
          deviceId: d.deviceId,
          label: d.label,
          kind: d.kind ?? 'audioinput',
          groupId: '',
        }) as MediaDeviceInfo,
    );
  }

  get liveTracks(): number {
    return this.opened.filter((o) => o.track.readyState === 'live').length;
  }
}

export class MemoryChoice implements MicChoice {
  constructor(public value = '') {}
  load(): string {
    return this.value;
  }
  save(id: string): void {
    this.value = id;
  }
}

export type PeerLink = 'ok' | 'failed' | 'silent';

export class FakePeer {
  connectionState: RTCPeerConnectionState = 'new';
  onicecandidate: ((ev: { candidate: unknown }) => void) | null = null;
  ontrack: ((ev: { streams: unknown[] }) => void) | null = null;
  closed = false;
  other: FakePeer | null = null;
  readonly candidates: unknown[] = [];
  constructor(readonly link: PeerLink) {}
  addTrack(): void {}
  async createOffer() {
    return { type: 'offer', sdp: 'o' };
  }
  async createAnswer() {
    return { type: 'answer', sdp: 'a' };
  }
  async setLocalDescription(): Promise<void> {
    this.onicecandidate?.({ candidate: { candidate: 'c' } });
  }
  async setRemoteDescription(d: { type: string }): Promise<void> {
    // The offerer takes the answer last: the link comes up (or not) after that.
    if (d.type !== 'answer' || !this.other) return;
    if (this.link === 'ok') {
      this.other.ontrack?.({ streams: [new FakeStream([new FakeTrack('remote')])] });
      this.connectionState = 'connected';
    } else if (this.link === 'failed') {
      this.connectionState = 'failed';
    }
  }
  async addIceCandidate(c: unknown): Promise<void> {
    this.candidates.push(c);
  }
  close(): void {
    this.closed = true;
    this.connectionState = 'closed';
  }
}

export class FakeElement {
  autoplay = false;
  srcObject: unknown = null;
  src = '';
  paused = true;
  onended: (() => void) | null = null;
  onerror: (() => void) | null = null;
  refuse = false;
  play(): Promise<void> {
    if (this.refuse) return Promise.reject(new Error('NotAllowedError'));
    this.paused = false;
    return Promise.resolve();
  }
  pause(): void {
    this.paused = true;
  }
}

export interface FakePlatformOptions {
  devices?: FakeDevices;
  choice?: MemoryChoice;
  link?: PeerLink | null;
  context?: ContextBehaviour;
}

/** A whole fake platform plus everything it made, for the call tests. */
export function fakePlatform(o: FakePlatformOptions = {}) {
  const timers = new FakeTimers();
  const devices = o.devices ?? new FakeDevices([{ deviceId: 'default', label: 'Desk mic' }]);
  const choice = o.choice ?? new MemoryChoice();
  const contexts: FakeContext[] = [];
  const sockets: FakeSocket[] = [];
  const peers: FakePeer[] = [];
  const elements: FakeElement[] = [];
  const nodes: FakeWorkletNode[] = [];
  const link = o.link === undefined ? 'silent' : o.link;
  const platform: AudioPlatform = {
    devices,
    choice,
    createContext: (options) => {
      const c = new FakeContext(options, o.context);
      contexts.push(c);
      return c as unknown as AudioContext;
    },
    createWorkletNode: () => {
      const n = new FakeWorkletNode();
      nodes.push(n);
      return n as unknown as AudioWorkletNode;
    },
    openSocket: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
    createPeer:
      link === null
        ? undefined
        : () => {
            const p = new FakePeer(link);
            if (peers.length % 2 === 1) {
              const first = peers[peers.length - 1];
              first.other = p;
              p.other = first;
            }
            peers.push(p);
            return p as unknown as RTCPeerConnection;
          },
    createAudioElement: () => {
      const e = new FakeElement();
      elements.push(e);
      return e as unknown as HTMLAudioElement;
    },
    clock: timers,
    sessionClock: timers,
    workletUrl: '/worklets/mic-pcm.js',
    wsBase: 'ws://live.test',
  };
  return { platform, timers, devices, choice, contexts, sockets, peers, elements, nodes };
}
