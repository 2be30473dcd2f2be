// Timed re-reads. A wait checks every few seconds until its check reports an outcome or its
// time is up; a repeat re-reads while its condition holds. Both stop for good when stopped
// (the panel closed), and a check still running then never reports.

export const WAIT_EVERY_MS = 5000;
export const WAIT_LIMIT_MS = 120_000;
export const VIDEO_REREAD_MS = 5000;
export const APPROVALS_REREAD_MS = 60_000;

export interface WaitOptions<T> {
  /** One check; an outcome ends the wait, null keeps waiting. A failed check keeps waiting. */
  check(): Promise<T | null>;
  /** Called once with the outcome, or with null when the time ran out. */
  done(outcome: T | null): void;
  every?: number;
  limit?: number;
  /** Milliseconds now; Date.now by default (fake timers move it too). */
  now?: () => number;
}

export interface Stoppable {
  stop(): void;
}

export function startWait<T>(o: WaitOptions<T>): Stoppable {
  const every = o.every ?? WAIT_EVERY_MS;
  const limit = o.limit ?? WAIT_LIMIT_MS;
  const now = o.now ?? Date.now;
  const started = now();
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const finish = (outcome: T | null): void => {
    if (stopped) return;
    stopped = true;
    o.done(outcome);
  };
  const tick = async (): Promise<void> => {
    let outcome: T | null = null;
    try {
      outcome = await o.check();
    } catch {
      outcome = null;
    }
    if (stopped) return;
    if (outcome !== null) return finish(outcome);
    if (now() - started >= limit) return finish(null);
    timer = setTimeout(() => void tick(), every);
  };
  timer = setTimeout(() => void tick(), every);
  return {
    stop() {
      stopped = true;
      clearTimeout(timer);
    },
  };
}

/** Calls `read` every `every` ms while `active()` holds; stop() ends it. */
export function startRepeat(
  read: () => Promise<void>,
  every: number,
  active: () => boolean = () => true,
): Stoppable {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const schedule = (): void => {
    if (stopped || !active()) return;
    timer = setTimeout(() => {
      void read()
        .catch(() => undefined)
        .finally(schedule);
    }, every);
  };
  schedule();
  return {
    stop() {
      stopped = true;
      clearTimeout(timer);
    },
  };
}
