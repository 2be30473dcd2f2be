// The texts that tell the models who they are and how to use the PC, and the message framing
// of each conversation path. Model-facing texts are English; the owner only hears Bangla.
import type { ChatMessage } from '../../backend/chat';
import type { HistoryEntry } from '../../backend/storage';
import { languageRule, replyLanguage, type LanguageSettings } from './language';

export type { ChatMessage, HistoryEntry };

/** The profile fields the instructions read (stored records may hold anything). */
export interface InstructionProfile extends LanguageSettings {
  agentName?: unknown;
  userName?: unknown;
  notes?: unknown;
  confirmClicks?: unknown;
  cameraOn?: unknown;
  pcControl?: unknown;
  liveScreen?: unknown;
}

export const DEFAULT_AGENT_NAME = 'Orvo';
export const NOTES_IN_INSTRUCTIONS = 30;
export const HISTORY_WINDOW_CHARS = 12000;
export const LIVE_RECENT_ENTRIES = 8;

export function agentName(profile: InstructionProfile | null | undefined): string {
  const n = profile?.agentName;
  return typeof n === 'string' && n.trim() !== '' ? n.trim() : DEFAULT_AGENT_NAME;
}

function userName(profile: InstructionProfile | null | undefined): string {
  const n = profile?.userName;
  return typeof n === 'string' ? n.trim() : '';
}

function notesOf(profile: InstructionProfile | null | undefined): string[] {
  const notes = profile?.notes;
  if (!Array.isArray(notes)) return [];
  return notes.filter((n): n is string => typeof n === 'string' && n.trim() !== '');
}

export const PC_CONTROL_INSTRUCTION = [
  'PC control is ON: you DO control this Windows PC through your tools (open apps and files, search files, type, press keys, volume, system info, power). Never say you cannot control the computer.',
  "You can control the user's Windows PC with the tools you have. When the user asks you to do something on the computer, do it with the tools instead of explaining how.",
  'Look before you act: find files with search_files or list_folder before opening them by path. Use as few steps as possible.',
  'After acting, tell the user in one short sentence what you did. If a tool fails, say so plainly and suggest what else to try.',
  'NEVER say something is done, sent or successful unless a tool result in this turn shows it. If you did not call a tool, nothing happened: do it now or say plainly that you did not. After sending a message or pressing an important button, check a new screenshot; if you cannot see that it worked, say "পাঠানো হয়েছে কিনা নিশ্চিত না" instead of claiming success.',
  'For WhatsApp (open a chat or send a message) always use whatsapp_send, by phone number when you know it; it checks the screen itself. Repeat its result honestly: if it failed, say it was not done.',
  "You can see the screen and use the mouse: screenshot shows the screen, then click/scroll at positions in it (x, y 0..1000), type_text and press_keys type into the window in front. Take a new screenshot after each click to check what happened. Orvo's own window gets out of the way by itself.",
  'For bigger jobs, mainly automation and content (write a week of posts, captions or video scripts, cut or join videos, make thumbnails, rename or sort files, prepare a sheet), use code_task; leave folder empty to use his work folder (Documents\\Orvo Work). It runs Claude Code in the background, so tell him it started and that he will hear when it is done; then open the folder with open to show him the files. For a website/app project use its folder, and code_preview to show it. Only set allow_push when he clearly asked to publish.',
  'Do not buy, pay, send messages or emails, post or delete anything with the mouse unless the user clearly asked for exactly that; ask first if unsure.',
  'Never delete files, change system settings or run commands the user did not ask for. Never type passwords or PINs.',
].join('\n');

export const NO_PC_CONTROL_LINE =
  'You cannot control the computer right now. If the user asks for that, tell them to turn on "পিসি কন্ট্রোল" in Settings (desktop app).';

export const SCREEN_SHARING_INSTRUCTION = [
  "You can see this PC's screen: while you work on the PC, a small picture of the screen arrives every 2 seconds (wide desktop pictures; webcam pictures, if any, show the owner). Never say you cannot see the screen.",
  'To act on what you see, call click / scroll with x, y 0..1000 of the latest screen picture (0,0 top-left, 1000,1000 bottom-right) and give click a short label of what you press; type_text and press_keys type into the window in front. Before clicking something small, call screenshot for a sharp new picture.',
  'The owner is asked before clicks, key presses and typing; wait for the result. For long work with many steps you may call screen_task instead.',
].join('\n');

