// The brand editor's form: filled from a stored brand and its channels, and turned back into
// the record to save. Saving checks every post-time text before anything is written, so a
// typo never leaves a half-saved brand behind.
import type { Brand } from '../../backend/api';
import { parsePostTimes } from '../match';
import { isRecord, numberOf, str, type Rec } from '../values';
import {
  DEFAULT_LOGO_CORNER,
  DEFAULT_LOGO_OPACITY,
  DEFAULT_POST_TIMES,
  DEFAULT_SFX_LEVEL,
  DEFAULT_VOICE_PROVIDERS,
  PLATFORMS,
  PLATFORM_IDS,
  PROVIDER_PRESETS,
  presetOf,
  type AutopilotMode,
  type Character,
  type LogoCorner,
  type PlatformId,
  type SfxLevel,
} from '../vocab';

export const POSTS_PER_DAY_MAX = 20;
export const TRUSTED_AFTER_MAX = 100;
export const BUDGET_MAX = 100;
export const STYLE_MAX = 300;
export const DEFAULT_TRUSTED_AFTER = 5;
export const DEFAULT_BUDGET = 0.5;

export interface BrandForm {
  name: string;
  niche: string;
  audience: string;
  tone: string;
  mode: string;
  language: string;
  character: string;
  hooks: string;
  drive_folder: string;
  banned: string;
  /** The number input's text; anything that is not a number counts 0. */
  posts_per_day: string;
  footage_source: string;
  style: string;
  logo: LogoCorner;
  /** Percent, 20 to 100. */
  logo_opacity: number;
  sfx: SfxLevel;
  memes: boolean;
  /** The host's picture in a corner while the host speaks. */
  host_picture: boolean;
  handles: Record<PlatformId, string>;
  autopilot: AutopilotMode;
  trusted_after: string;
  budget_usd_day: string;
  post_times: Record<PlatformId, string>;
  characters: Character[];
  voice_preset: string;
}

const perPlatform = (of: (p: PlatformId) => string): Record<PlatformId, string> => {
  const out = {} as Record<PlatformId, string>;
  for (const p of PLATFORM_IDS) out[p] = of(p);
  return out;
};

const textOr = (v: unknown, fallback: string): string => (typeof v === 'string' ? v : fallback);
const numText = (v: unknown, fallback: number): string =>
  typeof v === 'number' && Number.isFinite(v) ? String(v) : String(fallback);

function charactersOf(v: unknown): Character[] {
  if (!Array.isArray(v)) return [];
  return v.filter(isRecord).map((c) => {
    const voice = isRecord(c.voice) && typeof c.voice.provider === 'string' ? c.voice : null;
    return {
      name: str(c.name),
      look: str(c.look),
      personality: str(c.personality),
      picture_hint: str(c.picture_hint),
      voice: voice
        ? {
            provider: str(voice.provider),
            voice_id: str(voice.voice_id),
            ...(typeof voice.name === 'string' ? { name: voice.name } : {}),
          }
        : null,
    };
  });
}

/** The form of a stored brand (null: the empty "new" form) with its channels' handles. */
export function formFromBrand(brand: Rec | null, channels: readonly Rec[] = []): BrandForm {
  const b = brand ?? {};
  const rules = isRecord(b.asset_rules) ? b.asset_rules : {};
  const times = isRecord(b.post_times) ? b.post_times : {};
  const opacity =
    typeof rules.logo_opacity === 'number' ? rules.logo_opacity : DEFAULT_LOGO_OPACITY;
  return {
    name: str(b.name),
    niche: str(b.niche),
    audience: str(b.audience),
    tone: str(b.tone),
    mode: textOr(b.mode, 'human_touch'),
    language: textOr(b.language, 'bn'),
    character: str(b.character),
    hooks: str(b.hooks),
    drive_folder: str(b.drive_folder),
    banned: str(b.banned),
    posts_per_day: numText(b.posts_per_day, 1),
    footage_source: textOr(b.footage_source, 'ai'),
    style: str(rules.style),
    logo: textOr(rules.logo, DEFAULT_LOGO_CORNER) as LogoCorner,
    logo_opacity: Math.round(opacity * 100),
    sfx: textOr(rules.sfx, DEFAULT_SFX_LEVEL) as SfxLevel,
    memes: rules.memes !== false,
    host_picture: rules.character !== false,
    handles: perPlatform((p) => str(channels.find((c) => c.platform === p)?.handle)),
    autopilot: (typeof b.autopilot === 'string' ? b.autopilot : 'off') as AutopilotMode,
    trusted_after: numText(b.trusted_after, DEFAULT_TRUSTED_AFTER),
    budget_usd_day: numText(b.budget_usd_day, DEFAULT_BUDGET),
    post_times: perPlatform((p) => {
      const list = Array.isArray(times[p]) ? (times[p] as unknown[]) : [];
      const own = list.filter((t): t is string => typeof t === 'string');
      return (own.length > 0 ? own : DEFAULT_POST_TIMES).join(', ');
    }),
    characters: charactersOf(b.characters),
    voice_preset: presetOf(b.voice_providers ?? DEFAULT_VOICE_PROVIDERS),
  };
}

