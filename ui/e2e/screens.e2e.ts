// The signed-in program's screens in Debian's Chromium against the stand-in, as a new owner
// meets them: a page opens at its top (the stage's one scroller is shared by every page), the
// workflow details panel is solid and closes with Escape, the workflow header wraps in a
// 380 × 560 window, and the console folds to a bar there.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startStack, UI_ROOT, type Stack } from './harness';
import { fontsOf, signedInAccount, waitFor } from './support';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const rail = (page: Page, label: string) =>
  page.locator(`nav.rail .rail-btn[aria-label="${label}"]`);

let stack: Stack;

beforeAll(async () => {
  stack = await startStack();
});

afterAll(async () => {
  await stack?.close();
});

async function shot(page: Page, name: string) {
  await mkdir(SCREENS_DIR, { recursive: true });
  await page.screenshot({ path: join(SCREENS_DIR, `screens-${name}.png`) });
}

const stage = (page: Page) =>
  page.evaluate(() => {
    const el = document.querySelector('main.stage');
    return el
      ? { top: el.scrollTop, height: el.scrollHeight, view: el.clientHeight }
      : { top: -1, height: 0, view: 0 };
  });

/** The workflow page from the rail, once its map has measured boxes. */
async function openWorkflow(page: Page) {
  await rail(page, 'ওয়ার্কফ্লো').click();
  await page.locator('[data-box="inbox"]').waitFor();
}

describe('screens of the signed-in program', () => {
  it('a page opens at its top, not where the page before was scrolled to', async () => {
    const { context, page, errors } = await signedInAccount(stack, {
      owner: true,
      viewport: { width: 1000, height: 620 },
    });
    try {
      // Each pair: scroll the first page to its end, then open the second.
      for (const [from, to, drawn] of [
        ['ইন্টিগ্রেশন', 'সেটিংস', '.settings-page'],
        ['ইন্টিগ্রেশন', 'ওয়ার্কফ্লো', '[data-box="inbox"]'],
      ]) {
        await rail(page, from).click();
        await waitFor(`the ${from} page grows taller than the stage`, async () => {
          const s = await stage(page);
          return s.height > s.view + 200;
        });
        await page.evaluate(() => {
          const el = document.querySelector('main.stage');
          if (el) el.scrollTop = el.scrollHeight;
        });
        expect((await stage(page)).top).toBeGreaterThan(100);
        await rail(page, to).click();
        await page.locator(drawn).first().waitFor();
        const s = await stage(page);
        expect(s.height, `${to} is taller than the stage`).toBeGreaterThan(s.view);
        expect(s.top, `${to} opened after ${from}`).toBe(0);
      }
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('the workflow details panel is solid over the map and Escape closes it', async () => {
    const { context, page, errors } = await signedInAccount(stack, {
      owner: true,
      viewport: { width: 900, height: 800 },
    });
    try {
      await openWorkflow(page);
      await page.locator('[data-box="inbox"]').click();
      const panel = page.locator('aside.wf-details');
      await panel.waitFor();
      const background = await panel.evaluate((el) => getComputedStyle(el).backgroundColor);
      // rgb(...) is opaque; rgba(..., a) with a below 1 lets the map show through.
      const alpha = /^rgba\([^)]*,\s*([\d.]+)\)$/.exec(background)?.[1];
      expect(background.startsWith('rgb'), background).toBe(true);
      expect(alpha === undefined || Number(alpha) === 1, background).toBe(true);
      await shot(page, 'workflow-panel');

      await page.keyboard.press('Escape');
      await waitFor('the panel to close', async () => (await panel.count()) === 0);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('a disabled button looks disabled: greyed and without its glow; the manager page starts empty', async () => {
    const { context, page, errors } = await signedInAccount(stack, {
      owner: true,
      viewport: { width: 1200, height: 800 },
    });
    try {
      await rail(page, 'ম্যানেজার').click();
      await page.getByText('এখনো কিছু জিজ্ঞেস করা হয়নি').waitFor();
      const send = page.locator('.manager-page button[aria-label="পাঠান"]');
      expect(await send.isDisabled()).toBe(true);
      const look = await send.evaluate((el) => {
        const s = getComputedStyle(el);
        return { opacity: Number(s.opacity), filter: s.filter, shadow: s.boxShadow };
      });
      expect(look.opacity).toBeLessThan(0.5);
      expect(look.filter).toMatch(/grayscale/);
      expect(look.shadow).toBe('none');
      await shot(page, 'manager-empty');
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('at 380 × 560 the workflow header wraps below its title and the console folds to a bar', async () => {
    const { context, page, errors } = await signedInAccount(stack, {
      owner: true,
      viewport: { width: 380, height: 560 },
    });
    try {
      await openWorkflow(page);
      const head = await page.locator('.wf-page .page-head').evaluate((el) => {
        const main = el.querySelector('.page-head-main') as HTMLElement;
        const title = el.querySelector('.page-head-title') as HTMLElement;
        const line = parseFloat(getComputedStyle(title).lineHeight);
        return {
          head: el.getBoundingClientRect().width,
          main: main.getBoundingClientRect().width,
          titleLines: Math.round(title.getBoundingClientRect().height / line),
        };
      });
      // The title block keeps the header's width and the title stays on one line.
      expect(head.main).toBeGreaterThan(head.head * 0.9);
      expect(head.titleLines).toBe(1);
      expect((await fontsOf(page, '.wf-page .page-head-text')).join(' ')).toMatch(/Bengali/);

      const dock = page.locator('aside.console-dock');
      const open = (await dock.boundingBox())?.height ?? 0;
      await shot(page, 'narrow-workflow');

      await page.getByRole('button', { name: 'কনসোল ছোট করুন' }).click();
      await waitFor('the console to fold', async () => {
        const h = (await dock.boundingBox())?.height ?? open;
        return h < 70;
      });
      expect(await page.getByPlaceholder('Orvo-কে বলুন…').isVisible()).toBe(false);
      await shot(page, 'narrow-console-folded');

      await page.getByRole('button', { name: 'কনসোল খুলুন' }).click();
      await page.getByPlaceholder('Orvo-কে বলুন…').waitFor();
      expect((await dock.boundingBox())?.height).toBeCloseTo(open, 0);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
