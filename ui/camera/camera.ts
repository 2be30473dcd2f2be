// The webcam: the owner's chosen camera with a fallback to the system default, the list for
// the settings picker, the Bangla error texts, one snapshot for `camera_look` and the steady
// small pictures of a live call. Every opening is released by the operation that made it.
import { encodeFrame, fitWidth } from './jpeg';

export const SNAPSHOT_WIDTH = 1280;
export const SNAPSHOT_QUALITY = 0.7;
export const SNAPSHOT_SETTLE_MS = 700;
export const LIVE_WIDTH = 512;
export const LIVE_QUALITY = 0.6;
export const LIVE_INTERVAL_MS = 2000;
// Assumed while the player does not know the frame size yet.
const DEFAULT_FRAME = { width: 1280, height: 720 };

export const CAMERA_TEXT_PERMISSION =
  'ক্যামেরার অনুমতি নেই। Windows Settings → Privacy & security → Camera → "Camera access" আর "Let desktop apps access your camera" চালু করুন, তারপর আবার চেষ্টা করুন।';
export const CAMERA_TEXT_NOT_FOUND =
  'কোনো ক্যামেরা পাওয়া যায়নি। ওয়েবক্যাম লাগানো আছে কিনা দেখুন, বা সেটিংসে অন্য ক্যামেরা বাছুন।';
export const CAMERA_TEXT_BUSY =
  'ক্যামেরা অন্য অ্যাপ (Zoom, Meet, Camera, OBS…) ব্যবহার করছে। সেটা বন্ধ করে আবার চেষ্টা করুন।';
export const NO_CAMERA_API = 'no camera API';
export const UNLABELLED_CAMERA = 'ক্যামেরা ';

export interface CameraEntry {
  id: string;
  label: string;
}

/** The part of `navigator.mediaDevices` the camera uses. */
export interface CameraMedia {
  getUserMedia?(constraints: MediaStreamConstraints): Promise<MediaStream>;
  enumerateDevices?(): Promise<{ kind: string; deviceId: string; label: string }[]>;
}

/** A muted, inline player on an open stream, able to hand out the current frame as a JPEG. */
export interface FramePlayer {
  /** The frame size, 0 while unknown. */
  frameSize(): { width: number; height: number };
  /** A current frame exists. */
  hasFrame(): boolean;
  grab(width: number, height: number, quality: number): Promise<string | null>;
  close(): void;
}

/** The chosen camera's id; "" is the system default. Never throws. */
export interface CameraChoice {
  load(): string;
  save(id: string): void;
}

export interface CameraDeps {
  media(): CameraMedia | undefined;
  choice: CameraChoice;
  play(stream: MediaStream): Promise<FramePlayer>;
  sleep?(ms: number): Promise<void>;
  setInterval?(fn: () => void, ms: number): unknown;
  clearInterval?(handle: unknown): void;
}

export interface LivePictures {
  /** The open stream, for a muted preview. */
  stream: MediaStream;
  stop(): void;
}

export interface LivePictureOptions {
  interval?: number;
  /** The camera stopped delivering (unplugged, taken away); the pictures have stopped. */
  onEnd?(): void;
}

export interface Camera {
  chosen(): string;
  choose(id: string): void;
  list(): Promise<CameraEntry[]>;
  open(): Promise<MediaStream>;
  snapshot(): Promise<string>;
  livePictures(
    onPicture: (dataUrl: string) => void,
    options?: LivePictureOptions,
  ): Promise<LivePictures>;
}

function namedError(name: string, message: string): Error {
  const e = new Error(message);
  e.name = name;
  return e;
}

function errorName(err: unknown): string {
  const n = (err as { name?: unknown } | null)?.name;
  return typeof n === 'string' ? n : '';
}

function errorMessage(err: unknown): string {
  if (typeof err === 'string') return err;
  const m = (err as { message?: unknown } | null)?.message;
  return typeof m === 'string' ? m : '';
}

/** The one Bangla sentence shown for a camera failure. */
export function cameraErrorText(err: unknown): string {
  switch (errorName(err)) {
    case 'NotAllowedError':
    case 'SecurityError':
      return CAMERA_TEXT_PERMISSION;
    case 'NotFoundError':
    case 'OverconstrainedError':
      return CAMERA_TEXT_NOT_FOUND;
    case 'NotReadableError':
    case 'AbortError':
      return CAMERA_TEXT_BUSY;
    default: {
      const m = errorMessage(err);
      return 'ক্যামেরা খোলা যায়নি' + (m ? ` (${m})` : '') + '।';
    }
  }
}

