// The page side of the live conversation test: the program's conversation (store, PC bridge)
// and live controller, signed in against the stand-in, driven from the test through window
// functions. The host is the fake that the test's init script puts at window.__ORVO__.
import { createApiClient } from '../backend/api';
import { createPersistence } from '../backend/storage';
import { createConversation } from '../live/conversation/session';
import { createPageLive } from '../live/orchestration/page';
import { startPagePhonePoller } from '../live/phone/page';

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
  // A typed request from the console, resolving when it has ended.
  w.sendText = (text: string) => conversation.chat.send(text);
  w.addHistory = (role: 'user' | 'assistant', content: string) => store.addHistory(role, content);
  w.setProfile = (patch: Record<string, unknown>) =>
    store.setProfile({ ...store.get().profile, ...patch });
  w.startPhone = () => {
    const poller = startPagePhonePoller({ api, conversation, persistence });
    w.stopPhone = () => poller.stop();
  };
  w.deviceId = () => persistence.deviceId();
  // For the tool benchmark: a direct PC tool call through the same bridge.
  w.directTool = async (name: string) => {
    const t0 = performance.now();
    try {
      await conversation.bridge.runPcTool(name, {});
    } catch {
      // a failing tool still made its round trip
    }
    return performance.now() - t0;
  };
  return userId;
};

// For the tool benchmark: the page time from a tool call's arrival on the live socket to its
// response being sent. Installed before a call opens its socket.
w.timeTools = () => {
  const Base = window.WebSocket;
  const arrived = new Map<string, number>();
  const rounds: number[] = [];
  w.toolRounds = rounds;
  const decoder = new TextDecoder();
  const ids = (text: string, key: 'toolCall' | 'toolResponse'): string[] => {
    if (!text.includes(key)) return [];
    try {
      const m = JSON.parse(text) as Record<
        string,
        { functionCalls?: { id: string }[]; functionResponses?: { id: string }[] }
      >;
      const list = m[key]?.functionCalls ?? m[key]?.functionResponses ?? [];
      return list.map((c) => c.id);
    } catch {
      return [];
    }
  };
  class TimedSocket extends Base {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      // Registered before the session's own handler, so it sees the message first.
      this.addEventListener('message', (e: MessageEvent) => {
        const t = performance.now();
        const text =
          typeof e.data === 'string'
            ? e.data
            : e.data instanceof ArrayBuffer
              ? decoder.decode(e.data)
              : '';
        for (const id of ids(text, 'toolCall')) arrived.set(id, t);
      });
    }
    send(data: string | ArrayBufferLike | Blob | ArrayBufferView): void {
      if (typeof data === 'string') {
        const t = performance.now();
        for (const id of ids(data, 'toolResponse')) {
          const at = arrived.get(id);
          if (at !== undefined) rounds.push(t - at);
        }
      }
      super.send(data);
    }
  }
  window.WebSocket = TimedSocket;
};
