// The review: each scene scored 0–100 from facts that can be checked without a model (text that
// does not fit two lines, a spoken line longer than its scene, a short's scene outside 2–5 s, no
// hook in the first scene), with a proposed text where a better one can be written.
import { textMetrics } from './ass';
import type { Format, SceneSpec } from './render';

export interface SceneReview {
  index: number;
  score: number;
  issues: string[];
  fix?: { on_screen_text: string };
}

export interface Review {
  overall: number;
  verdict: 'pass' | 'fix';
  summary: string;
  round: number;
  scenes: SceneReview[];
}

/** A scene below this is weak; an overall score at or above it is good. */
export const GOOD_SCORE = 75;
const SHORT_SCENE = { min: 2, max: 5 };

const segmenter = new Intl.Segmenter('bn', { granularity: 'grapheme' });
export const graphemes = (s: string): string[] => [...segmenter.segment(s)].map((g) => g.segment);

/** How many characters two lines of on-screen text hold in a frame of this size. */
export function twoLineLimit(width: number, height: number): number {
  const { size, margin } = textMetrics(width, height);
  return 2 * Math.floor((width - 2 * margin) / (size * 0.55));
}

/** The text cut at a word boundary to fit `limit` characters, with an ellipsis. */
export function shorten(text: string, limit: number): string {
  const g = graphemes(text.trim());
  if (g.length <= limit) return text.trim();
  const cut = g.slice(0, limit - 1).join('');
  const space = cut.lastIndexOf(' ');
  const head = space > cut.length / 2 ? cut.slice(0, space) : cut;
  return `${head.replace(/[\s,.;:।–-]+$/u, '')}…`;
}

export interface ReviewInput {
  scenes: readonly SceneSpec[];
  format: Format;
  hook: string;
  topic: string;
  width: number;
  height: number;
  round: number;
  /** Seconds espeak-ng needs for a line (spoken lines only). */
  spokenSeconds(scene: SceneSpec): Promise<number>;
}

export async function reviewScenes(r: ReviewInput): Promise<Review> {
  const limit = twoLineLimit(r.width, r.height);
  const scenes: SceneReview[] = [];
  for (let index = 0; index < r.scenes.length; index++) {
    const sc = r.scenes[index];
    const issues: string[] = [];
    let score = 100;
    let fix: string | null = null;
    const text = sc.text.trim();
    const length = graphemes(text).length;
    if (length > limit) {
      score -= 40;
      issues.push(`লেখা দুই লাইনে ধরে না (${length} অক্ষর, সীমা ${limit})`);
      fix = shorten(text, limit);
    }
    if (sc.voice !== '') {
      const spoken = await r.spokenSeconds(sc);
      if (spoken > sc.seconds + 0.05) {
        score -= 30;
        issues.push(`কথা ${spoken.toFixed(1)} সেকেন্ডের, দৃশ্য ${sc.seconds} সেকেন্ডের`);
      }
    }
    if (r.format === 'short' && (sc.seconds < SHORT_SCENE.min || sc.seconds > SHORT_SCENE.max)) {
      score -= 30;
      issues.push(
        `শর্টের দৃশ্য ${SHORT_SCENE.min}–${SHORT_SCENE.max} সেকেন্ডের হওয়া ভালো (${sc.seconds} সেকেন্ড)`,
      );
    }
    if (index === 0 && text === '' && sc.voice === '') {
      score -= 40;
      issues.push('প্রথম দৃশ্যে কোনো হুক নেই');
      const hook = r.hook.trim() || r.topic.trim();
      if (hook !== '') fix = shorten(hook, limit);
    }
    const s: SceneReview = { index, score: Math.max(0, score), issues };
    if (s.score < GOOD_SCORE && fix !== null && fix !== text) s.fix = { on_screen_text: fix };
    scenes.push(s);
  }
  const overall =
    scenes.length === 0 ? 0 : Math.round(scenes.reduce((a, s) => a + s.score, 0) / scenes.length);
  const weak = scenes.filter((s) => s.score < GOOD_SCORE);
  const verdict = weak.length === 0 && overall >= GOOD_SCORE ? 'pass' : 'fix';
  const summary =
    weak.length === 0
      ? `${scenes.length}টা দৃশ্যই ঠিক আছে`
      : `দুর্বল দৃশ্য ${weak.map((s) => s.index + 1).join(', ')}: ${weak[0].issues[0]}`;
  return { overall, verdict, summary, round: r.round, scenes };
}

/** The plan with the proposed texts of weak scenes in place. */
export function applyFixes(plan: Record<string, unknown>, review: Review): Record<string, unknown> {
  const scenes = Array.isArray(plan.scenes) ? [...(plan.scenes as unknown[])] : [];
  for (const s of review.scenes) {
    const scene = scenes[s.index];
    if (s.fix && typeof scene === 'object' && scene !== null && !Array.isArray(scene)) {
      scenes[s.index] = { ...scene, on_screen_text: s.fix.on_screen_text };
    }
  }
  return { ...plan, scenes };
}
