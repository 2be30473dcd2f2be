// The content tools' handler: one call of the chat model, run against the backend, answered
// with a short English text for the model. Failures are thrown with a message; the agent loop
// hands them to the model as "failed: …".
import type { ApiClient, InboxItem, Row } from '../backend/api';
import { argsObject, type ToolArgs } from '../pc/args';
import { notAvailable } from '../live/chat/routes';
import { ideaCount, runIdeaLoop, type Idea } from './ideas';
import { findBrand, pickApproval, pickByTopicWords } from './match';
import { approvalSummary, insightsSummary } from './summaries';
import { MAX_CHARACTERS, PLATFORM_IDS, emptyBrand, type Character } from './vocab';
import { isRecord, numberOf, str, type Rec } from './values';

/** The API client operations the content tools use. */
export type ContentApi = Pick<
  ApiClient,
  | 'brands'
  | 'saveBrand'
  | 'channels'
  | 'saveChannel'
  | 'videos'
  | 'addVideos'
  | 'chat'
  | 'renderVideo'
  | 'postVideo'
  | 'learnNow'
  | 'approvals'
  | 'decide'
  | 'inbox'
>;

/** Parts owned by other modules: the inbox's text for the model. */
export interface ContentToolParts {
  inboxSummary?: (items: readonly InboxItem[]) => string;
}

/** An argument as text: texts as given, numbers and booleans written out, anything else empty. */
function textArg(args: ToolArgs, key: string): string {
  const v = args[key];
  if (typeof v === 'string') return v;
  if ((typeof v === 'number' && Number.isFinite(v)) || typeof v === 'boolean') return String(v);
  return '';
}

const RECENT_VIDEOS = 100;
const LIST_VIDEOS = 200;
const MAX_POSTS_PER_DAY = 20;
const INBOX_DEFAULT_LIMIT = 10;
const INBOX_MAX_LIMIT = 30;

const noBrand = (name: string): Error => new Error(`no brand named ${name}`);

async function lookupBrand(api: ContentApi, name: string): Promise<Row> {
  const brand = findBrand(await api.brands(), name);
  if (!brand) throw noBrand(name);
  return brand;
}

// ---- content_list ----------------------------------------------------------------------------

async function listBrands(api: ContentApi): Promise<string> {
  const brands = await api.brands();
  if (brands.length === 0) return 'No brands yet.';
  const details = await Promise.all(
    brands.map((b) => Promise.all([api.channels(str(b.id)), api.videos(str(b.id), LIST_VIDEOS)])),
  );
  return brands
    .map((b, i) => {
      const [channels, videos] = details[i];
      const linked = channels
        .filter((c) => str(c.handle).trim() !== '')
        .map((c) => `${str(c.platform)}: ${str(c.handle)}`);
      const approved = videos.filter((v) => v.status === 'approved').length;
      return `- ${str(b.name)} | ${str(b.niche) || 'niche?'} | ${str(b.mode)} | ${linked.length > 0 ? linked.join(', ') : 'no channels yet'} | ideas: ${videos.length} (${approved} approved)`;
    })
    .join('\n');
}

// ---- content_save_brand ----------------------------------------------------------------------

const TEXT_FIELDS = [
  'niche',
  'audience',
  'tone',
  'character',
  'mode',
  'footage_source',
  'language',
  'drive_folder',
  'hooks',
  'banned',
] as const;

function brandChanges(args: ToolArgs): Rec {
  const changes: Rec = {};
  for (const field of TEXT_FIELDS) {
    const v = textArg(args, field);
    if (v.trim() !== '') changes[field] = v;
  }
  // Only a real number reaches the brand, as the whole count the editor allows.
  const perDay = numberOf(args.posts_per_day);
  if (Number.isFinite(perDay)) {
    changes.posts_per_day = Math.min(MAX_POSTS_PER_DAY, Math.max(0, Math.round(perDay)));
  }
  return changes;
}

const nameKey = (v: unknown): string => str(v).trim().toLowerCase();

/**
 * The incoming characters over the stored ones: stored looks, personalities and picture hints
 * fill what was left empty, and a voice only ever comes from the stored character.
 */
export function mergeCharacters(incoming: readonly unknown[], stored: unknown): Character[] {
  const existing = (Array.isArray(stored) ? stored : []).filter(isRecord);
  const out: Character[] = [];
  for (const entry of incoming) {
    if (!isRecord(entry)) continue;
    const name = str(entry.name).trim();
    if (name === '') continue;
    const old = existing.find((c) => nameKey(c.name) === name.toLowerCase());
    const pick = (field: string): string => str(entry[field]).trim() || str(old?.[field]);
    const voice = old && isRecord(old.voice) ? (old.voice as unknown as Character['voice']) : null;
    out.push({
      name,
      look: pick('look'),
      personality: pick('personality'),
      voice,
      picture_hint: pick('picture_hint'),
    });
  }
  return out.slice(0, MAX_CHARACTERS);
}

