// The per-brand autopilot: every 15 minutes of the server's clock it posts what is due, learns on
// Sundays, and, within the day's budget, makes a new video (ideas through the chat gateway,
// render, review) that it skips, schedules (trusted brands) or sends to the owner for approval.
import type { AuthedUser, DevContext, FunctionResult } from '../plugin';
import { dhakaDay, dhakaWeekday, nextSlot, postTimes } from './dhaka';
import { learnBrand } from './learn';
import type { Poster, PostResult } from './post';
import { GOOD_SCORE } from './review';
import {
  DEFAULT_POST_TIMES,
  buildIdeaPrompt,
  makeApprovalRecord,
  parseIdeas,
  type Idea,
} from './shared';
import { rec, str, type Rec, type Store } from './store';

export const TICK_MS = 15 * 60_000;
/** Videos whose review scores below this are not offered at all. */
export const SKIP_BELOW = 60;
/** Simulated spending: one call to the model, one second of rendered video. */
export const COST_AI_CALL_USD = 0.002;
export const COST_RENDER_SECOND_USD = 0.001;
/** What a new short is expected to cost before it is made. */
const NEW_VIDEO_ESTIMATE_USD = COST_AI_CALL_USD + 45 * COST_RENDER_SECOND_USD;
const LOG_LINES_KEPT = 200;
/** Tries per platform of a scheduled post before it is given up; each retry waits a slot. */
export const MAX_POST_TRIES = 3;
/** Approving for later with no channel to post to (the studio's card says the same). */
export const TEXT_NOT_WAITING = 'এই ভিডিওটা আর সিদ্ধান্তের অপেক্ষায় নেই।';
export const TEXT_NO_VIDEO = 'ভিডিওটা পাওয়া যায়নি।';
export const TEXT_NO_CHANNEL = 'এই ব্র্যান্ডের কোনো চ্যানেল যুক্ত নেই: আগে "যুক্ত করো" চাপুন।';
/** A scheduled video with nowhere or no time to post leaves the queue with this note. */
export const NOTE_CANNOT_POST = 'কোনো যুক্ত চ্যানেল বা পোস্টের সময় নেই: পোস্টের সারি থেকে সরানো হলো';
export const NOTE_POSTED = 'পোস্ট শেষ';
export const NOTE_POSTED_NOWHERE = 'কোথাও পোস্ট হয়নি';

export const SPEND_SCHEMA = `CREATE TABLE IF NOT EXISTS content_autopilot_spend (
  brand_id TEXT NOT NULL,
  day TEXT NOT NULL,
  usd REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (brand_id, day)
)`;

export type StartRender = (userId: string, videoId: string, autofix: boolean) => void;

export interface AutopilotDeps {
  ctx: DevContext;
  store: Store;
  poster: Poster;
  startRender: StartRender;
}

export const fail = (status: number, error: string, message: string): FunctionResult => ({
  status,
  body: { error, message },
});

/** Trusted: "auto", or trusted_at set and not older than trust_since. */
export function trusted(brand: Rec): boolean {
  if (str(brand.autopilot) === 'auto') return true;
  const at = str(brand.trusted_at);
  if (at === '') return false;
  const since = str(brand.trust_since);
  return since === '' || Date.parse(at) >= Date.parse(since);
}

export class Autopilot {
  constructor(private readonly d: AutopilotDeps) {}

  private get now(): number {
    return this.d.ctx.now();
  }

  private iso(ms = this.now): string {
    return new Date(ms).toISOString();
  }

  // ---- log and budget ----

  private logRow(brand: Rec): Rec {
    const day = dhakaDay(this.now);
    const found = this.d.store.row('content_autopilot_log', { brand_id: str(brand.id), day });
    if (found) return found;
    const id = this.d.store.insert('content_autopilot_log', {
      user_id: str(brand.user_id),
      brand_id: str(brand.id),
      day,
      lines: [],
      counts: { posts: {}, renders: 0, approvals: 0 },
      paused: false,
    });
    return this.d.store.row('content_autopilot_log', { id }) ?? {};
  }

