// The content studio's small vocabularies: platforms, autopilot modes, voice providers,
// footage, logo and sound settings, asset kinds, video statuses, and the empty brand and
// character records the editor and the chat tools start from.
import { PLATFORM_IDS, type PlatformId } from '../backend/approval';

export { PLATFORM_IDS, type PlatformId };

export interface Choice<Id extends string = string> {
  id: Id;
  label: string;
}

export interface NotedChoice<Id extends string = string> extends Choice<Id> {
  note: string;
}

export const PLATFORMS: readonly Choice<PlatformId>[] = [
  { id: 'facebook', label: 'Facebook পেজ' },
  { id: 'instagram', label: 'Instagram' },
  { id: 'tiktok', label: 'TikTok' },
  { id: 'youtube', label: 'YouTube' },
];

export type AutopilotMode = 'off' | 'approve' | 'auto';

export const AUTOPILOT_MODES: readonly NotedChoice<AutopilotMode>[] = [
  { id: 'off', label: 'বন্ধ', note: 'Orvo নিজে কিছু বানাবে বা পোস্ট করবে না' },
  {
    id: 'approve',
    label: 'আমাকে জিজ্ঞেস করে',
    note: 'Orvo বানাবে, যাচাই করবে, আপনার "হ্যাঁ" পেলে পোস্ট করবে',
  },
  { id: 'auto', label: 'পুরো অটো', note: 'ভালো নম্বর পেলে Orvo নিজেই সময়মতো পোস্ট করবে' },
];

/** Bangladesh time, the same three for every platform unless the owner changes them. */
export const DEFAULT_POST_TIMES: readonly string[] = ['12:30', '19:30', '21:30'];

export type VoiceProvider = 'elevenlabs' | 'cartesia' | 'gemini';

export const VOICE_PROVIDERS: readonly Choice<VoiceProvider>[] = [
  { id: 'elevenlabs', label: 'ElevenLabs' },
  { id: 'cartesia', label: 'Cartesia' },
  { id: 'gemini', label: 'Gemini (সার্ভারের)' },
];

export const DEFAULT_VOICE_PROVIDERS: readonly VoiceProvider[] = [
  'elevenlabs',
  'cartesia',
  'gemini',
];

export interface ProviderPreset extends Choice {
  order: readonly VoiceProvider[];
}

/** The provider orders the brand editor offers; any other stored order shows as the first. */
export const PROVIDER_PRESETS: readonly ProviderPreset[] = [
  {
    id: 'e-c-g',
    label: 'ElevenLabs → Cartesia → Gemini',
    order: ['elevenlabs', 'cartesia', 'gemini'],
  },
  {
    id: 'c-e-g',
    label: 'Cartesia → ElevenLabs → Gemini',
    order: ['cartesia', 'elevenlabs', 'gemini'],
  },
  { id: 'e-g', label: 'ElevenLabs → Gemini', order: ['elevenlabs', 'gemini'] },
  { id: 'c-g', label: 'Cartesia → Gemini', order: ['cartesia', 'gemini'] },
  { id: 'g', label: 'শুধু Gemini (চাবি লাগে না)', order: ['gemini'] },
];

/** The preset id of a stored provider order; "e-c-g" for anything the editor does not offer. */
export function presetOf(order: unknown): string {
  if (!Array.isArray(order)) return 'e-c-g';
  const found = PROVIDER_PRESETS.find(
    (p) => p.order.length === order.length && p.order.every((id, i) => order[i] === id),
  );
  return found ? found.id : 'e-c-g';
}

export const GEMINI_VOICES: readonly string[] = [
  'Kore',
  'Puck',
  'Charon',
  'Aoede',
  'Leda',
  'Orus',
  'Zephyr',
  'Fenrir',
];

export type FootageSource = 'ai' | 'mixed' | 'drive';

export const FOOTAGE_SOURCES: readonly Choice<FootageSource>[] = [
  { id: 'ai', label: 'AI দিয়ে ছবি বানাবে (ডিফল্ট)' },
  { id: 'mixed', label: 'আগে আমার Drive ফুটেজ, না মিললে AI ছবি' },
  { id: 'drive', label: 'শুধু আমার Drive ফুটেজ' },
];

export type LogoCorner = 'tr' | 'tl' | 'br' | 'bl' | 'off';

