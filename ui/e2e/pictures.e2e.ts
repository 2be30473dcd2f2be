// Camera pictures and screen shrinking with the page's real codecs in Chromium: live pictures
// from a 640 × 480 camera are 512 × 384 JPEGs every 2 s, a snapshot keeps 640 × 480, and a
// 1920 × 1080 desktop picture is sent as 1024 × 576.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './harness/browser';
import { writePicturePage } from './picturePage';
import { serveStatic, type StaticServer } from './harness/static';

const PAGE_ENTRY = `
import { createCamera, playInPage } from '../camera/camera';
import { usePictureWorker } from '../camera/jpeg';
usePictureWorker('/pictureWorker.js');
import { shrinkPicture } from '../live/screen/screenSharing';

const size = async (url: string) => {
  const bin = atob(url.split(',')[1]);
  const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
  const bmp = await createImageBitmap(new Blob([bytes]));
  return { w: bmp.width, h: bmp.height, jpeg: url.startsWith('data:image/jpeg;base64,') };
};
let chosen = '';
const camera = createCamera({
  media: () => navigator.mediaDevices,
  choice: { load: () => chosen, save: (id) => { chosen = id; } },
  play: playInPage,
});
const w = window as unknown as Record<string, unknown>;
w.livePictures = async (ms: number) => {
  const got: { t: number; w: number; h: number; jpeg: boolean }[] = [];
  const t0 = performance.now();
  const live = await camera.livePictures((u) => {
    const t = performance.now() - t0;
    void size(u).then((s) => got.push({ t, ...s }));
  });
  await new Promise((r) => setTimeout(r, ms));
  live.stop();
  const tracks = live.stream.getTracks().map((t) => t.readyState);
  await new Promise((r) => setTimeout(r, 2500));
  return { got, tracks };
};
w.snapshot = async () => size(await camera.snapshot());
w.shrink = async (width: number, height: number) => {
  const c = new OffscreenCanvas(width, height);
  const ctx = c.getContext('2d')!;
  ctx.fillStyle = '#3366cc';
  ctx.fillRect(0, 0, width, height);
  const blob = await c.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
  const url: string = await new Promise((r) => {
    const fr = new FileReader();
    fr.onload = () => r(fr.result as string);
    fr.readAsDataURL(blob);
  });
  const out = await shrinkPicture(url);
  return { ...(await size(out)), same: out === url };
};
`;

let site: StaticServer;
let browser: Browser;
let dir: string;

async function y4m(path: string): Promise<void> {
  const [w, h] = [640, 480];
  const frame = Buffer.concat([
    Buffer.from('FRAME\n', 'latin1'),
    Buffer.alloc(w * h, 140),
    Buffer.alloc((w * h) / 2, 128),
  ]);
  await writeFile(
    path,
    Buffer.concat([Buffer.from(`YUV4MPEG2 W${w} H${h} F10:1 Ip A1:1 C420jpeg\n`), frame, frame]),
  );
}

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), 'orvo-pictures-e2e-'));
  await writePicturePage(dir, PAGE_ENTRY);
  await y4m(join(dir, 'cam.y4m'));
  site = await serveStatic(dir);
  browser = await launchChromium([`--use-file-for-fake-video-capture=${join(dir, 'cam.y4m')}`]);
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

async function open(): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(site.url + '/');
  await page.waitForFunction(() => 'livePictures' in window);
  return page;
}

describe('pictures in Chromium', () => {
  it('a 640 × 480 camera gives 512 × 384 live pictures every 2 s and 640 × 480 snapshots', async () => {
    const page = await open();
    try {
      const r = await page.evaluate(() =>
        (
          window as unknown as {
            livePictures(ms: number): Promise<{
              got: { t: number; w: number; h: number; jpeg: boolean }[];
              tracks: string[];
            }>;
          }
        ).livePictures(7000),
      );
      expect(r.got.length).toBeGreaterThanOrEqual(3);
      expect(r.got.length).toBeLessThanOrEqual(4);
      for (const p of r.got) expect([p.w, p.h, p.jpeg]).toEqual([512, 384, true]);
      const gaps = r.got.slice(1).map((p, i) => p.t - r.got[i].t);
      for (const g of gaps) expect(Math.abs(g - 2000)).toBeLessThan(400);
      expect(r.tracks).toEqual(['ended']);
      const snap = await page.evaluate(() =>
        (window as unknown as { snapshot(): Promise<unknown> }).snapshot(),
      );
      expect(snap).toEqual({ w: 640, h: 480, jpeg: true });
    } finally {
      await page.close();
    }
  });

  it.each([
    [1920, 1080, { w: 1024, h: 576, jpeg: true, same: false }],
    [1280, 720, { w: 1024, h: 576, jpeg: true, same: false }],
    [1000, 800, { w: 1000, h: 800, jpeg: true, same: true }],
  ])('a %i × %i desktop picture is sent as %o', async (width, height, want) => {
    const page = await open();
    try {
      const out = await page.evaluate(
        ([w, h]) =>
          (window as unknown as { shrink(w: number, h: number): Promise<unknown> }).shrink(w, h),
        [width, height],
      );
      expect(out).toEqual(want);
      // Scaled and encoded in the picture worker, not on the page's thread.
      if (!want.same)
        expect(page.workers().map((w) => w.url())).toEqual([site.url + '/pictureWorker.js']);
    } finally {
      await page.close();
    }
  });
});
