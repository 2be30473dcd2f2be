// The text chat and the one-shot spoken command: send a typed or transcribed request through
// the agent loop, read answers aloud, and keep a spoken back-and-forth going without a live
// call. Everything outside (gateway, bridge, microphone, player, camera) is handed in.
import type { FeatureLabel, ModelAlias } from '../../backend/api';
import type { ChatMessage, ToolDeclaration } from '../../backend/chat';
import type { Profile } from '../../backend/storage';
import type { ToolArgs } from '../../pc/args';
import { reportFailure, type ConversationStore } from '../conversation/store';
import {
  ASK_MANAGER_DECLARATION,
  CAMERA_LOOK_DECLARATION,
  claimsSuccess,
  isNoise,
  isStopPhrase,
  rememberNote,
  textChatMessages,
  textChatTools,
  textForSpeech,
} from '../vocab';
import { runAgentLoop, type AgentResult } from './agentLoop';
import { activityArea, createToolRouter, type ToolRunner } from './routes';

export const YOU_PREFIX = 'আপনি: ';
export const CLAIM_WARNING_LOG = '⚠ Orvo বলেছে কাজ হয়েছে, কিন্তু কোনো কাজ চলেনি';
export const CLAIM_WARNING_ANSWER = '⚠ আসলে কোনো কাজ চালানো হয়নি — আবার বলুন, এবার করে দেখাব।';
export const EMPTY_ANSWER = '…';
export const MIC_FAILED =
  'মাইক্রোফোন চালু করা যায়নি। Windows-এর Settings → Privacy → Microphone-এ অনুমতি দিন।';
export const SILENT_MIC_TAIL =
  ' থেকে কোনো শব্দ আসছে না। সেটিংস → মাইক্রোফোন থেকে আপনার আসল মাইকটি বেছে নিন (Camo/OBS/MicroSIP-এর নকল মাইক নয়), মিটার নড়লে ঠিক আছে।';
export const THIS_MIC = 'এই মাইক';
export const NOTHING_HEARD =
  'কিছু শোনা যায়নি। মাইকের কাছে এসে আরেকটু জোরে বলুন, অথবা কথা শেষে ■ চাপুন।';
export const NOT_UNDERSTOOD = 'কথা বোঝা যায়নি। আবার বলুন।';
export const DEFAULT_SPEECH_VOICE = 'Kore';

/** Below this peak loudness the microphone delivered silence, not quiet speech. */
export const SILENT_PEAK = 0.003;
export const LISTEN_AGAIN_MS = 250;
export const RETRY_LISTEN_MS = 200;

/** The `message` of a silent microphone, naming it. */
export const silentMicNotice = (label: string): string =>
  `"${label.trim() || THIS_MIC}"${SILENT_MIC_TAIL}`;

/** One recording of one spoken command. */
export interface OneShotRecording {
  /** Finish now and keep the audio. */
  stop(): void;
  /** Finish and discard. */
  cancel(): void;
  /** A 16 kHz WAV as Base64, or null when nothing was recorded. */
  readonly done: Promise<string | null | undefined>;
  /** The microphone's track label (may be empty). */
  readonly label: string;
  /** The highest chunk loudness so far. */
  readonly peak: number;
}

export interface ChatAudio {
  /** Opens the microphone and starts a recording; rejects when it cannot be opened. */
  record(onLevel: (level: number) => void): Promise<OneShotRecording>;
  play(audioBase64: string, mime: string): Promise<void>;
  stopPlayback(): void;
  chime(): void;
}

export interface ChatApi {
  chatWithTools(
    messages: ChatMessage[],
    tools: ToolDeclaration[],
    options?: { model?: ModelAlias; feature?: FeatureLabel },
  ): Promise<{ message: ChatMessage }>;
  transcribe(audioBase64: string, mime?: string): Promise<{ text: string }>;
  speak(text: string, voice?: string): Promise<{ audioBase64: string; mime: string }>;
  askManager(question: string): Promise<string>;
}

export interface ChatPc {
  runPcTool(name: string, args: unknown): Promise<string>;
  restoreAfterPcWork(): Promise<void>;
}

/** The content studio's part of the text chat, once it is part of the program. */
export interface ChatContent {
  declarations: readonly ToolDeclaration[];
  instruction: string;
  run(name: string, args: ToolArgs): Promise<unknown>;
}

export interface ChatAutomations {
  declaration: ToolDeclaration;
  run: ToolRunner;
}

