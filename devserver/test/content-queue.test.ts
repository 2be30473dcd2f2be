// The render queue between accounts: turns taken fairly, a few waiting per account, a deleted
// video's render stopped and its files gone, a redo's old files gone once the new one is made.
// A stand-in ffmpeg that takes as long as the test says keeps the timings exact and cheap.
import { chmodSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { MAX_WAITING_PER_ACCOUNT, TEXT_RENDER_QUEUE_FULL } from '../src/content/index';
import { type Owner, ownerOn, scene, startOwner } from './contentSupport';
import { obj } from './harness';

const dir = mkdtempSync(join(tmpdir(), 'orvo-queue-'));
const delayFile = join(dir, 'delay');
const ffmpeg = join(dir, 'ffmpeg');
writeFileSync(
  ffmpeg,
  `#!/bin/sh\nfor a; do last=$a; done\ncase "$last" in out.mp4) sleep $(cat ${delayFile});; esac\nprintf x > "$last"\n`,
);
chmodSync(ffmpeg, 0o755);
const delay = (s: number) => writeFileSync(delayFile, String(s));

let a: Owner;
let b: Owner;
let brandA: string;
let brandB: string;
const plan = { scenes: [scene(2, 'এক')] };

beforeAll(async () => {
  delay(0.3);
  a = await startOwner({ ffmpeg });
  b = await ownerOn(a.h);
  brandA = await a.brand();
  brandB = await b.brand();
}, 30_000);
afterAll(async () => {
  await a.h.close();
  rmSync(dir, { recursive: true, force: true });
});

const status = async (url: unknown) => (await fetch(String(url))).status;
const mediaOf = async (o: Owner, id: string) => obj((await o.getVideo(id)).media ?? {});

describe('the render queue', { timeout: 60_000 }, () => {
  it('holds a few per account under a burst of 20 and takes accounts in turn', async () => {
    delay(0.4);
    const mine = await Promise.all(Array.from({ length: 20 }, () => a.video(brandA, plan)));
    const burst = await Promise.all(mine.map((id) => a.fn('content-render', { video_id: id })));
    const accepted = mine.filter((_, i) => burst[i].status === 200);
    expect(accepted).toHaveLength(1 + MAX_WAITING_PER_ACCOUNT);
    const refused = burst.filter((r) => r.status === 429);
    expect(refused).toHaveLength(20 - accepted.length);
    expect(refused[0].json.message).toBe(TEXT_RENDER_QUEUE_FULL);
    // After the burst another account's render is taken next, and requests are answered at once.
    const theirs = await b.video(brandB, plan);
    const t0 = Date.now();
    expect((await b.fn('content-render', { video_id: theirs })).status).toBe(200);
    expect(Date.now() - t0).toBeLessThan(500);
    const jobs = (await a.settle()).jobs as { video_id: string; ok: boolean }[];
    const order = jobs.slice(-5).map((j) => j.video_id);
    expect(order).toEqual([accepted[0], theirs, ...accepted.slice(1)]);
    expect(jobs.slice(-5).every((j) => j.ok)).toBe(true);
  });

  it('deleting a video stops its render and removes its files', async () => {
    delay(0.1);
    const id = await a.video(brandA, plan);
    expect((await a.fn('content-render', { video_id: id })).status).toBe(200);
    await a.settle();
    const made = await mediaOf(a, id);
    expect(await status(made.video_url)).toBe(200);
    // A render of another video that takes far longer than the test waits.
    delay(20);
    const slow = await a.video(brandA, plan);
    expect((await a.fn('content-render', { video_id: slow })).status).toBe(200);
    await new Promise((r) => setTimeout(r, 300));
    const filesBefore = readdirSync(join(a.h.server.ctx.dataDir, 'renders')).length;
    await a.rest(`content_videos?id=in.(${id},${slow})`, { method: 'DELETE' });
    const t0 = Date.now();
    await a.settle();
    expect(Date.now() - t0).toBeLessThan(5000);
    expect(await status(made.video_url)).toBe(404);
    expect(await status(made.thumb_url)).toBe(404);
    expect(readdirSync(join(a.h.server.ctx.dataDir, 'renders'))).toHaveLength(filesBefore - 2);
  });

  it('a redo removes the old files once the new render is made', async () => {
    delay(0.1);
    const id = await a.video(brandA, plan);
    await a.fn('content-render', { video_id: id });
    await a.settle();
    const old = await mediaOf(a, id);
    await a.rest(`content_videos?id=eq.${id}`, {
      method: 'PATCH',
      body: { autopilot: { state: 'waiting' } },
    });
    delay(1);
    const r = await a.fn('content-autopilot', { action: 'redo', video_id: id });
    expect(r.status).toBe(200);
    // Still served while the new one is being made.
    expect(await status(old.video_url)).toBe(200);
    await a.settle();
    const fresh = await mediaOf(a, id);
    expect(fresh.status).toBe('ready');
    expect(fresh.video_url).not.toBe(old.video_url);
    expect(await status(fresh.video_url)).toBe(200);
    expect(await status(old.video_url)).toBe(404);
    expect(await status(old.thumb_url)).toBe(404);
  });
});
