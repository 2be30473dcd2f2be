// The content studio and integrations pages in Debian's Chromium against the stand-in: brands,
// the editor with characters and a fetched voice list, ideas made by the button, a rendered
// video that plays, posting, an approval card; the integrations page searched and focused, a
// key that never shows again; and a channel linked through the stand-in's consent page.
import { readdir, readFile, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { UI_ROOT, startStack, type Stack } from './harness';
import { fontsOf, signInWithPin, waitFor } from './support';
import { ownerRest, SHORT_PLAN as plan, type Rest, type Row } from './studioSupport';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const PIN = '482915';

let stack: Stack;
let phones = 0;
beforeAll(async () => {
  stack = await startStack();
});
afterAll(async () => {
  await stack?.close();
});

const control = <T>(route: string, body: unknown = {}) => stack.standIn.control<T>(route, body);

interface Owner {
  context: BrowserContext;
  page: Page;
  rest: Rest;
  errors: string[];
  console: string[];
}

async function owner(): Promise<Owner> {
  const phone = `01963${String(1000000 + ++phones).slice(1)}`;
  await stack.standIn.createAccount(phone, PIN);
  await control('owner', { phone, is_owner: true });
  const login = await stack.standIn.fn<{ access_token: string }>('pin-login', { phone, pin: PIN });
  const context = await stack.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors: string[] = [];
  const consoleLines: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => consoleLines.push(m.text()));
  await signInWithPin(page, stack.appUrl, phone, PIN);
  return {
    context,
    page,
    rest: ownerRest(stack.standIn, login.body.access_token),
    errors,
    console: consoleLines,
  };
}

async function shot(page: Page, name: string) {
  await mkdir(SCREENS_DIR, { recursive: true });
  await page.screenshot({ path: join(SCREENS_DIR, `studio-${name}.png`), fullPage: true });
  await page.setViewportSize({ width: 380, height: 560 });
  await page.screenshot({ path: join(SCREENS_DIR, `studio-${name}-380x560.png`) });
  await page.setViewportSize({ width: 1280, height: 800 });
}

const railTo = (page: Page, label: string) =>
  page.locator(`nav.rail .rail-btn[aria-label="${label}"]`).click();

