// Sign-in in a real browser against the stand-in: the first sign-in by SMS code, choosing a
// PIN, staying signed in across reloads, signing out, and the failure lines.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { TEXT_SMS_FAILED, TEXT_SMS_WAIT, TEXT_WRONG_PIN } from '../../devserver/src/auth';
import { startStack, UI_ROOT, type Stack } from './harness';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');

let stack: Stack;

beforeAll(async () => {
  stack = await startStack();
});

afterAll(async () => {
  await stack?.close();
});

const field = (page: Page, placeholder: string) =>
  page.getByPlaceholder(placeholder, { exact: true });
const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
const session = (page: Page) => page.evaluate(() => localStorage.getItem('ov.session'));

const cardBottom = (page: Page) =>
  page.locator('.login-card').evaluate((el) => el.getBoundingClientRect().bottom);

/** Statuses of the sign-out requests the stand-in has answered so far. */
async function logoutStatuses(): Promise<number[]> {
  const r = await stack.standIn.control<{ requests: { method: string; status: number }[] }>(
    'requests?path=/auth/v1/logout',
  );
  return r.requests.filter((q) => q.method === 'POST').map((q) => q.status);
}

/** Asks the stand-in to renew with a refresh token, as the client would; the answer's status. */
async function refreshStatus(refreshToken: string): Promise<number> {
  const res = await fetch(`${stack.standIn.url}/auth/v1/token?grant_type=refresh_token`, {
    method: 'POST',
    headers: { apikey: stack.standIn.anonKey, 'content-type': 'application/json' },
    body: JSON.stringify({ refresh_token: refreshToken }),
  });
  await res.text();
  return res.status;
}

/** Sign-in and token requests so far (the signed-in screen's own readings are not counted). */
async function requestCount(): Promise<number> {
  const r = await stack.standIn.control<{ requests: unknown[] }>('requests?path=/auth/');
  return r.requests.length;
}

