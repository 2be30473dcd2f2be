// The first frames in a real browser: the page paints its inline frame before any of its code
// has arrived, and a stored session shows that frame (never a blank window) while the signed-in
// screen's own chunk loads, then the command page; the other pages load on their own.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page, Route } from 'playwright-core';
import { startStack, type Stack } from './harness';
import { signInWithPin } from './support';

let stack: Stack;

beforeAll(async () => {
  stack = await startStack();
});

afterAll(async () => {
  await stack?.close();
});

/** Holds every file whose path matches until `release` is called. */
async function holdFiles(page: Page, name: RegExp) {
  const held: Route[] = [];
  let open = false;
  await page.route(
    (url) => name.test(new URL(url).pathname),
    async (route) => {
      if (open) await route.continue();
      else held.push(route);
    },
  );
  return {
    count: () => held.length,
    async release() {
      open = true;
      for (const r of held.splice(0)) await r.continue();
    },
  };
}

const firstPaint = (page: Page) =>
  page.evaluate(
    () =>
      performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint') !==
      undefined,
  );

const bootText = (page: Page) =>
  page.evaluate(() => document.querySelector('.boot')?.textContent?.trim() ?? null);

describe('first frames', () => {
  it('paints the inline frame while the entry script and stylesheet are held, never an unstyled screen', async () => {
    const context = await stack.browser.newContext();
    try {
      const page = await context.newPage();
      const styles = await holdFiles(page, /\/assets\/index-[^/]*\.css$/);
      const scripts = await holdFiles(page, /\/assets\/index-[^/]*\.js$/);
      await page.goto(stack.appUrl, { waitUntil: 'commit' });
      await expect.poll(() => scripts.count() + styles.count(), { timeout: 10_000 }).toBe(2);
      await expect.poll(() => firstPaint(page), { timeout: 10_000 }).toBe(true);
      expect(await bootText(page)).toBe('Orvo Agent');
      // The frame has the theme's background, so nothing flashes white before the app.
      expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(
        'rgb(4, 7, 13)',
      );

      // The code alone does not draw the sign-in screen before its styles are in.
      await scripts.release();
      await page.waitForTimeout(500);
      expect(await bootText(page)).toBe('Orvo Agent');
      await styles.release();
      await page.getByRole('button', { name: 'লগইন', exact: true }).waitFor();
      expect(await bootText(page)).toBeNull();
    } finally {
      await context.close();
    }
  });

  it('with a stored session shows the frame until the signed-in chunk arrives, and loads other pages later', async () => {
    await stack.standIn.createAccount('01744000123', '482915');
    const context = await stack.browser.newContext();
    try {
      const page = await context.newPage();
      await signInWithPin(page, stack.appUrl, '01744000123', '482915');
      await page.close();

      const again = await context.newPage();
      const main = await holdFiles(again, /\/assets\/MainScreen-[^/]*\.js$/);
      const pageChunks: string[] = [];
      again.on('request', (r) => {
        if (/\/assets\/(stage|pageStages)-[^/]*\.js$/.test(new URL(r.url()).pathname))
          pageChunks.push(r.url());
      });
      await again.goto(stack.appUrl);
      await expect.poll(() => main.count(), { timeout: 10_000 }).toBeGreaterThan(0);
      // The signed-in screen's place holds the frame, not an empty box.
      await again.getByTestId('signed-in').waitFor();
      expect(await bootText(again)).toBe('Orvo Agent');
      expect(await firstPaint(again)).toBe(true);

      await main.release();
      await again.getByPlaceholder('Orvo-কে বলুন…').waitFor();
      expect(await bootText(again)).toBeNull();
      // The command page needs none of the other pages' code; it follows in the background.
      await expect.poll(() => pageChunks.length, { timeout: 10_000 }).toBeGreaterThan(0);
      await again.locator('nav.rail .rail-btn', { hasText: 'ডিভাইস' }).click();
      await again.getByText('THIS PC', { exact: true }).waitFor();
    } finally {
      await context.close();
    }
  });
});
