// The main screen's background work while it is open: finished coding tasks, new leads, the
// owner flag, the automations and the brand count. Each watcher is handed its clock and its
// calls, fails silently and tries again at its next period, and does nothing once stopped.
import { isApiError } from '../../backend/errors';
import type { ActivityKind, HistoryEntry } from '../../backend/storage';
import type { CodeTask } from '../../pc/bridge';
import type { VoiceState } from '../conversation/store';

export const CODE_TASK_MS = 20_000;
export const LEADS_MS = 60_000;
export const LEAD_CHIME_SCORE = 70;
export const NOTHING_LEFT = 'কাজ শেষ।';

export interface IntervalTimers {
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface WatcherStore {
  get(): { thinking: boolean; voice: VoiceState };
  log(kind: ActivityKind, text: string): void;
  addHistory(role: HistoryEntry['role'], content: string): void;
}

export interface Watcher {
  /** One reading now (the periodic ones call this too). */
  check(): Promise<void>;
  stop(): void;
}

const DONE_RE = /^done:?\s*/;

export const codeTaskDoneLog = (task: string): string => `✓ Claude Code-এর কাজ শেষ: ${task}`;
export const codeTaskDoneEntry = (task: string, text: string): string =>
  `✅ Claude Code-এর কাজ শেষ (${task}):\n\n${text}`;

export interface CodeTaskWatcherDeps {
  tasks(): readonly CodeTask[];
  forget(id: string): void;
  /** The PC tool `code_task_status` for one task. */
  status(id: string): Promise<string>;
  store: WatcherStore;
  chime(): void;
  say(text: string): void;
  timers: IntervalTimers;
}

export function startCodeTaskWatcher(deps: CodeTaskWatcherDeps): Watcher {
  let stopped = false;
  const asking = new Set<string>();

  const checkOne = async (t: CodeTask): Promise<void> => {
    let answer: string;
    try {
      answer = await deps.status(t.id);
    } catch {
      // The host no longer knows the task (or cannot say): it is dropped without a word.
      if (!stopped) deps.forget(t.id);
      return;
    }
    if (stopped || !answer.startsWith('done')) return;
    deps.forget(t.id);
    const text = answer.replace(DONE_RE, '') || NOTHING_LEFT;
    deps.chime();
    deps.store.log('pc', codeTaskDoneLog(t.task));
    deps.store.addHistory('assistant', codeTaskDoneEntry(t.task, text));
    const s = deps.store.get();
    if (!s.thinking && s.voice === 'off') deps.say(`${NOTHING_LEFT} ${text}`);
  };

  const check = async (): Promise<void> => {
    if (stopped) return;
    const jobs = deps.tasks().filter((t) => !asking.has(t.id));
    await Promise.all(
      jobs.map(async (t) => {
        asking.add(t.id);
        try {
          await checkOne(t);
        } finally {
          asking.delete(t.id);
        }
      }),
    );
  };

  const handle = deps.timers.setInterval(() => void check(), CODE_TASK_MS);
  return {
    check,
    stop() {
      stopped = true;
      deps.timers.clearInterval(handle);
    },
  };
}

export interface Lead {
  id: string;
  title: string;
  status: string;
  score?: number | null;
}

export const leadLog = (lead: Lead): string =>
  `নতুন লিড${typeof lead.score === 'number' ? ` (${lead.score})` : ''}: ${lead.title}`;

export interface LeadWatcherDeps {
  /** The open inbox items, at most 50. */
  inbox(): Promise<readonly Lead[]>;
  log(kind: ActivityKind, text: string): void;
  chime(): void;
  onCount(newLeads: number): void;
  timers: IntervalTimers;
}

/** Reads the inbox now and every minute; news is told from the second good reading on. */
export function startLeadWatcher(deps: LeadWatcherDeps): Watcher {
  let stopped = false;
  let seen: Set<string> | null = null;
  let reading = false;

  const check = async (): Promise<void> => {
    if (stopped || reading) return;
    reading = true;
    try {
      const items = await deps.inbox();
      if (stopped) return;
      const fresh = items.filter((i) => i.status === 'new');
      deps.onCount(fresh.length);
      if (seen) {
        for (const lead of fresh) {
          if (seen.has(lead.id)) continue;
          deps.log('auto', leadLog(lead));
          if (typeof lead.score === 'number' && lead.score >= LEAD_CHIME_SCORE) deps.chime();
        }
      }
      seen = new Set(items.map((i) => i.id));
    } catch {
      // silent: the next minute reads again
    } finally {
      reading = false;
    }
  };

  void check();
  const handle = deps.timers.setInterval(() => void check(), LEADS_MS);
  return {
    check,
    stop() {
      stopped = true;
      deps.timers.clearInterval(handle);
    },
  };
}

/**
 * A one-off reading that can be asked again at any time (owner flag, automations, brands):
 * only the newest request's answer counts, failures are silent, a 401 signs out when asked to.
 */
export function reader<T>(
  read: () => Promise<T>,
  onValue: (value: T) => void,
  on401?: () => void,
): Watcher {
  let stopped = false;
  let turn = 0;
  return {
    async check() {
      if (stopped) return;
      const mine = ++turn;
      try {
        const value = await read();
        if (!stopped && mine === turn) onValue(value);
      } catch (err) {
        if (!stopped && on401 && isApiError(err) && err.status === 401) on401();
      }
    },
    stop() {
      stopped = true;
    },
  };
}
