// Requests sent from the owner's phone: the PC announces itself, claims a waiting request,
// carries it out through the agent loop with the PC tools, asks the phone before risky steps,
// and writes the outcome back. A cancellation on the phone is noticed before every tool, while
// waiting for an answer, and at the final write.
import type { PcTask } from '../../backend/api';
import type { ChatMessage, ToolDeclaration } from '../../backend/chat';
import type { HistoryEntry } from '../../backend/storage';
import { argsObject, valueText, type ToolArgs } from '../../pc/args';
import { failureText } from '../../pc/types';
import {
  AgentCancelled,
  DEFAULT_MAX_PASSES,
  isAgentCancelled,
  runAgentLoop,
} from '../chat/agentLoop';
import type { ConversationStore } from '../conversation/store';
import type { Timers } from '../screen/screenSharing';
import { chatSystemText, historyWindow, pcOnlyTools } from '../vocab';

export const PHONE_INSTRUCTION =
  "This request came from the user's phone; they cannot see the PC screen. Do the task with your tools, then reply in 1-3 short sentences with what you did and what you found (file names, numbers), in Bangla.";
export const PC_CONTROL_OFF =
  'পিসিতে "পিসি কন্ট্রোল" বন্ধ আছে। পিসির Orvo অ্যাপের সেটিংসে এটা চালু করুন।';
export const NO_PHONE_ANSWER = 'মোবাইল থেকে উত্তর আসেনি, তাই কাজটা করিনি।';
export const RUN_FAILED_PREFIX = 'পিসিতে কাজটা করা গেল না: ';
export const UNKNOWN_PROBLEM = 'অজানা সমস্যা';
export const CANCELLED_FROM_PHONE = 'মোবাইল থেকে বাতিল করা হয়েছে।';
export const NO_RESULT = '…';
export const PHONE_PREFIX = '📱 ';
export const PHONE_LOG_PREFIX = 'মোবাইল থেকে কাজ: ';
export const DEVICE_NAME = 'Windows PC';
const SCREEN_CLOSED = 'the screen was closed';

export const POLL_MS = 4000;
export const HEARTBEAT_MS = 30_000;
export const ANSWER_POLL_MS = 2000;
export const ANSWER_TIMEOUT_MS = 120_000;

export type PhoneOutcome = 'done' | 'cancelled' | 'failed';

/** The backend operations on one request. */
export interface PhoneTaskApi {
  pcTask(id: string): Promise<PcTask | null>;
  /** Writes a status; the backend answers with the request as it now is. */
  updatePcTask(id: string, status: string, text: string): Promise<unknown>;
}

export interface PhoneRunOptions {
  api: PhoneTaskApi;
  chat(messages: ChatMessage[]): Promise<ChatMessage>;
  /** The declarations `chat` offers; only these tools run. */
  offered: readonly ToolDeclaration[];
  exec(name: string, args: ToolArgs): Promise<unknown>;
  onAction?(label: string): void;
  sleep?(ms: number): Promise<void>;
  pollMs?: number;
  answerTimeoutMs?: number;
  /** The screen closed: nothing more is read, run or written. */
  stopped?(): boolean;
}

/** The status of a request row as an update or a read returned it (a row or a list of one). */
function statusOf(reply: unknown): string {
  const row = Array.isArray(reply) ? reply[0] : reply;
  return valueText(argsObject(row).status);
}

const pause = (ms: number): Promise<void> => new Promise((r) => setTimeout(r, ms));

