// What failed is never recorded as done: the autopilot with no channel to post to, and posts
// that fail at their slot, on the stand-in clock over real HTTP.
import { afterEach, describe, expect, it } from 'vitest';
import {
  MAX_POST_TRIES,
  NOTE_CANNOT_POST,
  NOTE_POSTED_NOWHERE,
  TEXT_NO_CHANNEL,
} from '../src/content/autopilot';
import { TEXT_TEST_FAILURE } from '../src/content/post';
import { list, obj } from './harness';
import { type Owner, ownerOn, scene, startOwner } from './contentSupport';

const SMALL = { short: [180, 320], long: [320, 180] } as const;
/** Monday 14 December 2026, 10:00 in Dhaka. */
const MONDAY_10 = Date.parse('2026-12-14T04:00:00Z');
/** 21:30 in Dhaka, the latest default post time, on the Monday and the days after. */
const SLOT = (day: number): number => Date.parse('2026-12-14T15:30:00Z') + day * 24 * 3600_000;

let o: Owner | null = null;
afterEach(async () => {
  await o?.h.close();
  o = null;
});

async function start(): Promise<Owner> {
  o = await startOwner({ size: SMALL, fps: 10 }, MONDAY_10);
  await o.settle();
  return o;
}

async function brandWith(owner: Owner, fields: Record<string, unknown>, platforms: string[]) {
  const id = await owner.brand({ autopilot: 'approve', asset_rules: { sfx: 'off' }, ...fields });
  if (platforms.length > 0) {
    const r = await owner.h.call('/__test/content-connect', { body: { brand_id: id, platforms } });
    expect(r.status).toBe(200);
  }
  return id;
}

/** A rendered video (its files are not read) in the given autopilot state. */
const readyVideo = (owner: Owner, brand: string, topic: string, autopilot: unknown) =>
  owner.video(
    brand,
    { scenes: [scene(2, 'x')] },
    {
      topic,
      status: 'ready',
      media: {
        status: 'ready',
        video_url: `${owner.h.base}/storage/v1/object/public/renders/${'0'.repeat(32)}.mp4`,
        seconds: 2,
        review: { overall: 90, verdict: 'pass' },
      },
      autopilot,
    },
  );

/** Sets the clock, lets the autopilot run, and signs in again (hours may have passed). */
async function at(owner: Owner, ms: number): Promise<Owner> {
  await owner.clock({ set_ms: ms });
  await owner.settle();
  o = await ownerOn(owner.h, owner.phone);
  return o;
}

const failPosts = (owner: Owner, platform: string, on: boolean) =>
  owner.h.call('/__test/content-fail-post', { body: { platform, on } });

const ap = (v: Record<string, unknown>) => obj(v.autopilot);

describe('the autopilot without a channel', { timeout: 120_000 }, () => {
  it('refuses approving for later with a Bangla reason; the video keeps waiting', async () => {
    const owner = await start();
    const brand = await brandWith(owner, { budget_usd_day: 0 }, []);
    const id = await readyVideo(owner, brand, 'অপেক্ষা', { state: 'waiting', note: '' });
    const r = await owner.fn('content-autopilot', { action: 'approve', video_id: id });
    expect(r.status).toBe(409);
    expect(r.json).toEqual({ error: 'no_channel', message: TEXT_NO_CHANNEL });
    expect(ap(await owner.getVideo(id))).toMatchObject({ state: 'waiting' });
    // Once a channel is connected the same answer schedules it.
    await owner.h.call('/__test/content-connect', {
      body: { brand_id: brand, platforms: ['facebook'] },
    });
    const ok = await owner.fn('content-autopilot', { action: 'approve', video_id: id });
    expect(ok.status).toBe(200);
    expect(ap(await owner.getVideo(id))).toMatchObject({
      state: 'scheduled',
      post_at: { facebook: SLOT(0) },
    });
  });

  it('takes a video that cannot be posted out of the queue, so the day’s count frees', async () => {
    const owner = await start();
    const brand = await brandWith(owner, { autopilot: 'auto', posts_per_day: 1 }, []);
    // Left queued with nowhere to post by an older stand-in.
    const stuck = await readyVideo(owner, brand, 'আটকে', {
      state: 'scheduled',
      note: '',
      post_at: {},
    });
    await owner.clock({ advance_ms: 15 * 60_000 });
    await owner.settle();
    const first = list(
      await owner.rest(`content_videos?brand_id=eq.${brand}&select=*&order=created_at`),
    );
    expect(first.map((v) => v.id)[0]).toBe(stuck);
    expect(ap(first[0])).toMatchObject({ state: 'failed', note: NOTE_CANNOT_POST });
    // The freed place made a new video; made with no channel, it leaves the queue too...
    expect(first).toHaveLength(2);
    expect(ap(first[1])).toMatchObject({ state: 'failed', note: NOTE_CANNOT_POST });
    expect(obj(first[1].media).status).toBe('ready');
    // ...and the next run makes another.
    await owner.clock({ advance_ms: 15 * 60_000 });
    await owner.settle();
    const second = list(await owner.rest(`content_videos?brand_id=eq.${brand}&select=id`));
    expect(second).toHaveLength(3);
  });
});

