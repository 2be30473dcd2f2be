// The conversation of the signed-in screen, put together from the program's real parts: the
// store, the PC tool bridge, the microphone recorder, the reply player, the camera and the
// text chat. The console and the approval dialog render its store.
import type { ApiClient, ChatMessage, ChatOptions } from '../../backend/api';
import { isApiError } from '../../backend/errors';
import { persistence as pagePersistence, type Persistence } from '../../backend/storage';
import { camera as pageCamera, type Camera } from '../../camera';
import {
  automationTool,
  runAutomationCall,
  type AutomationEntry,
} from '../../business/automations';
import { INBOX_TOOL, inboxSummary } from '../../business/inbox';
import { createContentChat, type ContentChatPart } from '../../content';
import { createConversationKit } from '../vocab/kit';
import { appPcHost, createPcBridge, type PcBridge } from '../../pc';
import { ReplyPlayer, chime, startRecorder } from '../audio';
import {
  createChatController,
  installMicrophoneKey,
  type ChatAutomations,
  type ChatController,
} from '../chat/controller';
import { createCameraLook, type CameraLook } from './cameraLook';
import { createConversationStore, type ConversationStore } from './store';

export interface Conversation {
  store: ConversationStore;
  chat: ChatController;
  cameraLook: CameraLook;
  bridge: PcBridge;
  dispose(): void;
}

export interface ConversationDeps {
  api: ApiClient;
  userId: string;
  signOut(): void;
  persistence?: Persistence;
  camera?: Camera;
}

const newContext = (): AudioContext => new AudioContext();

/**
 * Checked once as the screen opens: a declaration or instruction missing from the build is
 * reported here, never found by a throw in the middle of the owner's request (the tool sets
 * offer what they were given). Returns what is missing, or null.
 */
export function missingConversationParts(content: ContentChatPart): string | null {
  try {
    createConversationKit({
      declarations: { run_automation: automationTool([]), content: content.declarations },
      contentInstruction: content.instruction,
    });
    return null;
  } catch (err) {
    return err instanceof Error ? err.message : String(err);
  }
}

/**
 * The owner's chat parts owned by the business modules: the content tools with the inbox's, and
 * `run_automation` declared and run over the list as it is at each request (the n8n card may
 * have added or deleted one since the screen opened).
 */
export function businessChatParts(
  api: Pick<ApiClient, 'runAutomation'> & Parameters<typeof createContentChat>[0],
  list: () => readonly AutomationEntry[],
): { content: ContentChatPart; automations: ChatAutomations } {
  return {
    content: createContentChat(api, { declaration: INBOX_TOOL, inboxSummary }),
    automations: {
      get declaration() {
        return automationTool(list());
      },
      run: (args) => runAutomationCall(list(), args, (id, input) => api.runAutomation(id, input)),
    },
  };
}

export function createConversation(deps: ConversationDeps): Conversation {
  const { api } = deps;
  const persistence = deps.persistence ?? pagePersistence;
  const camera = deps.camera ?? pageCamera;
  const store = createConversationStore({ persistence, userId: deps.userId });
  const bridge = createPcBridge({
    host: appPcHost,
    backend: {
      // The bridge asks with the gateway's own aliases and feature labels.
      chat: (messages, options) => api.chat(messages as ChatMessage[], options as ChatOptions),
      diag: (kind, data) => api.diag(kind, data),
    },
  });
  const player = new ReplyPlayer({
    createContext: newContext,
    createAudioElement: () => new Audio(),
    createObjectURL: (blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url) => URL.revokeObjectURL(url),
    target: window,
  });
  // The owner flag and the automations decide the model and the feature of a request; they
  // are read with the first request, not at open, so opening the screen sends nothing.
  let accountRead: Promise<void> | null = null;
  const readAccount = async (): Promise<void> => {
    try {
      const [owner, automations] = await Promise.all([
        api.isOwner(),
        api.automations().catch(() => store.get().automations),
      ]);
      store.set({ owner, automations });
    } catch (err) {
      accountRead = null;
      if (isApiError(err) && err.status === 401) throw err;
    }
  };
  const ring = (): void => chime(newContext, (fn, ms) => setTimeout(fn, ms));
  const cameraLook = createCameraLook({ store, chime: ring, snapshot: () => camera.snapshot() });
  const { content, automations } = businessChatParts(api, () => store.get().automations);
  const missing = missingConversationParts(content);
  if (missing) console.error(`conversation parts missing from this build: ${missing}`);
  const chat = createChatController({
    store,
    api,
    pc: bridge,
    audio: {
      record: (onLevel) =>
        startRecorder(
          { onLevel },
          {
            devices: navigator.mediaDevices,
            choice: persistence.micId,
            createContext: newContext,
            setTimeout: (fn, ms) => setTimeout(fn, ms),
            clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
          },
        ),
      play: (audio, mime) => player.play(audio, mime),
      stopPlayback: () => player.stop(),
      chime: ring,
    },
    cameraLook: () => cameraLook(false),
    signOut: deps.signOut,
    content,
    automations,
    prepare: () => (accountRead ??= readAccount()),
  });
  const removeKey = installMicrophoneKey(window, () => void chat.microphone());

  return {
    store,
    chat,
    cameraLook,
    bridge,
    dispose() {
      removeKey();
      chat.dispose();
      player.dispose();
      store.closeApprovals();
    },
  };
}
