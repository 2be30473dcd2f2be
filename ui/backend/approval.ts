// Approval records: a video waiting for the owner's decision, joined with its brand, in the
// shape the approval card and the chat summaries read. The API client's `approvals` builds
// them from the rows the backend returns; the content studio reuses the same functions.

/** Platforms in their fixed order; every loop over platforms follows it. */
export const PLATFORM_IDS = ['facebook', 'instagram', 'tiktok', 'youtube'] as const;
export type PlatformId = (typeof PLATFORM_IDS)[number];

/** Text posted to one platform; YouTube also gets a title. */
export interface PlatformText {
  text: string;
  title?: string;
}

export interface ApprovalRecord {
  video_id: string;
  brand_id: string;
  brand: string;
  topic: string;
  hook: string;
  title: string;
  video_url: string | null;
  thumb_url: string | null;
  seconds: number | null;
  score: number | null;
  summary: string;
  platforms: string[];
  texts: Record<string, PlatformText>;
}

type Rec = Record<string, unknown>;

const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);
const rec = (v: unknown): Rec => (isRecord(v) ? v : {});
const str = (v: unknown): string => (typeof v === 'string' ? v : '');
const strOrNull = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const numOrNull = (v: unknown): number | null =>
  typeof v === 'number' && Number.isFinite(v) ? v : null;

/** One hashtag as posted: a single leading "#", inner white space as "_"; "" when empty. */
export function normaliseHashtag(entry: unknown): string {
  if (typeof entry !== 'string' && typeof entry !== 'number') return '';
  const tag = '#' + String(entry).trim().replace(/^#+/, '').replace(/\s+/g, '_');
  return tag.length > 1 ? tag : '';
}

/** The caption (or hook, or topic) followed by the hashtags, and the title, per platform. */
export function platformTexts(
  video: Rec,
  platforms: readonly string[] = PLATFORM_IDS,
): Record<string, PlatformText> {
  const plan = rec(video.plan);
  const tags = (Array.isArray(plan.hashtags) ? plan.hashtags : [])
    .map(normaliseHashtag)
    .filter((t) => t !== '');
  const caption = str(plan.caption).trim();
  const hook = str(video.hook).trim();
  const topic = str(video.topic).trim();
  let text = caption || hook || topic;
  if (tags.length > 0) text += '\n\n' + tags.join(' ');
  const title = (str(plan.title) || str(video.topic)).trim();
  const out: Record<string, PlatformText> = {};
  for (const p of platforms) out[p] = p === 'youtube' ? { title, text } : { text };
  return out;
}

/** The approval record of one video, its brand's name and the brand's connected platforms. */
export function makeApprovalRecord(
  video: Rec,
  brandName: string,
  platforms: readonly string[],
): ApprovalRecord {
  const plan = rec(video.plan);
  const media = rec(video.media);
  const review = rec(media.review);
  const topic = str(video.topic);
  return {
    video_id: str(video.id),
    brand_id: str(video.brand_id),
    brand: brandName,
    topic,
    hook: str(video.hook),
    title: str(plan.title) || topic,
    video_url: strOrNull(media.video_url),
    thumb_url: strOrNull(media.thumb_url),
    seconds: numOrNull(media.seconds),
    score: numOrNull(review.overall),
    summary: str(review.summary),
    platforms: [...platforms],
    texts: platformTexts(video, platforms),
  };
}

/**
 * A row of `content_videos` with its embedded `content_brands(name, content_channels(...))`
 * made into an approval record: the brand's name ("" when missing) and the platforms of its
 * connected channels in the order the backend returned them.
 */
export function approvalFromRow(row: Rec): ApprovalRecord {
  // PostgREST embeds a to-one relation as an object; accept a one-row list as well.
  const embedded = Array.isArray(row.content_brands) ? row.content_brands[0] : row.content_brands;
  const brand = rec(embedded);
  const channels = Array.isArray(brand.content_channels) ? brand.content_channels : [];
  const platforms = channels
    .filter((c): c is Rec => isRecord(c) && c.connected === true && typeof c.platform === 'string')
    .map((c) => c.platform as string);
  return makeApprovalRecord(row, str(brand.name), platforms);
}
