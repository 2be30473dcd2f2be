// The page side of the live conversation test: the program's conversation (store, PC bridge)
// and live controller, signed in against the stand-in, driven from the test through window
// functions. The host is the fake that the test's init script puts at window.__ORVO__.
import { createApiClient } from '../backend/api';
import { createPersistence } from '../backend/storage';
import { createConversation } from '../live/conversation/session';
import { createPageLive } from '../live/orchestration/page';

const persistence = createPersistence();
const w = window as unknown as Record<string, unknown>;

w.startConversation = async (cfg: {
  base: string;
  anonKey: string;
  phone: string;
  pin: string;
}) => {
  const api = createApiClient({
    apiUrl: cfg.base,
    anonKey: cfg.anonKey,
    store: persistence.session,
  });
  await api.loginWithPin(cfg.phone, cfg.pin);
  const userId = api.userId ?? '';
  const conversation = createConversation({ api, userId, signOut: () => {}, persistence });
  const live = createPageLive({ api, conversation, signOut: () => {}, persistence });
  const store = conversation.store;
  w.live = live;
  w.userId = userId;
  w.liveState = () => {
    const s = store.get();
    return {
      running: s.liveRunning,
      connecting: s.liveConnecting,
      approval: s.approval?.label ?? null,
      notice: s.notice,
      action: s.action,
      cameraOn: s.profile.cameraOn === true,
      history: s.history,
      activity: s.activity.map((a) => ({ kind: a.kind, text: a.text })),
    };
  };
  w.answerApproval = (yes: boolean) => store.get().approval?.answer(yes);
  w.addHistory = (role: 'user' | 'assistant', content: string) => store.addHistory(role, content);
  w.setProfile = (patch: Record<string, unknown>) =>
    store.setProfile({ ...store.get().profile, ...patch });
  return userId;
};
