// What the brand workspace's panels show, computed from the records the backend returns:
// the autopilot badge and log line, the learning line, the idea rows' chips, the post
// dialog's choices and results, and the approval card's end messages.
import { isTrusted, nextTopics, textList } from '../summaries';
import { isRecord, str, type Rec } from '../values';
import { AUTOPILOT_STATE_LABELS, PLATFORMS, VIDEO_STATUS_LABELS } from '../vocab';
import { bn, bnDateTime, num, rec } from './studio';

const labelOf = (platform: string): string =>
  PLATFORMS.find((p) => p.id === platform)?.label ?? platform;

/** A link's state line: "যুক্ত ✓ {account}", "ত্রুটি: {error}" or "যুক্ত নয়". */
export function linkStateText(link: Rec | undefined): string {
  if (link?.connected === true) return `যুক্ত ✓ ${str(link.account_name)}`.trim();
  const error = str(link?.last_error);
  return error !== '' ? `ত্রুটি: ${error}` : 'যুক্ত নয়';
}

// ---- autopilot ----

export function autopilotBadge(brand: Rec): string {
  const mode = str(brand.autopilot) || 'off';
  if (mode === 'off') return 'বন্ধ';
  if (mode === 'auto') return 'পুরো অটো';
  return isTrusted(brand) ? 'জিজ্ঞেস করে · এখন বিশ্বস্ত' : 'আমাকে জিজ্ঞেস করে';
}

export const AUTOPILOT_OFF_TEXT =
  'চালু করলে Orvo নিজে আইডিয়া বানাবে, ভিডিও বানাবে, AI দিয়ে যাচাই করবে, আর সঠিক সময়ে পোস্ট করবে। উপরে "ব্র্যান্ড এডিট" → অটোপাইলট।';
export const AUTOPILOT_NO_LOG = 'আজ এখনো কিছু করেনি। প্রতি ১৫ মিনিটে নিজে চলে।';

/** The "trust comes after n good videos" line, or "" when it does not apply. */
export function trustLine(brand: Rec): string {
  const after = num(brand.trusted_after);
  if (brand.autopilot !== 'approve' || isTrusted(brand) || after <= 0) return '';
  return `পরপর ${bn(after)}টা ভালো ভিডিও অনুমোদন দিলে এরপর ভালো ভিডিও নিজে পোস্ট হবে।`;
}

/** "আজ: …" from the newest log record's counts. */
export function logHeadline(record: Rec): string {
  const counts = rec(record.counts);
  const posts = rec(counts.posts);
  const posted = PLATFORMS.filter((p) => num(posts[p.id]) > 0).map(
    (p) => `পোস্ট ${p.label} ${bn(num(posts[p.id]))}`,
  );
  const head = posted.length > 0 ? posted.join(', ') : 'এখনো পোস্ট হয়নি';
  return `আজ: ${head} · রেন্ডার ${bn(num(counts.renders))} · অনুমোদনে পাঠানো ${bn(num(counts.approvals))}`;
}

export interface LogLine {
  at: string;
  text: string;
}

/** The last six lines of a log record, newest first. */
export function logLines(record: Rec): LogLine[] {
  const lines = Array.isArray(record.lines) ? record.lines.filter(isRecord) : [];
  return lines
    .slice(-6)
    .reverse()
    .map((l) => ({ at: str(l.at), text: str(l.text) }));
}

// ---- learning ----

export const LEARN_NONE_YET = 'প্রতি রবিবার গত ৪ সপ্তাহের ভিউ দেখে শেখে';
export const LEARN_EMPTY =
  'এখনো শেখা হয়নি। কয়েকটা ভিডিও পোস্ট হলে Orvo দেখবে কোনটা ভালো চলে, আর নতুন আইডিয়া সেভাবে বানাবে।';

export function learnedLine(insights: unknown): string {
  if (!isRecord(insights)) return LEARN_NONE_YET;
  return `শেষ শেখা: ${bnDateTime(insights.at)} · ${bn(num(insights.videos))}টা ভিডিও · ${bn(num(insights.views))} ভিউ`;
}

export interface InsightView {
  /** Only a note, nothing learned. */
  noteOnly: boolean;
  note: string;
  best: { topic: string; views: number; url: string } | null;
  works: string[];
  avoid: string[];
  rules: string[];
  proven: string[];
  explore: string[];
}

export function insightView(insights: Rec): InsightView {
  const rules = textList(insights.rules);
  const note = str(insights.note).trim();
  const best = isRecord(insights.best) && str(insights.best.topic) !== '' ? insights.best : null;
  const next = nextTopics(insights.next_topics);
  return {
    noteOnly: note !== '' && rules.length === 0,
    note,
    best: best ? { topic: str(best.topic), views: num(best.views), url: str(best.url) } : null,
    works: textList(insights.works),
    avoid: textList(insights.avoid),
    rules,
    proven: next.filter((t) => !t.explore).map((t) => t.topic),
    explore: next.filter((t) => t.explore).map((t) => t.topic),
  };
}

// ---- ideas ----

export const media = (video: Rec): Rec => rec(video.media);
export const isRendering = (video: Rec): boolean => media(video).status === 'rendering';
/** The ideas panel re-reads its list while any video renders. */
export const anyRendering = (videos: readonly Rec[]): boolean => videos.some(isRendering);

export const RENDER_FAILED = 'ভিডিও বানানো যায়নি: ';
/** The renderer reports in short English words; the owner reads them in Bangla. */
export const RENDER_ERRORS_BN: Readonly<Record<string, string>> = {
  interrupted: 'সার্ভার মাঝপথে বন্ধ হয়েছিল, আবার বানান',
  'the plan has no scenes': 'আইডিয়াতে কোনো দৃশ্য নেই',
  'render failed': 'ভিডিও তৈরির প্রোগ্রাম থেমে গেছে',
};