async function saveBrand(api: ContentApi, args: ToolArgs): Promise<string> {
  const name = textArg(args, 'name').trim();
  if (name === '') throw new Error('name is required');
  const existing = findBrand(await api.brands(), name);
  const changes = brandChanges(args);
  if (Array.isArray(args.characters)) {
    changes.characters = mergeCharacters(args.characters, existing?.characters);
  }
  const base: Rec = existing ? { ...existing } : { ...emptyBrand() };
  delete base.id;
  const record = { ...base, ...changes, name: existing ? str(existing.name) : name };
  const stored = (await api.saveBrand(record, existing ? str(existing.id) : undefined)) ?? {};
  const brandId = str(stored.id) || str(existing?.id);
  const saved: Rec = { ...record, ...stored };
  const linked: string[] = [];
  for (const platform of PLATFORM_IDS) {
    const handle = textArg(args, platform).trim();
    if (handle === '') continue;
    if (brandId === '') throw new Error('the brand was saved, but the server did not return it');
    await api.saveChannel(brandId, platform, handle);
    linked.push(platform);
  }
  return (
    `${existing ? 'Updated' : 'Created'} brand "${str(saved.name)}" (niche: ${str(saved.niche) || '-'}, mode: ${str(saved.mode)})` +
    (linked.length > 0 ? `; channels: ${linked.join(', ')}` : '') +
    '.'
  );
}

// ---- content_make_ideas ----------------------------------------------------------------------

async function makeIdeas(api: ContentApi, args: ToolArgs): Promise<string> {
  const brand = await lookupBrand(api, textArg(args, 'brand'));
  const total = ideaCount(args.count);
  const format = args.format === 'long' ? 'long' : 'short';
  const recent = (await api.videos(str(brand.id), RECENT_VIDEOS)).map((v) => str(v.topic));
  const made: Idea[] = await runIdeaLoop(api, {
    brand,
    recent,
    total,
    perRequest: 2,
    format,
    newTopics: 'oldest-first',
  });
  if (made.length === 0) return 'The AI gave no usable ideas this time.';
  return `Saved ${made.length} new ideas for ${str(brand.name)}: ${made.map((i) => i.topic).join('; ')}. The owner can approve them in Content studio.`;
}

// ---- business_inbox --------------------------------------------------------------------------

async function businessInbox(
  api: ContentApi,
  args: ToolArgs,
  parts: ContentToolParts,
): Promise<string> {
  if (!parts.inboxSummary) throw new Error(notAvailable('business_inbox'));
  const n = numberOf(args.limit);
  const limit =
    Number.isFinite(n) && n >= 1 ? Math.min(INBOX_MAX_LIMIT, Math.trunc(n)) : INBOX_DEFAULT_LIMIT;
  const items = await api.inbox({ onlyOpen: args.only_new !== false, limit });
  const score = (i: InboxItem): number =>
    typeof i.score === 'number' && Number.isFinite(i.score) ? i.score : 0;
  return parts.inboxSummary([...items].sort((a, b) => score(b) - score(a)));
}

// ---- content_make_video, content_post_video --------------------------------------------------

async function makeVideo(api: ContentApi, args: ToolArgs): Promise<string> {
  const brand = await lookupBrand(api, textArg(args, 'brand'));
  const videos = await api.videos(str(brand.id), RECENT_VIDEOS);
  const video = pickByTopicWords(videos, textArg(args, 'topic'), (v) => v.status === 'approved');
  if (!video) throw new Error('no matching idea; make ideas first');
  const reply = await api.renderVideo(str(video.id), false);
  const seconds = isRecord(reply) ? reply.seconds : undefined;
  const length =
    typeof seconds === 'number' && Number.isFinite(seconds) ? String(Math.round(seconds)) : '?';
  return `Started rendering "${str(video.topic)}" (${length} s). It appears in Content studio in about a minute.`;
}

const POSTABLE = new Set(['ready', 'review', 'approved', 'posted']);

/** "{platform} posted (url)" / "{platform} failed: why", per platform, for one video. */
function postResultText(topic: string, reply: unknown): string {
  const results =
    isRecord(reply) && Array.isArray(reply.results) ? reply.results.filter(isRecord) : [];
  if (results.length === 0) return `Nothing was posted for "${topic}".`;
  const parts = results.map((r) => {
    const platform = str(r.platform);
    if (r.ok === true) {
      const url = str(r.url);
      return `${platform} posted${url ? ` (${url})` : ''}`;
    }
    return `${platform} failed: ${str(r.error) || 'unknown'}`;
  });
  return `"${topic}": ${parts.join('; ')}`;
}

