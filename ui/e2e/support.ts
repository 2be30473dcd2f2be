// Helpers the browser tests of the signed-in screens share.
import type { Page } from 'playwright-core';

/** Polls `probe` every 100 ms until it gives a value, failing after `ms` with `what`. */
export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | null | undefined | false>,
  ms = 30_000,
): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Signs in on the login screen with a number and PIN, and waits for the console. */
export async function signInWithPin(page: Page, appUrl: string, phone: string, pin: string) {
  await page.goto(appUrl);
  await page.getByPlaceholder('মোবাইল নম্বর: 01XXXXXXXXX', { exact: true }).fill(phone);
  await page.getByPlaceholder('PIN ••••••', { exact: true }).fill(pin);
  await page.getByRole('button', { name: 'লগইন', exact: true }).click();
  await page.getByPlaceholder('Orvo-কে বলুন…').waitFor();
}

/** Types a request into the console and sends it with Enter. */
export async function typeRequest(page: Page, text: string) {
  const input = page.getByPlaceholder('Orvo-কে বলুন…');
  await input.fill(text);
  await input.press('Enter');
}
