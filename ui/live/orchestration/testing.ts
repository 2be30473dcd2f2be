// Fakes for the orchestration tests: a call the test plays the live service of, a PC bridge
// answering from a table, a camera, and the conversation store over memory storage.
import { vi } from 'vitest';
import type { RunAutomationReply } from '../../backend/api';
import type { ChatMessage } from '../../backend/chat';
import { createPersistence, type Profile } from '../../backend/storage';
import { memoryStorage } from '../../backend/testkit';
import type { LivePictures } from '../../camera/camera';
import type { LiveCallHandle, LiveCallStats } from '../audio';
import { FakeTimers, settle } from '../audio/testing';
import { wavBase64, wavFromPcm16 } from '../audio/wav';
import { createConversationStore } from '../conversation/store';
import type { LiveEvent, ToolCall, ToolResult } from '../session/protocol';
import { createLiveController, type CallStart, type LiveControllerDeps } from './liveController';

export { FakeTimers, settle };

const STATS: LiveCallStats = {
  started: 1,
  echoMuted: 0,
  bargeIns: 0,
  reconnects: 0,
  micSkipped: 0,
  micSent: 5,
  worstLagMs: 3,
  lagOver150: 0,
  audioPieces: 2,
  echoLoop: 0,
  seconds: 4,
  voiceDrops: 0,
};

/** One started call; the test sends its events and tool calls. */
export class FakeCall {
  readonly texts: string[] = [];
  readonly images: string[] = [];
  readonly frames: string[] = [];
  /** Tool responses the call sent (a call that has ended sends none, as the real one). */
  readonly responses: ToolResult[][] = [];
  /** Seconds of microphone audio `audioSince` finds. */
  audioSeconds = 0;
  readonly audioAsked: number[] = [];
  stopped = false;
  isEnded = false;
  private finish!: (reason: string | undefined) => void;
  readonly ended = new Promise<string | undefined>((r) => (this.finish = r));

  constructor(readonly options: CallStart) {}

  handle(): LiveCallHandle {
    return {
      stop: () => {
        this.stopped = true;
        this.end(undefined);
      },
      sendImage: (u) => (this.images.push(u), true),
      sendFrame: (u) => (this.frames.push(u), true),
      busy: () => false,
      stats: () => ({ ...STATS }),
      audioSince: (t) => {
        this.audioAsked.push(t);
        if (this.audioSeconds <= 0) return undefined;
        const pcm = new Uint8Array(Math.round(this.audioSeconds * 32000));
        return wavBase64(wavFromPcm16(pcm, 16000));
      },
      sendText: (t) => (this.texts.push(t), true),
      ended: this.ended,
    };
  }

  end(reason: string | undefined): void {
    if (this.isEnded) return;
    this.isEnded = true;
    this.finish(reason);
  }

  event(...events: LiveEvent[]): void {
    for (const e of events) this.options.onEvent?.(e);
  }

  /** A whole turn: the owner's words, then the model's, then its end. */
  turn(heard: string, said = ''): void {
    if (heard) this.event({ type: 'heard', text: heard });
    if (said) this.event({ type: 'said', text: said });
    this.event({ type: 'turn_done' });
  }

  /** One tool-call message; resolves with the handler's results (sent or not). */
  async tool(...calls: Partial<ToolCall>[]): Promise<ToolResult[]> {
    const results = await this.options.onToolCall!(
      calls.map((c, i) => ({ id: `c${i}`, name: '', args: {}, ...c }) as ToolCall),
    );
    if (!this.isEnded) this.responses.push(results);
    return results;
  }
}

type Answer = string | Error | (() => Promise<string>);

export interface RigOptions {
  profile?: Profile;
  owner?: boolean;
  automations?: Record<string, unknown>[];
  history?: [string, string][];
  startFails?: Error;
  cameraFails?: Error;
  /** The call starts only when this settles. */
  connecting?: Promise<void>;
}

