// What the main screen derives from the conversation state: the assistant's state and its
// word, the greeting, the busy areas and what lights up, the live and console button rules,
// and the hints under the orb. Pure functions, so every rule is a table in the tests.
import type { ActivityEntry, ActivityKind } from '../../backend/storage';
import type { CallQuality } from '../audio/liveCall';
import type { VoiceState } from '../conversation/store';

export type AssistantState = 'idle' | 'thinking' | 'listening' | 'speaking';

export const STATE_WORDS: Readonly<Record<AssistantState, string>> = {
  idle: 'STANDBY',
  thinking: 'PROCESSING',
  listening: 'LISTENING',
  speaking: 'SPEAKING',
};

/** The orb's colour (red, green, blue) for each state. */
export const ORB_COLOURS: Readonly<Record<AssistantState, readonly [number, number, number]>> = {
  idle: [41, 245, 176],
  thinking: [155, 123, 255],
  listening: [255, 92, 138],
  speaking: [34, 211, 238],
};

/** The dot colour of each activity kind, as the theme's role variables. */
export const ACTIVITY_COLOURS: Readonly<Record<ActivityKind, string>> = {
  chat: 'var(--neon)',
  pc: 'var(--blue)',
  auto: 'var(--amber)',
  content: 'var(--violet)',
  phone: 'var(--cyan)',
  voice: 'var(--rose)',
  system: 'var(--muted)',
};

export interface AssistantInputs {
  liveRunning: boolean;
  liveConnecting: boolean;
  /** The model's voice plays in the running call. */
  liveSpeaking: boolean;
  voice: VoiceState;
  thinking: boolean;
}

/** First match wins: a call before the one-shot voice, the voice before a text request. */
export function assistantState(s: AssistantInputs): AssistantState {
  if (s.liveRunning) return s.liveSpeaking ? 'speaking' : 'listening';
  if (s.liveConnecting) return 'thinking';
  if (s.voice === 'listening') return 'listening';
  if (s.voice === 'speaking') return 'speaking';
  if (s.thinking || s.voice === 'transcribing') return 'thinking';
  return 'idle';
}

/** The greeting by the time of day, with the owner's name when set. */
export function greeting(hour: number, name: string): string {
  const word = hour < 12 ? 'শুভ সকাল' : hour < 17 ? 'শুভ দুপুর' : hour < 20 ? 'শুভ সন্ধ্যা' : 'শুভ রাত্রি';
  const who = name.trim();
  return word + (who ? `, ${who}!` : '!');
}

// ---- busy areas ----

export const BUSY_MS = 15_000;
/** Words in an action text that point at an area other than the PC. */
export const AUTO_WORD = 'অটোমেশন';
export const CONTENT_WORDS: readonly string[] = ['ব্র্যান্ড', 'আইডিয়া', 'কনটেন্ট'];
const AREA_WORDS: readonly string[] = [AUTO_WORD, ...CONTENT_WORDS];

export type BusyArea = 'pc' | 'auto' | 'content' | 'phone';

export interface BusyInputs {
  thinking: boolean;
  /** Newest first. */
  activity: readonly ActivityEntry[];
  action: string;
  now: number;
}

/** Which areas are at work: a text request runs and the newest entry is recent and theirs. */
export function busyAreas(s: BusyInputs): Record<BusyArea, boolean> {
  const newest = s.activity[0];
  const recent = s.thinking && newest !== undefined && s.now - newest.t < BUSY_MS;
  const of = (kind: ActivityKind): boolean => recent && newest.kind === kind;
  const otherAction = s.action !== '' && !AREA_WORDS.some((w) => s.action.includes(w));
  return {
    pc: of('pc') || otherAction,
    auto: of('auto'),
    content: of('content'),
    phone: of('phone'),
  };
}

export interface LitInputs extends BusyInputs {
  voice: VoiceState;
  liveRunning: boolean;
  newLeads: number;
}

export interface Lit {
  voice: boolean;
  memory: boolean;
  pc: boolean;
  auto: boolean;
  content: boolean;
  biz: boolean;
  phone: boolean;
}

