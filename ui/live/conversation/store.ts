// The conversation state of the signed-in screen, shared by the console, the text chat, the
// live call and the phone requests: history, activity, what is running, the notice and the
// owner's approvals (one shown at a time). History, activity and the profile are saved on every
// change.
import {
  ACTIVITY_LIMIT,
  HISTORY_LIMIT,
  type ActivityEntry,
  type ActivityKind,
  type HistoryEntry,
  type Persistence,
  type Profile,
} from '../../backend/storage';
import { ApiError, TEXT_NETWORK } from '../../backend/errors';
import { firstChars } from '../../pc/args';
import {
  createApprovalQueue,
  type ApprovalAsker,
  type AskerOptions,
  type PendingApproval,
} from './approvals';

export type { ApprovalAsker, AskerOptions, PendingApproval };

export type VoiceState = 'off' | 'listening' | 'transcribing' | 'speaking';

export const ACTIVITY_TEXT_LIMIT = 160;

export interface ConversationState {
  profile: Profile;
  history: readonly HistoryEntry[];
  /** Newest first. */
  activity: readonly ActivityEntry[];
  /** The console's text input. */
  input: string;
  /** A text request runs. */
  thinking: boolean;
  voice: VoiceState;
  /** Microphone loudness 0..1. */
  level: number;
  /** The label of the tool being run, or empty. */
  action: string;
  notice: string;
  /** The question shown now; others wait in turn. */
  approval: PendingApproval | null;
  /** Listen again after a spoken answer. */
  conversationLoop: boolean;
  owner: boolean;
  /** The owner's automations; only their `enabled` flags matter here. */
  automations: readonly { enabled?: unknown }[];
  /** A live call runs, or is being connected. */
  liveRunning: boolean;
  liveConnecting: boolean;
}

/** Fields that are plain values and may be set directly. */
export type PlainFields = Pick<
  ConversationState,
  | 'input'
  | 'thinking'
  | 'voice'
  | 'level'
  | 'action'
  | 'notice'
  | 'conversationLoop'
  | 'owner'
  | 'automations'
  | 'liveRunning'
  | 'liveConnecting'
>;

export interface ConversationStore {
  get(): ConversationState;
  subscribe(listener: () => void): () => void;
  set(patch: Partial<PlainFields>): void;
  setProfile(profile: Profile): void;
  addHistory(role: HistoryEntry['role'], content: string): void;
  /** Replaces the content of every user entry whose content is `from`. */
  replaceUserText(from: string, to: string): void;
  clearHistory(): void;
  log(kind: ActivityKind, text: string): void;
  clearActivity(): void;
  /** A path's own way of asking the owner; closing it answers only its questions no. */
  asker(options?: AskerOptions): ApprovalAsker;
  /** Asks once, in turn after any question already shown or waiting. */
  askApproval(label: string): Promise<boolean>;
  /** The screen closes: every open and waiting question is answered no. */
  closeApprovals(): void;
}

export interface ConversationStoreDeps {
  persistence: Pick<Persistence, 'profile' | 'history' | 'activity'>;
  userId: string;
  now?: () => number;
}

export function createConversationStore(deps: ConversationStoreDeps): ConversationStore {
  const { persistence, userId } = deps;
  const now = deps.now ?? (() => Date.now());
  const listeners = new Set<() => void>();
  let state: ConversationState = {
    profile: persistence.profile.load(),
    history: persistence.history.load(userId).slice(-HISTORY_LIMIT),
    activity: persistence.activity.load(userId).slice(0, ACTIVITY_LIMIT),
    input: '',
    thinking: false,
    voice: 'off',
    level: 0,
    action: '',
    notice: '',
    approval: null,
    conversationLoop: false,
    owner: false,
    automations: [],
    liveRunning: false,
    liveConnecting: false,
  };

  const commit = (patch: Partial<ConversationState>): void => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) {
      try {
        l();
      } catch {
        // a view's failure must not stop the engine
      }
    }
  };

  const saveHistory = (history: HistoryEntry[]): void => {
    const kept = history.slice(-HISTORY_LIMIT);
    persistence.history.save(userId, kept);
    commit({ history: kept });
  };

  const approvals = createApprovalQueue((approval) => commit({ approval }));

  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set: (patch) => commit(patch),
    setProfile(profile) {
      persistence.profile.save(profile);
      commit({ profile });
    },
    addHistory: (role, content) => saveHistory([...state.history, { role, content }]),
    replaceUserText(from, to) {
      saveHistory(
        state.history.map((e) =>
          e.role === 'user' && e.content === from ? { ...e, content: to } : e,
        ),
      );
    },
    clearHistory() {
      persistence.history.clear(userId);
      commit({ history: [] });
    },
    log(kind, text) {
      const entry: ActivityEntry = { t: now(), kind, text: firstChars(text, ACTIVITY_TEXT_LIMIT) };
      const activity = [entry, ...state.activity].slice(0, ACTIVITY_LIMIT);
      persistence.activity.save(userId, activity);
      commit({ activity });
    },
    clearActivity() {
      persistence.activity.save(userId, []);
      commit({ activity: [] });
    },
    asker: (options) => approvals.asker(options),
    askApproval: (label) => approvals.asker().ask(label),
    closeApprovals: () => approvals.closeAll(),
  };
}

/**
 * The main screen's answer to a failure: a 401 signs the account out, any other API error
 * shows its own message, anything else the fixed network text.
 */
export function reportFailure(store: ConversationStore, signOut: () => void, err: unknown): void {
  if (err instanceof ApiError) {
    if (err.status === 401) signOut();
    else store.set({ notice: err.message });
    return;
  }
  store.set({ notice: TEXT_NETWORK });
}