export function rig(o: RigOptions = {}) {
  const persistence = createPersistence(memoryStorage());
  persistence.profile.save(o.profile ?? {});
  const store = createConversationStore({ persistence, userId: 'u1', now: () => 5 });
  store.set({ owner: o.owner ?? false, automations: o.automations ?? [] });
  for (const [role, content] of o.history ?? []) {
    store.addHistory(role === 'a' ? 'assistant' : 'user', content);
  }
  const timers = new FakeTimers();
  const calls: FakeCall[] = [];
  const log: string[] = [];
  const pcAnswers = new Map<string, Answer>();
  const picturesSent: ((u: string) => void)[] = [];
  const picturesStopped: number[] = [];

  const api = {
    askManager: vi.fn(async (q: string) => `manager: ${q}`),
    runAutomation: vi.fn(async (id: string, input: unknown): Promise<RunAutomationReply> => ({
      ok: true,
      status: 200,
      result: { id, input },
    })),
    transcribe: vi.fn(async (_audio: string, _mime?: string) => ({ text: 'ঠিক করে শোনা কথা' })),
    diag: vi.fn(async (_kind: string, _data: unknown, _device?: string) => undefined),
    chatWithTools: vi.fn(
      async (_m: ChatMessage[], _t: unknown, _o?: unknown): Promise<{ message: ChatMessage }> => ({
        message: { role: 'assistant', content: 'screen done' },
      }),
    ),
  };
  const pc = {
    runPcTool: vi.fn(async (name: string, args: unknown): Promise<string> => {
      log.push(`tool ${name} ${JSON.stringify(args)}`);
      const a = pcAnswers.get(name) ?? `${name} ok`;
      if (a instanceof Error) throw a;
      return typeof a === 'function' ? a() : a;
    }),
    minimiseForPcWork: vi.fn(async () => void log.push('minimise')),
    raiseForQuestion: vi.fn(async () => {
      log.push('raise');
      return async () => void log.push('lower');
    }),
    restoreAfterPcWork: vi.fn(async () => void log.push('restore')),
    takeScreenPicture: vi.fn(async () => 'data:image/jpeg;base64,U0NSRUVO'),
  };
  const camera = {
    snapshot: vi.fn(async () => 'data:image/jpeg;base64,V0VCQ0FN'),
    livePictures: vi.fn(async (onPicture: (u: string) => void): Promise<LivePictures> => {
      if (o.cameraFails) throw o.cameraFails;
      picturesSent.push(onPicture);
      const n = picturesSent.length;
      return {
        stream: { id: `cam${n}` } as unknown as MediaStream,
        stop: () => void picturesStopped.push(n),
      };
    }),
  };
  const chime = vi.fn(() => void log.push('chime'));
  const signOut = vi.fn();

  const deps: LiveControllerDeps = {
    store,
    api,
    pc,
    camera,
    chime,
    clock: timers,
    userAgent: 'U'.repeat(100),
    signOut,
    startCall: async (options) => {
      await o.connecting;
      if (o.startFails) throw o.startFails;
      const call = new FakeCall(options);
      calls.push(call);
      return call.handle();
    },
  };
  const live = createLiveController(deps);

  return {
    store,
    timers,
    calls,
    log,
    pcAnswers,
    api,
    pc,
    camera,
    chime,
    signOut,
    live,
    picturesSent,
    picturesStopped,
    /** The newest call. */
    get call(): FakeCall {
      return calls[calls.length - 1];
    },
    /** Presses the live button and lets the call start and become ready. */
    async start(firstText?: string): Promise<FakeCall> {
      void live.toggle(firstText);
      await settle();
      const call = calls[calls.length - 1];
      call.event({ type: 'ready' });
      return call;
    },
    history: () => store.get().history.map((e) => `${e.role[0]}:${e.content}`),
    activity: () => store.get().activity.map((e) => `${e.kind}:${e.text}`),
  };
}
