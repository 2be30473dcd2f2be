import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { assDocument, assText } from '../src/content/ass';
import { TEXT_INTERRUPTED, TEXT_NO_SCENES, createContentPlugin } from '../src/content/index';
import { CARD_COLOURS, MAX_SCENES, scenesOf } from '../src/content/render';
import { startServer } from '../src/server';
import {
  ownerOn,
  type Owner,
  download,
  exec,
  hexRgb,
  maxVolume,
  pixel,
  probe,
  scene,
  startOwner,
} from './contentSupport';
import { obj } from './harness';

/** One frame as 8-bit grey on standard output. */
const GRAY_FRAME = ['-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-'];
const SCREENS = resolve(__dirname, '../../build/test-results/screens');
let o: Owner;
let dir: string;

beforeAll(async () => {
  o = await startOwner();
  dir = mkdtempSync(join(tmpdir(), 'orvo-render-'));
});
afterAll(async () => {
  await o.h.close();
  rmSync(dir, { recursive: true, force: true });
});

async function rendered(id: string): Promise<{ media: Record<string, unknown>; file: string }> {
  await o.settle();
  const v = await o.getVideo(id);
  const media = obj(v.media);
  expect(media.status, String(media.error)).toBe('ready');
  const file = join(dir, `${id}.mp4`);
  await download(o.h, String(media.video_url), file);
  return { media, file };
}