  /** Adds a line to the brand's log of today; `count` bumps one of the day's counts. */
  log(
    brand: Rec,
    text: string,
    count?: { key: 'renders' | 'approvals' } | { post: string },
    paused?: boolean,
  ): void {
    const row = this.logRow(brand);
    const lines = [...(Array.isArray(row.lines) ? row.lines : []), { at: this.iso(), text }].slice(
      -LOG_LINES_KEPT,
    );
    const counts = rec(row.counts);
    const next: Rec = {
      posts: { ...rec(counts.posts) },
      renders: Number(counts.renders) || 0,
      approvals: Number(counts.approvals) || 0,
    };
    if (count && 'key' in count) next[count.key] = (Number(next[count.key]) || 0) + 1;
    if (count && 'post' in count) {
      const posts = rec(next.posts);
      posts[count.post] = (Number(posts[count.post]) || 0) + 1;
    }
    const fields: Rec = { lines, counts: next };
    if (paused !== undefined) fields.paused = paused;
    this.d.store.update('content_autopilot_log', str(row.id), fields);
  }

  spent(brandId: string): number {
    const r = this.d.ctx.db
      .prepare('SELECT usd FROM content_autopilot_spend WHERE brand_id = ? AND day = ?')
      .get(brandId, dhakaDay(this.now)) as { usd: number } | undefined;
    return r?.usd ?? 0;
  }

  charge(brandId: string, usd: number): void {
    this.d.ctx.db
      .prepare(
        'INSERT INTO content_autopilot_spend (brand_id, day, usd) VALUES (?, ?, ?) ON CONFLICT (brand_id, day) DO UPDATE SET usd = usd + excluded.usd',
      )
      .run(brandId, dhakaDay(this.now), usd);
  }

  // ---- the run ----

  /** One run over every active brand with its autopilot on (or over one user's). */
  async run(userId?: string): Promise<string[]> {
    const brands = this.d.store
      .rows('content_brands', userId ? { user_id: userId } : {}, 'ORDER BY created_at')
      .filter((b) => b.active === true && ['approve', 'auto'].includes(str(b.autopilot)));
    for (const b of brands) {
      try {
        await this.runBrand(b);
      } catch (e) {
        this.d.ctx.log(`autopilot ${str(b.id)}: ${(e as Error).message}`);
      }
    }
    return brands.map((b) => str(b.id));
  }

  private pipeline(brand: Rec): Rec[] {
    return this.d.store
      .rows('content_videos', { brand_id: str(brand.id), user_id: str(brand.user_id) })
      .filter((v) => ['making', 'waiting', 'scheduled'].includes(str(rec(v.autopilot).state)));
  }

  private async runBrand(brand: Rec): Promise<void> {
    this.postDue(brand);
    const learnedAt = Date.parse(str(rec(brand.insights).at));
    const learnedToday = Number.isFinite(learnedAt) && dhakaDay(learnedAt) === dhakaDay(this.now);
    if (dhakaWeekday(this.now) === 0 && !learnedToday) {
      const insights = learnBrand(this.d.store, this.d.poster, brand, this.now);
      this.d.store.update('content_brands', str(brand.id), { insights, updated_at: this.iso() });
      this.log(brand, `সাপ্তাহিক শেখা: ${insights.videos}টা ভিডিও, ${insights.views} ভিউ`);
    }
    const perDay = Math.max(0, Math.trunc(Number(brand.posts_per_day) || 0));
    if (this.pipeline(brand).length >= perDay) return;
    const budget = Math.max(0, Number(brand.budget_usd_day) || 0);
    const spent = this.spent(str(brand.id));
    const row = this.logRow(brand);
    if (spent + NEW_VIDEO_ESTIMATE_USD > budget) {
      if (row.paused !== true) {
        this.log(
          brand,
          `আজকের বাজেট শেষ ($${spent.toFixed(3)} / $${budget.toFixed(2)}): নতুন ভিডিও বানানো বন্ধ`,
          undefined,
          true,
        );
      }
      return;
    }
    await this.makeVideo(brand);
  }

  private async newIdea(brand: Rec): Promise<Idea | null> {
    const recent = this.d.store
      .rows(
        'content_videos',
        { brand_id: str(brand.id), user_id: str(brand.user_id) },
        'ORDER BY created_at DESC LIMIT 100',
      )
      .map((v) => str(v.topic));
    const user: AuthedUser = { id: str(brand.user_id) };
    const reply = await this.d.ctx.callFunction('ai-gateway', user, {
      model: 'orvo-fast',
      feature: 'chat',
      messages: buildIdeaPrompt(brand, recent, 1, 'short'),
      max_tokens: 4096,
    });
    this.charge(str(brand.id), COST_AI_CALL_USD);
    const choice = rec(
      Array.isArray(rec(reply.body).choices) ? (rec(reply.body).choices as unknown[])[0] : null,
    );
    const text = str(rec(choice.message).content);
    if ((reply.status ?? 200) !== 200) {
      this.log(brand, `AI আইডিয়া দিল না (${reply.status ?? 0})`);
      return null;
    }
    return parseIdeas(text)[0] ?? null;
  }