/** A number input's value within bounds; negative or not a number counts 0. */
export function boundedNumber(text: string, max: number, whole: boolean): number {
  const n = numberOf(text);
  if (!Number.isFinite(n) || n < 0) return 0;
  const v = Math.min(max, n);
  return whole ? Math.round(v) : Math.round(v * 10) / 10;
}

export const postTimeError = (label: string): string =>
  `${label}: সময় বোঝা যায়নি। যেমন লিখুন: 12:30, 19:30, 21:30`;

/** Characters as stored: trimmed, an unchosen voice as null, nameless ones dropped. */
export function cleanCharacters(list: readonly Character[]): Character[] {
  return list
    .map((c) => ({
      name: c.name.trim(),
      look: c.look.trim(),
      personality: c.personality.trim(),
      voice: c.voice && c.voice.voice_id !== '' ? c.voice : null,
      picture_hint: (c.picture_hint ?? '').trim(),
    }))
    .filter((c) => c.name !== '');
}

export interface SavePlan {
  record: Brand;
  /** Handles to save after the brand, in platform order. */
  handles: [PlatformId, string][];
}

export type SaveCheck = { ok: true; plan: SavePlan } | { ok: false; error: string };

const sameOrder = (a: readonly string[], b: readonly string[]): boolean =>
  a.length === b.length && a.every((id, i) => b[i] === id);

/**
 * What saving the form writes, or why it cannot. `stored` is the brand as loaded (null for a
 * new one): autopilot fields and characters are written only when the brand already has them
 * or the form really sets them, so an untouched brand keeps the backend's own defaults.
 */
export function planSave(form: BrandForm, stored: Rec | null): SaveCheck {
  const times = {} as Record<PlatformId, string[]>;
  for (const p of PLATFORMS) {
    const text = form.post_times[p.id];
    times[p.id] = parsePostTimes(text);
    if (text.trim() !== '' && times[p.id].length === 0) {
      return { ok: false, error: postTimeError(p.label) };
    }
  }
  const record: Brand = {
    name: form.name.trim(),
    niche: form.niche,
    audience: form.audience,
    tone: form.tone,
    mode: form.mode,
    language: form.language,
    character: form.character,
    hooks: form.hooks,
    drive_folder: form.drive_folder.trim(),
    banned: form.banned,
    posts_per_day: boundedNumber(form.posts_per_day, POSTS_PER_DAY_MAX, true),
    footage_source: form.footage_source,
    asset_rules: {
      ...(stored && isRecord(stored.asset_rules) ? stored.asset_rules : {}),
      style: [...form.style].slice(0, STYLE_MAX).join(''),
      logo: form.logo,
      logo_opacity: form.logo_opacity / 100,
      sfx: form.sfx,
      memes: form.memes,
      character: form.host_picture,
    },
  };
  if ((stored !== null && 'autopilot' in stored) || form.autopilot !== 'off') {
    record.post_times = times;
    record.autopilot = form.autopilot;
    record.trusted_after = boundedNumber(form.trusted_after, TRUSTED_AFTER_MAX, true);
    record.budget_usd_day = boundedNumber(form.budget_usd_day, BUDGET_MAX, false);
  }
  const characters = cleanCharacters(form.characters);
  const order =
    PROVIDER_PRESETS.find((p) => p.id === form.voice_preset)?.order ?? DEFAULT_VOICE_PROVIDERS;
  if (
    (stored !== null && Array.isArray(stored.characters)) ||
    characters.length > 0 ||
    !sameOrder(order, DEFAULT_VOICE_PROVIDERS)
  ) {
    record.characters = characters;
    record.voice_providers = [...order];
  }
  const handles: [PlatformId, string][] = [];
  for (const p of PLATFORM_IDS) {
    const handle = form.handles[p].trim();
    if (handle !== '' || stored !== null) handles.push([p, handle]);
  }
  return { ok: true, plan: { record, handles } };
}

/** What saving needs of the API client. */
export interface BrandSaveApi {
  saveBrand(record: Brand, id?: string | null): Promise<Brand | null>;
  saveChannel(brandId: string, platform: string, handle: string): Promise<void>;
}

export class BrandSaveError extends Error {}

/** Writes a checked plan: the brand, then its handles. Returns the brand's id. */
export async function writeBrand(
  api: BrandSaveApi,
  plan: SavePlan,
  storedId: string | null,
): Promise<string> {
  const saved = await api.saveBrand(plan.record, storedId);
  const id = storedId ?? str(saved?.id);
  if (id === '') throw new BrandSaveError('সেভ হয়নি: সার্ভার ব্র্যান্ডের id ফেরত দেয়নি।');
  for (const [platform, handle] of plan.handles) await api.saveChannel(id, platform, handle);
  return id;
}