/** The failed render's line; an unknown reason is quoted, not run into the Bangla sentence. */
export function renderFailedLine(error: string): string {
  const known = RENDER_ERRORS_BN[error.trim()];
  if (known) return RENDER_FAILED + known;
  if (error.trim() === '' || /[\u0985-\u09b9]/u.test(error)) return RENDER_FAILED + error.trim();
  return `${RENDER_FAILED}সার্ভার জানাল “${error.trim()}”`;
}

export const REVIEW_FAILED_LABEL = 'AI যাচাইয়ে আটকেছে';
export const POST_ANYWAY_LABEL = 'তবুও পোস্ট করো';

/** Whether the video's last AI review found it not fit to post. */
export function reviewFailed(video: Rec): boolean {
  const review = rec(media(video).review);
  return typeof review.overall === 'number' && review.verdict !== 'pass';
}

/** The status badge; a made video whose review failed is not called ready to post. */
export const statusLabel = (video: Rec): string =>
  str(video.status) === 'ready' && reviewFailed(video)
    ? REVIEW_FAILED_LABEL
    : (VIDEO_STATUS_LABELS[str(video.status)] ?? str(video.status));

/** "ভিডিও তৈরি হচ্ছে (সংশোধন n)…" while rendering, else "". */
export function renderingChip(video: Rec): string {
  if (!isRendering(video)) return '';
  const round = num(media(video).round);
  return `ভিডিও তৈরি হচ্ছে${round > 1 ? ` (সংশোধন ${bn(round - 1)})` : ''}…`;
}

export function autopilotChip(video: Rec): { text: string; note: string } | null {
  const ap = rec(video.autopilot);
  const label = AUTOPILOT_STATE_LABELS[str(ap.state)];
  return label ? { text: `অটো: ${label}`, note: str(ap.note) } : null;
}

/** Total views over all platforms, or null when the video has no metrics. */
export function totalViews(video: Rec): number | null {
  if (!isRecord(video.metrics)) return null;
  return Object.values(video.metrics).reduce<number>((sum, m) => sum + num(rec(m).views), 0);
}

export const postedPlatforms = (video: Rec): string[] =>
  isRecord(video.posts)
    ? PLATFORMS.filter((p) => isRecord(rec(video.posts)[p.id])).map((p) => p.id)
    : [];

export const hasVideo = (video: Rec): boolean =>
  media(video).status === 'ready' && str(media(video).video_url) !== '';

export const RENDER_TIP =
  'ভিডিও বানাবে, AI দৃশ্য ধরে যাচাই করবে, দুর্বল দৃশ্য নিজে ঠিক করে আবার বানাবে (সর্বোচ্চ ৩ বার)';

export function renderLabel(video: Rec): string {
  if (isRendering(video)) return 'তৈরি হচ্ছে…';
  return (
    '▶ ' + (media(video).status === 'ready' ? 'আবার বানাও + AI যাচাই' : 'ভিডিও বানাও + AI যাচাই')
  );
}

// ---- post dialog and results ----

export interface PostChoice {
  platform: string;
  label: string;
  account: string;
  postedBefore: boolean;
}

/** The brand's connected channels in platform order, each marked when the video went there. */
export function postChoices(channels: readonly Rec[], video: Rec): PostChoice[] {
  const posted = new Set(postedPlatforms(video));
  return PLATFORMS.flatMap((p) => {
    const ch = channels.find((c) => c.platform === p.id && c.connected === true);
    return ch
      ? [
          {
            platform: p.id,
            label: p.label,
            account: str(ch.account_name),
            postedBefore: posted.has(p.id),
          },
        ]
      : [];
  });
}

/** The platforms ticked when the dialog opens: those not yet posted to. */
export const initialTicks = (choices: readonly PostChoice[]): string[] =>
  choices.filter((c) => !c.postedBefore).map((c) => c.platform);

export interface PostResultLine {
  platform: string;
  ok: boolean;
  text: string;
  url: string;
}

/** Per-platform result lines of a post reply's `results`; `linkMark` follows a posted label. */
export function resultLines(reply: unknown, linkMark: string): PostResultLine[] {
  const list =
    isRecord(reply) && Array.isArray(reply.results) ? reply.results.filter(isRecord) : [];
  return list.map((r) => {
    const platform = str(r.platform);
    const url = str(r.url);
    const ok = r.ok === true;
    const text = ok
      ? `${labelOf(platform)} ✓ পোস্ট হয়েছে${url ? linkMark : ''}`
      : `${labelOf(platform)} ✗ ${str(r.error) || 'হয়নি'}`;
    return { platform, ok, text, url: ok ? url : '' };
  });
}

export const NO_RESULTS = 'কোনো ফল আসেনি।';

// ---- approval card ----

export type Decision = 'approve' | 'now' | 'redo' | 'reject';

/** The message after a decision that did not post at once. */
export function decisionMessage(decision: Decision, reply: unknown): string {
  if (decision === 'reject') return 'বাদ দেওয়া হয়েছে';
  if (decision === 'redo') return 'আবার বানানো হচ্ছে… কয়েক মিনিট পরে আবার এখানে আসবে';
  const at = isRecord(reply) ? bnDateTime(reply.next_at) : '';
  return 'ঠিক আছে ✓ ' + (at ? `${at}-এ পোস্ট হবে` : 'পরের পোস্টের সময়ে যাবে');
}

export const platformLabel = labelOf;
