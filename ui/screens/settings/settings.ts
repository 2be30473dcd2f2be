// The settings page's rules: which switch is on for a stored value, the profile's text fields
// and notes read safely (a stored value of the wrong type counts as unset), and the texts.
import type { Profile } from '../../backend/storage';
import type { SettingsTab } from '../main/pageContract';
import type { IconName } from '../../widgets';

export const SETTINGS_LABEL = 'SETTINGS';
export const SETTINGS_TITLE = 'সেটিংস';

export const SETTINGS_TABS: readonly { id: SettingsTab; label: string; icon: IconName }[] = [
  { id: 'general', label: 'সাধারণ', icon: 'user' },
  { id: 'voice', label: 'কণ্ঠ ও মাইক', icon: 'mic' },
  { id: 'account', label: 'অ্যাকাউন্ট', icon: 'lock' },
];

export const USER_NAME_LABEL = 'আপনার নাম';
export const AGENT_NAME_LABEL = 'এজেন্টের নাম';
export const DEFAULT_AGENT_NAME = 'Orvo';
export const NO_NOTES = 'এখনো কিছু নেই। বলুন "মনে রাখো: …"';
export const CLEAR_HISTORY = 'কথোপকথন মুছুন';
export const VOICE_LABEL = 'Orvo-এর কণ্ঠ';
export const LISTEN = 'শুনুন';
export const SAMPLE_SENTENCE = 'আমি আপনার Orvo। কীভাবে সাহায্য করতে পারি?';
export const REPLY_LANGUAGE_LABEL = 'Orvo কোন ভাষায় কথা বলবে';
export const VOICE_KEYS_TEXT =
  'ElevenLabs আর Cartesia-র চাবি, ভয়েস তালিকা আর সব সংযোগ এখন এক জায়গায়: ইন্টিগ্রেশন পাতায়।';
export const OPEN_INTEGRATIONS = 'ইন্টিগ্রেশন খুলুন';
export const SIGN_OUT = 'লগআউট';
export const SIGNED_IN_NUMBER = 'লগইন করা নম্বর: ';
export const REMOVE_NOTE_LABEL = 'মুছুন';

/** Profile switches: on for a stored `true` only, or for anything but a stored `false`. */
export type OnRule = 'true' | 'notFalse';

export type SwitchField =
  'autostart' | 'headphones' | 'liveConversation' | 'speakReplies' | 'liveScreen' | 'confirmClicks';

export interface ProfileSwitch {
  field: SwitchField;
  label: string;
  hint?: string;
  rule: OnRule;
}

export const PROFILE_SWITCHES: readonly ProfileSwitch[] = [
  {
    field: 'autostart',
    label: 'Windows চালু হলে Orvo নিজে চালু হবে',
    hint: 'লুকিয়ে চালু হয়ে নিচের ট্রেতে (ঘড়ির পাশে) থাকে: ডাকলে শোনে, ক্যামেরা চালু থাকলে খেয়াল রাখে। জানালার ✕ চাপলেও Orvo বন্ধ হয় না, ট্রেতে চলে যায়; পুরো বন্ধ করতে ট্রের আইকনে ডান-ক্লিক → “Orvo পুরো বন্ধ করুন”।',
    rule: 'notFalse',
  },
  {
    field: 'headphones',
    label: 'আমি হেডফোন ব্যবহার করি',
    hint: 'বন্ধ থাকলে (স্পিকার): Orvo কথা বলার সময় মাইকে নিজের কণ্ঠ শুনে নিজেই উত্তর দেয় না; আপনি জোরে কথা বললে Orvo থেমে শোনে। হেডফোনে এটা লাগে না, তাই চালু করলে সবসময় সব শোনে।',
    rule: 'true',
  },
  {
    field: 'liveConversation',
    label: 'উত্তরের পর আবার শুনবে (কথোপকথন চলবে)',
    hint: 'আপনি চুপ থাকলে বা "থামো" বললে কথোপকথন শেষ, তারপর আবার নাম ধরে ডাকলে শুরু।',
    rule: 'notFalse',
  },
  { field: 'speakReplies', label: 'লিখে প্রশ্ন করলেও উত্তর কণ্ঠে', rule: 'true' },
  {
    field: 'liveScreen',
    label: 'লাইভ কথায় Orvo স্ক্রিন দেখবে',
    hint: 'পিসি কন্ট্রোল চালু থাকলে: Orvo পিসিতে কাজ শুরু করলে বা "স্ক্রিন দেখো" বললে প্রতি দুই সেকেন্ডে স্ক্রিনের ছোট ছবি দেখে, নিজেই বোতাম চাপতে পারে। ছবি কোথাও জমা থাকে না।',
    rule: 'notFalse',
  },
  {
    field: 'confirmClicks',
    label: 'প্রতিটা ক্লিকের আগে জিজ্ঞেস করবে',
    hint: 'বন্ধ থাকলে (সাধারণ): আপনি যা করতে বলেন Orvo সরাসরি করে, শুধু ঝুঁকির কাজে (ফাইল মোছা/লেখা, অ্যাপ বন্ধ, কমান্ড, পিসি বন্ধ) জিজ্ঞেস করে। চালু করলে প্রতিটা ক্লিক আর টাইপের আগেও জিজ্ঞেস করবে।',
    rule: 'true',
  },
];

/** Whether a stored value turns a switch on; a value that is not a boolean counts as unset. */
export function isOn(value: unknown, rule: OnRule): boolean {
  return rule === 'true' ? value === true : value !== false;
}

export const switchOn = (profile: Profile, sw: ProfileSwitch): boolean =>
  isOn((profile as Record<string, unknown>)[sw.field], sw.rule);

/** A text field's value; anything but text reads as unset. */
export function textField(profile: Profile, field: 'userName' | 'agentName'): string | undefined {
  const v = (profile as Record<string, unknown>)[field];
  return typeof v === 'string' ? v : undefined;
}

/** The stored notes; anything but a list reads as none. */
export function notesOf(profile: Profile): unknown[] {
  const v = (profile as Record<string, unknown>).notes;
  return Array.isArray(v) ? v : [];
}

/** A note as shown; stored entries that are not text are shown as their JSON. */
export const noteText = (note: unknown): string =>
  typeof note === 'string' ? note : (JSON.stringify(note) ?? String(note));

/** The notes without the one at `index` (by position, so equal notes stay apart). */
export function removeNote(notes: readonly unknown[], index: number): unknown[] {
  return notes.filter((_, i) => i !== index);
}
