// What the chat model reads about waiting approvals and learned insights, the approval record
// carried by an inbox item, and whether a brand's autopilot may post without asking.
import type { ApprovalRecord, PlatformText } from '../backend/approval';
import { firstChars } from '../pc/args';
import { isRecord, str, type Rec } from './values';

const strOrNull = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const numOrNull = (v: unknown): number | null =>
  typeof v === 'number' && Number.isFinite(v) ? v : null;

/** Non-blank texts of a list; anything else in it is left out. */
export const textList = (v: unknown): string[] =>
  Array.isArray(v) ? v.filter((t): t is string => typeof t === 'string' && t.trim() !== '') : [];

function platformTextsOf(v: unknown): Record<string, PlatformText> {
  const out: Record<string, PlatformText> = {};
  if (!isRecord(v)) return out;
  for (const [platform, entry] of Object.entries(v)) {
    if (!isRecord(entry)) continue;
    out[platform] =
      typeof entry.title === 'string'
        ? { title: entry.title, text: str(entry.text) }
        : { text: str(entry.text) };
  }
  return out;
}

/** The approval an inbox item of kind "approval" carries in its data; nothing for others. */
export function approvalFromInboxItem(item: unknown): ApprovalRecord | null {
  if (!isRecord(item) || item.kind !== 'approval' || !isRecord(item.data)) return null;
  const d = item.data;
  if (typeof d.video_id !== 'string') return null;
  const topic = str(d.topic);
  return {
    video_id: d.video_id,
    brand_id: str(d.brand_id),
    brand: str(d.brand),
    topic,
    hook: str(d.hook),
    title: str(d.title) || topic,
    video_url: strOrNull(d.video_url),
    thumb_url: strOrNull(d.thumb_url),
    seconds: numOrNull(d.seconds),
    score: numOrNull(d.score),
    summary: str(d.summary),
    platforms: Array.isArray(d.platforms)
      ? d.platforms.filter((p): p is string => typeof p === 'string')
      : [],
    texts: platformTextsOf(d.texts),
  };
}

const CAPTION_CHARS = 120;

/** One line per waiting video, numbered as `content_approve` picks them. */
export function approvalSummary(list: readonly ApprovalRecord[]): string {
  if (list.length === 0) return 'Nothing is waiting for approval.';
  return list
    .map((a, i) => {
      const score = a.score === null ? '?' : String(a.score);
      const summary = a.summary ? ` (${a.summary})` : '';
      const platforms = a.platforms.length > 0 ? a.platforms.join(', ') : 'no connected channel';
      const first = a.platforms[0];
      const caption =
        first !== undefined ? firstChars(str(a.texts[first]?.text), CAPTION_CHARS) : '';
      return `${i + 1}. [${firstChars(a.video_id, 8)}] ${a.brand}: "${a.topic}" — AI ${score}/100${summary}; will post to ${platforms}; caption: ${caption}`;
    })
    .join('\n');
}

const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** What the brand's weekly learning found, for the chat model. */
export function insightsSummary(brand: Rec): string {
  const name = str(brand.name);
  const ins = brand.insights;
  if (!isRecord(ins)) return `${name}: not learned yet (runs every Sunday, or ask to learn now).`;
  const head = `${name} (${count(ins.videos)} videos, ${count(ins.views)} views, updated ${str(ins.at).slice(0, 10)})`;
  const rules = textList(ins.rules);
  const note = str(ins.note).trim();
  if (note !== '' && rules.length === 0) return `${head}: ${note}`;
  const lines = [head];
  const best = ins.best;
  if (isRecord(best) && str(best.topic) !== '') {
    const url = str(best.url);
    lines.push(`  best: "${str(best.topic)}" ${count(best.views)} views${url ? ` ${url}` : ''}`);
  }
  const works = textList(ins.works);
  if (works.length > 0) lines.push(`  works: ${works.join('; ')}`);
  const avoid = textList(ins.avoid);
  if (avoid.length > 0) lines.push(`  avoid: ${avoid.join('; ')}`);
  if (rules.length > 0) lines.push(`  rules: ${rules.join('; ')}`);
  const next = nextTopics(ins.next_topics);
  if (next.length > 0) {
    lines.push(
      `  next topics: ${next.map((t) => t.topic + (t.explore ? ' (new)' : '')).join('; ')}`,
    );
  }
  return lines.join('\n');
}

export interface NextTopic {
  topic: string;
  explore: boolean;
}

/** The learned next topics that name a topic. */
export function nextTopics(v: unknown): NextTopic[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((t): t is Rec => isRecord(t) && typeof t.topic === 'string' && t.topic.trim() !== '')
    .map((t) => ({ topic: t.topic as string, explore: t.explore === true }));
}

function notBefore(a: string, b: string): boolean {
  const ta = Date.parse(a);
  const tb = Date.parse(b);
  return Number.isNaN(ta) || Number.isNaN(tb) ? a >= b : ta >= tb;
}

/** True when the brand's autopilot may post good videos without asking the owner. */
export function isTrusted(brand: Rec): boolean {
  if (brand.autopilot === 'auto') return true;
  const at = str(brand.trusted_at);
  if (at === '') return false;
  const since = str(brand.trust_since);
  return since === '' || notBefore(at, since);
}
