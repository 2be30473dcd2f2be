// The main screen's engines bound to the program's real parts: the conversation, the live
// controller, the phone poller, and the watchers of this screen, started together at open and
// stopped together at close (a running call too).
import type { ApiClient } from '../../backend/api';
import { persistence as pagePersistence, type Persistence } from '../../backend/storage';
import { syncAutostart } from '../../host/autostart';
import { CODE_TASKS_EVENT, type CodeTask } from '../../pc/bridge';
import { chime } from '../audio';
import { createConversation, type Conversation } from '../conversation/session';
import { createPageLive } from '../orchestration/page';
import type { LiveController } from '../orchestration/liveController';
import { startPagePhonePoller } from '../phone/page';
import { openingPersistence } from './open';
import { reader, startCodeTaskWatcher, startLeadWatcher, type Watcher } from './watchers';

export const INBOX_LIMIT = 50;

/** What the screen shows beside the conversation store. */
export interface MainExtras {
  /** Null until the first reading. */
  brandCount: number | null;
  newLeads: number;
  codeTasks: readonly CodeTask[];
}

export interface ExtrasStore {
  get(): MainExtras;
  subscribe(listener: () => void): () => void;
}

export interface MainScreenParts {
  conversation: Conversation;
  live: LiveController;
  extras: ExtrasStore;
  /** Ask the owner flag again (the window came back into focus). */
  refreshOwner(): void;
  reloadAutomations(): void;
  /** Read the brand count again (every page change). */
  reloadBrands(): void;
  dispose(): void;
}

export interface MainScreenDeps {
  api: ApiClient;
  signOut(): void;
  persistence?: Persistence;
  /** Where focus and code-task news arrive; the page's window by default. */
  target?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
}

const timers = {
  setInterval: (fn: () => void, ms: number): unknown => setInterval(fn, ms),
  clearInterval: (h: unknown): void => clearInterval(h as ReturnType<typeof setInterval>),
};

const ring = (): void =>
  chime(
    () => new AudioContext(),
    (fn, ms) => setTimeout(fn, ms),
  );

export function openMainScreen(deps: MainScreenDeps): MainScreenParts {
  const { api, signOut } = deps;
  const target = deps.target ?? window;
  const persistence = openingPersistence(deps.persistence ?? pagePersistence);
  const conversation = createConversation({
    api,
    userId: api.userId ?? '',
    signOut,
    persistence,
  });
  const { store, bridge, chat } = conversation;
  const live = createPageLive({ api, conversation, signOut, persistence });
  const phone = startPagePhonePoller({ api, conversation, persistence });

  let extras: MainExtras = { brandCount: null, newLeads: 0, codeTasks: bridge.codeTasks() };
  const listeners = new Set<() => void>();
  const setExtras = (patch: Partial<MainExtras>): void => {
    extras = { ...extras, ...patch };
    for (const l of [...listeners]) l();
  };

  const codeTasks = startCodeTaskWatcher({
    tasks: () => bridge.codeTasks(),
    forget: (id) => bridge.forgetCodeTask(id),
    status: (id) => bridge.runPcTool('code_task_status', { id }),
    store,
    chime: ring,
    say: (text) => void chat.say(text),
    timers,
  });
  const onCodeTasks = (): void => setExtras({ codeTasks: bridge.codeTasks() });
  target.addEventListener(CODE_TASKS_EVENT, onCodeTasks);

  const automations = reader(
    () => api.automations(),
    (list) => store.set({ automations: list }),
  );
  const brands = reader(
    () => api.brands(),
    (list) => setExtras({ brandCount: list.length }),
  );
  let leads: Watcher | null = null;
  const owner = reader(
    () => api.isOwner(),
    (isOwner) => {
      store.set({ owner: isOwner });
      if (isOwner && !leads) {
        leads = startLeadWatcher({
          inbox: () => api.inbox({ onlyOpen: true, limit: INBOX_LIMIT }),
          log: (kind, text) => store.log(kind, text),
          chime: ring,
          onCount: (n) => setExtras({ newLeads: n }),
          timers,
        });
        void brands.check();
      } else if (!isOwner && leads) {
        leads.stop();
        leads = null;
        setExtras({ newLeads: 0 });
      }
    },
    signOut,
  );
  const onFocus = (): void => void owner.check();
  target.addEventListener('focus', onFocus);

  // Start with the system follows the profile's `autostart`: now, and on every change.
  let autostart = store.get().profile.autostart;
  void syncAutostart(autostart);
  const unwatchProfile = store.subscribe(() => {
    const wanted = store.get().profile.autostart;
    if (wanted === autostart) return;
    autostart = wanted;
    void syncAutostart(wanted);
  });

  void owner.check();
  void automations.check();

  return {
    conversation,
    live,
    extras: {
      get: () => extras,
      subscribe(listener) {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    },
    refreshOwner: onFocus,
    reloadAutomations: () => void automations.check(),
    reloadBrands: () => {
      if (store.get().owner) void brands.check();
    },
    dispose() {
      target.removeEventListener(CODE_TASKS_EVENT, onCodeTasks);
      target.removeEventListener('focus', onFocus);
      unwatchProfile();
      for (const w of [codeTasks, automations, brands, owner]) w.stop();
      leads?.stop();
      phone.stop();
      live.dispose();
      conversation.dispose();
    },
  };
}
