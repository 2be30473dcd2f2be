// The owner's yes or no. There is one owner and one dialog, so the typed request, the spoken
// command, the camera look and a live call (which can ask twice at once: two tool-call
// messages, or a screen task inside a running tool) all queue their questions here and each is
// shown only after the one before settled. Every path asks through its own asker, and ending a
// path answers only its own questions no: a typed request that ends must not close the
// question a live call is waiting on.
import { yesNo } from '../vocab/phrases';

export interface PendingApproval {
  label: string;
  answer(yes: boolean): void;
}

export interface AskerOptions {
  /** Played when a question of this asker comes to the front. */
  chime?(): void;
  /** Brings the window forward for the question; resolves with the undo. */
  present?(): Promise<() => Promise<void>>;
  /**
   * A spoken yes counts only after this long without another piece: speech arrives in pieces,
   * and "করো" followed by "না" is a no. A spoken no counts at once.
   */
  yesQuiet?: YesQuiet;
}

export interface YesQuiet {
  ms: number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export interface ApprovalAsker {
  /** Asks the owner; resolves false at once once the asker is closed. */
  ask(label: string): Promise<boolean>;
  /** A spoken piece; true when this asker's question is shown and took it. */
  heard(text: string): boolean;
  /** This asker's question is shown. */
  waiting(): boolean;
  /** Answers this asker's open and queued questions no; later questions are refused. */
  close(): void;
}

export interface ApprovalQueue {
  asker(options?: AskerOptions): ApprovalAsker;
  /** The screen closes: every question of every asker is answered no. */
  closeAll(): void;
}

interface Question {
  owner: object;
  options: AskerOptions;
  label: string;
  /** Spoken pieces heard since the question was shown. */
  buffer: string;
  /** A spoken yes waiting for the quiet after it. */
  yesTimer: unknown;
  shown: PendingApproval | null;
  answer: boolean | null;
  /** Tells the presenter the answer is in. */
  wake(): void;
  /** Hands the answer to the asker, once the window change was undone. */
  resolve(yes: boolean): void;
}

const nothingToUndo = async (): Promise<void> => {};

export function createApprovalQueue(
  show: (pending: PendingApproval | null) => void,
): ApprovalQueue {
  const waitingList: Question[] = [];
  let front: Question | null = null;

  const stopYesTimer = (q: Question): void => {
    if (q.yesTimer === null) return;
    q.options.yesQuiet?.clearTimer(q.yesTimer);
    q.yesTimer = null;
  };

  const settle = (q: Question, yes: boolean): void => {
    if (q.answer !== null) return;
    q.answer = yes;
    stopYesTimer(q);
    const at = waitingList.indexOf(q);
    if (at >= 0) {
      // Never shown: nothing to undo.
      waitingList.splice(at, 1);
      q.resolve(yes);
      return;
    }
    if (q.shown) show(null);
    q.wake();
  };

  const presentFront = async (q: Question): Promise<void> => {
    const answered = new Promise<void>((wake) => {
      q.wake = wake;
    });
    q.options.chime?.();
    let undo = nothingToUndo;
    if (q.options.present) {
      try {
        undo = await q.options.present();
      } catch {
        // the question is shown even when the window cannot come forward
      }
    }
    // Answered no while the window came forward (the asker ended): it never appears.
    if (q.answer === null) {
      q.shown = { label: q.label, answer: (yes) => settle(q, yes === true) };
      show(q.shown);
      await answered;
    }
    await undo().catch(() => undefined);
    front = null;
    q.resolve(q.answer === true);
    next();
  };

  const next = (): void => {
    if (front) return;
    const q = waitingList.shift();
    if (!q) return;
    front = q;
    void presentFront(q);
  };

  return {
    asker(options = {}) {
      const owner = {};
      let closed = false;
      const mine = (): Question[] =>
        [front, ...waitingList].filter((q): q is Question => q?.owner === owner);
      const open = (): Question | null =>
        front?.owner === owner && front.shown && front.answer === null ? front : null;
      return {
        ask(label) {
          if (closed) return Promise.resolve(false);
          return new Promise<boolean>((resolve) => {
            waitingList.push({
              owner,
              options,
              label,
              buffer: '',
              yesTimer: null,
              shown: null,
              answer: null,
              wake: () => undefined,
              resolve,
            });
            next();
          });
        },
        heard(text) {
          const q = open();
          if (!q) return false;
          q.buffer += text;
          stopYesTimer(q);
          const decided = yesNo(q.buffer);
          const quiet = options.yesQuiet;
          if (decided === 'no' || (decided === 'yes' && !quiet)) settle(q, decided === 'yes');
          else if (decided === 'yes' && quiet) {
            q.yesTimer = quiet.setTimer(() => {
              q.yesTimer = null;
              settle(q, true);
            }, quiet.ms);
          }
          return true;
        },
        waiting: () => open() !== null,
        close() {
          closed = true;
          for (const q of mine()) settle(q, false);
        },
      };
    },
    closeAll() {
      for (const q of [front, ...waitingList]) if (q) settle(q, false);
    },
  };
}