describe('rendering', { timeout: 60_000 }, () => {
  it('makes a portrait H.264/AAC short of the planned length with each card in its colour', async () => {
    const brand = await o.brand({ mode: 'full_ai' });
    const id = await o.video(brand, {
      scenes: [
        scene(3, 'প্রথম দৃশ্য', 'আজ আমরা ডিম রান্না করব।'),
        scene(3.5, 'দ্বিতীয়', 'পেঁয়াজ কুচি করুন।'),
        scene(2.5, 'শেষ', 'ফলো করুন।'),
      ],
    });
    const reply = await o.fn('content-render', { video_id: id, autofix: false });
    expect(reply.status).toBe(200);
    expect(reply.json.seconds).toBe(9);
    const during = await o.getVideo(id);
    expect(during.status).toBe('making');
    expect(obj(during.media)).toMatchObject({ status: 'rendering', round: 1 });

    const { media, file } = await rendered(id);
    expect(media.scene_images_error).toEqual(expect.any(String));
    expect(obj(media.review).round).toBe(1);
    const p = await probe(file);
    expect(Math.abs(p.duration - 9)).toBeLessThanOrEqual(0.3);
    expect(p.video).toEqual({ codec: 'h264', width: 540, height: 960 });
    expect(p.audio?.codec).toBe('aac');
    // Fast start: the index comes before the media data, so playback starts before the end.
    const bytes = readFileSync(file);
    expect(bytes.indexOf('moov')).toBeLessThan(bytes.indexOf('mdat'));
    // Scene 2 runs 3–6.5 s; the left edge is plain card.
    const [r, g, b] = await pixel(file, 4.75, 4, 480);
    const want = hexRgb(CARD_COLOURS[1]);
    for (const [got, exp] of [
      [r, want[0]],
      [g, want[1]],
      [b, want[2]],
    ])
      expect(Math.abs(got - exp)).toBeLessThan(12);
    expect(await pixel(file, 1.5, 4, 480)).not.toEqual(await pixel(file, 4.75, 4, 480));
    // Voice-over in every scene.
    for (const [from, dur] of [
      [0, 3],
      [3, 3.5],
      [6.5, 2.5],
    ])
      expect(await maxVolume(file, from, dur)).toBeGreaterThan(-30);

    // The poster and byte ranges.
    const base = String(media.video_url).replace(/^http:\/\/127\.0\.0\.1:\d+/, o.h.base);
    const poster = await fetch(
      String(media.thumb_url).replace(/^http:\/\/127\.0\.0\.1:\d+/, o.h.base),
    );
    expect(poster.headers.get('content-type')).toBe('image/jpeg');
    expect((await poster.arrayBuffer()).byteLength).toBeGreaterThan(1000);
    const size = readFileSync(file).length;
    const part = await fetch(base, { headers: { range: 'bytes=100-199' } });
    expect(part.status).toBe(206);
    expect(part.headers.get('content-range')).toBe(`bytes 100-199/${size}`);
    expect(Buffer.from(await part.arrayBuffer())).toEqual(readFileSync(file).subarray(100, 200));
    const tail = await fetch(base, { headers: { range: 'bytes=-10' } });
    expect(tail.status).toBe(206);
    expect((await tail.arrayBuffer()).byteLength).toBe(10);
    const outside = await fetch(base, { headers: { range: `bytes=${size}-` } });
    expect(outside.status).toBe(416);
    expect(outside.headers.get('content-range')).toBe(`bytes */${size}`);
    for (const bad of ['../devserver.sqlite', 'x.mp4', `${'a'.repeat(32)}.mp4`]) {
      const r = await fetch(`${o.h.base}/storage/v1/object/public/renders/${bad}`);
      expect(r.status).toBe(404);
    }
  });

  it.each([
    { name: 'human touch with sound effects off is silent', sfx: 'off', loud: false },
    { name: 'human touch with effects has sound at the cuts', sfx: 'low', loud: true },
  ])('$name', async ({ sfx, loud }) => {
    const brand = await o.brand({ mode: 'human_touch', asset_rules: { sfx } });
    const id = await o.video(brand, {
      scenes: [scene(2, 'এক', 'কথা আছে'), scene(2, 'দুই', 'আরও কথা', 'whoosh')],
    });
    await o.fn('content-render', { video_id: id, autofix: false });
    const { file } = await rendered(id);
    expect((await probe(file)).audio?.codec).toBe('aac');
    const volume = await maxVolume(file, 0, 4);
    if (loud) {
      expect(volume).toBeGreaterThan(-30);
      // Nothing before the first cut.
      expect(await maxVolume(file, 0, 1.8)).toBeLessThan(-80);
    } else expect(volume).toBeLessThan(-80);
  });

  it('shapes Bangla conjuncts and keeps markup-like text literal', async () => {
    const brand = await o.brand({ asset_rules: { sfx: 'off', logo: 'off' } });
    const frame = async (text: string, save?: string): Promise<Buffer> => {
      const id = await o.video(brand, { scenes: [scene(1, text)] });
      await o.fn('content-render', { video_id: id, autofix: false });
      const { file } = await rendered(id);
      const out = await exec('ffmpeg', ['-v', 'error', '-ss', '0.5', '-i', file, ...GRAY_FRAME]);
      if (save) {
        mkdirSync(SCREENS, { recursive: true });
        await exec('ffmpeg', [
          '-v',
          'error',
          '-y',
          '-ss',
          '0.5',
          '-i',
          file,
          '-frames:v',
          '1',
          join(SCREENS, save),
        ]);
      }
      return out.stdout;
    };
    /** Columns holding white text pixels. */
    const inkWidth = (gray: Buffer): number => {
      let cols = 0;
      for (let x = 0; x < 540; x++) {
        let ink = false;
        for (let y = 380; y < 580 && !ink; y++) ink = gray[y * 540 + x] > 200;
        if (ink) cols++;
      }
      return cols;
    };
    // A conjunct is one narrower shape; a zero-width non-joiner forces the spelled-out form.
    const shaped = inkWidth(await frame('ক্ষ ন্ত্র স্ত্রী', 'content-bangla-frame.png'));
    const spelled = inkWidth(await frame('ক্\u200Cষ ন্\u200Cত্\u200Cর স্\u200Cত্\u200Cরী'));
    expect(shaped).toBeGreaterThan(20);
    expect(shaped).toBeLessThan(spelled * 0.85);

    const blank = await frame('');
    expect((await frame('{x}')).equals(blank)).toBe(false);
    // The same text unescaped is an override block and vanishes: the escaping is what keeps it.
    const doc = assDocument({
      width: 540,
      height: 960,
      cards: [{ start: 0, end: 1, text: '{x}' }],
      logo: { text: '', corner: 'off', opacity: 1 },
      font: 'Noto Sans Bengali',
    });
    expect(doc).toContain('\\{x\\}');
    const raw = async (d: string): Promise<Buffer> => {
      writeFileSync(join(dir, 'raw.ass'), d);
      return (
        await exec(
          'ffmpeg',
          [
            '-v',
            'error',
            '-f',
            'lavfi',
            '-i',
            `color=c=0x${CARD_COLOURS[0]}:s=540x960:r=25:d=1`,
            '-vf',
            'format=yuv420p,ass=raw.ass',
            ...GRAY_FRAME,
          ],
          dir,
        )
      ).stdout;
    };
    const unescaped = await raw(doc.replace('\\{x\\}', '{x}'));
    expect(inkWidth(unescaped)).toBe(0);
    expect(inkWidth(await raw(doc))).toBeGreaterThan(0);
  });
});