const BANGLISH_LINE =
  'Bangla written in Latin letters (Banglish) or speech transcribed as Hindi/Urdu is still Bangla: answer in Bangla.';
const STYLE_LINE = 'Be warm, short and practical. Use simple words. Use lists only when they help.';
const SPOKEN_LINE =
  'Answers may be read aloud, so keep them conversational and avoid tables and code unless asked.';
const UNCLEAR_LINE =
  'If a request is unclear or could mean two things, ask one short question instead of guessing.';
const CANNOT_LINE = 'If you cannot do something, say so plainly and suggest the next step.';
const SECRETS_LINE = 'Never ask for passwords, OTP codes or bank/bKash PINs.';
const NOTES_HEADER = 'Things the user asked you to remember:';

/** The names speech recognition gets wrong most often in this owner's world. */
function misheardNamesLine(agent: string): string {
  const self =
    agent === DEFAULT_AGENT_NAME
      ? 'Orvo (your own name; heard as অরভো, অর্ভো, Orbo)'
      : `${agent} (your own name)`;
  const names = [
    'Claude (the AI app; heard as Cloud, ক্লাউড, ক্লড, Claude Code = ক্লাউড কোড)',
    self,
    'OrvoShop (অরভো শপ, the shop product)',
    'Velmar (ভেলমার, the company)',
    'n8n (এন এইট এন)',
    'Hermes (হার্মিস)',
    'Gemini (জেমিনি)',
    'Coolify (কুলিফাই)',
    'Vercel (ভার্সেল)',
    'GitHub (গিটহাব)',
    'bKash (বিকাশ)',
  ];
  return `Speech recognition often mishears these names, so read them this way: ${names.join(', ')}.`;
}

/** The system text of every chat-gateway conversation. */
export function chatSystemText(
  profile: InstructionProfile | null | undefined,
  pcControl: boolean,
): string {
  const lang = replyLanguage(profile);
  const agent = agentName(profile);
  const user = userName(profile);
  const notes = notesOf(profile).slice(-NOTES_IN_INSTRUCTIONS);
  const lines = [
    languageRule(lang),
    `You are ${agent}, a personal AI agent made by Velmar (Bangladesh). The app is called Orvo Agent.`,
    `Never say you were made by Google, OpenAI or any other company; you are ${agent} by Velmar.`,
    lang === 'bn' ? BANGLISH_LINE : '',
    STYLE_LINE,
    SPOKEN_LINE,
    pcControl ? PC_CONTROL_INSTRUCTION : NO_PC_CONTROL_LINE,
    misheardNamesLine(agent),
    UNCLEAR_LINE,
    CANNOT_LINE,
    SECRETS_LINE,
    user ? `The user's name is ${user}.` : '',
    notes.length > 0 ? [NOTES_HEADER, ...notes.map((n) => `- ${n}`)].join('\n') : '',
  ];
  return lines.filter((l) => l !== '').join('\n');
}

const LIVE_CALL_LINE =
  'This is a live voice conversation: answer briefly, like a phone call. The user may interrupt you; then stop and listen.';
const LIVE_TOOLS_LINE =
  'When the user asks you to do something on the PC, use the tools right away and then say in one short sentence what you did. Do not read out paths or technical details. Risky actions are confirmed by the app; if the user says no, do not try again.';
const FIRST_SCREENSHOT_LINE = 'If no screen picture has arrived yet, call screenshot first.';
const CONFIRM_CLICKS_ADDITION =
  ' Before each click, key press or typing, say in a few words what you will do (e.g. "Save বোতামে ক্লিক করব?") and then call the tool; the owner answers হ্যাঁ or না.';
const NO_SCREEN_LINE =
  'You cannot see the screen yourself: for anything that needs looking at the screen or clicking, call screen_task with the whole task and tell the user its report.';
const CAMERA_ON_LINE =
  'You can see the owner through the PC webcam: small video frames arrive all the time during this call. When he asks about himself, what he holds or the room, look at the latest frame and answer. Never say you cannot see him.';
const CAMERA_OFF_LINE =
  'The webcam is off. If the owner asks you to look at him or at something, call camera_look: the app asks him to turn the camera on.';
