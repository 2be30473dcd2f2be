// Reply languages, voices and the language rule that keeps the models from drifting into
// Hindi or Urdu (Bangla speech is often transcribed as either).

import { DEFAULT_VOICE } from '../../backend/chat';
import type { ReplyLanguage } from '../../backend/storage';

export { DEFAULT_VOICE };
export type { ReplyLanguage };

export interface Choice<Id extends string> {
  id: Id;
  label: string;
}

export const REPLY_LANGUAGES: readonly Choice<ReplyLanguage>[] = [
  { id: 'bn', label: 'বাংলা' },
  { id: 'en', label: 'English' },
  { id: 'auto', label: 'আমি যে ভাষায় বলি' },
];

export const VOICES: readonly Choice<string>[] = [
  { id: 'Kore', label: 'কোমল (নারী)' },
  { id: 'Aoede', label: 'উজ্জ্বল (নারী)' },
  { id: 'Leda', label: 'তরুণ (নারী)' },
  { id: 'Puck', label: 'প্রাণবন্ত (পুরুষ)' },
  { id: 'Charon', label: 'গম্ভীর (পুরুষ)' },
  { id: 'Orus', label: 'দৃঢ় (পুরুষ)' },
];

/** The profile fields that decide the reply language. */
export interface LanguageSettings {
  language?: unknown;
  replyLanguage?: unknown;
}

function isReplyLanguage(v: unknown): v is ReplyLanguage {
  return v === 'bn' || v === 'en' || v === 'auto';
}

/**
 * `replyLanguage` when it holds one of the offered ids; otherwise English only for an "en"
 * account language, Bangla for everything else.
 */
export function replyLanguage(profile: LanguageSettings | null | undefined): ReplyLanguage {
  if (isReplyLanguage(profile?.replyLanguage)) return profile.replyLanguage;
  return profile?.language === 'en' ? 'en' : 'bn';
}

/** The voice id to use: the chosen one when set, else the default. */
export function voiceOf(profile: { voice?: unknown } | null | undefined): string {
  const v = profile?.voice;
  return typeof v === 'string' && v.trim() !== '' ? v : DEFAULT_VOICE;
}

export const LANGUAGE_RULE_EN =
  'Always speak and write English. Never switch to Hindi, Urdu or any other language unless the user explicitly asks you to.';

export const LANGUAGE_RULE_AUTO =
  'Answer in the language the user speaks: Bangla (Bengali script) when he speaks Bangla, English when he speaks English. The user is Bangladeshi: speech that sounds like Hindi or Urdu is Bangla - answer in Bangla. Never answer in Hindi or Urdu unless he explicitly asks.';

export const LANGUAGE_RULE_BN =
  "Always speak Bangla (Bengali, bn-BD) and write it in Bengali script (বাংলা). Never switch to Hindi or Urdu, even if the user's words sound similar, are transcribed as Hindi/Urdu or he mixes English words; keep English terms as they are. Switch language only if the user explicitly asks you to.";

/** The language rule for a reply language; anything unknown gets the Bangla rule. */
export function languageRule(lang: string): string {
  if (lang === 'en') return LANGUAGE_RULE_EN;
  if (lang === 'auto') return LANGUAGE_RULE_AUTO;
  return LANGUAGE_RULE_BN;
}