  private async makeVideo(brand: Rec): Promise<void> {
    const idea = await this.newIdea(brand);
    if (!idea) {
      this.log(brand, 'AI থেকে কাজের আইডিয়া পাওয়া যায়নি');
      return;
    }
    const { topic, hook, ...plan } = idea;
    const id = this.d.store.insert('content_videos', {
      user_id: str(brand.user_id),
      brand_id: str(brand.id),
      topic,
      hook,
      format: 'short',
      plan,
      status: 'approved',
      autopilot: { state: 'making', note: 'অটোপাইলট বানাচ্ছে' },
      posts: {},
      metrics: {},
      updated_at: this.iso(),
    });
    this.log(brand, `নতুন ভিডিও বানানো শুরু: "${topic}"`, { key: 'renders' });
    this.d.startRender(str(brand.user_id), id, true);
  }

  /**
   * Posts the scheduled videos whose time has come, platform by platform. A platform that
   * refuses is tried again at its next slot, up to MAX_POST_TRIES; a video posted nowhere in the
   * end is recorded as failed with the platforms' reasons, and one with nothing left to post to
   * leaves the queue so it no longer holds a place of the day.
   */
  private postDue(brand: Rec): void {
    for (const v of this.pipeline(brand)) {
      const ap = rec(v.autopilot);
      if (str(ap.state) !== 'scheduled') continue;
      const at = rec(ap.post_at);
      if (Object.keys(at).length === 0) {
        this.unschedule(brand, v);
        continue;
      }
      const due = Object.keys(at).filter((p) => Number(at[p]) <= this.now);
      if (due.length === 0) continue;
      const results = this.d.poster.post(str(v.user_id), v, due);
      for (const r of results) this.logResult(brand, v, r);
      const left: Rec = {};
      for (const p of Object.keys(at)) if (!due.includes(p)) left[p] = at[p];
      const tries: Rec = { ...rec(ap.tries) };
      const errors: Rec = { ...rec(ap.errors) };
      for (const r of results) {
        if (r.ok) {
          delete errors[r.platform];
          continue;
        }
        const n = (Number(tries[r.platform]) || 0) + 1;
        tries[r.platform] = n;
        errors[r.platform] = r.error ?? 'unknown';
        const retry = n < MAX_POST_TRIES ? this.slotFor(brand, str(v.id), r.platform) : null;
        if (retry !== null) left[r.platform] = retry;
      }
      const reasons = Object.entries(errors)
        .map(([p, e]) => `${p}: ${str(e)}`)
        .join('; ');
      const posted = Object.keys(rec(this.d.store.video(str(v.user_id), str(v.id))?.posts));
      let next: Rec;
      if (Object.keys(left).length > 0) {
        next = {
          state: 'scheduled',
          post_at: left,
          note: reasons === '' ? str(ap.note) : `পোস্ট হয়নি (${reasons}); আবার চেষ্টা হবে`,
        };
      } else if (posted.length > 0) {
        next = {
          state: 'done',
          post_at: {},
          note: reasons === '' ? NOTE_POSTED : `${NOTE_POSTED}; হয়নি: ${reasons}`,
        };
      } else {
        next = { state: 'failed', post_at: {}, note: `${NOTE_POSTED_NOWHERE}: ${reasons}` };
        this.log(brand, `"${str(v.topic)}" কোথাও পোস্ট হয়নি, আর চেষ্টা হবে না (${reasons})`);
      }
      this.d.store.saveVideo(str(v.id), { autopilot: { ...ap, ...next, tries, errors } });
    }
  }

  /** Takes a scheduled video that cannot be posted out of the queue, with a note. */
  private unschedule(brand: Rec, video: Rec): void {
    this.d.store.saveVideo(str(video.id), {
      autopilot: { ...rec(video.autopilot), state: 'failed', note: NOTE_CANNOT_POST, post_at: {} },
    });
    this.log(brand, `"${str(video.topic)}": ${NOTE_CANNOT_POST}`);
  }

  private logResult(brand: Rec, v: Rec, r: PostResult): void {
    if (r.ok) this.log(brand, `${r.platform}-এ পোস্ট হলো: "${str(v.topic)}"`, { post: r.platform });
    else this.log(brand, `${r.platform}-এ পোস্ট হয়নি: "${str(v.topic)}" (${r.error ?? 'unknown'})`);
  }