describe('content studio', () => {
  it(
    'two brands, ideas by the button, a rendered video that plays, posting and an approval',
    { timeout: 240_000 },
    async () => {
      const o = await owner();
      const { page } = o;
      try {
        const [brand] = await o.rest('content_brands', {
          body: { name: 'Ranna Ghor', niche: 'রান্না', autopilot: 'approve', trusted_after: 3 },
        });
        await o.rest('content_brands', { body: { name: 'Golpo AI', mode: 'full_ai' } });
        await control('content-connect', {
          brand_id: brand.id,
          platforms: ['facebook', 'youtube'],
        });
        const [video] = await o.rest('content_videos', {
          body: { brand_id: brand.id, topic: 'ডিম ভুনা', hook: 'থামুন!', plan, status: 'approved' },
        });

        await railTo(page, 'কনটেন্ট');
        await page.getByText('BRANDS · 2').waitFor();
        await page.getByRole('heading', { name: 'Ranna Ghor' }).waitFor();
        await page
          .getByText('পরপর ৩টা ভালো ভিডিও অনুমোদন দিলে এরপর ভালো ভিডিও নিজে পোস্ট হবে।')
          .waitFor();
        expect((await fontsOf(page, '.studio-brand-entry span')).join()).toMatch(
          /Bengali|Hind Siliguri/,
        );
        await shot(page, 'two-brands');

        // Ideas by the button (the stand-in's offline model answers the idea prompt).
        await page.getByRole('button', { name: '✨ আইডিয়া বানাও' }).click();
        await page.getByText(/টা নতুন আইডিয়া ✓$/).waitFor({ timeout: 60_000 });
        const rows = await o.rest(`content_videos?brand_id=eq.${brand.id}&select=id`);
        expect(rows.length).toBeGreaterThan(1);
        await shot(page, 'ideas');

        // Render the seeded plan with the automatic fix; the panel re-reads until it is ready.
        const row = page.locator(`[data-testid="idea-row"][data-video="${String(video.id)}"]`);
        await row.getByRole('button', { name: '▶ ভিডিও বানাও + AI যাচাই' }).click();
        await control('content-settle');
        await row.getByRole('button', { name: 'পোস্ট করো' }).waitFor({ timeout: 60_000 });
        const [rendered] = await o.rest(`content_videos?id=eq.${video.id}&select=media`);
        expect((rendered.media as Row).status).toBe('ready');
        if ((await row.locator('video').count()) === 0) {
          await row.locator('.studio-idea-head').click();
        }
        const player = row.locator('video');
        expect(await player.getAttribute('preload')).toBe('metadata');
        expect(await player.getAttribute('poster')).toMatch(/^http/);
        const duration = await player.evaluate(
          (v: HTMLVideoElement) =>
            new Promise<number>((resolve, reject) => {
              if (v.readyState >= 1) return resolve(v.duration);
              v.addEventListener('loadedmetadata', () => resolve(v.duration), { once: true });
              v.addEventListener('error', () => reject(new Error('video error')), { once: true });
            }),
        );
        expect(duration).toBeGreaterThan(4);
        await player.evaluate((v: HTMLVideoElement) => v.play());
        await waitFor('playback', () =>
          player.evaluate((v: HTMLVideoElement) => v.currentTime > 0),
        );
        await shot(page, 'video-playing');

        // Post: both connected channels start ticked; results per platform.
        await row.getByRole('button', { name: 'পোস্ট করো' }).click();
        const dialog = page.getByTestId('post-dialog');
        expect(await dialog.getByRole('checkbox').count()).toBe(2);
        await dialog.getByRole('button', { name: 'হ্যাঁ, পোস্ট করো' }).click();
        await page.getByText('পোস্টের ফল').waitFor();
        await dialog.getByText('Facebook পেজ ✓ পোস্ট হয়েছে · দেখুন ↗').waitFor();
        await shot(page, 'post-results');
        await dialog.getByRole('button', { name: 'বন্ধ' }).click();
        await row.getByRole('button', { name: 'আরও জায়গায় পোস্ট করো' }).waitFor({ timeout: 10_000 });

        // A video waiting for approval shows its card at the top.
        await o.rest(`content_videos?id=eq.${video.id}`, {
          method: 'PATCH',
          body: { autopilot: { state: 'waiting', note: '' } },
        });
        await railTo(page, 'ইন্টিগ্রেশন');
        await railTo(page, 'কনটেন্ট');
        const card = page.getByTestId('approval-card');
        await card.waitFor();
        await page.getByText('অনুমোদনের অপেক্ষায় · ১').waitFor();
        await shot(page, 'approval-card');
        await card.getByRole('button', { name: 'বাদ দাও' }).click();
        await card.getByText('বাদ দেওয়া হয়েছে').waitFor();
        await card.waitFor({ state: 'detached', timeout: 10_000 });
        expect(o.errors).toEqual([]);
      } finally {
        await o.context.close();
      }
    },
  );

  it(
    'the editor with characters and a voice list fetched with a saved key',
    { timeout: 120_000 },
    async () => {
      const o = await owner();
      const { page } = o;
      const SECRET = 'xi-SECRET-4f9d7e1a2b3c8d6e';
      try {
        await o.rest('content_brands', { body: { name: 'Golpo Ghor', niche: 'গল্প' } });
        await railTo(page, 'ইন্টিগ্রেশন');
        const eleven = page.getByTestId('card-elevenlabs');
        const input = eleven.getByPlaceholder('চাবিটা এখানে পেস্ট করুন');
        await input.fill(SECRET);
        await eleven.getByRole('button', { name: 'সেভ', exact: true }).click();
        await eleven.getByText(/সেভ হয়েছে ✓/).waitFor();
        expect(await input.inputValue()).toBe('');
        await eleven.getByText('সেভ করা …8d6e').waitFor();
        await eleven.getByRole('button', { name: 'পরীক্ষা করো' }).click();
        await eleven.getByText('চাবি ঠিক আছে ✓').waitFor();

        // The key is nowhere: DOM, storage, page console, the stand-in's log and database.
        expect(await page.content()).not.toContain(SECRET);
        const storage = await page.evaluate(() =>
          JSON.stringify({ ...localStorage, ...sessionStorage }),
        );
        expect(storage).not.toContain(SECRET);
        expect(o.console.join('\n')).not.toContain(SECRET);
        expect(stack.standIn.log.join('\n')).not.toContain(SECRET);
        const requests = await control<unknown>('requests?path=/functions/v1/integration-keys');
        expect(JSON.stringify(requests)).not.toContain(SECRET);
        for (const f of await readdir(stack.standIn.dataDir)) {
          if (f.startsWith('devserver.sqlite')) {
            expect((await readFile(join(stack.standIn.dataDir, f))).includes(SECRET)).toBe(false);
          }
        }

        await railTo(page, 'কনটেন্ট');
        await page.getByRole('button', { name: 'ব্র্যান্ড এডিট' }).click();
        await page.getByRole('button', { name: '+ চরিত্র যোগ করুন' }).click();
        await page.getByRole('button', { name: '+ চরিত্র যোগ করুন' }).click();
        const cards = page.getByTestId('character-card');
        await cards.nth(0).getByLabel('নাম', { exact: true }).fill('মামা');
        await cards.nth(1).getByLabel('নাম', { exact: true }).fill('ভাগ্নে');
        await cards.nth(0).getByLabel('কণ্ঠ কোথা থেকে').selectOption('elevenlabs');
        await cards.nth(0).getByRole('button', { name: 'ভয়েস তালিকা আনো' }).click();
        // The card's second choice is the voice itself.
        await cards.nth(0).locator('select').nth(1).selectOption({ label: 'Bengali (bn)' });
        await cards.nth(0).scrollIntoViewIfNeeded();
        await shot(page, 'editor-characters');
        await page.getByRole('button', { name: 'সেভ করুন' }).click();
        await page.getByText('সেভ হয়েছে ✓').waitFor();
        const [stored] = await o.rest('content_brands?select=characters,voice_providers');
        expect(stored.characters).toEqual([
          {
            name: 'মামা',
            look: '',
            personality: '',
            picture_hint: '',
            voice: { provider: 'elevenlabs', voice_id: 'inc/bn', name: 'Bengali' },
          },
          { name: 'ভাগ্নে', look: '', personality: '', picture_hint: '', voice: null },
        ]);
        expect(o.errors).toEqual([]);
      } finally {
        await o.context.close();
      }
    },
  );
});