const RECENT_CHAT_HEADER = 'Recent chat for context:';

/** What a live call offers, decided once when it starts. */
export interface LiveCallFlags {
  pcControl: boolean;
  /** The call may share the screen: PC control on and `liveScreen` not switched off. */
  shareScreen: boolean;
  cameraOn: boolean;
  confirmClicks: boolean;
}

export function liveCallFlags(profile: InstructionProfile | null | undefined): LiveCallFlags {
  const pcControl = profile?.pcControl === true;
  return {
    pcControl,
    shareScreen: pcControl && profile?.liveScreen !== false,
    cameraOn: profile?.cameraOn === true,
    confirmClicks: profile?.confirmClicks === true,
  };
}

/** The system text of a live call. */
export function liveSystemText(
  profile: InstructionProfile | null | undefined,
  flags: LiveCallFlags,
  history: readonly HistoryEntry[] = [],
): string {
  const parts = [chatSystemText(profile, flags.pcControl), LIVE_CALL_LINE, LIVE_TOOLS_LINE];
  if (flags.shareScreen) {
    parts.push(
      SCREEN_SHARING_INSTRUCTION,
      FIRST_SCREENSHOT_LINE + (flags.confirmClicks ? CONFIRM_CLICKS_ADDITION : ''),
    );
  } else if (flags.pcControl) {
    parts.push(NO_SCREEN_LINE);
  }
  parts.push(flags.cameraOn ? CAMERA_ON_LINE : CAMERA_OFF_LINE);
  if (history.length > 0) {
    const recent = history
      .slice(-LIVE_RECENT_ENTRIES)
      .map((e) => `${e.role === 'assistant' ? 'You' : 'User'}: ${e.content}`);
    parts.push([RECENT_CHAT_HEADER, ...recent].join('\n'));
  }
  return parts.join('\n');
}

export const CAMERA_NOTE =
  'This PC has a webcam. When the user asks you to look at him, at something he holds or at the room, call camera_look and describe what you see; never say you cannot see. If the camera is off, the app asks him to turn it on.';

/**
 * The recent history that fits the text chat: walking back from the newest entry while the
 * summed text stays within the limit (the newest always goes in), system entries skipped,
 * returned oldest first.
 */
export function historyWindow(
  history: readonly HistoryEntry[],
  limit: number = HISTORY_WINDOW_CHARS,
): ChatMessage[] {
  const picked: ChatMessage[] = [];
  let total = 0;
  for (let i = history.length - 1; i >= 0; i--) {
    const e = history[i];
    // The list comes from storage: only user and assistant entries are conversation (a
    // system or unknown entry is skipped, whatever an older build may have written).
    const role: unknown = e?.role;
    if (role !== 'user' && role !== 'assistant') continue;
    const content = typeof e.content === 'string' ? e.content : '';
    if (picked.length > 0 && total + content.length > limit) break;
    total += content.length;
    picked.push({ role, content });
  }
  return picked.reverse();
}

export interface TextChatFraming {
  profile: InstructionProfile | null | undefined;
  pcControl: boolean;
  owner: boolean;
  /** The content studio's instruction (checked at start-up); only sent for an owner account. */
  contentInstruction?: string;
  history: readonly HistoryEntry[];
}

/** The message list of a typed or spoken request sent to the chat gateway. */
export function textChatMessages(f: TextChatFraming): ChatMessage[] {
  const messages: ChatMessage[] = [
    { role: 'system', content: chatSystemText(f.profile, f.pcControl) },
    { role: 'system', content: CAMERA_NOTE },
  ];
  if (f.owner && f.contentInstruction) {
    messages.push({ role: 'system', content: f.contentInstruction });
  }
  return messages.concat(historyWindow(f.history));
}

export const SCREEN_TASK_REPLY_LINE =
  'Reply in one or two short sentences: what you did or what you saw.';

/** The messages of one screen task handed from a live call to the agent loop. */
export function screenTaskMessages(
  profile: InstructionProfile | null | undefined,
  task: string,
): ChatMessage[] {
  const system = [
    languageRule(replyLanguage(profile)),
    PC_CONTROL_INSTRUCTION,
    SCREEN_TASK_REPLY_LINE,
  ].join('\n');
  return [
    { role: 'system', content: system },
    { role: 'user', content: task },
  ];
}
