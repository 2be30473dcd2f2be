import { afterEach, describe, expect, it } from 'vitest';
import { list, obj } from './harness';
import { type Owner, ownerOn, scene, startOwner } from './contentSupport';

const SMALL = { short: [180, 320], long: [320, 180] } as const;
const QUARTER = 15 * 60_000;
/** Monday 14 December 2026, 10:00 in Dhaka. */
const MONDAY_10 = Date.parse('2026-12-14T04:00:00Z');
const APPROVALS =
  'content_videos?autopilot->>state=eq.waiting&select=*,content_brands(name,content_channels(platform,connected))&order=created_at.asc&limit=50';

let o: Owner | null = null;
afterEach(async () => {
  await o?.h.close();
  o = null;
});

async function start(at = MONDAY_10): Promise<Owner> {
  o = await startOwner({ size: SMALL, fps: 10 }, at);
  await o.settle();
  return o;
}

async function brandWith(
  owner: Owner,
  fields: Record<string, unknown>,
  platforms = ['facebook', 'youtube'],
): Promise<string> {
  const id = await owner.brand({ autopilot: 'approve', asset_rules: { sfx: 'off' }, ...fields });
  const r = await owner.h.call('/__test/content-connect', { body: { brand_id: id, platforms } });
  expect(r.status).toBe(200);
  return id;
}

/** Moves the clock by a quarter hour (or to an instant) and lets the autopilot run. */
async function tick(owner: Owner, to?: number): Promise<void> {
  await owner.clock(to === undefined ? { advance_ms: QUARTER } : { set_ms: to });
  await owner.settle();
}

async function videos(owner: Owner, brand: string): Promise<Record<string, unknown>[]> {
  return list(await owner.rest(`content_videos?brand_id=eq.${brand}&select=*&order=created_at`));
}

const state = (v: Record<string, unknown>): unknown => obj(v.autopilot).state;

async function log(owner: Owner, brand: string): Promise<Record<string, unknown>> {
  const rows = list(
    await owner.rest(
      `content_autopilot_log?brand_id=eq.${brand}&select=brand_id,day,lines,counts,paused&order=day.desc&limit=2`,
    ),
  );
  return rows[0];
}

async function inbox(owner: Owner): Promise<Record<string, unknown>[]> {
  return list(await owner.rest('owner_inbox?select=*&order=created_at.desc&limit=100'));
}

/** A plan the review keeps weak whatever text it proposes: an 8-second scene with a long line. */
const WEAK_IDEA = JSON.stringify({
  ideas: [
    {
      topic: 'দুর্বল ভিডিও',
      hook: 'থামুন',
      title: 'দুর্বল',
      script: '',
      scenes: [
        scene(
          8,
          'এক',
          'এটা অনেক লম্বা একটা কথা যা আট সেকেন্ডে বলা যায় না কিছুতেই, কারণ এর মধ্যে অনেক অনেক শব্দ আছে, আরও আছে, আরও অনেক শব্দ, একের পর এক, থামবেই না, চলতেই থাকবে',
        ),
      ],
      caption: '',
      hashtags: [],
      why: '',
      needs_from_owner: '',
    },
  ],
});

describe('autopilot by brand settings', { timeout: 120_000 }, () => {
  it.each([
    { name: 'approve, untrusted: waits for the owner', fields: {}, want: 'waiting', inbox: true },
    {
      name: 'auto: scheduled without asking',
      fields: { autopilot: 'auto' },
      want: 'scheduled',
      inbox: false,
    },
    {
      name: 'approve, trusted: scheduled without asking',
      fields: { trusted_at: '2026-12-01T00:00:00Z' },
      want: 'scheduled',
      inbox: false,
    },
    {
      name: 'trusted before the last trust reset: asks',
      fields: { trusted_at: '2026-12-01T00:00:00Z', trust_since: '2026-12-02T00:00:00Z' },
      want: 'waiting',
      inbox: true,
    },
    { name: 'low score: skipped', fields: {}, script: WEAK_IDEA, want: 'skipped', inbox: false },
    { name: 'off: nothing made', fields: { autopilot: 'off' }, want: null, inbox: false },
    {
      name: 'budget 0: nothing made, paused',
      fields: { budget_usd_day: 0 },
      want: null,
      inbox: false,
      paused: true,
    },
  ])('$name', async (c) => {
    const owner = await start();
    const brand = await brandWith(owner, c.fields);
    if (c.script) {
      await owner.h.call('/__test/ai-script', { body: { replies: [{ content: c.script }] } });
    }
    await tick(owner);
    const made = await videos(owner, brand);
    if (c.want === null) expect(made).toEqual([]);
    else {
      expect(made).toHaveLength(1);
      expect(state(made[0])).toBe(c.want);
      expect(obj(made[0].media).status).toBe('ready');
    }
    const items = (await inbox(owner)).filter((i) => i.kind === 'approval');
    expect(items.length).toBe(c.inbox ? 1 : 0);
    if (c.inbox) {
      expect(obj(items[0].data)).toMatchObject({
        video_id: made[0].id,
        brand: 'রান্নাঘর',
        platforms: ['facebook', 'youtube'],
      });
      expect(items[0].status).toBe('new');
    }
    if (c.want === 'scheduled') {
      expect(obj(obj(made[0].autopilot).post_at)).toEqual({
        facebook: Date.parse('2026-12-14T15:30:00Z'),
        youtube: Date.parse('2026-12-14T15:30:00Z'),
      });
    }
    if (c.fields.autopilot !== 'off') {
      const day = await log(owner, brand);
      expect(day.day).toBe('2026-12-14');
      expect(day.paused).toBe(c.paused === true);
      expect(list(day.lines).length).toBeGreaterThan(0);
    }
  });
});

