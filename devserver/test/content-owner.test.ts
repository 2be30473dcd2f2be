// One owner's rendered files stay out of another owner's reach, over real HTTP with two
// accounts.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type Owner, ownerOn, scene, setMedia, startOwner } from './contentSupport';
import { obj } from './harness';

let a: Owner;
let b: Owner;

beforeAll(async () => {
  a = await startOwner();
  b = await ownerOn(a.h);
});
afterAll(() => a.h.close());

const local = (url: unknown): string => String(url).replace(/^http:\/\/127\.0\.0\.1:\d+/, a.h.base);

async function renderedBy(o: Owner): Promise<{ id: string; media: Record<string, unknown> }> {
  const brand = await o.brand({ asset_rules: { sfx: 'off' } });
  const id = await o.video(brand, { scenes: [scene(1, 'ক')] });
  expect((await o.fn('content-render', { video_id: id, autofix: false })).status).toBe(200);
  await o.settle();
  const media = obj((await o.getVideo(id)).media);
  expect(media.status, String(media.error)).toBe('ready');
  return { id, media };
}

describe('rendered files', { timeout: 60_000 }, () => {
  it('media is the server’s to write: REST inserts and updates naming it are refused', async () => {
    const theirs = await renderedBy(a);
    const brand = await b.brand();
    const forged = { status: 'ready', video_url: theirs.media.video_url };
    const insert = await b.h.call('/rest/v1/content_videos', {
      token: b.token,
      body: { brand_id: brand, topic: 'x', plan: { scenes: [scene(1, 'x')] }, media: forged },
    });
    expect(insert.status).toBe(403);
    const own = await b.video(brand, { scenes: [scene(1, 'x')] });
    const patch = await b.h.call(`/rest/v1/content_videos?id=eq.${own}`, {
      method: 'PATCH',
      token: b.token,
      body: { media: forged },
    });
    expect(patch.status).toBe(403);
    expect((await b.getVideo(own)).media).toBeNull();
  });

  it('a render deletes only files it made for that same video of that same owner', async () => {
    const theirs = await renderedBy(a);
    const brand = await b.brand({ asset_rules: { sfx: 'off' } });
    const own = await b.video(brand, { scenes: [scene(1, 'খ')] });
    // A record naming another owner's files (as an older store could hold) changes nothing.
    setMedia(b.h, own, {
      status: 'ready',
      video_url: theirs.media.video_url,
      thumb_url: theirs.media.thumb_url,
    });
    expect((await b.fn('content-render', { video_id: own, autofix: false })).status).toBe(200);
    await b.settle();
    expect(obj((await b.getVideo(own)).media).status).toBe('ready');
    for (const url of [theirs.media.video_url, theirs.media.thumb_url]) {
      expect((await fetch(local(url))).status, String(url)).toBe(200);
    }
    // Nor does another video of the same owner take this one's files with it.
    const second = await a.video(await a.brand(), { scenes: [scene(1, 'গ')] });
    setMedia(a.h, second, { status: 'ready', video_url: theirs.media.video_url });
    expect((await a.fn('content-render', { video_id: second, autofix: false })).status).toBe(200);
    await a.settle();
    expect((await fetch(local(theirs.media.video_url))).status).toBe(200);
    expect(obj((await a.getVideo(theirs.id)).media).video_url).toBe(theirs.media.video_url);
  });
});