export const LOGO_CORNERS: readonly Choice<LogoCorner>[] = [
  { id: 'tr', label: 'উপরে ডানে' },
  { id: 'tl', label: 'উপরে বামে' },
  { id: 'br', label: 'নিচে ডানে' },
  { id: 'bl', label: 'নিচে বামে' },
  { id: 'off', label: 'লোগো দেবে না' },
];
export const DEFAULT_LOGO_CORNER: LogoCorner = 'tr';
export const DEFAULT_LOGO_OPACITY = 0.85;

export type SfxLevel = 'off' | 'low' | 'normal' | 'high';

export const SFX_LEVELS: readonly (Choice<SfxLevel> & { max: number })[] = [
  { id: 'off', label: 'বন্ধ', max: 0 },
  { id: 'low', label: 'কম (২টা পর্যন্ত)', max: 2 },
  { id: 'normal', label: 'মাঝারি (৪টা পর্যন্ত)', max: 4 },
  { id: 'high', label: 'বেশি (৬টা পর্যন্ত)', max: 6 },
];
export const DEFAULT_SFX_LEVEL: SfxLevel = 'normal';

/** Kinds of a brand's Drive library, in display order (the keys of the library counts). */
export const ASSET_KINDS: readonly Choice[] = [
  { id: 'logo', label: 'লোগো' },
  { id: 'character', label: 'ক্যারেক্টার' },
  { id: 'sfx', label: 'সাউন্ড' },
  { id: 'meme', label: 'মিম' },
  { id: 'music', label: 'মিউজিক' },
  { id: 'voice', label: 'কণ্ঠ' },
  { id: 'footage', label: 'ফুটেজ' },
  { id: 'photo', label: 'ছবি' },
];

export const VIDEO_STATUS_LABELS: Readonly<Record<string, string>> = {
  idea: 'আইডিয়া',
  approved: 'অনুমোদিত',
  making: 'তৈরি হচ্ছে',
  review: 'যাচাই হচ্ছে',
  ready: 'পোস্টের জন্য তৈরি',
  posted: 'পোস্ট হয়েছে',
  rejected: 'বাদ',
  failed: 'হয়নি',
};

export const AUTOPILOT_STATE_LABELS: Readonly<Record<string, string>> = {
  making: 'বানানো হচ্ছে',
  waiting: 'অনুমোদনের অপেক্ষায়',
  scheduled: 'পোস্টের সারিতে',
  done: 'পোস্ট শেষ',
  skipped: 'নম্বর কম, বাদ',
  failed: 'হয়নি',
};

export const MAX_CHARACTERS = 8;

export interface CharacterVoice {
  provider: string;
  voice_id: string;
  name?: string;
}

export interface Character {
  name: string;
  look: string;
  personality: string;
  voice: CharacterVoice | null;
  picture_hint: string;
}

export interface AssetRules {
  style?: string;
  logo?: LogoCorner;
  logo_opacity?: number;
  sfx?: SfxLevel;
  memes?: boolean;
  character?: boolean;
}

/** The brand as the front end writes it (backend-written fields are optional extras). */
export interface BrandRecord extends Record<string, unknown> {
  id?: string;
  name: string;
  niche: string;
  audience: string;
  character: string;
  tone: string;
  language: string;
  mode: string;
  drive_folder: string;
  footage_source: string;
  asset_rules: AssetRules;
  hooks: string;
  banned: string;
  posts_per_day: number;
  active: boolean;
  autopilot: AutopilotMode;
  post_times: Record<PlatformId, string[]>;
  trusted_after: number;
  budget_usd_day: number;
  characters: Character[];
  voice_providers: VoiceProvider[];
}

export function emptyCharacter(): Character {
  return { name: '', look: '', personality: '', voice: null, picture_hint: '' };
}

export function emptyBrand(): BrandRecord {
  const postTimes = {} as Record<PlatformId, string[]>;
  for (const p of PLATFORM_IDS) postTimes[p] = [...DEFAULT_POST_TIMES];
  return {
    name: '',
    niche: '',
    audience: '',
    character: '',
    tone: '',
    language: 'bn',
    mode: 'human_touch',
    drive_folder: '',
    footage_source: 'ai',
    asset_rules: {},
    hooks: '',
    banned: '',
    posts_per_day: 1,
    active: true,
    autopilot: 'off',
    post_times: postTimes,
    trusted_after: 5,
    budget_usd_day: 0.5,
    characters: [],
    voice_providers: [...DEFAULT_VOICE_PROVIDERS],
  };
}
