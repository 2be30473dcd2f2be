// Screen sharing in a live call: while the assistant works on the PC (or the owner asks it to
// look), a small picture of the desktop goes to the model every 2 s. Nothing is stored; a busy
// link skips pictures instead of queueing them, and at most one screenshot is in flight.
import { decodePicture, encodeScaled, fitWidth, type PackedPicture } from '../../camera/jpeg';
import type { ActivityKind } from '../../backend/storage';
import { asksToLookAtScreen } from '../vocab/phrases';

export const SCREEN_PERIOD_MS = 2000;
export const SCREEN_WIDTH_LIMIT = 1024;
export const SCREEN_QUALITY = 0.6;
export const FAILURES_BEFORE_REPORT = 3;
export const SHARING_STARTED_LOG = '🖥 লাইভ কথায় স্ক্রিন দেখছি';
export const SHARING_FAILED_LOG = '✗ স্ক্রিনের ছবি তোলা যাচ্ছে না';

const PICTURE_PREFIX = 'data:image/';

/** Tool calls that start sharing while PC control is on. */
export const SCREEN_START_TOOLS: ReadonlySet<string> = new Set([
  'open',
  'open_url',
  'screenshot',
  'click',
  'scroll',
  'focus_window',
  'type_text',
  'press_keys',
  'close_app',
  'screen_task',
]);

export type ScreenTrigger = { tool: string } | { heard: string };

/** Whether a tool call or the owner's words so far in a turn start screen sharing. */
export function startsScreenSharing(trigger: ScreenTrigger, pcControl: boolean): boolean {
  if (!pcControl) return false;
  return 'tool' in trigger
    ? SCREEN_START_TOOLS.has(trigger.tool)
    : asksToLookAtScreen(trigger.heard);
}

/** Decoding and encoding of pictures; the page's off-thread codecs by default. */
export interface PictureCodec {
  decode(dataUrl: string): Promise<{ width: number; height: number; close(): void }>;
  encode(
    picture: { width: number; height: number; close(): void },
    width: number,
    height: number,
    quality: number,
  ): Promise<string | null>;
}

export const pageCodec: PictureCodec = {
  decode: decodePicture,
  encode: (picture, w, h, q) => encodeScaled(picture as PackedPicture, w, h, q),
};

/** A picture at most `limit` pixels wide: unchanged when it fits, else a JPEG of quality 0.6. */
export async function shrinkPicture(
  dataUrl: string,
  limit: number = SCREEN_WIDTH_LIMIT,
  codec: PictureCodec = pageCodec,
): Promise<string> {
  const picture = await codec.decode(dataUrl);
  try {
    if (picture.width <= limit) return dataUrl;
    const size = fitWidth(picture.width, picture.height, limit);
    return (await codec.encode(picture, size.width, size.height, SCREEN_QUALITY)) ?? dataUrl;
  } finally {
    picture.close();
  }
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export const pageTimers: Timers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
};

export interface PictureLoopOptions {
  shoot(): Promise<string>;
  send(dataUrl: string): void;
  busy(): boolean;
  onError(err: unknown): void;
  period?: number;
  shrink?(dataUrl: string): Promise<string>;
  timers?: Timers;
}

export interface LoopHandle {
  stop(): void;
}

export function startPictureLoop(o: PictureLoopOptions): LoopHandle {
  const period = o.period ?? SCREEN_PERIOD_MS;
  const timers = o.timers ?? pageTimers;
  const shrink = o.shrink ?? ((u: string) => shrinkPicture(u));
  let running = true;
  let inFlight = false;
  let failures = 0;
  let repeat: unknown = null;

  const tick = async (): Promise<void> => {
    if (!running || inFlight || o.busy()) return;
    inFlight = true;
    try {
      const picture = await o.shoot();
      // A result that is no picture means no picture was taken: it counts as a failure.
      if (typeof picture !== 'string' || !picture.startsWith(PICTURE_PREFIX)) {
        throw new Error('the screenshot is not a picture');
      }
      if (running && !o.busy()) {
        const small = await shrink(picture);
        if (running) o.send(small);
      }
      failures = 0;
    } catch (err) {
      failures++;
      if (failures === FAILURES_BEFORE_REPORT) o.onError(err);
    } finally {
      inFlight = false;
    }
  };

  const start = timers.setTimeout(() => {
    if (!running) return;
    void tick();
    repeat = timers.setInterval(() => void tick(), period);
  }, period / 2);

  return {
    stop() {
      running = false;
      timers.clearTimeout(start);
      if (repeat !== null) timers.clearInterval(repeat);
    },
  };
}

/** What screen sharing needs of the running call. */
export interface SharingCall {
  /** This call still runs. */
  isRunning(): boolean;
  /** Sends one picture; the call itself skips it while the link is busy. */
  sendFrame(dataUrl: string): void;
  busy(): boolean;
}

export interface ScreenSharingDeps {
  call: SharingCall;
  /** PC control is on and `liveScreen` is not off. */
  sharesScreen: boolean;
  pc: { minimiseForPcWork(): Promise<void>; takeScreenPicture(): Promise<string> };
  log(kind: ActivityKind, text: string): void;
  loop?: (o: PictureLoopOptions) => LoopHandle;
}

export interface ScreenSharing {
  /** Starts sharing once per call; later calls do nothing. */
  start(): Promise<void>;
  stop(): void;
  /** Sharing was started in this call (from its first moment). */
  started(): boolean;
}

/** Screen sharing of one call. */
export function createScreenSharing(deps: ScreenSharingDeps): ScreenSharing {
  const { call } = deps;
  const loop = deps.loop ?? startPictureLoop;
  let started = false;
  let stopped = false;
  let handle: LoopHandle | null = null;

  return {
    async start() {
      if (!deps.sharesScreen || stopped || started || !call.isRunning()) return;
      started = true;
      deps.log('pc', SHARING_STARTED_LOG);
      // Window operations are best effort; the pictures still help when it stays up.
      await deps.pc.minimiseForPcWork().catch(() => undefined);
      if (stopped || !call.isRunning()) return;
      handle = loop({
        shoot: () => deps.pc.takeScreenPicture(),
        send: (u) => call.sendFrame(u),
        busy: () => call.busy(),
        onError: () => deps.log('pc', SHARING_FAILED_LOG),
      });
    },
    stop() {
      stopped = true;
      handle?.stop();
      handle = null;
    },
    started: () => started,
  };
}
