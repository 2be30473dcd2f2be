// Learning from real views: the brand's videos posted in the last 28 days, ranked by views, give
// what works, what to avoid, a few rules from checkable facts and the next topics to try.
import type { Poster } from './post';
import { rec, str, type Rec, type Store } from './store';

export const LEARN_WINDOW_MS = 28 * 24 * 3600_000;
export const MIN_POSTS_TO_LEARN = 3;

export interface Insights {
  videos: number;
  views: number;
  at: string;
  note: string;
  best?: { topic: string; views: number; url: string };
  works: string[];
  avoid: string[];
  rules: string[];
  next_topics: { topic: string; explore: boolean }[];
}

const viewsOf = (v: Rec): number =>
  Object.values(rec(v.metrics)).reduce<number>((a, m) => a + (Number(rec(m).views) || 0), 0);

const lengthOf = (v: Rec): number => Number(rec(v.media).seconds) || 0;

const average = (xs: readonly number[]): number =>
  xs.length === 0 ? 0 : xs.reduce((a, x) => a + x, 0) / xs.length;

export function learnBrand(store: Store, poster: Poster, brand: Rec, now: number): Insights {
  const posted = store
    .rows('content_videos', {
      brand_id: str(brand.id),
      user_id: str(brand.user_id),
      status: 'posted',
    })
    .filter((v) => {
      const at = poster.postedAt(str(v.id));
      return at !== null && at > now - LEARN_WINDOW_MS && at <= now;
    })
    .map((v) => ({ v, views: viewsOf(v) }))
    .sort((a, b) => b.views - a.views);
  const views = posted.reduce((a, p) => a + p.views, 0);
  const base: Insights = {
    videos: posted.length,
    views,
    at: new Date(now).toISOString(),
    note: '',
    works: [],
    avoid: [],
    rules: [],
    next_topics: [],
  };
  if (posted.length < MIN_POSTS_TO_LEARN) {
    base.note = `Only ${posted.length} posted video(s) in the last 4 weeks; learning needs at least ${MIN_POSTS_TO_LEARN}.`;
    return base;
  }
  const best = posted[0];
  const url =
    Object.values(rec(best.v.posts))
      .map((p) => str(rec(p).url))
      .find((u) => u !== '') ?? '';
  const k = Math.max(1, Math.floor(posted.length / 3));
  const top = posted.slice(0, k);
  const bottom = posted.slice(-k);
  const rules: string[] = [];
  const topLen = average(top.map((p) => lengthOf(p.v)));
  const bottomLen = average(bottom.map((p) => lengthOf(p.v)));
  if (topLen > 0 && bottomLen > 0 && Math.abs(topLen - bottomLen) >= 3) {
    rules.push(
      `Keep videos near ${Math.round(topLen)} s: the best ones run that long, the weakest ${Math.round(bottomLen)} s.`,
    );
  }
  const asks = (p: { v: Rec }): boolean => /[?？]/.test(str(p.v.hook));
  const topAsk = top.filter(asks).length / top.length;
  const bottomAsk = bottom.filter(asks).length / bottom.length;
  if (topAsk > bottomAsk) rules.push('Open with a question in the hook.');
  else if (bottomAsk > topAsk) rules.push('Open with a bold statement rather than a question.');
  rules.push(`Build on "${str(best.v.topic)}": it drew the most views (${best.views}).`);
  const exploring = `${str(brand.niche).trim() || str(brand.name).trim()}: দর্শকের প্রশ্নের উত্তর`;
  return {
    ...base,
    note: `${posted.length} videos, ${views} views in the last 4 weeks.`,
    best: { topic: str(best.v.topic), views: best.views, url },
    works: top.map((p) => str(p.v.topic)),
    avoid: bottom.filter((p) => !top.includes(p)).map((p) => str(p.v.topic)),
    rules,
    next_topics: [
      ...top.map((p) => ({ topic: `${str(p.v.topic)} (পর্ব ২)`, explore: false })),
      { topic: exploring, explore: true },
    ],
  };
}