  /** The platform's next post time that no other video of the brand holds. */
  private slotFor(brand: Rec, videoId: string, platform: string): number | null {
    const perDay = Math.max(0, Math.trunc(Number(brand.posts_per_day) || 0));
    const others = this.pipeline(brand).filter((v) => str(v.id) !== videoId);
    const taken = new Set(others.map((v) => Number(rec(rec(v.autopilot).post_at)[platform])));
    const times = postTimes(rec(brand.post_times)[platform], DEFAULT_POST_TIMES, perDay);
    return nextSlot(times, this.now, taken);
  }

  /** Post times of every connected platform, each slot taken by at most one video. */
  private schedule(brand: Rec, videoId: string): { post_at: Rec; next: number | null } {
    const postAt: Rec = {};
    let next: number | null = null;
    for (const platform of this.d.store.connected(str(brand.id))) {
      const at = this.slotFor(brand, videoId, platform);
      if (at === null) continue;
      postAt[platform] = at;
      next = next === null ? at : Math.min(next, at);
    }
    return { post_at: postAt, next };
  }

  private scheduleVideo(brand: Rec, video: Rec, note: string): number | null {
    const s = this.schedule(brand, str(video.id));
    if (s.next === null) {
      // Nowhere or no time to post: queued, it would hold the day's place for good.
      this.unschedule(brand, video);
      return null;
    }
    this.d.store.saveVideo(str(video.id), {
      autopilot: {
        ...rec(video.autopilot),
        state: 'scheduled',
        note,
        post_at: s.post_at,
        tries: {},
        errors: {},
      },
    });
    this.log(brand, `"${str(video.topic)}" পোস্ট হবে ${this.iso(s.next)}`);
    return s.next;
  }

  /** After a video of the autopilot was rendered and reviewed (or failed). */
  finished(userId: string, videoId: string): void {
    const video = this.d.store.video(userId, videoId);
    if (!video || str(rec(video.autopilot).state) !== 'making') return;
    const brand = this.d.store.brand(userId, str(video.brand_id));
    if (!brand) return;
    const media = rec(video.media);
    const ap = rec(video.autopilot);
    if (str(media.status) !== 'ready') {
      this.d.store.saveVideo(videoId, {
        autopilot: { ...ap, state: 'failed', note: str(media.error) },
      });
      this.log(brand, `"${str(video.topic)}" বানানো যায়নি: ${str(media.error)}`);
      return;
    }
    const score = Number(rec(media.review).overall);
    if (!Number.isFinite(score) || score < SKIP_BELOW) {
      this.d.store.saveVideo(videoId, {
        autopilot: { ...ap, state: 'skipped', note: `নম্বর ${score}` },
      });
      this.log(brand, `"${str(video.topic)}" বাদ: নম্বর ${score} (${SKIP_BELOW}-এর কম)`);
      return;
    }
    if (trusted(brand)) {
      this.scheduleVideo(brand, video, `নম্বর ${score}`);
      return;
    }
    this.d.store.saveVideo(videoId, {
      autopilot: { ...ap, state: 'waiting', note: `নম্বর ${score}` },
    });
    const fresh = this.d.store.video(userId, videoId) ?? video;
    this.upsertApproval(brand, fresh, 'new');
    this.log(brand, `"${str(video.topic)}" অনুমোদনের অপেক্ষায় (নম্বর ${score})`, { key: 'approvals' });
  }

  private upsertApproval(brand: Rec, video: Rec, status: 'new' | 'done'): void {
    const data = makeApprovalRecord(video, str(brand.name), this.d.store.connected(str(brand.id)));
    const existing = this.d.store.row('owner_inbox', {
      user_id: str(brand.user_id),
      kind: 'approval',
      source: 'content',
      external_id: str(video.id),
    });
    const fields = {
      kind: 'approval',
      title: `অনুমোদন চাই: ${str(video.topic)}`,
      status,
      data,
      score: data.score,
      updated_at: this.iso(),
    };
    if (existing) this.d.store.update('owner_inbox', str(existing.id), fields);
    else {
      this.d.store.insert('owner_inbox', {
        ...fields,
        user_id: str(brand.user_id),
        source: 'content',
        external_id: str(video.id),
      });
    }
  }

