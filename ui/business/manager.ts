// The manager page's state: the stored questions and answers, the input, one question out at a
// time and its status line. No React; the page renders it.
import { errorText, TEXT_NETWORK_SHORT } from '../backend/errors';
import { MANAGER_TURNS_LIMIT, type ManagerTurn } from '../backend/storage';

export const MANAGER_QUICK_QUESTIONS: readonly { label: string; question: string }[] = [
  {
    label: 'আজকের রিপোর্ট',
    question: 'আজকের রিপোর্টটা সংক্ষেপে বলো: সংখ্যা, সবচেয়ে জরুরি ৩টা জিনিস, আর আমার কাজ।',
  },
  {
    label: 'নতুন কী শিখেছ?',
    question: 'নতুন কী শিখেছ? আমার জন্য সবচেয়ে কাজের ৩টা জিনিস বলো।',
  },
  {
    label: 'আমি না থাকার সময় কী হলো?',
    question: 'আমি না থাকার সময় কী কী হলো? সংক্ষেপে বলো।',
  },
  {
    label: 'আমার কাজের তালিকা',
    question: 'আমার জন্য খোলা কাজগুলো কী কী, কোনটা আগে করব?',
  },
  {
    label: 'এই সপ্তাহের পরিকল্পনা',
    question: 'এই সপ্তাহে কোন প্রজেক্টে কী করলে সবচেয়ে বেশি উন্নতি হবে? খরচসহ বলো।',
  },
];

export const MANAGER_THINKING = 'ম্যানেজার ভাবছে…';
export const MANAGER_RESEARCHING = 'গবেষণা চলছে, একটু সময় লাগছে…';

/** A turn as shown: the answer is null while it is awaited. */
export interface ShownTurn {
  q: string;
  a: string | null;
  at: number;
}

export interface ManagerPageState {
  turns: readonly ShownTurn[];
  input: string;
  busy: boolean;
  status: string;
}

export interface ManagerTurnStore {
  load(): unknown;
  save(turns: readonly ManagerTurn[]): void;
}

export interface ManagerPageDeps {
  askManager(question: string, onWait: () => void): Promise<string>;
  store: ManagerTurnStore;
  now?: () => number;
}

export interface ManagerPage {
  get(): ManagerPageState;
  subscribe(listener: () => void): () => void;
  setInput(text: string): void;
  /** Asks the given text, or the input when none. */
  ask(text?: string): Promise<void>;
  /** The page was left: nothing is shown any more, an answer still out is stored when it comes. */
  close(): void;
}

const isTurn = (v: unknown): v is ManagerTurn => {
  if (typeof v !== 'object' || v === null) return false;
  const t = v as Record<string, unknown>;
  return typeof t.q === 'string' && typeof t.a === 'string' && typeof t.at === 'number';
};

/** The stored turns, oldest first; anything unreadable is left out. */
export function storedTurns(store: ManagerTurnStore): ManagerTurn[] {
  try {
    const list = store.load();
    return Array.isArray(list) ? list.filter(isTurn) : [];
  } catch {
    return [];
  }
}

export function createManagerPage(deps: ManagerPageDeps): ManagerPage {
  const now = deps.now ?? (() => Date.now());
  const listeners = new Set<() => void>();
  let closed = false;
  let state: ManagerPageState = {
    turns: storedTurns(deps.store),
    input: '',
    busy: false,
    status: '',
  };

  const set = (patch: Partial<ManagerPageState>): void => {
    if (closed) return;
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };

  const ask = async (given?: string): Promise<void> => {
    const question = (given ?? state.input).trim();
    if (question === '' || state.busy) return;
    const earlier = state.turns;
    set({
      busy: true,
      input: '',
      status: MANAGER_THINKING,
      turns: [...earlier, { q: question, a: null, at: now() }],
    });
    let answer: string;
    try {
      answer = await deps.askManager(question, () => set({ status: MANAGER_RESEARCHING }));
    } catch (err) {
      answer = errorText(err, TEXT_NETWORK_SHORT);
    }
    // Appended to the store as it is now, not to this page's snapshot: another page (or this
    // page opened again) may have stored turns while the question was out.
    const turns = [...storedTurns(deps.store), { q: question, a: answer, at: now() }].slice(
      -MANAGER_TURNS_LIMIT,
    );
    try {
      deps.store.save(turns);
    } catch {
      // A store that cannot be written loses the turns at the next open; the answer still shows.
    }
    set({ busy: false, status: '', turns });
  };

  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setInput: (input) => set({ input }),
    ask,
    close() {
      closed = true;
      listeners.clear();
    },
  };
}
