// The settings page's camera control without its view: the camera list for the picker, the
// chosen camera, and a test stream that is stopped whenever it is replaced, ended, the choice
// changes or the control goes away, so no camera light stays on behind the owner's back.
import { cameraErrorText, stopTracks, type Camera, type CameraEntry } from '../../camera/camera';

export const CAMERA_SWITCH_LABEL = 'Orvo ক্যামেরা দিয়ে আমাকে দেখবে';
export const CAMERA_SWITCH_HINT =
  'লাইভ কথার সময় Orvo আপনাকে সবসময় দেখে (ছোট ছবি, প্রতি দুই সেকেন্ডে)। লিখে "দেখো তো আমার হাতে কী?" বললে একটা ছবি তোলে। অন্য সময় ক্যামেরা বন্ধ থাকে। ছবি শুধু AI-কে দেখাতে পাঠানো হয়, কোথাও জমা থাকে না।';
export const CAMERA_FIELD_LABEL = 'ক্যামেরা';
export const DEFAULT_CAMERA_LABEL = 'Windows-এর ডিফল্ট ক্যামেরা';
export const CAMERA_TEST = 'ক্যামেরা পরীক্ষা';
export const CAMERA_TEST_STOP = 'পরীক্ষা বন্ধ';
export const CAMERA_TEST_HINT = 'পরীক্ষা চাপলে নিচে নিজের ছবি দেখবেন। ছবি না এলে অন্য ক্যামেরা বাছুন।';

export interface CameraTestState {
  /** Cameras the picker offers (those with an id), in the system's order. */
  entries: CameraEntry[];
  /** The chosen camera's id; "" is the system default. */
  chosen: string;
  /** The running test's stream, or null. */
  stream: MediaStream | null;
  /** Opening is under way. */
  opening: boolean;
  /** The last test's failure text, or "". */
  error: string;
}

export interface CameraTest {
  state(): CameraTestState;
  /** Reads the camera list again (failures keep the list as it was). */
  refresh(): Promise<void>;
  /** Starts a test, or stops the running one. */
  toggle(): Promise<void>;
  stop(): void;
  choose(id: string): void;
  /** Stops everything; no change is reported afterwards. */
  dispose(): void;
}

export type CameraParts = Pick<Camera, 'list' | 'open' | 'chosen' | 'choose'>;

export function createCameraTest(
  camera: CameraParts,
  onChange: (state: CameraTestState) => void,
): CameraTest {
  let state: CameraTestState = {
    entries: [],
    chosen: camera.chosen(),
    stream: null,
    opening: false,
    error: '',
  };
  let disposed = false;
  // Each start or stop takes a new number; an opening that lands under an old one is stale.
  let generation = 0;

  const set = (change: Partial<CameraTestState>): void => {
    state = { ...state, ...change };
    if (!disposed) onChange(state);
  };

  const stop = (): void => {
    generation++;
    const running = state.stream;
    if (!running && !state.opening) return;
    stopTracks(running);
    set({ stream: null, opening: false });
  };

  const refresh = async (): Promise<void> => {
    try {
      const list = await camera.list();
      if (!disposed) set({ entries: list.filter((c) => c.id !== '') });
    } catch {
      // the picker keeps what it had
    }
  };

  const start = async (): Promise<void> => {
    stop();
    const mine = ++generation;
    set({ opening: true, error: '' });
    let stream: MediaStream;
    try {
      stream = await camera.open();
    } catch (err) {
      if (mine === generation && !disposed) set({ opening: false, error: cameraErrorText(err) });
      return;
    }
    if (mine !== generation || disposed) {
      stopTracks(stream);
      return;
    }
    // A camera that goes away ends the test and lets go of the rest of the stream.
    for (const track of stream.getVideoTracks?.() ?? []) {
      track.addEventListener?.('ended', () => {
        if (state.stream === stream) stop();
      });
    }
    // Opening may have fallen back to the default camera.
    set({ stream, opening: false, chosen: camera.chosen() });
    // Names are only listed once access was granted.
    await refresh();
  };

  return {
    state: () => state,
    refresh,
    toggle: () => (state.stream || state.opening ? Promise.resolve(stop()) : start()),
    stop,
    choose: (id) => {
      camera.choose(id);
      stop();
      set({ chosen: id });
    },
    dispose: () => {
      stop();
      disposed = true;
    },
  };
}