  /** Good approvals in a row since trust was last reset; enough of them make the brand trusted. */
  private updateTrust(brand: Rec): void {
    const after = Math.trunc(Number(brand.trusted_after) || 0);
    if (after <= 0 || trusted(brand)) return;
    const since = str(brand.trust_since) === '' ? 0 : Date.parse(str(brand.trust_since));
    const decisions = this.d.store
      .rows('content_videos', { brand_id: str(brand.id), user_id: str(brand.user_id) })
      .map((v) => rec(rec(v.autopilot).decision))
      .filter((d) => Date.parse(str(d.at)) >= since)
      .sort((a, b) => Date.parse(str(b.at)) - Date.parse(str(a.at)));
    let streak = 0;
    for (const d of decisions) {
      if (d.action !== 'approve' || d.good !== true) break;
      streak++;
    }
    if (streak >= after) {
      this.d.store.update('content_brands', str(brand.id), {
        trusted_at: this.iso(),
        updated_at: this.iso(),
      });
      this.log(brand, `${streak}টা ভালো ভিডিও পরপর অনুমোদিত: এখন থেকে নিজেই পোস্ট করবে`);
    }
  }

  // ---- the owner's decision ----

  async decide(user: AuthedUser, body: Rec): Promise<FunctionResult> {
    const action = body.action;
    if (action !== 'approve' && action !== 'redo' && action !== 'reject') {
      return fail(400, 'invalid_request', 'action must be approve, redo or reject');
    }
    if (typeof body.video_id !== 'string' || body.video_id === '') {
      return fail(400, 'invalid_request', 'video_id is required');
    }
    const when = body.when === 'now' ? 'now' : 'next';
    const video = this.d.store.video(user.id, body.video_id);
    const brand = video ? this.d.store.brand(user.id, str(video.brand_id)) : null;
    if (!video || !brand) return fail(404, 'not_found', TEXT_NO_VIDEO);
    const ap = rec(video.autopilot);
    if (str(ap.state) !== 'waiting') {
      return fail(409, 'not_waiting', TEXT_NOT_WAITING);
    }
    // Queued with nowhere to post, it would wait for ever and hold the day's place.
    if (
      action === 'approve' &&
      when === 'next' &&
      this.d.store.connected(str(brand.id)).length === 0
    ) {
      return fail(409, 'no_channel', TEXT_NO_CHANNEL);
    }
    const good = Number(rec(rec(video.media).review).overall) >= GOOD_SCORE;
    const decision = { action, when, good, at: this.iso() };
    this.upsertApproval(brand, video, 'done');
    const topic = str(video.topic);
    if (action === 'reject') {
      this.d.store.saveVideo(str(video.id), {
        status: 'rejected',
        autopilot: { ...ap, state: 'failed', note: 'মালিক বাদ দিয়েছেন', decision },
      });
      this.log(brand, `"${topic}" বাদ দেওয়া হলো`);
      return { body: { ok: true, action } };
    }
    if (action === 'redo') {
      this.d.store.saveVideo(str(video.id), {
        autopilot: { ...ap, state: 'making', note: 'আবার বানানো হচ্ছে', decision },
      });
      const idea = await this.newIdea(brand);
      if (idea) {
        const { topic: t, hook, ...plan } = idea;
        this.d.store.saveVideo(str(video.id), { topic: t, hook, plan, media: null });
      }
      this.log(brand, `"${topic}" আবার বানানো হচ্ছে`, { key: 'renders' });
      this.d.startRender(user.id, str(video.id), true);
      return { body: { ok: true, action } };
    }
    this.d.store.saveVideo(str(video.id), { autopilot: { ...ap, decision } });
    const decided = this.d.store.video(user.id, str(video.id)) ?? video;
    let reply: Rec;
    if (when === 'now') {
      const results = this.d.poster.post(user.id, decided, null);
      for (const r of results) this.logResult(brand, decided, r);
      this.d.store.saveVideo(str(video.id), {
        autopilot: {
          ...rec(decided.autopilot),
          state: results.some((r) => r.ok) ? 'done' : 'failed',
          note: results.some((r) => r.ok) ? NOTE_POSTED : NOTE_POSTED_NOWHERE,
        },
      });
      reply = { ok: true, action, results };
    } else {
      const next = this.scheduleVideo(brand, decided, 'মালিক অনুমোদন দিয়েছেন');
      reply = { ok: true, action, ...(next === null ? {} : { next_at: this.iso(next) }) };
    }
    this.updateTrust(this.d.store.brand(user.id, str(brand.id)) ?? brand);
    return { body: reply };
  }
}
