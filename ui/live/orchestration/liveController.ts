// The main screen's controller of live calls: it picks the tools and the system text, starts
// the call, runs every tool call (after the owner's yes where one is needed), keeps history and
// activity up to date from the transcriptions, watches for idleness, corrects doubtful
// transcriptions, warns when the model claims work that never ran, and reports and restarts.
// Nothing here touches React or the page directly: clock, timers, call, camera, bridge and API
// are handed in, so every path can run against fakes.
import type { RunAutomationReply } from '../../backend/api';
import type { ChatMessage, ToolDeclaration } from '../../backend/chat';
import {
  automationTool,
  enabledAutomations,
  runAutomationCall,
  type AutomationEntry,
} from '../../business/automations';
import { cameraErrorText, type Camera, type LivePictures } from '../../camera/camera';
import { argsObject, argText, valueText, type ToolArgs } from '../../pc/args';
import { isPcTool } from '../../pc/declarations';
import { failureText } from '../../pc/types';
import type { AudioClock, CallQuality, LiveCallHandle, LiveCallOptions } from '../audio';
import {
  NOTHING_SUCCEEDED,
  NOT_A_PICTURE,
  USER_SAID_NO,
  isValidPicture,
  looksLikePicture,
  runAgentLoop,
  unknownTool,
} from '../chat/agentLoop';
import { CLAIM_WARNING_LOG, YOU_PREFIX } from '../chat/controller';
import { CAMERA_QUESTION, createCameraLook, type CameraLook } from '../conversation/cameraLook';
import { reportFailure, type ApprovalAsker, type ConversationStore } from '../conversation/store';
import {
  createScreenSharing,
  startsScreenSharing,
  type ScreenSharing,
  type ScreenSharingDeps,
} from '../screen/screenSharing';
import type { LiveEvent, ToolCall, ToolResult } from '../session/protocol';
import {
  actionLabel,
  claimsSuccess,
  isStopPhrase,
  liveCallFlags,
  liveSystemText,
  liveTools,
  looksHindi,
  needsApproval,
  pcOnlyTools,
  replyLanguage,
  screenTaskMessages,
  voiceOf,
  type LiveCallFlags,
} from '../vocab';
import { TurnCollector, type Turn } from './turns';

export const LIVE_STARTED_LOG = 'লাইভ কথোপকথন শুরু';
export const LIVE_STARTED_PC_LOG = 'লাইভ কথোপকথন শুরু (পিসি কন্ট্রোলসহ)';
export const MIC_NOTICE = 'মাইক্রোফোন চালু করা যায়নি। সেটিংস থেকে মাইক বেছে নিন।';
export const endedNotice = (reason: string): string =>
  `লাইভ কথোপকথন বন্ধ হয়ে গেছে (${reason})। সাধারণ 🎤 দিয়ে কথা বলা যাবে।`;
export const CLAIM_NOTE =
  '[App note, not the owner] You just said it was done, but no tool ran in this turn, so nothing happened. Tell the owner honestly in one short sentence, then really do it with the tools now.';
export const WEBCAM_SENT =
  'The webcam picture was just sent to you as an image. Look at it and describe briefly what you see.';
export const SCREENSHOT_SENT =
  'The screenshot was just sent to you as an image. Look at it; positions are x, y 0..1000.';
export const HEARD_AGAIN_PREFIX = 'আপনি (ঠিক করে শোনা): ';
export const MANAGER_PREFIX = 'ম্যানেজার: ';
export const CALL_ENDED_OUTPUT = 'failed: the call has ended';
export const refusedLog = (label: string): string => `✗ ${label} (না বলেছেন)`;

export const IDLE_CHECK_MS = 5000;
export const IDLE_LIMIT_MS = 60_000;
export const KEEP_GOING_MS = 45_000;
export const RESTART_AFTER_MS = 400;
export const TURN_LEAD_MS = 1500;
/** A spoken yes stands once no further word came for this long ("করো" … "না" is a no). */
export const SPOKEN_YES_QUIET_MS = 700;
export const FRAME_INTERVAL_MS = 2000;
/** Re-transcribing needs at least half a second of 16 kHz 16-bit mono audio. */
export const MIN_RETRANSCRIBE_SECONDS = 0.5;
const WAV_HEADER_BYTES = 44;
const PCM_BYTES_PER_SECOND = 32_000;
const DEVICE_CHARS = 80;