/** What lights up in the neural flow and the office. */
export function litAreas(s: LitInputs): Lit {
  const busy = busyAreas(s);
  return {
    voice: s.voice !== 'off' || s.liveRunning,
    memory: s.thinking,
    pc: busy.pc,
    auto: busy.auto || s.action.includes(AUTO_WORD),
    content: busy.content || CONTENT_WORDS.some((w) => s.action.includes(w)),
    biz: s.newLeads > 0,
    phone: busy.phone,
  };
}

// ---- buttons and hints ----

export interface ButtonInputs {
  liveRunning: boolean;
  liveConnecting: boolean;
  thinking: boolean;
  voice: VoiceState;
}

/** The live buttons: never while connecting; with no call, not while anything else runs. */
export function liveButtonDisabled(s: ButtonInputs): boolean {
  if (s.liveConnecting) return true;
  return !s.liveRunning && (s.thinking || s.voice !== 'off');
}

export const LIVE_TIP = 'লাইভ কথোপকথন: ফোনকলের মতো কথা বলুন, Orvo বলার মাঝেও থামিয়ে কথা বলতে পারবেন';
export const LIVE_STOP_TEXT = 'লাইভ বন্ধ';
export const LIVE_CONNECTING_TEXT = 'যুক্ত হচ্ছে…';
export const LIVE_START_TEXT = '⚡ লাইভ কথা';
export const CONSOLE_LIVE_STOP_TIP = 'লাইভ কথোপকথন বন্ধ করুন';
export const CONSOLE_LIVE_TIP = '⚡ লাইভ কথোপকথন (কথার মাঝে থামানো যায়)';

export function liveButtonText(s: Pick<ButtonInputs, 'liveRunning' | 'liveConnecting'>): string {
  if (s.liveRunning) return LIVE_STOP_TEXT;
  return s.liveConnecting ? LIVE_CONNECTING_TEXT : LIVE_START_TEXT;
}

export const canSend = (thinking: boolean, input: string): boolean =>
  !thinking && input.trim() !== '';

export const HINT_LOOP = 'শুনছি… (কথোপকথন চলছে — থামাতে "থামো" বলুন বা ■ চাপুন)';
export const HINT_LISTEN = 'শুনছি… কথা শেষ হলে নিজে থামবে';
export const HINT_TRANSCRIBE = 'বুঝছি…';
export const HINT_SPEAK = 'বলছি… থামাতে ■ চাপুন';
export const HINT_IN_CALL = 'কথা বলুন — থামাতে "থামো" বলুন বা লাইভ বন্ধ চাপুন';
export const HINT_IDLE = 'কথা বলতে ⚡ লাইভ কথা চাপুন';

/** The voice hint while the one-shot voice runs, or empty. */
export function voiceHint(voice: VoiceState, loop: boolean): string {
  switch (voice) {
    case 'listening':
      return loop ? HINT_LOOP : HINT_LISTEN;
    case 'transcribing':
      return HINT_TRANSCRIBE;
    case 'speaking':
      return HINT_SPEAK;
    default:
      return '';
  }
}

export const QUALITY_RECONNECTING = 'সংযোগ ছুটে গেছে, আবার যুক্ত হচ্ছে…';
export const QUALITY_WEAK = 'সংযোগ দুর্বল: কথা একটু আটকাতে পারে';

export function qualityLine(liveRunning: boolean, quality: CallQuality): string {
  if (!liveRunning || quality === 'ok') return '';
  return quality === 'reconnecting' ? QUALITY_RECONNECTING : QUALITY_WEAK;
}

/** Whole minutes since a coding task started, rounded, at least 1. */
export function codeTaskMinutes(started: number, now: number): number {
  return Math.max(1, Math.round((now - started) / 60_000));
}

export const codeTaskLine = (task: string, started: number, now: number): string =>
  `💻 Claude Code কাজ করছে (${codeTaskMinutes(started, now)} মিনিট): ${task} — শেষ হলে জানাব`;
