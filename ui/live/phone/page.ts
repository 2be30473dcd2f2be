// The phone-request poller bound to the program's real parts; it runs while the signed-in
// screen is open.
import type { ApiClient } from '../../backend/api';
import { persistence as pagePersistence, type Persistence } from '../../backend/storage';
import { appVersion } from '../../host/version';
import type { Conversation } from '../conversation/session';
import { startPhonePoller, type PhonePoller } from './phoneRequests';

export interface PagePhoneDeps {
  api: ApiClient;
  conversation: Pick<Conversation, 'store' | 'bridge'>;
  persistence?: Persistence;
}

export function startPagePhonePoller(deps: PagePhoneDeps): PhonePoller {
  const persistence = deps.persistence ?? pagePersistence;
  const { api } = deps;
  return startPhonePoller({
    store: deps.conversation.store,
    api: {
      pcHeartbeat: (id, name, version) => api.pcHeartbeat(id, name, version),
      claimPcTask: (id) => api.claimPcTask(id),
      pcTask: (id) => api.pcTask(id),
      updatePcTask: (id, status, text) => api.updatePcTask(id, status, text),
      chatWithTools: (m, tools, options) => api.chatWithTools(m, tools, options),
    },
    pc: deps.conversation.bridge,
    deviceId: () => persistence.deviceId(),
    version: () => appVersion(),
    timers: {
      setInterval: (fn, ms) => setInterval(fn, ms),
      clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    },
    now: () => Date.now(),
  });
}
