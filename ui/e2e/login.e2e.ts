// Sign-in in a real browser against the stand-in: the first sign-in by SMS code, choosing a
// PIN, staying signed in across reloads, signing out, and the failure lines.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { TEXT_SMS_FAILED, TEXT_WRONG_PIN } from '../../devserver/src/auth';
import { TEXT_NETWORK } from '../backend/errors';
import * as T from '../screens/login/texts';
import { SIGN_OUT_TEXT } from '../screens/SignedInShell';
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
      await button(page, T.PIN_TO_SMS).click();
      // Typed with a hyphen: valid, and sent as typed (the backend normalises it).
      await field(page, T.PHONE_PLACEHOLDER).fill('0171-2345678');
      await button(page, T.SMS_SUBMIT).click();
      await page.getByText('0171-2345678' + T.CODE_SENT_SUFFIX).waitFor();

      const code = await stack.standIn.smsCode('01712345678');
      await field(page, T.CODE_PLACEHOLDER).fill(code);
      await button(page, T.CODE_SUBMIT).click();
      await field(page, T.SETPIN_NEW_PLACEHOLDER).waitFor();
      expect(await session(page)).not.toBeNull();

      await field(page, T.SETPIN_NEW_PLACEHOLDER).fill('482915');
      await field(page, T.SETPIN_REPEAT_PLACEHOLDER).fill('482916');
      await page.getByText(T.SETPIN_MISMATCH).waitFor();
      expect(await button(page, T.SETPIN_SUBMIT).isDisabled()).toBe(true);
      await field(page, T.SETPIN_REPEAT_PLACEHOLDER).fill('482915');
      await button(page, T.SETPIN_SUBMIT).click();
      await page.getByTestId('signed-in').waitFor();

      // The stored session alone decides the screen: no request at start.
      const before = await requestCount();
      await page.reload();
      await page.getByTestId('signed-in').waitFor();
      expect(await requestCount()).toBe(before);

      await button(page, 'সেটিংস').click();
      await button(page, SIGN_OUT_TEXT).click();
      await field(page, T.PHONE_PLACEHOLDER).waitFor();
      expect(await field(page, T.PHONE_PLACEHOLDER).inputValue()).toBe('');
      expect(await session(page)).toBeNull();

      await field(page, T.PHONE_PLACEHOLDER).fill('01712345678');
      await field(page, T.PIN_PLACEHOLDER).fill('482915');
      await button(page, T.PIN_SUBMIT).click();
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
      await field(page, T.PHONE_PLACEHOLDER).fill('01812345678');
      await field(page, T.PIN_PLACEHOLDER).fill('222222');
      await button(page, T.PIN_SUBMIT).click();
      await page.getByRole('alert').getByText(TEXT_WRONG_PIN).waitFor();
      expect(await field(page, T.PIN_PLACEHOLDER).inputValue()).toBe('222222');
      expect(await button(page, T.PIN_SUBMIT).isEnabled()).toBe(true);
      expect(await session(page)).toBeNull();
    } finally {
      await context.close();
    }
  });

  it('an SMS delivery failure opens the code form with its message', async () => {
    await stack.standIn.setSmsFailing(true);
    const { context, page } = await stack.openApp();
    try {
      await button(page, T.PIN_TO_SMS).click();
      await field(page, T.PHONE_PLACEHOLDER).fill('01912345678');
      await button(page, T.SMS_SUBMIT).click();
      await field(page, T.CODE_PLACEHOLDER).waitFor();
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
      await field(page, T.PHONE_PLACEHOLDER).fill('01712345678');
      await field(page, T.PIN_PLACEHOLDER).fill('482915');
      await button(page, T.PIN_SUBMIT).click();
      await page.getByRole('alert').getByText(TEXT_NETWORK).waitFor();
      await button(page, T.PIN_TO_SMS).click();
      await field(page, T.PHONE_PLACEHOLDER).fill('01712345678');
      await button(page, T.SMS_SUBMIT).click();
      await page.getByRole('alert').getByText(TEXT_NETWORK).waitFor();
      expect(await field(page, T.CODE_PLACEHOLDER).count()).toBe(0);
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