export interface ChatControllerDeps {
  store: ConversationStore;
  api: ChatApi;
  pc: ChatPc;
  audio: ChatAudio;
  /** Camera look of the live orchestration, asking first when the camera is off. */
  cameraLook(): Promise<string>;
  signOut(): void;
  content?: ChatContent;
  automations?: ChatAutomations;
  /** Readies what a request needs once (the owner flag, the automations); may fail. */
  prepare?(): Promise<void>;
  /** Timers; the page's by default. */
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export interface ChatController {
  /** A text request: the given text, or the console's input when none. */
  send(text?: string, spoken?: boolean): Promise<void>;
  /** The one-shot spoken command; by hand it also stops listening or speaking. */
  microphone(auto?: boolean): Promise<void>;
  say(text: string): Promise<void>;
  /** Ends timers, the recording and the reply. */
  dispose(): void;
}

const automationEnabled = (list: readonly { enabled?: unknown }[]): boolean =>
  list.some((a) => a.enabled === true);

export function createChatController(deps: ChatControllerDeps): ChatController {
  const { store, api, pc, audio } = deps;
  const setTimer = deps.setTimer ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
  const clearTimer =
    deps.clearTimer ?? ((h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>));
  const timers = new Set<unknown>();
  let recording: OneShotRecording | null = null;
  // Bumped whenever the reply is stopped, so a synthesis still on its way is not played.
  let speechTurn = 0;
  let disposed = false;

  const fail = (err: unknown): void => {
    store.set({ conversationLoop: false });
    reportFailure(store, deps.signOut, err);
  };

  const later = (ms: number, fn: () => void): void => {
    const h = setTimer(() => {
      timers.delete(h);
      if (!disposed) fn();
    }, ms);
    timers.add(h);
  };

  const route = createToolRouter({
    runPcTool: (name, args) => pc.runPcTool(name, args),
    cameraLook: () => deps.cameraLook(),
    askManager: (q) => api.askManager(q),
    runAutomation: deps.automations?.run,
    content: deps.content ? (name, args) => deps.content!.run(name, args) : undefined,
  });

  /** Tools and framing of one request, from the profile and account as they are now. */
  const framing = (profile: Profile): { tools: ToolDeclaration[]; messages: ChatMessage[] } => {
    const s = store.get();
    const pcControl = profile.pcControl === true;
    const content = s.owner ? deps.content : undefined;
    const options = {
      pcControl,
      automationEnabled: automationEnabled(s.automations) && deps.automations !== undefined,
      owner: content !== undefined,
    };
    const tools = textChatTools(options, {
      run_automation: deps.automations?.declaration,
      content: content?.declarations,
    });
    if (s.owner && !content) {
      // The manager is the owner's even while the content studio is not part of the build.
      tools.splice(tools.indexOf(CAMERA_LOOK_DECLARATION), 0, ASK_MANAGER_DECLARATION);
    }
    const messages = textChatMessages({
      profile,
      pcControl,
      owner: content !== undefined,
      contentInstruction: content?.instruction,
      history: s.history,
    });
    return { tools, messages };
  };

  const feature = (profile: Profile): FeatureLabel => {
    if (profile.pcControl === true) return 'pc_control';
    return automationEnabled(store.get().automations) ? 'automation' : 'chat';
  };

  const say = async (text: string): Promise<void> => {
    const speech = textForSpeech(text);
    if (!speech) return;
    const turn = ++speechTurn;
    store.set({ voice: 'speaking' });
    try {
      const voice = store.get().profile.voice?.trim() || DEFAULT_SPEECH_VOICE;
      const r = await api.speak(speech, voice);
      if (turn === speechTurn && !disposed) await audio.play(r.audioBase64, r.mime);
    } catch (err) {
      fail(err);
    } finally {
      if (turn === speechTurn) store.set({ voice: 'off' });
    }
  };

  const send = async (text?: string, spoken = false): Promise<void> => {
    const fromInput = text === undefined;
    const request = (fromInput ? store.get().input : text).trim();
    if (!request || store.get().thinking) return;
    store.set(fromInput ? { input: '', notice: '' } : { notice: '' });

    let profile = store.get().profile;
    const note = rememberNote(request);
    if (note !== null) {
      // A stored record may hold anything; only a list of notes is kept.
      const notes = Array.isArray(profile.notes) ? profile.notes : [];
      profile = { ...profile, notes: [...notes, note] };
      store.setProfile(profile);
    }
    store.addHistory('user', request);
    store.log(spoken ? 'voice' : 'chat', YOU_PREFIX + request);
    store.set({ thinking: true });
    // This request's own questions: its end closes them and nobody else's.
    const approvals = store.asker({ chime: () => audio.chime() });

    try {
      await deps.prepare?.();
      const { tools, messages } = framing(profile);
      const model: { model?: ModelAlias } = store.get().owner ? { model: 'orvo-fast' } : {};
      const result: AgentResult = await runAgentLoop(messages, {
        chat: async (m) =>
          (await api.chatWithTools(m, tools, { ...model, feature: feature(profile) })).message,
        offered: tools,
        exec: route,
        confirm: (label) => approvals.ask(label),
        onAction: (label) => store.set({ action: label }),
        onStep: (step) => store.log(activityArea(step.name), (step.ok ? '✓ ' : '✗ ') + step.label),
        strict: profile.confirmClicks === true,
      });
      store.set({ action: '' });
      if (!spoken) await pc.restoreAfterPcWork();

      let answer = result.text;
      if (claimsSuccess(answer) && !result.steps.some((s) => s.ok)) {
        store.log('pc', CLAIM_WARNING_LOG);
        answer += '\n\n' + CLAIM_WARNING_ANSWER;
      }
      store.addHistory('assistant', answer || EMPTY_ANSWER);
      store.set({ thinking: false });

      if (answer && (spoken || store.get().profile.speakReplies === true)) await say(answer);
      if (spoken && store.get().conversationLoop)
        later(LISTEN_AGAIN_MS, () => void microphone(true));
    } catch (err) {
      fail(err);
    } finally {
      store.set({ thinking: false, action: '' });
      approvals.close();
    }
  };

  const microphone = async (auto = false): Promise<void> => {
    const s = store.get();
    if (!auto && s.voice === 'listening') {
      store.set({ conversationLoop: false });
      recording?.stop();
      return;
    }
    if (!auto && s.voice === 'speaking') {
      speechTurn++;
      store.set({ conversationLoop: false, voice: 'off' });
      audio.stopPlayback();
      return;
    }
    if (s.thinking || s.voice !== 'off' || s.liveRunning || s.liveConnecting || disposed) return;
    if (!auto) {
      store.set({ conversationLoop: s.profile.liveConversation !== false, notice: '' });
    }

    let rec: OneShotRecording;
    try {
      rec = await audio.record((level) => store.set({ level }));
    } catch {
      store.set({ notice: MIC_FAILED, voice: 'off', conversationLoop: false });
      return;
    }
    recording = rec;
    store.set({ voice: 'listening' });
    let wav: string | null | undefined;
    try {
      wav = await rec.done;
    } catch {
      wav = null;
    } finally {
      recording = null;
      store.set({ level: 0 });
    }

    if (!wav) {
      store.set({ conversationLoop: false, voice: 'off' });
      if (!auto) {
        store.set({ notice: rec.peak < SILENT_PEAK ? silentMicNotice(rec.label) : NOTHING_HEARD });
      }
      return;
    }

    store.set({ voice: 'transcribing' });
    let heard: string;
    try {
      heard = (await api.transcribe(wav, 'audio/wav')).text;
    } catch (err) {
      store.set({ voice: 'off' });
      fail(err);
      return;
    }
    store.set({ voice: 'off' });
    if (isNoise(heard)) {
      if (store.get().conversationLoop) later(RETRY_LISTEN_MS, () => void microphone(true));
      else store.set({ notice: NOT_UNDERSTOOD });
      return;
    }
    if (isStopPhrase(heard)) {
      store.set({ conversationLoop: false });
      return;
    }
    await send(heard, true);
  };

  return {
    send,
    microphone,
    say,
    dispose() {
      disposed = true;
      for (const h of timers) clearTimer(h);
      timers.clear();
      recording?.cancel();
      recording = null;
      speechTurn++;
      audio.stopPlayback();
    },
  };
}

/** Ctrl + Space anywhere in the window runs the microphone by hand. */
export function installMicrophoneKey(
  target: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>,
  microphone: () => void,
): () => void {
  const onKey = (e: Event): void => {
    const k = e as KeyboardEvent;
    if (k.ctrlKey && !k.altKey && !k.metaKey && (k.code === 'Space' || k.key === ' ')) {
      k.preventDefault();
      if (!k.repeat) microphone();
    }
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}
