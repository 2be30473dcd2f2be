import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { list, obj } from './harness';
import { type Owner, ownerOn, scene, startOwner } from './contentSupport';

const DAY = 24 * 3600_000;
const START = Date.parse('2026-12-14T04:00:00Z');
let o: Owner;
let brand: string;

beforeAll(async () => {
  o = await startOwner({}, START);
  brand = await o.brand();
  await o.h.call('/__test/content-connect', {
    body: { brand_id: brand, platforms: ['facebook', 'youtube'] },
  });
});
afterAll(() => o.h.close());

/** A video that is already rendered (posting reads only its record). */
const readyVideo = (topic: string, extra: Record<string, unknown> = {}): Promise<string> =>
  o.video(
    brand,
    { title: `${topic} <b>`, caption: 'দেখুন', hashtags: ['রান্না ঘর'], scenes: [scene(3, 'x')] },
    {
      topic,
      status: 'ready',
      media: {
        status: 'ready',
        video_url: `${o.h.base}/storage/v1/object/public/renders/${'0'.repeat(32)}.mp4`,
        seconds: 3,
      },
      ...extra,
    },
  );

describe('posting', () => {
  it('posts to the asked or connected platforms, each result on its own', async () => {
    const id = await readyVideo('ডিম <script>');
    const asked = await o.fn('content-post', {
      video_id: id,
      platforms: ['youtube', 'instagram', 'myspace'],
    });
    expect(asked.status).toBe(200);
    const [yt, ig] = list(asked.json.results);
    expect(ig).toEqual({ platform: 'instagram', ok: false, error: 'not connected' });
    expect(yt).toMatchObject({ platform: 'youtube', ok: true });
    expect(String(yt.url)).toMatch(/\/__platform\/youtube\/[0-9a-f]{24}$/);

    await o.h.call('/__test/content-fail-post', { body: { platform: 'facebook', on: true } });
    const all = await o.fn('content-post', { video_id: id });
    expect(list(all.json.results).map((r) => [r.platform, r.ok, r.error])).toEqual([
      ['facebook', false, 'the platform refused the post'],
      ['youtube', true, undefined],
    ]);
    await o.h.call('/__test/content-fail-post', { body: { platform: 'facebook', on: false } });
    const v = await o.getVideo(id);
    expect(v.status).toBe('posted');
    expect(Object.keys(obj(v.posts))).toEqual(['youtube']);

    // The post page shows the video and the texts, escaped.
    const page = await fetch(
      String(obj(obj(v.posts).youtube).url).replace(/^http:\/\/127\.0\.0\.1:\d+/, o.h.base),
    );
    expect(page.status).toBe(200);
    const html = await page.text();
    expect(html).toContain(`<video controls playsinline src="${String(obj(v.media).video_url)}">`);
    expect(html).toContain('ডিম &#60;script&#62;');
    expect(html).toContain('#রান্না_ঘর');
    expect(html).not.toContain('<script>');
    expect((await fetch(`${o.h.base}/__platform/youtube/${'f'.repeat(24)}`)).status).toBe(404);

    const unrendered = await o.video(brand, { scenes: [scene(1, 'x')] });
    expect((await o.fn('content-post', { video_id: unrendered })).status).toBe(409);
  });

  it('lets views grow with the clock', async () => {
    const id = await readyVideo('ভিউ');
    await o.fn('content-post', { video_id: id, platforms: ['facebook'] });
    const views = async (): Promise<number> =>
      Number(obj(obj((await o.getVideo(id)).metrics).facebook).views);
    expect(await views()).toBe(0);
    await o.clock({ advance_ms: DAY });
    await o.settle();
    o = await ownerOn(o.h, o.phone);
    const day1 = await views();
    await o.clock({ advance_ms: 2 * DAY });
    await o.settle();
    o = await ownerOn(o.h, o.phone);
    const day3 = await views();
    expect(day1).toBeGreaterThan(0);
    expect(day3).toBeGreaterThan(day1);
  });
});

describe('learning', () => {
  it('gives only a note under three posts, then ranks the last 28 days by views', async () => {
    const lone = await o.brand({ name: 'একা' });
    const few = await o.fn('content-learn', { brand_id: lone });
    expect(few.status).toBe(200);
    const [only] = list(few.json.brands);
    expect(only.brand_id).toBe(lone);
    expect(obj(only.insights)).toMatchObject({ videos: 0, views: 0, rules: [], works: [] });
    expect(String(obj(only.insights).note)).not.toBe('');

    // Posts more than 28 days back do not count.
    const old = await readyVideo('পুরনো');
    await o.fn('content-post', { video_id: old });
    await o.clock({ advance_ms: 30 * DAY });
    o = await ownerOn(o.h, o.phone);
    for (const t of ['এক', 'দুই', 'তিন', 'চার']) {
      const id = await readyVideo(t);
      await o.fn('content-post', { video_id: id });
      await o.clock({ advance_ms: DAY / 4 });
      o = await ownerOn(o.h, o.phone);
    }
    await o.clock({ advance_ms: DAY });
    o = await ownerOn(o.h, o.phone);
    const r = await o.fn('content-learn', { brand_id: brand });
    const insights = obj(list(r.json.brands)[0].insights);
    expect(insights.videos).toBe(4);
    const best = obj(insights.best);
    expect(['এক', 'দুই', 'তিন', 'চার']).toContain(best.topic);
    expect(list(insights.works)[0]).toBe(best.topic);
    expect(list(insights.avoid)).not.toContain(best.topic);
    expect(list(insights.rules).length).toBeGreaterThan(0);
    expect(list(insights.next_topics).filter((t) => t.explore === true)).toHaveLength(1);
    const stored = list(await o.rest(`content_brands?id=eq.${brand}&select=insights`))[0];
    expect(obj(stored.insights).at).toBe(insights.at);

    const all = await o.fn('content-learn', {});
    expect(
      list(all.json.brands)
        .map((b) => b.brand_id)
        .sort(),
    ).toEqual([brand, lone].sort());
    const other = await ownerOn(o.h);
    expect((await other.fn('content-learn', { brand_id: brand })).status).toBe(404);
  });
});
