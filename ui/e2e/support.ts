// Helpers the browser tests of the signed-in screens share.
import { execFileSync } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import type { Stack } from './harness';
import { wavFromPcm16 } from '../live/audio/wav';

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

/**
 * A fake-microphone WAV of `text` spoken by espeak-ng, with a little silence before and a long
 * one after (so a one-shot recording ends on silence), written into `dir`; returns its path.
 */
export async function spokenWavFile(dir: string, text: string): Promise<string> {
  const raw = join(dir, 'raw.wav');
  execFileSync('espeak-ng', ['-w', raw, '--stdin'], { input: text });
  const wav = await readFile(raw);
  const rate = wav.readUInt32LE(24);
  const at = wav.indexOf('data', 12, 'latin1');
  const pcm = wav.subarray(at + 8, at + 8 + wav.readUInt32LE(at + 4));
  const silence = (s: number) => Buffer.alloc(Math.round(s * rate) * 2);
  const path = join(dir, 'spoken.wav');
  await writeFile(
    path,
    Buffer.from(wavFromPcm16(Buffer.concat([silence(0.6), pcm, silence(6)]), rate)),
  );
  return path;
}

/** The fonts Chromium drew the text of the first element matching `selector` with. */
export async function fontsOf(page: Page, selector: string): Promise<string[]> {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    return fonts.map((f) => f.familyName);
  } finally {
    await cdp.detach();
  }
}

export interface SignedInPage {
  context: BrowserContext;
  page: Page;
  /** Uncaught page errors, collected from the start. */
  errors: string[];
  phone: string;
  /** An access token of the same account, for calls made beside the page. */
  token: string;
}

let accounts = 0;

/**
 * A fresh account (owner or not) with `pin`, signed in on a page of a fresh browser context,
 * so local storage starts empty. `init` runs in the page before any of its scripts.
 */
export async function signedInAccount(
  stack: Stack,
  opts: {
    owner: boolean;
    pin?: string;
    init?: string;
    viewport?: { width: number; height: number };
  },
): Promise<SignedInPage> {
  const pin = opts.pin ?? '482915';
  const phone = `01981${String(1000000 + ++accounts).slice(1)}`;
  await stack.standIn.createAccount(phone, pin);
  await stack.standIn.control('owner', { phone, is_owner: opts.owner });
  const login = await stack.standIn.fn<{ access_token: string }>('pin-login', { phone, pin });
  const context = await stack.browser.newContext({ viewport: opts.viewport });
  if (opts.init) await context.addInitScript(opts.init);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await signInWithPin(page, stack.appUrl, phone, pin);
  return { context, page, errors, phone, token: login.body.access_token };
}