export interface LiveApi {
  askManager(question: string): Promise<string>;
  runAutomation(id: string, input: unknown): Promise<RunAutomationReply>;
  transcribe(audioBase64: string, mime?: string): Promise<{ text: string }>;
  diag(kind: string, data: unknown, device?: string): Promise<void>;
  chatWithTools(
    messages: ChatMessage[],
    tools: ToolDeclaration[],
    options?: { model?: 'orvo-lite' | 'orvo-fast'; feature?: 'chat' | 'pc_control' | 'automation' },
  ): Promise<{ message: ChatMessage }>;
}

export interface LivePc {
  runPcTool(name: string, args: unknown): Promise<string>;
  minimiseForPcWork(): Promise<void>;
  raiseForQuestion(): Promise<() => Promise<void>>;
  restoreAfterPcWork(): Promise<void>;
  takeScreenPicture(): Promise<string>;
}

/** Call options without the API: the caller binds the token source and the audio platform. */
export type CallStart = Omit<LiveCallOptions, 'api'>;

export interface LiveControllerDeps {
  store: ConversationStore;
  api: LiveApi;
  startCall(options: CallStart): Promise<LiveCallHandle>;
  pc: LivePc;
  camera: Pick<Camera, 'snapshot' | 'livePictures'>;
  chime(): void;
  /** The page clock: the call's microphone history is stamped with it. */
  clock: AudioClock;
  userAgent: string;
  signOut(): void;
  /** Reads the owner flag and the automations before the tools are chosen; may fail. */
  prepare?(): Promise<void>;
  screenSharing?(deps: ScreenSharingDeps): ScreenSharing;
}

/** What the main screen shows of a call beside the conversation store. */
export interface LiveView {
  speaking: boolean;
  quality: CallQuality;
  /** The webcam stream for the preview, or none. */
  preview: MediaStream | null;
}

export interface LiveController {
  /** Starts a call (with an optional first text), or stops the running one. */
  toggle(firstText?: string): Promise<void>;
  /** `camera_look`: a picture of the owner, asking first unless told to skip. */
  cameraLook: CameraLook;
  view(): LiveView;
  subscribe(listener: () => void): () => void;
  /** The screen closes: the call, its timers and a planned restart all stop. */
  dispose(): void;
}

/** Seconds of 16 kHz 16-bit mono audio in a WAV given as Base64. */
export function wavSeconds(base64: string): number {
  const bytes = Math.floor((base64.replace(/=+$/, '').length * 3) / 4);
  return Math.max(0, bytes - WAV_HEADER_BYTES) / PCM_BYTES_PER_SECOND;
}

/** The arguments of a live tool call; `input` arrives as JSON text from the live wire. */
export function liveToolArgs(raw: unknown): Record<string, unknown> {
  const args: Record<string, unknown> = { ...argsObject(raw) };
  if (typeof args.input === 'string') {
    let parsed: unknown;
    try {
      parsed = JSON.parse(args.input);
    } catch {
      parsed = undefined;
    }
    args.input =
      parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {};
  }
  return args;
}

const automationList = (list: unknown): AutomationEntry[] =>
  Array.isArray(list) ? (list as AutomationEntry[]) : [];

/** One call from the press to its cleanup. */
interface Call {
  flags: LiveCallFlags;
  tools: number;
  /** Names of the tools this call offered the model; no other tool runs. */
  offered: ReadonlySet<string>;
  handle: LiveCallHandle | null;
  ended: boolean;
  stopWanted: boolean;
  lastActivity: number;
  turnStart: number;
  toolRan: boolean;
  collector: TurnCollector;
  /** The call's own questions; its end answers them no. */
  approvals: ApprovalAsker;
  sharing: ScreenSharing;
  frames: LivePictures | null;
  framesStarting: boolean;
  sharedFrames: number;
  watchdog: unknown;
}

