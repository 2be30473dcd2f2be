// A scripted host for the update tests: each check and install is a promise the test settles.
import type { UpdateInfo, UpdaterProgress } from '../host/contract';
import { createUpdateEngine, type UpdateEngine, type UpdaterHost } from './engine';

interface Pending<T> {
  resolve(v: T): void;
  reject(e: unknown): void;
}

export class FakeUpdaterHost implements UpdaterHost {
  inApp = true;
  checks: Pending<UpdateInfo | null>[] = [];
  installs: { progress: (p: UpdaterProgress) => void; done: Pending<void> }[] = [];
  relaunches = 0;
  relaunchFails = false;

  installed = () => this.inApp;

  check = () =>
    new Promise<UpdateInfo | null>((resolve, reject) => {
      this.checks.push({ resolve, reject });
    });

  downloadAndInstall = (progress: (p: UpdaterProgress) => void) =>
    new Promise<void>((resolve, reject) => {
      this.installs.push({ progress, done: { resolve, reject } });
    });

  relaunch = async () => {
    this.relaunches++;
    if (this.relaunchFails) throw new Error('relaunch failed');
    return null;
  };

  /** Answers the oldest open check. */
  answer(result: UpdateInfo | null | Error) {
    const c = this.checks.shift();
    if (!c) throw new Error('no check is waiting');
    if (result instanceof Error) c.reject(result);
    else c.resolve(result);
  }

  get lastInstall() {
    const i = this.installs.at(-1);
    if (!i) throw new Error('no install started');
    return i;
  }
}

export const release = (version = '0.1.59'): UpdateInfo => ({
  version,
  notes: 'notes',
  pubDate: '2025-01-01T00:00:00Z',
});

/** Engine on a fake host, real (fake-timer) intervals and its own event target. */
export function makeEngine(
  host: FakeUpdaterHost,
  events: EventTarget = new EventTarget(),
): UpdateEngine {
  return createUpdateEngine({
    host,
    events,
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
  });
}

export const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};
