// Posting to the simulated platforms: a connected channel gets a public post page on this server
// that shows the video; views and likes then grow with the server's clock.
import { createHash, randomBytes } from 'node:crypto';
import type Database from 'better-sqlite3';
import { PLATFORM_IDS, platformTexts } from './shared';
import { rec, str, type Rec, type Store } from './store';

export const POSTS_SCHEMA = `CREATE TABLE IF NOT EXISTS content_posts (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  video_id TEXT NOT NULL,
  platform TEXT NOT NULL,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  text TEXT NOT NULL,
  video_url TEXT NOT NULL,
  posted_ms INTEGER NOT NULL
)`;

export const TEXT_NOT_CONNECTED = 'not connected';
export const TEXT_TEST_FAILURE = 'the platform refused the post';

export interface PostResult {
  platform: string;
  ok: boolean;
  url?: string;
  error?: string;
}

export const isPlatform = (p: unknown): p is string =>
  typeof p === 'string' && (PLATFORM_IDS as readonly string[]).includes(p);

/** Views and likes of a post `ms` after it went up: a curve that rises fast, then slowly. */
export function metricsAt(postId: string, ageMs: number): { views: number; likes: number } {
  const seed = createHash('sha256').update(postId).digest().readUInt32BE(0);
  const reach = 300 + (seed % 4700);
  const hours = Math.max(0, ageMs) / 3600_000;
  const views = Math.floor(reach * (1 - Math.exp(-hours / 36)) + hours * 2);
  const likes = Math.floor(views * (0.03 + ((seed >> 8) % 50) / 1000));
  return { views, likes };
}

export class Poster {
  /** Platforms whose next posts fail (a test switch). */
  readonly failing = new Set<string>();

  constructor(
    private readonly db: Database.Database,
    private readonly store: Store,
    private readonly now: () => number,
    private readonly base: () => string,
  ) {}

  /**
   * Posts a rendered video to the asked platforms (known ids only), or to every connected
   * channel when none is asked; each platform's result stands on its own.
   */
  post(userId: string, video: Rec, asked: readonly string[] | null): PostResult[] {
    const brandId = str(video.brand_id);
    const connected = this.store.connected(brandId);
    // A platform named twice posts once.
    const targets = [...new Set(asked && asked.length > 0 ? asked : connected)];
    const media = rec(video.media);
    const texts = platformTexts(video, targets);
    const results: PostResult[] = [];
    const posts: Rec = { ...rec(video.posts) };
    const metrics: Rec = { ...rec(video.metrics) };
    for (const platform of targets) {
      if (!connected.includes(platform)) {
        results.push({ platform, ok: false, error: TEXT_NOT_CONNECTED });
        continue;
      }
      if (this.failing.has(platform)) {
        results.push({ platform, ok: false, error: TEXT_TEST_FAILURE });
        continue;
      }
      const id = randomBytes(12).toString('hex');
      const url = `${this.base()}/__platform/${platform}/${id}`;
      const t = texts[platform] ?? { text: '' };
      this.db
        .prepare(
          'INSERT INTO content_posts (id, user_id, video_id, platform, url, title, text, video_url, posted_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
        )
        .run(
          id,
          userId,
          str(video.id),
          platform,
          url,
          t.title ?? str(video.topic),
          t.text,
          str(media.video_url),
          this.now(),
        );
      posts[platform] = { url };
      metrics[platform] = { views: 0, likes: 0 };
      results.push({ platform, ok: true, url });
    }
    if (results.some((r) => r.ok)) {
      this.store.saveVideo(str(video.id), { posts, metrics, status: 'posted' });
    }
    return results;
  }

  /** Brings every post's views and likes up to the clock (the newest post per platform counts). */
  refreshMetrics(): void {
    const rows = this.db
      .prepare('SELECT id, video_id, platform, posted_ms FROM content_posts ORDER BY posted_ms')
      .all() as { id: string; video_id: string; platform: string; posted_ms: number }[];
    const byVideo = new Map<string, Rec>();
    for (const r of rows) {
      const m = byVideo.get(r.video_id) ?? {};
      m[r.platform] = metricsAt(r.id, this.now() - r.posted_ms);
      byVideo.set(r.video_id, m);
    }
    const update = this.db.prepare('UPDATE content_videos SET metrics = ? WHERE id = ?');
    this.db.transaction(() => {
      for (const [id, m] of byVideo) update.run(JSON.stringify(m), id);
    })();
  }

  /** The first time a video was posted (ms), or null. */
  postedAt(videoId: string): number | null {
    const r = this.db
      .prepare('SELECT MIN(posted_ms) AS at FROM content_posts WHERE video_id = ?')
      .get(videoId) as { at: number | null } | undefined;
    return r?.at ?? null;
  }

  page(platform: string, id: string): string | null {
    const r = this.db
      .prepare('SELECT * FROM content_posts WHERE id = ? AND platform = ?')
      .get(id, platform) as Rec | undefined;
    if (!r) return null;
    const m = metricsAt(id, this.now() - Number(r.posted_ms));
    const esc = (s: unknown): string => str(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
    return `<!doctype html>
<html lang="bn"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>${esc(r.title)} · ${esc(platform)}</title>
<style>body{font-family:'Noto Sans Bengali',sans-serif;background:#111;color:#eee;margin:0;padding:16px;max-width:560px}
video{width:100%;max-height:70vh;background:#000;border-radius:8px}p{white-space:pre-wrap}small{color:#aaa}</style>
</head><body>
<small>${esc(platform)} · stand-in post</small>
<h1>${esc(r.title)}</h1>
<video controls playsinline src="${esc(r.video_url)}"></video>
<p>${esc(r.text)}</p>
<small data-views="${m.views}">${m.views} views · ${m.likes} likes</small>
</body></html>`;
  }
}