describe('logo mark', { timeout: 90_000 }, () => {
  it('sits in the corner of the asset rules, as opaque as they say', async () => {
    const frame = async (logo: string, opacity: number): Promise<Buffer> => {
      const brand = await o.brand({
        name: 'রান্নাঘর',
        asset_rules: { sfx: 'off', logo, logo_opacity: opacity },
      });
      const id = await o.video(brand, { scenes: [scene(1, '')] });
      await o.fn('content-render', { video_id: id, autofix: false });
      const { file } = await rendered(id);
      return (await exec('ffmpeg', ['-v', 'error', '-ss', '0.5', '-i', file, ...GRAY_FRAME]))
        .stdout;
    };
    /** How far a corner (160 × 90 pixels) moved away from the frame without a logo. */
    const change = (a: Buffer, b: Buffer, right: boolean, bottom: boolean): number => {
      let sum = 0;
      for (let y = 0; y < 90; y++) {
        const row = bottom ? 960 - 90 + y : y;
        for (let x = 0; x < 160; x++) {
          const i = row * 540 + (right ? 540 - 160 + x : x);
          sum += Math.abs(a[i] - b[i]);
        }
      }
      return sum;
    };
    const none = await frame('off', 1);
    const tl = await frame('tl', 1);
    const br = await frame('br', 1);
    const faint = await frame('tl', 0.2);
    expect(change(tl, none, false, false)).toBeGreaterThan(20_000);
    expect(change(tl, none, true, false)).toBeLessThan(2000);
    expect(change(br, none, true, true)).toBeGreaterThan(20_000);
    expect(change(br, none, false, false)).toBeLessThan(2000);
    expect(change(faint, none, false, false)).toBeLessThan(change(tl, none, false, false) / 2);
  });
});

describe('text escaping', () => {
  it.each([
    ['{\\b1}bold', '\\{\\b1\\}bold'],
    ['line\\Nbreak', 'line\\\u2060Nbreak'],
    ['a\\nb\\hc', 'a\\\u2060nb\\\u2060hc'],
    ['two\nlines', 'two\\Nlines'],
    ['plain বাংলা', 'plain বাংলা'],
  ])('%j', (text, want) => {
    expect(assText(text)).toBe(want);
  });
});