/** Carries out one claimed request and writes its outcome. */
export async function runPhoneRequest(
  request: Pick<PcTask, 'id'>,
  messages: readonly ChatMessage[],
  o: PhoneRunOptions,
): Promise<PhoneOutcome> {
  const id = request.id;
  const sleep = o.sleep ?? pause;
  const pollMs = o.pollMs ?? ANSWER_POLL_MS;
  const timeout = o.answerTimeoutMs ?? ANSWER_TIMEOUT_MS;
  const stopped = o.stopped ?? (() => false);
  /** Ends the run quietly once the screen has closed. */
  const goOn = (): void => {
    if (stopped()) throw new AgentCancelled(SCREEN_CLOSED);
  };

  const confirm = async (label: string): Promise<boolean> => {
    goOn();
    if (statusOf(await o.api.updatePcTask(id, 'confirm', label)) === 'cancelled') {
      throw new AgentCancelled();
    }
    for (let waited = 0; waited < timeout; waited += pollMs) {
      await sleep(pollMs);
      goOn();
      let row: PcTask | null;
      try {
        row = await o.api.pcTask(id);
      } catch {
        // A network hiccup while waiting is not the owner's answer: ask again next time.
        continue;
      }
      goOn();
      const status = row ? statusOf(row) : '';
      if (!row || status === 'cancelled') throw new AgentCancelled();
      // Only an explicit yes is a yes: a missing or null answer is no.
      if (status === 'running') return row.answer === true;
    }
    goOn();
    await o.api.updatePcTask(id, 'failed', NO_PHONE_ANSWER).catch(() => undefined);
    throw new AgentCancelled('no answer from the phone');
  };

  try {
    const result = await runAgentLoop(
      messages,
      {
        chat: async (m) => {
          goOn();
          const answer = await o.chat(m);
          goOn();
          return answer;
        },
        offered: o.offered,
        exec: async (name, args) => {
          goOn();
          const row = await o.api.pcTask(id);
          goOn();
          if (row && statusOf(row) === 'cancelled') throw new AgentCancelled();
          return o.exec(name, args);
        },
        confirm: (label) => confirm(label),
        onAction: o.onAction,
        // The phone is always asked by the approval rule alone; the click setting is the PC's.
        strict: false,
      },
      DEFAULT_MAX_PASSES,
    );
    goOn();
    // A request that achieved nothing is written as failed, with the answer saying so.
    const written = await o.api.updatePcTask(
      id,
      result.failed ? 'failed' : 'done',
      // The loop's text is empty only when no step was taken: nothing to call done.
      result.text || NO_RESULT,
    );
    if (statusOf(written) === 'cancelled') return 'cancelled';
    return result.failed ? 'failed' : 'done';
  } catch (err) {
    if (isAgentCancelled(err)) return 'cancelled';
    // A failure that comes back after the screen closed is not reported on.
    if (stopped()) return 'cancelled';
    const message = err instanceof Error ? err.message : failureText(err);
    await o.api
      .updatePcTask(id, 'failed', RUN_FAILED_PREFIX + (message || UNKNOWN_PROBLEM))
      .catch(() => undefined);
    return 'failed';
  }
}

/** The messages of a phone request: chat framing, the phone note second, then the history. */
export function phoneMessages(
  profile: Parameters<typeof chatSystemText>[0],
  history: readonly HistoryEntry[],
  text: string,
): ChatMessage[] {
  return [
    { role: 'system', content: chatSystemText(profile, true) },
    { role: 'system', content: PHONE_INSTRUCTION },
    ...historyWindow([...history, { role: 'user', content: text }]),
  ];
}

export interface PhonePollerApi extends PhoneTaskApi {
  pcHeartbeat(deviceId: string, name: string, version: string): Promise<void>;
  claimPcTask(deviceId: string): Promise<PcTask | null>;
  chatWithTools(
    messages: ChatMessage[],
    tools: ToolDeclaration[],
    options?: { model?: 'orvo-lite' | 'orvo-fast' },
  ): Promise<{ message: ChatMessage }>;
}

export interface PhonePollerDeps {
  store: ConversationStore;
  api: PhonePollerApi;
  pc: { runPcTool(name: string, args: unknown): Promise<string> };
  deviceId(): string;
  /** The host's version, "web" outside it; a failure sends an empty text. */
  version(): Promise<string>;
  timers: Pick<Timers, 'setInterval' | 'clearInterval'>;
  now(): number;
  sleep?(ms: number): Promise<void>;
  answerPollMs?: number;
  answerTimeoutMs?: number;
}

export interface PhonePoller {
  /** One tick; resolves when it is done (at once when the previous one still runs). */
  tick(): Promise<void>;
  stop(): void;
}

