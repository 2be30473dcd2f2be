// The content plugin: rendering, review, posting, learning and the autopilot.
//
// POST /functions/v1/content-render {video_id, autofix} → {seconds, round}; renders in the
//   background, one job at a time, taking accounts in turn; a video already being rendered
//   answers 409, a fourth waiting render of one account 429. Deleting a video stops its render
//   and removes its files; a new render's old files go once it has ended.
// POST /functions/v1/content-review {video_id, autofix} → {review, next?}: `next` when weak
//   scenes were fixed and a new render started.
// POST /functions/v1/content-post {video_id, platforms?} → {results}: the asked platforms, else
//   every connected channel; the post page is GET /__platform/{platform}/{id}.
// POST /functions/v1/content-learn {brand_id?} → {brands: [{brand_id, insights}]}.
// POST /functions/v1/content-autopilot {} → runs now; {action, video_id, when} → the decision.
// GET /storage/v1/object/public/renders/{name}: the rendered files, with byte ranges.
// Test routes (--test only, POST):
//   /__test/content-connect {brand_id, platforms?, connected?}: marks channels connected.
//   /__test/content-fail-post {platform, on}: posts to that platform fail while on.
//   /__test/content-settle {}: runs a due autopilot tick, waits until no job is left → {jobs}.
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { join } from 'node:path';
import { TEXT_BAD_REQUEST, TEXT_SIGNED_OUT } from '../auth';
import type { AuthedUser, FunctionRequest, FunctionResult, PluginFactory } from '../plugin';
import {
  Autopilot,
  SPEND_SCHEMA,
  TICK_MS,
  COST_RENDER_SECOND_USD,
  TEXT_NO_VIDEO,
  fail,
} from './autopilot';
import { learnBrand } from './learn';
import { POSTS_SCHEMA, Poster, isPlatform } from './post';
import { ProgramMissing } from './proc';
import {
  SCENE_IMAGES_ERROR,
  fontFilesOf,
  renderVideo,
  scenesOf,
  speakTo,
  speakerVoice,
  totalSeconds,
  wavSeconds,
  randomName,
  type Format,
  type RenderSettings,
} from './render';
import { applyFixes, reviewScenes, type Review } from './review';
import { sendRanged } from './serve';
import { PLATFORM_IDS } from './shared';
import { Store, isRecord, rec, str, type Rec } from './store';

export const RENDERS_PREFIX = '/storage/v1/object/public/renders/';
export const MAX_ROUNDS = 3;
export const TEXT_NO_SCENES = 'the plan has no scenes';
// What the studio shows the owner word for word, so in Bangla.
export const TEXT_VIDEO_BUSY = 'ভিডিওটা এখন বানানো হচ্ছে: শেষ হলে আবার চেষ্টা করুন।';
export const TEXT_NOT_RENDERED = 'ভিডিওটা এখনও বানানো হয়নি।';
export const TEXT_NO_BRAND = 'ব্র্যান্ডটা পাওয়া যায়নি।';
export const TEXT_INTERRUPTED = 'interrupted';
export const TEXT_RENDER_QUEUE_FULL =
  'আপনার কয়েকটা ভিডিও বানানোর অপেক্ষায় আছে। সেগুলো শেষ হলে আবার চেষ্টা করুন।';
/** Renders one account may have waiting (besides the one running). */
export const MAX_WAITING_PER_ACCOUNT = 3;
const RENDER_NAME = /^[0-9a-f]{32}\.(mp4|jpg)$/;
const SETTLE_TIMEOUT_MS = 10 * 60_000;
/** Which owner's video each rendered file was made for. */
const RENDER_FILES_SCHEMA = `CREATE TABLE IF NOT EXISTS content_render_files (
  name TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  video_id TEXT NOT NULL
)`;

export interface ContentOptions {
  ffmpeg?: string;
  espeak?: string;
  /** Frame sizes, e.g. smaller ones for quick tests. */
  size?: Partial<RenderSettings['size']>;
  fps?: number;
  /** Poll interval of the autopilot clock in real milliseconds. */
  pollMs?: number;
}

