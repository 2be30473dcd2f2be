import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { twoLineLimit, graphemes } from '../src/content/review';
import { list, obj } from './harness';
import { type Owner, scene, startOwner } from './contentSupport';

const SMALL = { short: [180, 320], long: [320, 180] } as const;
const LONG_TEXT =
  'এই লেখাটা অনেক বড় তাই দুই লাইনে কিছুতেই ধরবে না, দর্শক পড়ার আগেই দৃশ্য শেষ হয়ে যাবে, তাই এটাকে ছোট করে লিখতে হবে এখনই, বুঝলেন তো?';

let o: Owner;
let brand: string;
beforeAll(async () => {
  o = await startOwner({ size: SMALL, fps: 10 });
  brand = await o.brand({ asset_rules: { sfx: 'off' } });
});
afterAll(() => o.h.close());

const sceneReviews = (v: Record<string, unknown>): Record<string, unknown>[] =>
  list(obj(obj(v.media).review).scenes);

describe('review', { timeout: 90_000 }, () => {
  it('finds a text too long for two lines and proposes a shorter one', async () => {
    expect(graphemes(LONG_TEXT).length).toBeGreaterThanOrEqual(90);
    const id = await o.video(brand, { scenes: [scene(3, 'থামুন!'), scene(3, LONG_TEXT)] });
    await o.fn('content-render', { video_id: id, autofix: false });
    await o.settle();
    const r = await o.fn('content-review', { video_id: id, autofix: false });
    expect(r.status).toBe(200);
    const review = obj(r.json.review);
    expect(review.verdict).not.toBe('pass');
    const [first, second] = list(review.scenes);
    expect(first).toMatchObject({ index: 0, score: 100 });
    expect(second.score).toBeLessThan(75);
    const fix = String(obj(second.fix).on_screen_text);
    expect(graphemes(fix).length).toBeLessThanOrEqual(twoLineLimit(180, 320));
    expect(LONG_TEXT.startsWith(fix.replace(/…$/, ''))).toBe(true);
    expect(r.json.next).toBeUndefined();
    const v = await o.getVideo(id);
    expect(v.status).toBe('ready');
    expect(obj(obj(v.media).review).overall).toBe(review.overall);
  });

  it('with autofix renders round 2 with the fix and passes', async () => {
    const id = await o.video(brand, { scenes: [scene(3, 'থামুন!'), scene(3, LONG_TEXT)] });
    await o.fn('content-render', { video_id: id, autofix: true });
    await o.settle();
    const v = await o.getVideo(id);
    expect(v.status).toBe('ready');
    expect(obj(v.media)).toMatchObject({ status: 'ready', round: 2 });
    expect(obj(obj(v.media).review)).toMatchObject({ verdict: 'pass', round: 2 });
    const text = String(list(obj(v.plan).scenes)[1].on_screen_text);
    expect(text).not.toBe(LONG_TEXT);
    expect(sceneReviews(v).every((s) => Number(s.score) >= 75)).toBe(true);
  });

  it('stops after round 3 when the plan stays weak', async () => {
    // An eight-second scene in a short cannot be fixed by a text.
    const id = await o.video(brand, { scenes: [scene(8, 'থামুন!'), scene(3, LONG_TEXT)] });
    await o.fn('content-render', { video_id: id, autofix: true });
    await o.settle();
    const v = await o.getVideo(id);
    expect(v.status).toBe('ready');
    expect(obj(v.media)).toMatchObject({ status: 'ready', round: 3 });
    expect(obj(obj(v.media).review)).toMatchObject({ verdict: 'fix', round: 3 });
    expect(sceneReviews(v)[0].score).toBeLessThan(75);
  });

  it('flags a missing hook and a spoken line longer than its scene', async () => {
    const words =
      'এটা অনেক লম্বা একটা কথা যা দুই সেকেন্ডে বলা যায় না কিছুতেই, কারণ এর মধ্যে অনেক শব্দ আছে';
    const id = await o.video(
      brand,
      { scenes: [scene(3, ''), scene(2, 'দুই', words)] },
      { hook: 'ডিম ভাজার গোপন কৌশল' },
    );
    await o.fn('content-render', { video_id: id, autofix: false });
    await o.settle();
    const [first, second] = sceneReviews(await o.getVideo(id));
    expect(first.score).toBeLessThan(75);
    expect(obj(first.fix).on_screen_text).toBe('ডিম ভাজার গোপন কৌশল');
    expect(second.score).toBeLessThan(75);
    expect(list(second.issues).join(' ')).toContain('সেকেন্ড');
  });

  it('content-review with autofix starts the next round and says so', async () => {
    const id = await o.video(brand, { scenes: [scene(3, LONG_TEXT)] });
    await o.fn('content-render', { video_id: id, autofix: false });
    await o.settle();
    const r = await o.fn('content-review', { video_id: id, autofix: true });
    expect(r.status).toBe(200);
    expect(obj(r.json.next)).toMatchObject({ round: 2, seconds: 3 });
    expect(obj((await o.getVideo(id)).media)).toMatchObject({ status: 'rendering', round: 2 });
    expect((await o.fn('content-review', { video_id: id, autofix: true })).status).toBe(409);
    await o.settle();
    expect(obj((await o.getVideo(id)).media)).toMatchObject({ status: 'ready', round: 2 });
    const fresh = await o.video(brand, { scenes: [scene(3, 'x')] });
    expect((await o.fn('content-review', { video_id: fresh, autofix: false })).status).toBe(409);
  });
});