describe('login in the browser', () => {
  it('first sign-in by SMS code, a PIN, reload, sign-out, then number + PIN', async () => {
    const { context, page, errors } = await stack.openApp();
    try {
      await button(page, 'প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন').click();
      // Typed with a hyphen: valid, and sent as typed (the backend normalises it).
      await field(page, 'মোবাইল নম্বর: 01XXXXXXXXX').fill('0171-2345678');
      await button(page, 'কোড পাঠান').click();
      await page.getByText('0171-2345678' + ' নম্বরে ৬ সংখ্যার কোড পাঠানো হয়েছে।').waitFor();

      const code = await stack.standIn.smsCode('01712345678');
      await field(page, 'কোড ______').fill(code);
      await button(page, 'যাচাই করুন').click();
      await field(page, 'নতুন PIN').waitFor();
      expect(await session(page)).not.toBeNull();

      await field(page, 'নতুন PIN').fill('482915');
      await field(page, 'আবার একই PIN').fill('482916');
      await page.getByText('দুটো PIN মেলেনি।').waitFor();
      expect(await button(page, 'PIN রাখুন').isDisabled()).toBe(true);
      await field(page, 'আবার একই PIN').fill('482915');
      await button(page, 'PIN রাখুন').click();
      await page.getByTestId('signed-in').waitFor();

      // The stored session alone decides the screen: no sign-in or token request at start.
      const before = await requestCount();
      await page.reload();
      await page.getByTestId('signed-in').waitFor();
      expect(await requestCount()).toBe(before);

      // Sign-out revokes the refresh token on the server as well.
      const held = JSON.parse((await session(page)) ?? 'null') as { refresh_token: string };
      await button(page, 'সেটিংস').click();
      await page.getByRole('tab', { name: 'অ্যাকাউন্ট' }).click();
      await button(page, 'লগআউট').click();
      // Once the revocation has been answered, the old refresh token renews nothing (asked once:
      // a second try would be refused as a reuse whatever sign-out did).
      await expect.poll(() => logoutStatuses(), { timeout: 10_000 }).toEqual([204]);
      expect(await refreshStatus(held.refresh_token)).toBeGreaterThanOrEqual(400);
      await field(page, 'মোবাইল নম্বর: 01XXXXXXXXX').waitFor();
      expect(await field(page, 'মোবাইল নম্বর: 01XXXXXXXXX').inputValue()).toBe('');
      expect(await session(page)).toBeNull();

      await field(page, 'মোবাইল নম্বর: 01XXXXXXXXX').fill('01712345678');
      await field(page, 'PIN ••••••').fill('482915');
      await button(page, 'লগইন').click();
      await page.getByTestId('signed-in').waitFor();
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it("a wrong PIN shows the backend's message and keeps the form", async () => {
    await stack.standIn.createAccount('01812345678', '111111');
    const { context, page } = await stack.openApp();
    try {
      await field(page, 'মোবাইল নম্বর: 01XXXXXXXXX').fill('01812345678');
      await field(page, 'PIN ••••••').fill('222222');
      await button(page, 'লগইন').click();
      await page.getByRole('alert').getByText(TEXT_WRONG_PIN).waitFor();
      expect(await field(page, 'PIN ••••••').inputValue()).toBe('222222');
      expect(await button(page, 'লগইন').isEnabled()).toBe(true);
      expect(await session(page)).toBeNull();
    } finally {
      await context.close();
    }
  });

  it('an SMS delivery failure opens the code form with its message', async () => {
    await stack.standIn.setSmsFailing(true);
    const { context, page } = await stack.openApp();
    try {
      await button(page, 'প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন').click();
      await field(page, 'মোবাইল নম্বর: 01XXXXXXXXX').fill('01912345678');
      await button(page, 'কোড পাঠান').click();
      await field(page, 'কোড ______').waitFor();
      await page.getByRole('alert').getByText(TEXT_SMS_FAILED).waitFor();
    } finally {
      await context.close();
      await stack.standIn.setSmsFailing(false);
    }
  });

  it('with the network down the fixed network text shows', async () => {
    const { context, page } = await stack.openApp();
    try {
      await context.route(`${stack.standIn.url}/**`, (route) =>
        route.abort('internetdisconnected'),
      );
      await field(page, 'মোবাইল নম্বর: 01XXXXXXXXX').fill('01712345678');
      await field(page, 'PIN ••••••').fill('482915');
      await button(page, 'লগইন').click();
      await page
        .getByRole('alert')
        .getByText('নেটওয়ার্কে সমস্যা। ইন্টারনেট দেখে আবার চেষ্টা করুন।')
        .waitFor();
      await button(page, 'প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন').click();
      await field(page, 'মোবাইল নম্বর: 01XXXXXXXXX').fill('01712345678');
      await button(page, 'কোড পাঠান').click();
      await page
        .getByRole('alert')
        .getByText('নেটওয়ার্কে সমস্যা। ইন্টারনেট দেখে আবার চেষ্টা করুন।')
        .waitFor();
      expect(await field(page, 'কোড ______').count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it('a code typed or pasted with spaces keeps its six digits; a resend too soon waits', async () => {
    const { context, page } = await stack.openApp();
    try {
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      await page.setViewportSize({ width: 380, height: 560 });
      await button(page, 'প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন').click();
      await field(page, 'মোবাইল নম্বর: 01XXXXXXXXX').fill('01733445566');
      await button(page, 'কোড পাঠান').click();
      const codeField = field(page, 'কোড ______');
      await codeField.waitFor();

      // Asking again within the minute: the stand-in's own message, by the code field, and
      // the resend link waits.
      await button(page, 'কোড পাননি? আবার পাঠান').click();
      await page.getByRole('alert').getByText(TEXT_SMS_WAIT).waitFor();
      expect(await button(page, 'কোড পাননি? আবার পাঠান').isDisabled()).toBe(true);
      // The code form, the tallest with its two lines of text and a two-line message, fits.
      expect(await cardBottom(page)).toBeLessThanOrEqual(560);
      await mkdir(SCREENS_DIR, { recursive: true });
      await page.screenshot({ path: join(SCREENS_DIR, 'login-380x560-code-limit.png') });

      // Typed with spaces and a dash, one key at a time.
      await codeField.pressSequentially('12 34-56');
      expect(await codeField.inputValue()).toBe('123456');

      // Pasted from the clipboard as an SMS app shows it: "123 456".
      const code = await stack.standIn.smsCode('01733445566');
      const spaced = `${code.slice(0, 3)} ${code.slice(3)}`;
      await codeField.fill('');
      await page.evaluate((t) => navigator.clipboard.writeText(t), spaced);
      await codeField.focus();
      await page.keyboard.press('Control+V');
      expect(await codeField.inputValue()).toBe(code);

      // The same through a paste event carrying the text.
      await codeField.fill('');
      await codeField.evaluate((el, t) => {
        const data = new DataTransfer();
        data.setData('text/plain', t);
        el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
        // An untrusted paste event inserts nothing by itself; insert as the browser does.
        if (el instanceof HTMLInputElement) document.execCommand('insertText', false, t);
      }, spaced);
      expect(await codeField.inputValue()).toBe(code);

      await button(page, 'যাচাই করুন').click();
      await field(page, 'নতুন PIN').waitFor();
    } finally {
      await context.close();
    }
  });

  it('at 380 × 560 the card with an error fits, and nothing above the error moves', async () => {
    await stack.standIn.createAccount('01812340000', '111111');
    const { context, page } = await stack.openApp();
    try {
      await page.setViewportSize({ width: 380, height: 560 });
      await field(page, 'মোবাইল নম্বর: 01XXXXXXXXX').fill('01812340000');
      await field(page, 'PIN ••••••').fill('222222');
      const box = (selector: string) =>
        page
          .locator(selector)
          .first()
          .evaluate((el) => {
            const r = el.getBoundingClientRect();
            return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
          });
      const before = await box('.login-card input[type="password"]');
      const cardBefore = await box('.login-card');
      await button(page, 'লগইন').click();
      await page.getByRole('alert').getByText(TEXT_WRONG_PIN).waitFor();
      expect(await box('.login-card input[type="password"]')).toEqual(before);
      expect((await box('.login-card')).top).toBe(cardBefore.top);

      const card = await box('.login-card');
      expect(card.left).toBeGreaterThanOrEqual(0);
      expect(card.right).toBeLessThanOrEqual(380);
      expect(card.bottom).toBeLessThanOrEqual(560);
      const page_ = await page.evaluate(() => ({
        scrollWidth: document.documentElement.scrollWidth,
        scrollHeight: document.documentElement.scrollHeight,
        scrollbar: getComputedStyle(document.documentElement).scrollbarColor,
      }));
      expect(page_.scrollWidth).toBeLessThanOrEqual(380);
      expect(page_.scrollHeight).toBeLessThanOrEqual(560);
      // Scroll bars in the theme's colours, not the light default.
      expect(page_.scrollbar).toContain('rgb(4, 7, 13)');

      await mkdir(SCREENS_DIR, { recursive: true });
      await page.screenshot({ path: join(SCREENS_DIR, 'login-380x560-error.png') });
    } finally {
      await context.close();
    }
  });

  it('the login orb turns unless the system asks for reduced motion', async () => {
    const { context, page } = await stack.openApp();
    try {
      const ringAnimation = () =>
        page.evaluate(() => {
          const ring = document.querySelector('.login-card .orb-ring');
          return ring ? getComputedStyle(ring).animationName : 'missing';
        });
      await page.locator('.login-card .orb').waitFor();
      expect(await ringAnimation()).toBe('orb-spin');
      await page.emulateMedia({ reducedMotion: 'reduce' });
      expect(await ringAnimation()).toBe('none');
    } finally {
      await context.close();
    }
  });
});