describe('bad plans and requests', { timeout: 60_000 }, () => {
  it('clamps scene seconds to 1-60 and caps the total', () => {
    expect(
      scenesOf({ scenes: [scene(0.1, 'a'), scene(500, 'b'), scene(Number.NaN, 'c')] }, 'short').map(
        (s) => s.seconds,
      ),
    ).toEqual([1, 60, 3]);
    expect(
      scenesOf({ scenes: Array.from({ length: 5 }, () => scene(60, 'x')) }, 'short').reduce(
        (a, s) => a + s.seconds,
        0,
      ),
    ).toBe(180);
    expect(scenesOf({ scenes: 'none' }, 'short')).toEqual([]);
    const many = { scenes: Array.from({ length: 500 }, () => scene(1, 'x'.repeat(5000))) };
    const kept = scenesOf(many, 'long');
    expect(kept).toHaveLength(MAX_SCENES);
    expect(kept[0].text.length).toBeLessThan(1000);
  });

  it('refuses empty plans, unknown and foreign videos and a second render', async () => {
    const brand = await o.brand();
    const empty = await o.video(brand, { scenes: [] });
    const r = await o.fn('content-render', { video_id: empty, autofix: false });
    expect(r.status).toBe(400);
    expect(obj((await o.getVideo(empty)).media)).toMatchObject({
      status: 'failed',
      error: TEXT_NO_SCENES,
    });
    expect((await o.getVideo(empty)).status).toBe('failed');

    expect((await o.fn('content-render', { video_id: 'nope', autofix: false })).status).toBe(404);
    const other = await ownerOn(o.h);
    const theirs = await other.video(await other.brand(), { scenes: [scene(1, 'x')] });
    for (const name of ['content-render', 'content-review', 'content-post']) {
      expect((await o.fn(name, { video_id: theirs })).status).toBe(404);
    }
    expect((await o.fn('content-render', { video_id: 42 })).status).toBe(400);

    const id = await o.video(brand, { scenes: [scene(2, 'x')] });
    expect((await o.fn('content-render', { video_id: id, autofix: false })).status).toBe(200);
    expect((await o.fn('content-render', { video_id: id, autofix: false })).status).toBe(409);
    await o.settle();
    // Rendering again replaces the files of the last render.
    const local = (url: unknown) => String(url).replace(/^http:\/\/127\.0\.0\.1:\d+/, o.h.base);
    const before = obj((await o.getVideo(id)).media);
    expect((await fetch(local(before.video_url))).status).toBe(200);
    await o.fn('content-render', { video_id: id, autofix: false });
    await o.settle();
    const after = obj((await o.getVideo(id)).media);
    expect(after.video_url).not.toBe(before.video_url);
    expect((await fetch(local(after.video_url))).status).toBe(200);
    for (const old of [before.video_url, before.thumb_url]) {
      expect((await fetch(local(old))).status).toBe(404);
    }
  });

  it('reports a missing ffmpeg as a failed render and goes on with the queue', async () => {
    const broken = await startOwner({ ffmpeg: '/nonexistent/ffmpeg' });
    try {
      const brand = await broken.brand({ asset_rules: { sfx: 'off' } });
      const ids = [
        await broken.video(brand, { scenes: [scene(1, 'a')] }),
        await broken.video(brand, { scenes: [scene(1, 'b')] }),
      ];
      for (const id of ids)
        expect((await broken.fn('content-render', { video_id: id, autofix: false })).status).toBe(
          200,
        );
      await broken.settle();
      for (const id of ids) {
        const v = await broken.getVideo(id);
        expect(v.status).toBe('failed');
        expect(obj(v.media)).toMatchObject({
          status: 'failed',
          error: '/nonexistent/ffmpeg is not installed',
        });
      }
    } finally {
      await broken.h.close();
    }
  });

  it('marks a render cut short by a restart as failed, interrupted', async () => {
    const first = await startOwner();
    const data = first.h.server.ctx.dataDir;
    try {
      const brand = await first.brand({ asset_rules: { sfx: 'off' } });
      const plan = { scenes: Array.from({ length: 12 }, (_, i) => scene(60, `দৃশ্য ${i}`)) };
      const id = await first.video(brand, plan, { format: 'long' });
      expect((await first.fn('content-render', { video_id: id, autofix: false })).status).toBe(200);
      // The server stops while ffmpeg works; its data folder stays for the next start.
      await first.h.server.close();
      const second = await startServer({
        test: true,
        port: 0,
        dataDir: data,
        log: () => {},
        plugins: [createContentPlugin()],
      });
      try {
        const row = second.ctx.db
          .prepare('SELECT status, media FROM content_videos WHERE id = ?')
          .get(id) as { status: string; media: string };
        expect(row.status).toBe('failed');
        expect(JSON.parse(row.media)).toMatchObject({ status: 'failed', error: TEXT_INTERRUPTED });
      } finally {
        await second.close();
      }
    } finally {
      rmSync(data, { recursive: true, force: true });
    }
  });
});
