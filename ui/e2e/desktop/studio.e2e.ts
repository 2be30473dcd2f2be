// The content studio in the real program under Xvfb: linking a channel hands the provider's
// consent address to the system browser (a recording xdg-open), the test gives consent over
// HTTP as that browser would, and the panel shows the channel; a rendered MP4 plays in the
// program's own web view.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SHORT_PLAN, type Rest } from '../studioSupport';
import { Desktop, waitFor } from './harness';
import { click, startOwnerApp, type App } from './support/app';

const SCREENS_DIR = join(
  dirname(fileURLToPath(import.meta.url)),
  '../../../build/test-results/screens',
);
const PHONE = '01971000001';

const desktop = new Desktop();
let app: App;
let rest: Rest;

beforeAll(async () => {
  await desktop.start();
  // The owner alone sees the studio.
  const owner = await startOwnerApp(PHONE);
  ({ app, rest } = owner);
  const keys = await app.standIn.fn(
    'integration-keys',
    {
      action: 'set',
      provider: 'meta',
      values: { app_id: '1234567890', app_secret: 'meta-app-secret-abcdef' },
    },
    owner.token,
  );
  expect(keys.status).toBe(200);
}, 120_000);

afterAll(async () => {
  await app?.close();
  await desktop.stop();
});

/** A JS expression for the visible button with exactly `text` inside `scope` (a selector). */
const buttonIn = (scope: string, text: string) =>
  `[...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && b.offsetParent !== null)`;

const textOf = (selector: string) =>
  app.page.eval<string>(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);

/** A picture of the program's page as it is drawn now. */
async function capture(name: string): Promise<void> {
  const shot = (await app.page.send('Page.captureScreenshot', { format: 'png' })) as {
    data: string;
  };
  mkdirSync(SCREENS_DIR, { recursive: true });
  writeFileSync(join(SCREENS_DIR, `${name}.png`), Buffer.from(shot.data, 'base64'));
}

/** The consent page's link with this id, as a browser would follow it. */
function consentLink(html: string, id: 'allow' | 'cancel'): string {
  const m = new RegExp(`id="${id}" href="([^"]+)"`).exec(html);
  if (!m) throw new Error(`the consent page has no ${id} link`);
  return m[1].replace(/&amp;/g, '&');
}

describe('content studio in the program', () => {
  it(
    'a channel linked through the system browser shows in the panel; a rendered video plays',
    { timeout: 90_000 },
    async () => {
      const [brand] = await rest('content_brands', { body: { name: 'Ranna Ghor' } });
      const [video] = await rest('content_videos', {
        body: {
          brand_id: brand.id,
          topic: 'ডিম ভুনা',
          hook: 'থামুন!',
          plan: SHORT_PLAN,
          status: 'approved',
        },
      });
      const { page, run } = app;
      await click(page, `document.querySelector('nav.rail .rail-btn[aria-label="কনটেন্ট"]')`);

      // Consent: the address goes to the system opener, never into the program's window.
      const facebook = '[data-testid="channel-facebook"]';
      await click(page, buttonIn(facebook, 'যুক্ত করো'), 'the Facebook link button');
      const opened = await waitFor(
        'the consent address at the system opener',
        () => run.openedUrls().find((u) => u.includes('/__provider/meta/authorize?')),
        15_000,
      );
      const consentUrl = new URL(opened);
      expect(consentUrl.origin).toBe(app.standIn.url);
      expect(consentUrl.searchParams.get('client_id')).toBe('1234567890');
      expect(consentUrl.searchParams.get('state')).toBeTruthy();
      const consentPage = await fetch(consentUrl);
      expect(consentPage.status).toBe(200);
      const callback = await fetch(consentLink(await consentPage.text(), 'allow'));
      expect(callback.status).toBe(200);
      expect(await callback.text()).toContain('Facebook পেজ যুক্ত হয়েছে ✓');
      await waitFor(
        'the linked channel in the panel',
        async () => (await textOf(facebook)).includes('যুক্ত ✓ Orvo Test Page'),
        20_000,
      );
      expect(await textOf('[data-testid="channel-instagram"]')).toContain('যুক্ত ✓ Orvo Test Page');
      expect(await textOf('[data-testid="channels-panel"]')).toContain('Facebook পেজ যুক্ত হয়েছে ✓');
      const [channel] = await rest(
        `content_channels?brand_id=eq.${brand.id}&platform=eq.facebook&select=connected`,
      );
      expect(channel.connected).toBe(true);
      await page.eval(`document.querySelector('[data-testid="channels-panel"]').scrollIntoView()`);
      await capture('host-studio-channel');

      // Render the plan; the row offers posting once the video is ready.
      const row = `[data-testid="idea-row"][data-video="${String(video.id)}"]`;
      await click(page, buttonIn(row, '▶ ভিডিও বানাও + AI যাচাই'), 'the render button');
      await app.standIn.control('content-settle');
      await waitFor(
        'the rendered video in the row',
        () => page.eval<boolean>(`!!(${buttonIn(row, 'পোস্ট করো')})`),
        30_000,
      );
      if (!(await page.eval<boolean>(`!!document.querySelector('${row} video')`))) {
        await click(page, `document.querySelector('${row} .studio-idea-head')`, 'the row head');
      }
      await waitFor('the player', () =>
        page.eval<boolean>(`!!document.querySelector('${row} video')`),
      );
      // Started as the user's click on the player would (the web view wants a gesture for
      // sound); the clock then has to move.
      const player = `document.querySelector('${row} video')`;
      const started = (await page.send('Runtime.evaluate', {
        expression: `(async () => {
          const v = ${player};
          v.scrollIntoView({ block: 'center' });
          if (v.readyState < 1) {
            await new Promise((resolve, reject) => {
              v.addEventListener('loadedmetadata', resolve, { once: true });
              v.addEventListener('error', () => reject(new Error('media error ' + (v.error?.code ?? ''))), { once: true });
            });
          }
          await v.play();
          return { duration: v.duration, width: v.videoWidth, height: v.videoHeight };
        })()`,
        awaitPromise: true,
        returnByValue: true,
        userGesture: true,
      })) as {
        result: { value?: { duration: number; width: number; height: number } };
        exceptionDetails?: { text: string; exception?: { description?: string } };
      };
      expect(
        started.exceptionDetails?.exception?.description ?? started.exceptionDetails?.text,
      ).toBeUndefined();
      const meta = started.result.value!;
      expect(meta.duration).toBeGreaterThan(4);
      expect(meta.width * meta.height).toBeGreaterThan(0);
      const playedAt = Date.now();
      const position = await waitFor(
        'playback to advance',
        () =>
          page.eval<number | false>(
            `(() => { const v = ${player}; return !v.error && v.currentTime > 0.3 && v.currentTime; })()`,
          ),
        15_000,
      );
      console.log(
        `video ${meta.width}x${meta.height}, ${meta.duration.toFixed(2)} s; at ${position.toFixed(2)} s after ${Date.now() - playedAt} ms`,
      );
      await capture('host-studio-video');
    },
  );
});