export function createLiveController(deps: LiveControllerDeps): LiveController {
  const { store, api, pc, clock } = deps;
  const makeSharing = deps.screenSharing ?? createScreenSharing;
  const listeners = new Set<() => void>();
  let view: LiveView = { speaking: false, quality: 'ok', preview: null };
  let current: Call | null = null;
  let restartTimer: unknown = null;
  let disposed = false;

  const setView = (patch: Partial<LiveView>): void => {
    view = { ...view, ...patch };
    for (const l of [...listeners]) {
      try {
        l();
      } catch {
        // a view's failure must not stop the call
      }
    }
  };

  const cameraLook = createCameraLook({
    store,
    chime: () => deps.chime(),
    snapshot: () => deps.camera.snapshot(),
  });

  const stopCall = (call: Call): void => {
    call.stopWanted = true;
    call.handle?.stop();
  };

  // ---------------------------------------------------------------- camera frames

  const startFrames = (call: Call): void => {
    if (call.ended || call.frames || call.framesStarting) return;
    call.framesStarting = true;
    deps.camera
      .livePictures((url) => onFrame(call, url), {
        interval: FRAME_INTERVAL_MS,
        onEnd: () => {
          if (current !== call || call.frames === null) return;
          call.frames = null;
          setView({ preview: null });
        },
      })
      .then(
        (pictures) => {
          call.framesStarting = false;
          if (call.ended) {
            pictures.stop();
            return;
          }
          call.frames = pictures;
          setView({ preview: pictures.stream });
        },
        (err: unknown) => {
          call.framesStarting = false;
          if (!call.ended) store.set({ notice: cameraErrorText(err) });
        },
      );
  };

  const onFrame = (call: Call, url: string): void => {
    if (call.ended || !call.handle) return;
    // While the desktop is shared, webcam pictures go at half the pace: the first, third, …
    if (call.sharing.started() && call.sharedFrames++ % 2 === 1) return;
    call.handle.sendFrame(url);
  };

  // ---------------------------------------------------------------- turns

  const retranscribe = (call: Call, heard: string, since: number): void => {
    let audio: string | undefined;
    try {
      audio = call.handle?.audioSince(since);
    } catch {
      return;
    }
    if (!audio || wavSeconds(audio) < MIN_RETRANSCRIBE_SECONDS) return;
    api.transcribe(audio, 'audio/wav').then(
      (r) => {
        const text = typeof r?.text === 'string' ? r.text.trim() : '';
        if (text === '') return;
        store.replaceUserText(heard, text);
        store.log('voice', HEARD_AGAIN_PREFIX + text);
      },
      () => undefined,
    );
  };

  const onTurn = (call: Call, turn: Turn): void => {
    const start = call.turnStart;
    call.turnStart = 0;
    if (claimsSuccess(turn.assistant) && !call.toolRan) {
      store.log('pc', CLAIM_WARNING_LOG);
      call.handle?.sendText(CLAIM_NOTE);
    }
    if (turn.user !== '') call.toolRan = false;
    if (turn.user !== '' && start !== 0 && looksHindi(turn.user)) {
      retranscribe(call, turn.user, start);
    }
    if (turn.user !== '') store.addHistory('user', turn.user);
    if (turn.assistant !== '') store.addHistory('assistant', turn.assistant);
    if (turn.user !== '') {
      store.log('voice', YOU_PREFIX + turn.user);
      if (isStopPhrase(turn.user)) stopCall(call);
    }
  };

  const onEvent = (call: Call, e: LiveEvent): void => {
    if (call.ended || current !== call || !e || typeof e !== 'object') return;
    if (e.type === 'ready') {
      store.set({ liveConnecting: false });
      deps.chime();
    }
    if (e.type === 'heard') {
      const now = clock.now();
      if (call.turnStart === 0) call.turnStart = now - TURN_LEAD_MS;
      call.lastActivity = now;
      if (call.approvals.waiting() && typeof e.text === 'string') call.approvals.heard(e.text);
    }
    const turn = call.collector.add(e);
    if (
      e.type === 'heard' &&
      startsScreenSharing({ heard: call.collector.heardSoFar() }, call.flags.pcControl)
    ) {
      void call.sharing.start();
    }
    if (turn) onTurn(call, turn);
  };

  // ---------------------------------------------------------------- tools

  const execute = async (call: Call, name: string, args: ToolArgs): Promise<unknown> => {
    switch (name) {
      case 'ask_manager': {
        const answer = await api.askManager(argText(args, 'question'));
        store.log('auto', MANAGER_PREFIX + answer);
        return answer;
      }
      case 'screen_task': {
        const offered = pcOnlyTools();
        const result = await runAgentLoop(
          screenTaskMessages(store.get().profile, argText(args, 'task')),
          {
            chat: async (messages) =>
              (
                await api.chatWithTools(messages, offered, {
                  model: 'orvo-fast',
                  feature: 'pc_control',
                })
              ).message,
            offered,
            exec: (n, a) => pc.runPcTool(n, a),
            confirm: (label) => call.approvals.ask(label),
            onAction: (label) => store.set({ action: label }),
            onStep: (step) => store.log('pc', (step.ok ? '✓ ' : '✗ ') + step.label),
            strict: call.flags.confirmClicks,
          },
        );
        // A task that achieved nothing is a failed tool: logged ✗ and no proof that work ran.
        if (result.failed) throw new Error(result.text);
        // No step and no words: nothing was done, so nothing is reported as done either.
        if (result.steps.length === 0 && result.text === '') throw new Error(NOTHING_SUCCEEDED);
        return result.text || 'done';
      }
      case 'camera_look':
        return cameraLook(true);
      case 'run_automation':
        return runAutomationCall(automationList(store.get().automations), args, (id, input) =>
          api.runAutomation(id, input),
        );
      default:
        return pc.runPcTool(name, args);
    }
  };

  const runTool = async (call: Call, raw: ToolCall): Promise<ToolResult> => {
    const rec = argsObject(raw);
    const id = valueText(rec.id);
    const name = typeof rec.name === 'string' ? rec.name : '';
    // A tool asked for after the end is not run: nobody would get its result.
    if (call.ended) return { id, name, output: CALL_ENDED_OUTPUT };
    const args = liveToolArgs(rec.args);
    const label = actionLabel(name, args);
    // PC control switched off during the call withdraws the PC tools it offered at the start.
    const pcWithdrawn =
      (isPcTool(name) || name === 'screen_task') && store.get().profile.pcControl !== true;
    if (!call.offered.has(name) || pcWithdrawn) {
      store.log('pc', '✗ ' + label);
      return { id, name, output: 'failed: ' + unknownTool(name) };
    }
    const cameraNeeded = name === 'camera_look' && store.get().profile.cameraOn !== true;
    try {
      if (startsScreenSharing({ tool: name }, call.flags.pcControl)) await call.sharing.start();
      if (needsApproval(name, args, call.flags.confirmClicks) || cameraNeeded) {
        const yes = await call.approvals.ask(cameraNeeded ? CAMERA_QUESTION : label);
        if (!yes) {
          store.log('pc', refusedLog(label));
          return { id, name, output: USER_SAID_NO };
        }
        if (cameraNeeded) {
          store.setProfile({ ...store.get().profile, cameraOn: true });
          startFrames(call);
        }
      }
      store.set({ action: label });
      let output: string;
      try {
        const result = await execute(call, name, args);
        const text = typeof result === 'string' ? result : valueText(result);
        // Checked as the agent loop checks a picture, so both paths call the same result a failure.
        if (looksLikePicture(text) && !isValidPicture(text)) throw new Error(NOT_A_PICTURE);
        store.log(name === 'run_automation' ? 'auto' : 'pc', '✓ ' + label);
        call.toolRan = true;
        if (looksLikePicture(text)) {
          call.handle?.sendImage(text);
          output = name === 'camera_look' ? WEBCAM_SENT : SCREENSHOT_SENT;
        } else {
          output = text;
        }
      } catch (err) {
        store.log('pc', '✗ ' + label);
        output = 'failed: ' + failureText(err);
      }
      return { id, name, output };
    } catch (err) {
      // Only the store or a fake can throw here; the model still gets an answer.
      return { id, name, output: 'failed: ' + failureText(err) };
    } finally {
      if (current === call || current === null) store.set({ action: '' });
      call.lastActivity = clock.now();
    }
  };

  const runTools = async (call: Call, calls: ToolCall[]): Promise<ToolResult[]> => {
    const results: ToolResult[] = [];
    for (const c of Array.isArray(calls) ? calls : []) results.push(await runTool(call, c));
    return results;
  };

  // ---------------------------------------------------------------- start and end

  const finish = (call: Call): void => {
    call.ended = true;
    clock.clearInterval(call.watchdog);
    call.frames?.stop();
    call.frames = null;
    call.sharing.stop();
    call.approvals.close();
    pc.restoreAfterPcWork().catch(() => undefined);
    call.handle = null;
    if (current === call) current = null;
    store.set({ liveRunning: false, liveConnecting: false, level: 0 });
    setView({ speaking: false, quality: 'ok', preview: null });
  };

  const end = (call: Call, handle: LiveCallHandle, reason: string | undefined): void => {
    let stats: Record<string, unknown> = {};
    try {
      stats = { ...handle.stats() };
    } catch {
      // the record goes without the figures
    }
    void api
      .diag(
        'live',
        {
          reason: reason ?? 'user',
          ...stats,
          camera: store.get().profile.cameraOn === true,
          screen: call.sharing.started(),
          tools: call.tools,
        },
        Array.from(deps.userAgent).slice(0, DEVICE_CHARS).join(''),
      )
      .catch(() => undefined);
    if (reason === 'mic') store.set({ notice: MIC_NOTICE });
    else if (reason && reason !== 'window') store.set({ notice: endedNotice(reason) });
    const activeLately = clock.now() - call.lastActivity < KEEP_GOING_MS;
    finish(call);
    if (reason === 'window' && activeLately && !disposed) {
      restartTimer = clock.setTimeout(() => {
        restartTimer = null;
        // A call the owner started meanwhile is his: the restart must not stop it.
        if (!current) void toggle();
      }, RESTART_AFTER_MS);
    }
  };

  const toggle = async (firstText?: string): Promise<void> => {
    if (current) {
      if (current.handle) stopCall(current);
      return;
    }
    const s = store.get();
    if (disposed || s.liveConnecting || s.thinking || s.voice !== 'off') return;
    store.set({ notice: '', liveConnecting: true });
    // This start replaces a planned restart.
    if (restartTimer !== null) clock.clearTimeout(restartTimer);
    restartTimer = null;

    const call: Call = {
      flags: liveCallFlags(s.profile),
      tools: 0,
      offered: new Set(),
      handle: null,
      ended: false,
      stopWanted: false,
      lastActivity: clock.now(),
      turnStart: 0,
      toolRan: false,
      collector: new TurnCollector(),
      approvals: store.asker({
        chime: () => deps.chime(),
        present: () => pc.raiseForQuestion(),
        yesQuiet: {
          ms: SPOKEN_YES_QUIET_MS,
          setTimer: (fn, ms) => clock.setTimeout(fn, ms),
          clearTimer: (h) => clock.clearTimeout(h),
        },
      }),
      sharing: null as unknown as ScreenSharing,
      frames: null,
      framesStarting: false,
      sharedFrames: 0,
      watchdog: null,
    };
    call.sharing = makeSharing({
      call: {
        isRunning: () => !call.ended && call.handle !== null,
        sendFrame: (url) => void call.handle?.sendFrame(url),
        busy: () => call.handle?.busy() ?? true,
      },
      sharesScreen: call.flags.shareScreen,
      pc,
      log: (kind, text) => store.log(kind, text),
    });
    current = call;

    let handle: LiveCallHandle;
    try {
      await deps.prepare?.();
      const now = store.get();
      call.flags = liveCallFlags(now.profile);
      const list = automationList(now.automations);
      const tools = liveTools(
        {
          pcControl: call.flags.pcControl,
          shareScreen: call.flags.shareScreen,
          automationEnabled: enabledAutomations(list).length > 0,
          owner: now.owner === true,
        },
        { run_automation: automationTool(list) },
      );
      call.tools = tools.length;
      call.offered = new Set(tools.map((d) => d.function.name));
      const system = liveSystemText(now.profile, call.flags, now.history);
      call.lastActivity = clock.now();
      call.watchdog = clock.setInterval(() => {
        // Nothing to stop while the call is still being connected.
        if (call.handle && clock.now() - call.lastActivity > IDLE_LIMIT_MS) stopCall(call);
      }, IDLE_CHECK_MS);
      if (call.stopWanted || disposed) throw new Error('stopped before the start');
      handle = await deps.startCall({
        voice: voiceOf(now.profile),
        headphones: now.profile.headphones === true,
        language: replyLanguage(now.profile),
        system,
        tools,
        firstText,
        onLevel: (level) => {
          if (!call.ended) store.set({ level });
        },
        onSpeaking: (speaking) => {
          if (call.ended) return;
          setView({ speaking });
          if (speaking) call.lastActivity = clock.now();
        },
        onQuality: (quality) => {
          if (!call.ended) setView({ quality });
        },
        keepGoing: () => clock.now() - call.lastActivity < KEEP_GOING_MS,
        onToolCall: (calls) => runTools(call, calls),
        onEvent: (e) => onEvent(call, e),
      });
    } catch (err) {
      const quiet = call.stopWanted || disposed;
      finish(call);
      if (!quiet) reportFailure(store, deps.signOut, err);
      return;
    }

    call.handle = handle;
    // Time spent connecting is not the owner's silence.
    call.lastActivity = clock.now();
    store.set({ liveRunning: true });
    if (call.stopWanted || disposed) handle.stop();
    else {
      if (store.get().profile.cameraOn === true) startFrames(call);
      if (firstText) store.addHistory('user', firstText);
      store.log('voice', call.flags.pcControl ? LIVE_STARTED_PC_LOG : LIVE_STARTED_LOG);
    }
    let reason: string | undefined;
    try {
      reason = await handle.ended;
    } catch {
      reason = undefined;
    }
    end(call, handle, reason);
  };

  return {
    toggle,
    cameraLook,
    view: () => view,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose() {
      disposed = true;
      if (restartTimer !== null) clock.clearTimeout(restartTimer);
      restartTimer = null;
      if (current) stopCall(current);
    },
  };
}