/** The known platforms asked for, each once; nothing (all connected channels) when none. */
function platformsArg(v: unknown): string[] | undefined {
  if (!Array.isArray(v)) return undefined;
  const asked = PLATFORM_IDS.filter((p) => v.includes(p));
  return asked.length > 0 ? asked : undefined;
}

async function postVideo(api: ContentApi, args: ToolArgs): Promise<string> {
  const brand = await lookupBrand(api, textArg(args, 'brand'));
  const videos = (await api.videos(str(brand.id), RECENT_VIDEOS)).filter(
    (v) => isRecord(v.media) && str(v.media.video_url) !== '' && POSTABLE.has(str(v.status)),
  );
  const video = pickByTopicWords(videos, textArg(args, 'topic'), (v) => v.status !== 'posted');
  if (!video) throw new Error('no rendered video to post; make the video first');
  const reply = await api.postVideo(str(video.id), platformsArg(args.platforms));
  return postResultText(str(video.topic), reply);
}

// ---- content_learn ---------------------------------------------------------------------------

async function learn(api: ContentApi, args: ToolArgs): Promise<string> {
  const wanted = textArg(args, 'brand');
  let brands: Row[] = await api.brands();
  if (wanted.trim() !== '') {
    const one = findBrand(brands, wanted);
    if (!one) throw noBrand(wanted);
    brands = [one];
  }
  if (args.refresh === true) {
    const reply = await api.learnNow(brands.length === 1 ? str(brands[0].id) : undefined);
    const learned =
      isRecord(reply) && Array.isArray(reply.brands) ? reply.brands.filter(isRecord) : [];
    const byId = new Map(learned.map((l) => [str(l.brand_id), l.insights]));
    brands = brands.map((b) => (byId.has(str(b.id)) ? { ...b, insights: byId.get(str(b.id)) } : b));
  }
  if (brands.length === 0) return 'No brands yet.';
  return brands.map(insightsSummary).join('\n');
}

// ---- content_approve -------------------------------------------------------------------------

const DHAKA_TIME = new Intl.DateTimeFormat('en-GB', {
  timeZone: 'Asia/Dhaka',
  day: 'numeric',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});

/** "at 14 Dec, 19:30 (Dhaka)", or the plain words when the time is missing or unreadable. */
export function postTimeText(nextAt: unknown): string {
  const t = typeof nextAt === 'string' || typeof nextAt === 'number' ? new Date(nextAt) : null;
  if (!t || Number.isNaN(t.getTime())) return 'at the next post time';
  return `at ${DHAKA_TIME.format(t)} (Dhaka)`;
}

async function approve(api: ContentApi, args: ToolArgs): Promise<string> {
  const id = textArg(args, 'id');
  const list = await api.approvals();
  const picked = pickApproval(list, id);
  if (!picked) {
    throw new Error(
      list.length === 0 ? 'nothing is waiting for approval' : `no waiting video matches "${id}"`,
    );
  }
  const decision =
    args.decision === 'reject' || args.decision === 'redo' ? args.decision : 'approve';
  const when = args.when === 'now' ? 'now' : 'next';
  const reply = await api.decide(picked.video_id, decision, when);
  const topic = picked.topic;
  if (decision === 'reject') return `"${topic}": rejected.`;
  if (decision === 'redo') return `"${topic}": being made again.`;
  if (isRecord(reply) && Array.isArray(reply.results)) return postResultText(topic, reply);
  const at = isRecord(reply) ? reply.next_at : undefined;
  return `"${topic}" is approved and will post ${postTimeText(at)}.`;
}

// ---- the handler -----------------------------------------------------------------------------

/** Runs one content tool (or `business_inbox`) and returns its text for the model. */
export async function runContentTool(
  api: ContentApi,
  name: string,
  args: unknown,
  parts: ContentToolParts = {},
): Promise<string> {
  const a = argsObject(args);
  switch (name) {
    case 'content_list':
      return listBrands(api);
    case 'content_save_brand':
      return saveBrand(api, a);
    case 'content_make_ideas':
      return makeIdeas(api, a);
    case 'business_inbox':
      return businessInbox(api, a, parts);
    case 'content_make_video':
      return makeVideo(api, a);
    case 'content_post_video':
      return postVideo(api, a);
    case 'content_learn':
      return learn(api, a);
    case 'content_approvals':
      return approvalSummary(await api.approvals());
    case 'content_approve':
      return approve(api, a);
    default:
      throw new Error(`unknown content tool ${name}`);
  }
}
