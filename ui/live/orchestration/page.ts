// The live controller bound to the program's real parts: the conversation of the signed-in
// screen (store and PC bridge), the page's audio platform and clock, and the camera.
import type { ApiClient } from '../../backend/api';
import { persistence as pagePersistence, type Persistence } from '../../backend/storage';
import { camera as pageCamera, type Camera } from '../../camera';
import { browserPlatform, chime, pageClock, startLiveCall, type AudioPlatform } from '../audio';
import type { Conversation } from '../conversation/session';
import { createLiveController, type LiveController } from './liveController';

export interface PageLiveDeps {
  api: ApiClient;
  conversation: Pick<Conversation, 'store' | 'bridge'>;
  signOut(): void;
  persistence?: Persistence;
  camera?: Camera;
  platform?: AudioPlatform;
}

export function createPageLive(deps: PageLiveDeps): LiveController {
  const { api } = deps;
  const persistence = deps.persistence ?? pagePersistence;
  const platform = deps.platform ?? browserPlatform(persistence.micId);
  return createLiveController({
    store: deps.conversation.store,
    api: {
      askManager: (q) => api.askManager(q),
      runAutomation: (id, input) => api.runAutomation(id, input),
      transcribe: (audio, mime) => api.transcribe(audio, mime),
      diag: (kind, data, device) => api.diag(kind, data, device),
      chatWithTools: (m, tools, options) => api.chatWithTools(m, tools, options),
    },
    startCall: (options) => startLiveCall({ ...options, api }, platform),
    pc: deps.conversation.bridge,
    camera: deps.camera ?? pageCamera,
    chime: () =>
      chime(
        () => new AudioContext(),
        (fn, ms) => setTimeout(fn, ms),
      ),
    clock: pageClock,
    userAgent: typeof navigator === 'undefined' ? '' : navigator.userAgent,
    signOut: deps.signOut,
  });
}