describe('posts failing at their slot', { timeout: 120_000 }, () => {
  it('are retried at the next slot a bounded number of times and never recorded as done', async () => {
    let owner = await start();
    const both = await brandWith(owner, { budget_usd_day: 0 }, ['facebook', 'youtube']);
    const one = await brandWith(owner, { budget_usd_day: 0 }, ['youtube']);
    const scheduled = (post_at: Record<string, number>) => ({
      state: 'scheduled',
      note: '',
      post_at,
    });
    const retried = await readyVideo(
      owner,
      both,
      'আবার',
      scheduled({ facebook: SLOT(0), youtube: SLOT(0) }),
    );
    const never = await readyVideo(owner, one, 'কখনো না', scheduled({ youtube: SLOT(0) }));
    await failPosts(owner, 'facebook', true);
    await failPosts(owner, 'youtube', true);

    // Every platform refuses: still queued, at the next slot, with the reasons.
    owner = await at(owner, SLOT(0));
    let v = await owner.getVideo(retried);
    expect(v.status).toBe('ready');
    expect(ap(v)).toMatchObject({
      state: 'scheduled',
      post_at: { facebook: SLOT(1), youtube: SLOT(1) },
      tries: { facebook: 1, youtube: 1 },
      errors: { facebook: TEXT_TEST_FAILURE, youtube: TEXT_TEST_FAILURE },
    });
    expect(String(ap(v).note)).toContain(TEXT_TEST_FAILURE);

    // Facebook takes it at the next slot; YouTube keeps refusing until its tries run out.
    await failPosts(owner, 'facebook', false);
    owner = await at(owner, SLOT(1));
    v = await owner.getVideo(retried);
    expect(v.status).toBe('posted');
    expect(Object.keys(obj(v.posts))).toEqual(['facebook']);
    expect(ap(v)).toMatchObject({ state: 'scheduled', post_at: { youtube: SLOT(2) } });
    for (let day = 2; day < MAX_POST_TRIES + 2; day++) owner = await at(owner, SLOT(day));
    v = await owner.getVideo(retried);
    expect(ap(v)).toMatchObject({ state: 'done', post_at: {}, tries: { youtube: MAX_POST_TRIES } });
    expect(String(ap(v).note)).toContain(`youtube: ${TEXT_TEST_FAILURE}`);

    // Posted nowhere after every try: failed with the reasons, and no further tries.
    const n = await owner.getVideo(never);
    expect(n.status).toBe('ready');
    expect(obj(n.posts)).toEqual({});
    expect(ap(n)).toMatchObject({
      state: 'failed',
      note: `${NOTE_POSTED_NOWHERE}: youtube: ${TEXT_TEST_FAILURE}`,
      tries: { youtube: MAX_POST_TRIES },
    });
    const log = list(
      await owner.rest(`content_autopilot_log?brand_id=eq.${one}&select=lines,counts`),
    );
    const refused = log
      .flatMap((d) => list(d.lines))
      .filter((l) => /পোস্ট হয়নি:/.test(String(l.text)));
    expect(refused).toHaveLength(MAX_POST_TRIES);
    expect(log.every((d) => Object.keys(obj(obj(d.counts).posts)).length === 0)).toBe(true);
  });

  it('posts once to a platform named twice', async () => {
    const owner = await start();
    const brand = await brandWith(owner, { autopilot: 'off' }, ['youtube']);
    const id = await readyVideo(owner, brand, 'দুবার', null);
    const r = await owner.fn('content-post', { video_id: id, platforms: ['youtube', 'youtube'] });
    expect(list(r.json.results)).toHaveLength(1);
    const pages = owner.h.server.ctx.db
      .prepare('SELECT count(*) AS n FROM content_posts WHERE video_id = ?')
      .get(id) as { n: number };
    expect(pages.n).toBe(1);
  });
});
