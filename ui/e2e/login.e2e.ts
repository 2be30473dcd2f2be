// Sign-in in a real browser against the stand-in: the first sign-in by SMS code, choosing a
// PIN, staying signed in across reloads, signing out, and the failure lines.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { TEXT_SMS_FAILED, TEXT_WRONG_PIN } from '../../devserver/src/auth';
import { startStack, type Stack } from './harness';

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

async function requestCount(): Promise<number> {
  const r = await stack.standIn.control<{ requests: unknown[] }>('requests');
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

      // The stored session alone decides the screen: no request at start.
      const before = await requestCount();
      await page.reload();
      await page.getByTestId('signed-in').waitFor();
      expect(await requestCount()).toBe(before);

      await button(page, 'সেটিংস').click();
      await button(page, 'লগআউট').click();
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