describe('approvals, posting times and trust', { timeout: 180_000 }, () => {
  it('asks until trusted_after good approvals, posts at the Dhaka time, asks again after a reset', async () => {
    let owner = await start();
    const brand = await brandWith(owner, { trusted_after: 2, posts_per_day: 1 });
    await tick(owner);
    let [v1] = await videos(owner, brand);
    expect(state(v1)).toBe('waiting');
    const waiting = list(await owner.rest(APPROVALS));
    expect(waiting.map((w) => w.id)).toEqual([v1.id]);

    // "next": the brand's latest post time of the day, 21:30 in Dhaka.
    const next = await owner.fn('content-autopilot', {
      action: 'approve',
      video_id: v1.id,
      when: 'next',
    });
    expect(next.status).toBe(200);
    expect(next.json.next_at).toBe('2026-12-14T15:30:00.000Z');
    expect(
      (await owner.fn('content-autopilot', { action: 'approve', video_id: v1.id, when: 'now' }))
        .status,
    ).toBe(409);
    expect((await inbox(owner)).find((i) => obj(i.data).video_id === v1.id)?.status).toBe('done');
    [v1] = await videos(owner, brand);
    expect(state(v1)).toBe('scheduled');

    // Not yet at 21:15; posted (and counted) once the clock passes 21:30.
    await tick(owner, Date.parse('2026-12-14T15:15:00Z'));
    // Hours passed on the clock: the first session has expired.
    owner = await ownerOn(owner.h, owner.phone);
    expect((await videos(owner, brand))[0].status).not.toBe('posted');
    await tick(owner, Date.parse('2026-12-14T15:30:00Z'));
    [v1] = await videos(owner, brand);
    expect(v1.status).toBe('posted');
    expect(state(v1)).toBe('done');
    expect(Object.keys(obj(v1.posts)).sort()).toEqual(['facebook', 'youtube']);
    expect(obj((await log(owner, brand)).counts)).toMatchObject({
      posts: { facebook: 1, youtube: 1 },
      approvals: 2,
    });

    // The same run made the next video; a second good approval makes the brand trusted.
    const v2 = (await videos(owner, brand))[1];
    expect(state(v2)).toBe('waiting');
    const now = await owner.fn('content-autopilot', {
      action: 'approve',
      video_id: v2.id,
      when: 'now',
    });
    expect(list(now.json.results).map((r) => [r.platform, r.ok])).toEqual([
      ['facebook', true],
      ['youtube', true],
    ]);
    const trustedBrand = list(await owner.rest(`content_brands?id=eq.${brand}&select=*`))[0];
    expect(trustedBrand.trusted_at).toEqual(expect.any(String));

    await tick(owner);
    const v3 = (await videos(owner, brand))[2];
    expect(state(v3)).toBe('scheduled');
    expect((await inbox(owner)).some((i) => obj(i.data).video_id === v3.id)).toBe(false);

    // The owner resets trust: the next video asks again.
    await owner.rest(`content_brands?id=eq.${brand}`, {
      method: 'PATCH',
      body: {
        trusted_at: null,
        trust_since: new Date(Date.parse('2026-12-14T16:00:00Z')).toISOString(),
      },
    });
    await tick(owner, Date.parse('2026-12-15T15:30:00Z'));
    owner = await ownerOn(owner.h, owner.phone);
    const all = await videos(owner, brand);
    expect(all[2].status).toBe('posted');
    expect(state(all[3])).toBe('waiting');

    // Reject and redo end the wait; a foreign or unknown video is not found.
    const redo = await owner.fn('content-autopilot', { action: 'redo', video_id: all[3].id });
    expect(redo.status).toBe(200);
    await owner.settle();
    expect(state((await videos(owner, brand))[3])).toBe('waiting');
    expect(
      (await owner.fn('content-autopilot', { action: 'reject', video_id: all[3].id })).status,
    ).toBe(200);
    const rejected = (await videos(owner, brand))[3];
    expect(rejected.status).toBe('rejected');
    expect(
      (await owner.fn('content-autopilot', { action: 'approve', video_id: 'nope' })).status,
    ).toBe(404);
    expect(
      (await owner.fn('content-autopilot', { action: 'maybe', video_id: all[3].id })).status,
    ).toBe(400);
  });

  it('with the budget spent makes nothing new, still posts what is scheduled, and learns on Sunday', async () => {
    const sunday = Date.parse('2026-12-13T04:00:00Z');
    const owner = await start(sunday);
    const brand = await brandWith(owner, { budget_usd_day: 0 }, ['facebook']);
    const id = await owner.video(
      brand,
      { scenes: [scene(2, 'x')] },
      {
        status: 'ready',
        media: { status: 'ready', video_url: 'http://127.0.0.1/v.mp4', seconds: 2 },
        autopilot: { state: 'scheduled', post_at: { facebook: sunday + 60_000 } },
      },
    );
    await tick(owner);
    const all = await videos(owner, brand);
    expect(all.map((v) => v.id)).toEqual([id]);
    expect(all[0].status).toBe('posted');
    const day = await log(owner, brand);
    expect(day.paused).toBe(true);
    expect(obj(day.counts)).toMatchObject({ posts: { facebook: 1 }, renders: 0 });
    const b = list(await owner.rest(`content_brands?id=eq.${brand}&select=insights`))[0];
    expect(obj(b.insights)).toMatchObject({ videos: 1, rules: [] });
  });

  it('runs on request for the caller only', async () => {
    const owner = await start();
    const brand = await brandWith(owner, { autopilot: 'auto' });
    const r = await owner.fn('content-autopilot', {});
    expect(r.json).toMatchObject({ ok: true, brands: [brand] });
    await owner.settle();
    expect(state((await videos(owner, brand))[0])).toBe('scheduled');
  });
});
