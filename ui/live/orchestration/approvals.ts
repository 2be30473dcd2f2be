// The owner's yes or no during a live call, by button or by voice. The conversation store has
// one approval slot and answers an open question "no" when a second one arrives; a call can
// ask twice at once (two tool-call messages, or a screen task inside a running tool), so the
// questions wait here in turn instead, and each is shown only after the one before settled.
import type { ConversationStore, PendingApproval } from '../conversation/store';
import { yesNo } from '../vocab/phrases';

export interface AskDeps {
  store: ConversationStore;
  chime(): void;
  /** Brings the window forward for the question; resolves with the undo. */
  raiseForQuestion(): Promise<() => Promise<void>>;
}

export interface CallApprovals {
  /** Asks the owner; resolves false at once when the call has ended. */
  ask(label: string): Promise<boolean>;
  /** A piece the owner said; true when a question was waiting for it. */
  heard(text: string): boolean;
  /** A question is open. */
  waiting(): boolean;
  /** Ends the call's questions: the open one and every queued one are answered no. */
  close(): void;
}

export function createCallApprovals(deps: AskDeps): CallApprovals {
  const { store } = deps;
  let tail: Promise<unknown> = Promise.resolve();
  let closed = false;
  let open: { pending: PendingApproval | null; buffer: string; settle(yes: boolean): void } | null =
    null;

  const askNow = async (label: string): Promise<boolean> => {
    if (closed) return false;
    deps.chime();
    let undo: () => Promise<void> = async () => {};
    try {
      undo = await deps.raiseForQuestion();
    } catch {
      // the question is shown even when the window cannot come forward
    }
    if (closed) {
      await undo().catch(() => undefined);
      return false;
    }
    let settled = false;
    const answer = store.askApproval(label);
    // The store shows the question synchronously; keep its slot so only ours is answered.
    const pending = store.get().approval;
    const current = {
      pending,
      buffer: '',
      settle(yes: boolean) {
        if (settled) return;
        settled = true;
        pending?.answer(yes);
      },
    };
    open = current;
    let yes: boolean;
    try {
      yes = await answer;
    } finally {
      settled = true;
      if (open === current) open = null;
      await undo().catch(() => undefined);
    }
    return yes;
  };

  return {
    ask(label) {
      const run = tail.then(() => askNow(label));
      tail = run.catch(() => undefined);
      return run.catch(() => false);
    },
    heard(text) {
      const q = open;
      if (!q) return false;
      q.buffer += text;
      const decided = yesNo(q.buffer);
      if (decided !== 'undecided') q.settle(decided === 'yes');
      return true;
    },
    waiting: () => open !== null,
    close() {
      closed = true;
      open?.settle(false);
    },
  };
}
