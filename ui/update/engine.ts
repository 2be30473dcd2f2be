// The update state of the application root: when to look for a release, the banner's install
// progress and its failure text. Framework-free; host calls, timers and the event target are
// passed in so tests run it with fakes.
import type { UpdateInfo, UpdaterProgress } from '../host/contract';

/** Window events between the settings page and the update state. */
export const CHECK_UPDATE_EVENT = 'ov:check-update';
export const UP_TO_DATE_EVENT = 'ov:up-to-date';
export const UPDATE_FAILED_EVENT = 'ov:update-failed';

export const CHECK_INTERVAL_MS = 6 * 60 * 60 * 1000;

export const INSTALL_FAILED_TEXT = 'আপডেট করা যায়নি, ইন্টারনেট দেখে আবার চেষ্টা করুন।';

export interface UpdaterHost {
  /** Inside the installed program; outside it there is never an update. */
  installed(): boolean;
  check(): Promise<UpdateInfo | null>;
  downloadAndInstall(onProgress: (p: UpdaterProgress) => void): Promise<void>;
  relaunch(): Promise<unknown>;
}

export interface UpdateEngineDeps {
  host: UpdaterHost;
  events: Pick<EventTarget, 'addEventListener' | 'removeEventListener' | 'dispatchEvent'>;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
}

export interface UpdateState {
  /** The release the banner offers, or null. */
  available: UpdateInfo | null;
  /** null while idle, else 0–100. */
  progress: number | null;
  /** Empty or the install failure text. */
  error: string;
}

export interface UpdateEngine {
  getState(): UpdateState;
  subscribe(listener: () => void): () => void;
  /**
   * Checks now and every 6 hours, and answers `ov:check-update`; returns the stop function.
   * Starting a running engine changes nothing.
   */
  start(): () => void;
  /** A check the owner asked for: answers with `ov:up-to-date` or `ov:update-failed`. */
  requestCheck(): Promise<void>;
  install(): Promise<void>;
  /** "পরে": hide the banner until a later check finds the update again. */
  later(): void;
}

/** Percent shown while downloading; 100 only comes with `Finished`. */
export function downloadPercent(downloaded: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(99, Math.round((downloaded * 100) / total));
}

export function createUpdateEngine(deps: UpdateEngineDeps): UpdateEngine {
  let state: UpdateState = { available: null, progress: null, error: '' };
  const listeners = new Set<() => void>();
  // Bumped by every stop so that answers to a stopped engine's calls are dropped.
  let generation = 0;
  let stopRunning: (() => void) | null = null;

  const set = (patch: Partial<UpdateState>) => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };

  const installing = () => state.progress !== null;

  const runCheck = async (): Promise<UpdateInfo | null> => {
    if (!deps.host.installed()) return null;
    return deps.host.check();
  };

  const applyResult = (found: UpdateInfo | null) => {
    // While installing, the banner showing the progress stays as it is.
    if (installing()) return;
    set({ available: found });
  };

  const timedCheck = async () => {
    const gen = generation;
    try {
      const found = await runCheck();
      if (gen === generation) applyResult(found);
    } catch {
      // Timed checks fail silently; the next one is 6 hours later.
    }
  };

  const requestCheck = async () => {
    const gen = generation;
    let found: UpdateInfo | null;
    try {
      found = await runCheck();
    } catch {
      if (gen === generation) deps.events.dispatchEvent(new Event(UPDATE_FAILED_EVENT));
      return;
    }
    if (gen !== generation) return;
    applyResult(found);
    if (!found) deps.events.dispatchEvent(new Event(UP_TO_DATE_EVENT));
  };

  const onCheckRequest = () => {
    void requestCheck();
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      // Started once for the whole program: a second start keeps the one schedule running.
      if (stopRunning) return stopRunning;
      const gen = ++generation;
      deps.events.addEventListener(CHECK_UPDATE_EVENT, onCheckRequest);
      let timer: unknown = undefined;
      if (deps.host.installed()) {
        void timedCheck();
        timer = deps.setInterval(() => void timedCheck(), CHECK_INTERVAL_MS);
      }
      const stop = () => {
        if (gen !== generation) return;
        generation++;
        stopRunning = null;
        deps.events.removeEventListener(CHECK_UPDATE_EVENT, onCheckRequest);
        if (timer !== undefined) deps.clearInterval(timer);
      };
      stopRunning = stop;
      return stop;
    },
    requestCheck,
    async install() {
      if (!state.available || installing()) return;
      const gen = generation;
      set({ progress: 0, error: '' });
      let total = 0;
      let downloaded = 0;
      try {
        await deps.host.downloadAndInstall((p) => {
          if (gen !== generation) return;
          if (p.event === 'Started') {
            total = p.contentLength ?? 0;
            downloaded = 0;
          } else if (p.event === 'Progress') {
            downloaded += p.chunkLength;
            if (total > 0) set({ progress: downloadPercent(downloaded, total) });
          } else if (p.event === 'Finished') {
            set({ progress: 100 });
          }
        });
        await deps.host.relaunch();
      } catch {
        if (gen === generation) set({ progress: null, error: INSTALL_FAILED_TEXT });
      }
    },
    later() {
      if (installing()) return;
      set({ available: null, error: '' });
    },
  };
}