describe('integrations and connections', () => {
  it('searches the cards, drawn with a Bengali face', { timeout: 60_000 }, async () => {
    const o = await owner();
    const { page } = o;
    try {
      await railTo(page, 'ইন্টিগ্রেশন');
      await page.getByText('১২টার মধ্যে ১টা যুক্ত').waitFor();
      const search = page.getByLabel('খুঁজুন');
      await search.fill('youtube ভয়েস');
      await page.getByText('"youtube ভয়েস" নামে কিছু পাওয়া যায়নি।').waitFor();
      await search.fill('ভয়েস');
      expect(await page.locator('article').evaluateAll((a) => a.map((e) => e.id))).toEqual([
        'integration-elevenlabs',
        'integration-cartesia',
      ]);
      for (const bangla of [
        '[data-testid="integrations-page"] .page-head-title',
        '#integration-elevenlabs .studio-muted',
      ]) {
        expect((await fontsOf(page, bangla)).join()).toMatch(/Bengali|Hind Siliguri/);
      }
      await shot(page, 'integrations-searched');
      await search.fill('');
      await o.context.close();
    } catch (e) {
      await o.context.close();
      throw e;
    }
  });

  it(
    'missing keys lead to the card; Allow links Facebook with Instagram, Cancel reports; Drive counts files',
    { timeout: 180_000 },
    async () => {
      const o = await owner();
      const { page, context } = o;
      try {
        const [brand] = await o.rest('content_brands', {
          body: {
            name: 'Ranna Ghor',
            drive_folder: 'https://drive.google.com/drive/folders/1OrvoTestFolder_x',
          },
        });
        await railTo(page, 'কনটেন্ট');
        const channels = page.getByTestId('channels-panel');
        await channels
          .getByTestId('channel-facebook')
          .getByRole('button', { name: 'যুক্ত করো' })
          .click();
        await channels
          .getByText(
            'এটা যুক্ত করার আগে Meta (Facebook + Instagram) চাবি বসানো বাকি (META_APP_ID, META_APP_SECRET)। ইন্টিগ্রেশন পাতায় একবার বসালেই হবে।',
          )
          .waitFor();
        await channels.getByRole('button', { name: 'ইন্টিগ্রেশন খুলুন →' }).click();
        const meta = page.getByTestId('card-meta');
        await waitFor('focused card', async () =>
          (await meta.getAttribute('class'))?.includes('focused'),
        );
        await waitFor('card in view', () =>
          meta.evaluate((el) => {
            const r = el.getBoundingClientRect();
            return r.top >= 0 && r.bottom <= window.innerHeight;
          }),
        );
        await shot(page, 'integrations-focused');
        await meta.getByPlaceholder('শুধু সংখ্যা').fill('1234567890');
        await meta.getByPlaceholder('৩২ অক্ষরের গোপন চাবি').fill('meta-app-secret-abcdef');
        await meta.getByRole('button', { name: 'সেভ', exact: true }).click();
        await meta.getByText('সেভ করা …cdef').waitFor();

        await railTo(page, 'কনটেন্ট');
        const facebook = channels.getByTestId('channel-facebook');
        const [consent] = await Promise.all([
          context.waitForEvent('page'),
          facebook.getByRole('button', { name: 'যুক্ত করো' }).click(),
        ]);
        await consent.waitForLoadState();
        expect(consent.url()).toContain('/__provider/meta/authorize?');
        await consent.locator('#allow').click();
        await consent.getByText('Facebook পেজ যুক্ত হয়েছে ✓').waitFor();
        await consent.close();
        await channels.getByText('Facebook পেজ যুক্ত হয়েছে ✓').waitFor({ timeout: 15_000 });
        await facebook.getByText('যুক্ত ✓ Orvo Test Page').waitFor();
        await channels.getByTestId('channel-instagram').getByText('যুক্ত ✓ Orvo Test Page').waitFor();
        await shot(page, 'channel-connected');

        await control('integrations', { bad: { provider: 'tiktok', on: false } });
        await o.rest('content_channels?on_conflict=brand_id,platform', {
          body: { brand_id: brand.id, platform: 'tiktok', handle: '' },
        });
        await railTo(page, 'ইন্টিগ্রেশন');
        const tiktok = page.getByTestId('card-tiktok');
        await tiktok.getByPlaceholder('aw…').fill('awclientkey1');
        await tiktok.getByPlaceholder('গোপন চাবি').fill('tt-secret-1');
        await tiktok.getByRole('button', { name: 'সেভ', exact: true }).click();
        await tiktok.getByText(/সেভ হয়েছে ✓/).waitFor();
        await railTo(page, 'কনটেন্ট');
        const [cancel] = await Promise.all([
          context.waitForEvent('page'),
          channels.getByTestId('channel-tiktok').getByRole('button', { name: 'যুক্ত করো' }).click(),
        ]);
        await cancel.locator('#cancel').click();
        await cancel.getByText('যুক্ত হয়নি').first().waitFor();
        await cancel.close();
        await channels.getByText('যুক্ত হয়নি: অনুমতি দেওয়া হয়নি').waitFor({ timeout: 15_000 });

        // Drive: Google keys, consent, then the library counts what the Drive folder holds.
        await railTo(page, 'ইন্টিগ্রেশন');
        const google = page.getByTestId('card-google_oauth');
        await google
          .getByPlaceholder('1234…apps.googleusercontent.com')
          .fill('cid.apps.googleusercontent.com');
        await google.getByPlaceholder('GOCSPX-…').fill('GOCSPX-secret');
        await google.getByRole('button', { name: 'সেভ', exact: true }).click();
        await google.getByText(/সেভ হয়েছে ✓/).waitFor();
        const drive = page.getByTestId('card-drive');
        const [driveConsent] = await Promise.all([
          context.waitForEvent('page'),
          drive.getByRole('button', { name: 'Google Drive যুক্ত করো' }).click(),
        ]);
        expect(new URL(driveConsent.url()).searchParams.get('scope')).toBe('drive.readonly');
        await driveConsent.locator('#allow').click();
        await driveConsent.getByText('Google Drive যুক্ত হয়েছে ✓').waitFor();
        await driveConsent.close();
        for (const [kind, name] of [
          ['logo', 'logo.png'],
          ['music', 'theme.mp3'],
          ['music', 'intro.mp3'],
        ]) {
          await control('drive-put', { folder: '1OrvoTestFolder_x', kind, name });
        }
        await railTo(page, 'কনটেন্ট');
        const library = page.getByTestId('drive-panel');
        await library.getByText('যুক্ত ✓ owner@gmail.com').waitFor();
        await library.getByRole('button', { name: 'আবার দেখো' }).click();
        await library.getByText('৩টা ফাইল পাওয়া গেছে ✓').waitFor();
        expect(await library.getByTestId('drive-counts').textContent()).toContain(
          'লোগো ১ · ক্যারেক্টার ০',
        );
        expect(o.errors).toEqual([]);
      } finally {
        await o.context.close();
      }
    },
  );
});