function sizeFromEnv(name: string, fallback: readonly [number, number]): readonly [number, number] {
  const m = /^(\d{2,4})x(\d{2,4})$/.exec(process.env[name] ?? '');
  if (!m) return fallback;
  // Even sizes: H.264 with 4:2:0 needs them.
  return [Number(m[1]) & ~1, Number(m[2]) & ~1];
}

interface Job {
  userId: string;
  videoId: string;
  autofix: boolean;
  /** Stops this job alone (its video was deleted). */
  stop: AbortController;
}

export interface JobStat {
  video_id: string;
  round: number;
  ms: number;
  seconds: number;
  ok: boolean;
  peak_kb: number;
}

export function createContentPlugin(o: ContentOptions = {}): PluginFactory {
  return (ctx) => {
    const fontsDir = '/usr/share/fonts/truetype/noto';
    const font = 'Noto Sans Bengali';
    const settings: RenderSettings = {
      ffmpeg: o.ffmpeg ?? process.env.ORVO_FFMPEG ?? 'ffmpeg',
      espeak: o.espeak ?? process.env.ORVO_ESPEAK ?? 'espeak-ng',
      fontsDir,
      fontFiles: fontFilesOf(fontsDir, font),
      font,
      size: {
        short: o.size?.short ?? sizeFromEnv('ORVO_RENDER_SHORT_SIZE', [540, 960]),
        long: o.size?.long ?? sizeFromEnv('ORVO_RENDER_LONG_SIZE', [960, 540]),
      },
      fps: o.fps ?? 25,
    };
    const rendersDir = join(ctx.dataDir, 'renders');
    const workDir = join(ctx.dataDir, 'content-work');
    rmSync(workDir, { recursive: true, force: true });
    mkdirSync(rendersDir, { recursive: true });
    const nowIso = (): string => new Date(ctx.now()).toISOString();
    const store = new Store(ctx.db, nowIso);
    const poster = new Poster(ctx.db, store, ctx.now, ctx.baseUrl);
    ctx.db.exec(POSTS_SCHEMA);
    ctx.db.exec(SPEND_SCHEMA);
    ctx.db.exec(RENDER_FILES_SCHEMA);

    // A render cut short by a restart will never finish: say so instead of "rendering" forever.
    for (const v of ctx.db
      .prepare("SELECT id FROM content_videos WHERE json_extract(media, '$.status') = 'rendering'")
      .all() as { id: string }[]) {
      const row = store.row('content_videos', { id: v.id });
      if (!row) continue;
      const ap = rec(row.autopilot);
      store.saveVideo(v.id, {
        status: 'failed',
        media: { ...rec(row.media), status: 'failed', error: TEXT_INTERRUPTED },
        ...(str(ap.state) === 'making'
          ? { autopilot: { ...ap, state: 'failed', note: TEXT_INTERRUPTED } }
          : {}),
      });
    }
    // A review cut short leaves a rendered video: it is ready.
    ctx.db.prepare("UPDATE content_videos SET status = 'ready' WHERE status = 'review'").run();

    /** Waiting renders per account; accounts take turns in the order they first queued. */
    const waiting = new Map<string, Job[]>();
    let running: Job | null = null;
    /** The files of a video's last render, removed once its new render has ended. */
    const replaced = new Map<string, { userId: string; media: Rec }>();
    /** Videos deleted (by any route, a brand's deletion too), handled after the statement. */
    let deleted: { id: string; userId: string; media: Rec }[] = [];
    let closed = false;
    const abort = new AbortController();
    const stats: JobStat[] = [];
    let idleWaiters: (() => void)[] = [];
    const spoken = new Map<string, number>();

    const waitingCount = (): number => [...waiting.values()].reduce((n, q) => n + q.length, 0);
    const busy = (videoId: string): boolean =>
      running?.videoId === videoId ||
      [...waiting.values()].some((q) => q.some((j) => j.videoId === videoId));
    const queueFull = (userId: string): boolean =>
      (waiting.get(userId)?.length ?? 0) >= MAX_WAITING_PER_ACCOUNT;

    /** The account whose render ran last: it waits behind the others for its next one. */
    let lastUser: string | null = null;
    /** The next job: the first account in line gives one and goes to the back of the line. */
    const nextJob = (): Job | undefined => {
      const again = lastUser === null ? undefined : waiting.get(lastUser);
      if (again && waiting.size > 1) {
        waiting.delete(lastUser!);
        waiting.set(lastUser!, again);
      }
      for (const [userId, jobs] of waiting) {
        waiting.delete(userId);
        const job = jobs.shift();
        if (jobs.length > 0) waiting.set(userId, jobs);
        if (job) return job;
      }
      return undefined;
    };

    /** Files this video's render made that no stored video names any more. */
    const removeUnreferenced = (userId: string, videoId: string, media: Rec | undefined): void => {
      if (!media) return;
      const named = ctx.db.prepare(
        'SELECT 1 FROM content_videos WHERE instr(media, ?) > 0 LIMIT 1',
      );
      const free: Rec = {};
      for (const key of ['video_url', 'thumb_url']) {
        const url = str(media[key]);
        if (!named.get(url.slice(url.lastIndexOf('/') + 1))) free[key] = url;
      }
      removeFiles(userId, videoId, free);
    };

    const finishReplaced = (videoId: string): void => {
      const old = replaced.get(videoId);
      replaced.delete(videoId);
      if (old) removeUnreferenced(old.userId, videoId, old.media);
    };

    const handleDeleted = (): void => {
      const gone = deleted;
      deleted = [];
      if (closed) return;
      for (const { id, userId, media } of gone) {
        for (const [userId, jobs] of waiting) {
          const left = jobs.filter((j) => j.videoId !== id);
          if (left.length > 0) waiting.set(userId, left);
          else waiting.delete(userId);
        }
        if (running?.videoId === id) running.stop.abort();
        removeUnreferenced(userId, id, media);
        finishReplaced(id);
      }
    };
    // A temporary trigger belongs to this connection alone: other programs opening the database
    // never meet a function they lack.
    ctx.db.function('content_video_deleted', (id: unknown, userId: unknown, media: unknown) => {
      let parsed: unknown = null;
      try {
        parsed = typeof media === 'string' ? JSON.parse(media) : null;
      } catch {
        parsed = null;
      }
      if (deleted.length === 0) setImmediate(handleDeleted);
      deleted.push({ id: String(id), userId: String(userId), media: rec(parsed) });
      return null;
    });
    ctx.db.exec(`CREATE TEMP TRIGGER IF NOT EXISTS content_video_gone
      AFTER DELETE ON main.content_videos
      BEGIN SELECT content_video_deleted(old.id, old.user_id, old.media); END`);

    const autopilot = new Autopilot({
      ctx,
      store,
      poster,
      startRender: (u, v, a) => startRender(u, v, a, 1),
    });

    function startRender(userId: string, videoId: string, autofix: boolean, round: number): void {
      const video = store.video(userId, videoId);
      if (!video) return;
      const format: Format = video.format === 'long' ? 'long' : 'short';
      const seconds = totalSeconds(scenesOf(video.plan, format));
      // A fresh render replaces the files of the last one once it has ended (they stay served
      // until then); fix rounds keep them until they end.
      if (round === 1) {
        const last = replaced.get(videoId);
        if (last) removeUnreferenced(last.userId, videoId, last.media);
        replaced.set(videoId, { userId, media: rec(video.media) });
      }
      const keep = round > 1 ? rec(video.media) : {};
      store.saveVideo(videoId, {
        status: 'making',
        media: { ...keep, status: 'rendering', round, seconds },
      });
      const jobs = waiting.get(userId) ?? [];
      jobs.push({ userId, videoId, autofix, stop: new AbortController() });
      waiting.set(userId, jobs);
      pump();
    }

    function pump(): void {
      if (running || closed) return;
      const job = nextJob();
      lastUser = job?.userId ?? null;
      if (!job) {
        const waiters = idleWaiters;
        idleWaiters = [];
        for (const w of waiters) w();
        return;
      }
      running = job;
      runJob(job)
        .catch((e: unknown) => ctx.log(`content render: ${(e as Error).message}`))
        .finally(() => {
          running = null;
          if (!closed && !busy(job.videoId)) finishReplaced(job.videoId);
          pump();
        });
    }

    // Rendered addresses are public (post pages, approvals), so whatever a record names, only
    // files made for this same video of this same owner are ever deleted.
    function removeFiles(userId: string, videoId: string, media: Rec): void {
      const forget = ctx.db.prepare(
        'DELETE FROM content_render_files WHERE name = ? AND user_id = ? AND video_id = ?',
      );
      for (const url of [str(media.video_url), str(media.thumb_url)]) {
        const name = url.slice(url.lastIndexOf('/') + 1);
        if (!RENDER_NAME.test(name)) continue;
        if (forget.run(name, userId, videoId).changes > 0) {
          rmSync(join(rendersDir, name), { force: true });
        }
      }
    }

    async function spokenSeconds(voice: string, text: string): Promise<number> {
      const key = `${voice}\n${text}`;
      const known = spoken.get(key);
      if (known !== undefined) return known;
      const dir = join(workDir, randomName());
      mkdirSync(dir, { recursive: true });
      try {
        await speakTo(settings, voice, text, dir, 'line.wav', abort.signal);
        const s = wavSeconds(readFileSync(join(dir, 'line.wav')));
        if (spoken.size > 2000) spoken.clear();
        spoken.set(key, s);
        return s;
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    }

    async function review(video: Rec, brand: Rec, round: number): Promise<Review> {
      const format: Format = video.format === 'long' ? 'long' : 'short';
      const [width, height] = settings.size[format];
      return reviewScenes({
        scenes: scenesOf(video.plan, format),
        format,
        hook: str(video.hook),
        topic: str(video.topic),
        width,
        height,
        round,
        spokenSeconds: (sc) => spokenSeconds(speakerVoice(brand, sc.speaker, sc.voice), sc.voice),
      });
    }

    /**
     * Reviews a rendered video; with autofix and weak scenes left (below the last round) it
     * writes the fixes into the plan and starts the next round. Returns that round, if any.
     */
    async function reviewAndFix(
      job: Job,
      video: Rec,
      brand: Rec,
    ): Promise<{ review: Review; next: number | null }> {
      const media = rec(video.media);
      const round = Number(media.round) || 1;
      store.saveVideo(job.videoId, { status: 'review' });
      let result: Review;
      try {
        result = await review(video, brand, round);
      } catch (e) {
        store.saveVideo(job.videoId, { status: 'ready' });
        throw e;
      }
      if (closed) return { review: result, next: null };
      const fresh = store.video(job.userId, job.videoId);
      if (!fresh) return { review: result, next: null };
      const reviewed = { ...rec(fresh.media), review: result };
      if (job.autofix && result.verdict !== 'pass' && round < MAX_ROUNDS) {
        store.saveVideo(job.videoId, {
          plan: applyFixes(rec(fresh.plan), result),
          media: reviewed,
        });
        startRender(job.userId, job.videoId, true, round + 1);
        return { review: result, next: round + 1 };
      }
      store.saveVideo(job.videoId, { status: 'ready', media: reviewed });
      return { review: result, next: null };
    }

    async function runJob(job: Job): Promise<void> {
      const video = store.video(job.userId, job.videoId);
      if (!video) return;
      const brand = store.brand(job.userId, str(video.brand_id)) ?? {};
      const media = rec(video.media);
      const round = Number(media.round) || 1;
      const format: Format = video.format === 'long' ? 'long' : 'short';
      const scenes = scenesOf(video.plan, format);
      const started = Date.now();
      const stat: JobStat = {
        video_id: job.videoId,
        round,
        ms: 0,
        seconds: totalSeconds(scenes),
        ok: false,
        peak_kb: 0,
      };
      let made;
      try {
        if (scenes.length === 0) throw new Error(TEXT_NO_SCENES);
        made = await renderVideo(
          settings,
          { brand, plan: rec(video.plan), format, scenes },
          workDir,
          rendersDir,
          AbortSignal.any([abort.signal, job.stop.signal]),
        );
      } catch (e) {
        if (closed) return;
        const error =
          e instanceof ProgramMissing ? e.message : (e as Error).message || 'render failed';
        ctx.log(`content render ${job.videoId}: ${error}`);
        stats.push({ ...stat, ms: Date.now() - started });
        if (store.video(job.userId, job.videoId)) {
          store.saveVideo(job.videoId, {
            status: 'failed',
            media: { ...media, status: 'failed', error, round },
          });
          autopilot.finished(job.userId, job.videoId);
        }
        return;
      }
      const own = ctx.db.prepare(
        'INSERT OR REPLACE INTO content_render_files (name, user_id, video_id) VALUES (?, ?, ?)',
      );
      for (const name of [made.video, made.poster]) own.run(name, job.userId, job.videoId);
      stat.ms = Date.now() - started;
      stat.ok = true;
      stat.peak_kb = made.peakKb;
      stats.push(stat);
      if (stats.length > 100) stats.shift();
      const base = `${ctx.baseUrl()}${RENDERS_PREFIX}`;
      const current = store.video(job.userId, job.videoId);
      if (closed || !current) {
        removeFiles(job.userId, job.videoId, { video_url: made.video, thumb_url: made.poster });
        return;
      }
      removeFiles(job.userId, job.videoId, rec(current.media));
      if (rec(current.autopilot).state === 'making') {
        autopilot.charge(str(current.brand_id), made.seconds * COST_RENDER_SECOND_USD);
      }
      store.saveVideo(job.videoId, {
        media: {
          status: 'ready',
          video_url: base + made.video,
          thumb_url: base + made.poster,
          seconds: made.seconds,
          round,
          scene_images_error: SCENE_IMAGES_ERROR,
          ...(isRecord(rec(current.media).review) ? { review: rec(current.media).review } : {}),
        },
      });
      const rendered = store.video(job.userId, job.videoId);
      if (!rendered) return;
      try {
        const { next } = await reviewAndFix(job, rendered, brand);
        if (next === null) autopilot.finished(job.userId, job.videoId);
      } catch (e) {
        ctx.log(`content review ${job.videoId}: ${(e as Error).message}`);
        autopilot.finished(job.userId, job.videoId);
      }
    }

    const videoId = (body: unknown): string | null =>
      isRecord(body) &&
      typeof body.video_id === 'string' &&
      body.video_id !== '' &&
      body.video_id.length <= 100
        ? body.video_id
        : null;

    const render = (body: unknown, user: AuthedUser): FunctionResult => {
      const id = videoId(body);
      if (!id) return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
      const video = store.video(user.id, id);
      if (!video) return fail(404, 'not_found', TEXT_NO_VIDEO);
      if (busy(id)) return fail(409, 'busy', TEXT_VIDEO_BUSY);
      if (queueFull(user.id)) return fail(429, 'queue_full', TEXT_RENDER_QUEUE_FULL);
      const format: Format = video.format === 'long' ? 'long' : 'short';
      const scenes = scenesOf(video.plan, format);
      if (scenes.length === 0) {
        store.saveVideo(id, {
          status: 'failed',
          media: { status: 'failed', error: TEXT_NO_SCENES, round: 1 },
        });
        return fail(400, 'no_scenes', TEXT_NO_SCENES);
      }
      startRender(user.id, id, rec(body).autofix === true, 1);
      return { body: { ok: true, video_id: id, seconds: totalSeconds(scenes), round: 1 } };
    };

    const reviewFn = async (body: unknown, user: AuthedUser): Promise<FunctionResult> => {
      const id = videoId(body);
      if (!id) return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
      const video = store.video(user.id, id);
      if (!video) return fail(404, 'not_found', TEXT_NO_VIDEO);
      if (busy(id)) return fail(409, 'busy', TEXT_VIDEO_BUSY);
      const media = rec(video.media);
      if (str(media.status) !== 'ready' || str(media.video_url) === '') {
        return fail(409, 'not_rendered', TEXT_NOT_RENDERED);
      }
      const brand = store.brand(user.id, str(video.brand_id)) ?? {};
      const job = {
        userId: user.id,
        videoId: id,
        autofix: rec(body).autofix === true,
        stop: new AbortController(),
      };
      const { review: result, next } = await reviewAndFix(job, video, brand);
      if (next === null) autopilot.finished(user.id, id);
      const seconds = totalSeconds(
        scenesOf(store.video(user.id, id)?.plan, video.format === 'long' ? 'long' : 'short'),
      );
      return {
        body: { review: result, ...(next === null ? {} : { next: { round: next, seconds } }) },
      };
    };

    const post = (body: unknown, user: AuthedUser): FunctionResult => {
      const id = videoId(body);
      if (!id) return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
      const video = store.video(user.id, id);
      if (!video) return fail(404, 'not_found', TEXT_NO_VIDEO);
      const media = rec(video.media);
      if (str(media.status) !== 'ready' || str(media.video_url) === '') {
        return fail(409, 'not_rendered', TEXT_NOT_RENDERED);
      }
      const asked = Array.isArray(rec(body).platforms)
        ? (rec(body).platforms as unknown[]).filter(isPlatform)
        : null;
      const results = poster.post(user.id, video, asked);
      return { body: { results } };
    };

    const learn = (body: unknown, user: AuthedUser): FunctionResult => {
      const b = rec(body);
      if (b.brand_id !== undefined && typeof b.brand_id !== 'string') {
        return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
      }
      const brands =
        typeof b.brand_id === 'string'
          ? store.rows('content_brands', { id: b.brand_id, user_id: user.id })
          : store.rows('content_brands', { user_id: user.id }, 'ORDER BY created_at');
      if (typeof b.brand_id === 'string' && brands.length === 0)
        return fail(404, 'not_found', TEXT_NO_BRAND);
      poster.refreshMetrics();
      const out = brands.map((brand) => {
        const insights = learnBrand(store, poster, brand, ctx.now());
        store.update('content_brands', str(brand.id), { insights, updated_at: nowIso() });
        return { brand_id: str(brand.id), insights };
      });
      return { body: { brands: out } };
    };

    const autopilotFn = async (body: unknown, user: AuthedUser): Promise<FunctionResult> => {
      const b = rec(body);
      if (b.action === undefined && b.video_id === undefined) {
        const ran = await autopilot.run(user.id);
        return { body: { ok: true, brands: ran } };
      }
      if (b.action !== 'redo') return autopilot.decide(user, b);
      if (queueFull(user.id)) return fail(429, 'queue_full', TEXT_RENDER_QUEUE_FULL);
      // A redo clears the video's media before its new render starts: the old files are
      // noted here, to go once the new render has ended.
      const id = typeof b.video_id === 'string' ? b.video_id : '';
      const before = rec(store.video(user.id, id)?.media);
      const out = await autopilot.decide(user, b);
      if ((out.status ?? 200) === 200 && str(replaced.get(id)?.media.video_url) === '') {
        replaced.set(id, { userId: user.id, media: before });
      }
      return out;
    };

    // ---- the autopilot clock ----
    const slot = (): number => Math.floor(ctx.now() / TICK_MS);
    let lastSlot = slot();
    let ticking: Promise<void> | null = null;
    const tickIfDue = (): Promise<void> => {
      if (ticking) return ticking;
      if (slot() === lastSlot || closed) return Promise.resolve();
      lastSlot = slot();
      ticking = (async () => {
        try {
          poster.refreshMetrics();
          await autopilot.run();
        } catch (e) {
          ctx.log(`autopilot: ${(e as Error).message}`);
        } finally {
          ticking = null;
        }
      })();
      return ticking;
    };
    const poll = setInterval(() => void tickIfDue(), o.pollMs ?? 1000);
    poll.unref();

    const idle = (): Promise<void> =>
      running || waitingCount() > 0 ? new Promise((r) => idleWaiters.push(r)) : Promise.resolve();

    const signedIn =
      (fn: (body: unknown, user: AuthedUser) => Promise<FunctionResult> | FunctionResult) =>
      (req: FunctionRequest): Promise<FunctionResult> | FunctionResult =>
        req.user ? fn(req.body, req.user) : fail(401, 'unauthorized', TEXT_SIGNED_OUT);

    const http = async (req: IncomingMessage, res: ServerResponse, url: URL): Promise<boolean> => {
      const path = url.pathname;
      if (req.method !== 'GET' && req.method !== 'HEAD') return false;
      if (path.startsWith(RENDERS_PREFIX)) {
        const name = path.slice(RENDERS_PREFIX.length);
        const type = name.endsWith('.mp4') ? 'video/mp4' : 'image/jpeg';
        if (RENDER_NAME.test(name) && (await sendRanged(req, res, join(rendersDir, name), type)))
          return true;
        res.writeHead(404, { 'content-type': 'application/json' });
        res.end(
          JSON.stringify({ statusCode: '404', error: 'not_found', message: 'Object not found' }),
        );
        return true;
      }
      const m = /^\/__platform\/([a-z]+)\/([0-9a-f]{24})$/.exec(path);
      if (m) {
        const page = poster.page(m[1], m[2]);
        res.writeHead(page ? 200 : 404, {
          'content-type': 'text/html; charset=utf-8',
          'content-security-policy':
            "default-src 'none'; media-src 'self'; style-src 'unsafe-inline'",
          'x-content-type-options': 'nosniff',
        });
        res.end(page ?? 'not found');
        return true;
      }
      return false;
    };

    return {
      name: 'content',
      functions: {
        'content-render': signedIn(render),
        'content-review': signedIn(reviewFn),
        'content-post': signedIn(post),
        'content-learn': signedIn(learn),
        'content-autopilot': signedIn(autopilotFn),
      },
      http,
      testRoutes: {
        'content-connect': (req) => {
          const b = rec(req.body);
          const brand =
            typeof b.brand_id === 'string' ? store.row('content_brands', { id: b.brand_id }) : null;
          if (!brand) return fail(404, 'not_found', TEXT_NO_BRAND);
          const platforms = Array.isArray(b.platforms)
            ? b.platforms.filter(isPlatform)
            : [...PLATFORM_IDS];
          const connected = b.connected !== false;
          for (const platform of platforms) {
            const ch = store.row('content_channels', { brand_id: str(brand.id), platform });
            const fields = {
              connected,
              connected_at: connected ? nowIso() : null,
              account_name: connected ? `${str(brand.name)} (${platform})` : null,
              updated_at: nowIso(),
            };
            if (ch) store.update('content_channels', str(ch.id), fields);
            else
              store.insert('content_channels', {
                ...fields,
                user_id: str(brand.user_id),
                brand_id: str(brand.id),
                platform,
                handle: '',
              });
          }
          return { body: { brand_id: str(brand.id), connected: store.connected(str(brand.id)) } };
        },
        'content-fail-post': (req) => {
          const b = rec(req.body);
          if (!isPlatform(b.platform) || typeof b.on !== 'boolean') {
            return fail(400, 'invalid_request', 'expected {platform, on}');
          }
          if (b.on) poster.failing.add(b.platform);
          else poster.failing.delete(b.platform);
          return { body: { failing: [...poster.failing] } };
        },
        'content-settle': async () => {
          const deadline = Date.now() + SETTLE_TIMEOUT_MS;
          // A tick may start renders and a finished render may schedule posts: settle both.
          for (;;) {
            await tickIfDue();
            await idle();
            if (!ticking && !running && waitingCount() === 0) break;
            if (Date.now() > deadline) return fail(504, 'timeout', 'content jobs did not settle');
          }
          return { body: { jobs: [...stats] } };
        },
      },
      reset: () => {
        waiting.clear();
        poster.failing.clear();
        stats.length = 0;
        lastSlot = slot();
      },
      close: () => {
        closed = true;
        clearInterval(poll);
        abort.abort();
        waiting.clear();
        const waiters = idleWaiters;
        idleWaiters = [];
        for (const w of waiters) w();
      },
    };
  };
}

export const contentPlugin: PluginFactory = createContentPlugin();