function captureRequest(deviceId: string): MediaStreamConstraints {
  const video: MediaTrackConstraints = { width: { ideal: 1280 }, height: { ideal: 720 } };
  if (deviceId) video.deviceId = { exact: deviceId };
  return { audio: false, video };
}

export function stopTracks(stream: MediaStream | null | undefined): void {
  for (const t of stream?.getTracks() ?? []) {
    try {
      t.stop();
    } catch {
      // already gone
    }
  }
}

function pictureSize(player: FramePlayer, limit: number): { width: number; height: number } {
  const f = player.frameSize();
  const frame = f.width > 0 && f.height > 0 ? f : DEFAULT_FRAME;
  return fitWidth(frame.width, frame.height, limit);
}

export function createCamera(deps: CameraDeps): Camera {
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((r) => setTimeout(r, ms)));
  const every = deps.setInterval ?? ((fn: () => void, ms: number) => setInterval(fn, ms));
  const cancel =
    deps.clearInterval ?? ((h: unknown) => clearInterval(h as ReturnType<typeof setInterval>));

  const open = async (): Promise<MediaStream> => {
    const media = deps.media();
    if (!media?.getUserMedia) throw namedError('NotFoundError', NO_CAMERA_API);
    const chosen = deps.choice.load();
    try {
      return await media.getUserMedia(captureRequest(chosen));
    } catch (err) {
      // A refused permission is the owner's answer, not a gone camera: keep the choice.
      if (!chosen || errorName(err) === 'NotAllowedError') throw err;
      deps.choice.save('');
      return media.getUserMedia(captureRequest(''));
    }
  };

  const list = async (): Promise<CameraEntry[]> => {
    const media = deps.media();
    if (!media?.enumerateDevices) return [];
    const all = await media.enumerateDevices();
    return all
      .filter((d) => d.kind === 'videoinput')
      .map((d, i) => ({ id: d.deviceId, label: d.label || UNLABELLED_CAMERA + String(i + 1) }));
  };

  const snapshot = async (): Promise<string> => {
    const stream = await open();
    let player: FramePlayer | null = null;
    try {
      player = await deps.play(stream);
      await sleep(SNAPSHOT_SETTLE_MS);
      const { width, height } = pictureSize(player, SNAPSHOT_WIDTH);
      const url = await player.grab(width, height, SNAPSHOT_QUALITY);
      if (!url) throw new Error('the camera gave no picture');
      return url;
    } finally {
      player?.close();
      stopTracks(stream);
    }
  };

  const livePictures = async (
    onPicture: (dataUrl: string) => void,
    options: LivePictureOptions = {},
  ): Promise<LivePictures> => {
    const stream = await open();
    let player: FramePlayer;
    try {
      player = await deps.play(stream);
    } catch (err) {
      stopTracks(stream);
      throw err;
    }
    let stopped = false;
    let encoding = false;
    const stop = (): void => {
      if (stopped) return;
      stopped = true;
      cancel(timer);
      player.close();
      stopTracks(stream);
    };
    const timer = every(() => {
      if (stopped || encoding || !player.hasFrame()) return;
      encoding = true;
      const { width, height } = pictureSize(player, LIVE_WIDTH);
      player
        .grab(width, height, LIVE_QUALITY)
        .then((url) => {
          if (url && !stopped) onPicture(url);
        })
        .catch(() => undefined)
        .finally(() => {
          encoding = false;
        });
    }, options.interval ?? LIVE_INTERVAL_MS);
    for (const track of stream.getVideoTracks?.() ?? []) {
      track.addEventListener?.('ended', () => {
        if (stopped) return;
        stop();
        options.onEnd?.();
      });
    }
    return { stream, stop };
  };

  return {
    chosen: () => deps.choice.load(),
    choose: (id) => deps.choice.save(id),
    list,
    open,
    snapshot,
    livePictures,
  };
}

/** The page's player: a muted, inline video element that is never shown. */
export async function playInPage(stream: MediaStream): Promise<FramePlayer> {
  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.srcObject = stream;
  await video.play();
  return {
    frameSize: () => ({ width: video.videoWidth, height: video.videoHeight }),
    // HAVE_CURRENT_DATA: a frame can be drawn.
    hasFrame: () => video.readyState >= 2 && !video.ended,
    // Scaled and encoded away from the main thread where the platform allows it.
    grab: (w, h, q) => encodeFrame(video, w, h, q),
    close: () => {
      video.pause();
      video.srcObject = null;
    },
  };
}