export function startPhonePoller(deps: PhonePollerDeps): PhonePoller {
  const { store, api } = deps;
  let lastBeat = -Infinity;
  let running = false;
  let stopped = false;

  const heartbeat = async (): Promise<void> => {
    if (deps.now() - lastBeat <= HEARTBEAT_MS) return;
    try {
      const version = await deps.version().catch(() => '');
      await api.pcHeartbeat(
        deps.deviceId(),
        DEVICE_NAME,
        typeof version === 'string' ? version : '',
      );
      lastBeat = deps.now();
    } catch {
      // tried again at the next tick
    }
  };

  // Woken by `stop` while a claimed request waits for the text and voice paths to be free.
  let wakeWaiter: (() => void) | null = null;

  /**
   * Takes the busy mark the moment the text and one-shot voice paths are free: at once, or when
   * a typed request that started during the claim has ended. False when the screen closed first.
   */
  const takeBusy = (): Promise<boolean> =>
    new Promise((resolve) => {
      let off: () => void = () => undefined;
      let done = false;
      const attempt = (): void => {
        if (done) return;
        const s = store.get();
        if (!stopped && (s.thinking || s.voice !== 'off')) return;
        done = true;
        off();
        wakeWaiter = null;
        if (stopped) return resolve(false);
        store.set({ thinking: true });
        resolve(true);
      };
      attempt();
      if (done) return;
      off = store.subscribe(attempt);
      wakeWaiter = attempt;
    });

  const carryOut = async (request: PcTask): Promise<void> => {
    const id = valueText(request.id);
    const text = valueText(request.text);
    const before = store.get().history;
    store.addHistory('user', PHONE_PREFIX + text);
    store.log('phone', PHONE_LOG_PREFIX + text);
    if (store.get().profile.pcControl !== true) {
      await api.updatePcTask(id, 'failed', PC_CONTROL_OFF).catch(() => undefined);
      store.addHistory('assistant', PC_CONTROL_OFF);
      return;
    }
    const offered = pcOnlyTools();
    await runPhoneRequest({ id }, phoneMessages(store.get().profile, before, text), {
      api,
      chat: async (m) => (await api.chatWithTools(m, offered, { model: 'orvo-fast' })).message,
      offered,
      exec: (name, args) => deps.pc.runPcTool(name, args),
      onAction: (label) => store.set({ action: label }),
      sleep: deps.sleep,
      pollMs: deps.answerPollMs,
      answerTimeoutMs: deps.answerTimeoutMs,
      stopped: () => stopped,
    });
    if (stopped) return;
    const after = await api.pcTask(id).catch(() => null);
    if (stopped) return;
    // A cancelled request keeps whatever was last written, such as the question it was asked:
    // that is never its answer.
    const cancelled = valueText(after?.status) === 'cancelled';
    const result = valueText(after?.result);
    store.addHistory(
      'assistant',
      cancelled ? CANCELLED_FROM_PHONE : result !== '' ? result : NO_RESULT,
    );
  };

  const tick = async (): Promise<void> => {
    if (running || stopped) return;
    running = true;
    let taken = false;
    try {
      await heartbeat();
      const s = store.get();
      if (stopped || s.thinking || s.voice !== 'off') return;
      const request = await api.claimPcTask(deps.deviceId());
      const id = request?.id;
      // A malformed row (no usable id) cannot be reported on: leave it.
      if (!request || (typeof id !== 'string' && typeof id !== 'number') || valueText(id) === '') {
        return;
      }
      // A typed request may have started while the claim was on its way: it keeps its busy
      // mark, and this request waits for it to end instead of running beside it.
      taken = await takeBusy();
      if (!taken) return;
      await carryOut(request);
    } catch {
      // the next tick tries again
    } finally {
      if (taken) store.set({ thinking: false, action: '' });
      running = false;
    }
  };

  const interval = deps.timers.setInterval(() => void tick(), POLL_MS);
  void tick();
  return {
    tick,
    stop() {
      stopped = true;
      deps.timers.clearInterval(interval);
      wakeWaiter?.();
    },
  };
}
