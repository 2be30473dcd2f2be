// The text chat, the one-shot spoken command and the camera in Debian's Chromium against the
// stand-in: approvals through the dialog, Ctrl + Space with speech made by espeak-ng, and a
// camera fed from a Y4M file the test writes.
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { wavFromPcm16 } from '../live/audio/wav';
import { signInWithPin, typeRequest, waitFor } from './support';
import { startStack, launchChromium, UI_ROOT, type Stack } from './harness';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');

/** Saves the page as the owner would see it in the smallest window, for a look by eye. */
async function screen(page: Page, name: string) {
  await mkdir(SCREENS_DIR, { recursive: true });
  await page.setViewportSize({ width: 380, height: 560 });
  await page.screenshot({ path: join(SCREENS_DIR, `${name}-380x560.png`) });
}

const USER_SAID_NO = 'The user said no. Do not try this again; ask what they want instead.';
const WEB_MODE = 'failed: PC control works only in the installed app';
const CAMERA_QUESTION = 'ক্যামেরা চালু করে আপনাকে দেখব?';
const CAMERA_PERMISSION =
  'ক্যামেরার অনুমতি নেই। Windows Settings → Privacy & security → Camera → "Camera access" আর "Let desktop apps access your camera" চালু করুন, তারপর আবার চেষ্টা করুন।';
const SILENT_TAIL = ' থেকে কোনো শব্দ আসছে না।';
// The test colour: Y'CbCr of a strong orange-red.
const COLOUR = { y: 110, u: 80, v: 210 };

interface Message {
  role: string;
  content: unknown;
  tool_call_id?: string;
}
interface AiLog {
  requests: { messages: Message[]; model: string; feature: string }[];
  audio: { ms: number; wav_base64: string }[];
  spoken: { text: string }[];
}

let stack: Stack;
let dir: string;
const extra: Browser[] = [];
let phones = 0;

beforeAll(async () => {
  stack = await startStack();
  dir = await mkdtemp(join(tmpdir(), 'orvo-chat-e2e-'));
});

afterAll(async () => {
  for (const b of extra) await b.close().catch(() => {});
  await stack?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const control = <T>(route: string, body: unknown = {}) => stack.standIn.control<T>(route, body);
const script = (body: unknown) => control('ai-script', body);
const aiLog = () => control<AiLog>('ai-log');

/** A fresh account signed in on a fresh page of `browser`. */
async function signedInPage(browser: Browser, init?: string) {
  const phone = `01951${String(1000000 + ++phones).slice(1)}`;
  await stack.standIn.createAccount(phone, '482915');
  const context = await browser.newContext();
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await signInWithPin(page, stack.appUrl, phone, '482915');
  return { context, page, errors };
}

const toolOutputs = (r: AiLog['requests'][number]) =>
  r.messages.filter((m) => m.role === 'tool').map((m) => m.content);

describe('text chat approvals', () => {
  it.each([
    ['না', USER_SAID_NO],
    ['হ্যাঁ, করো', WEB_MODE],
  ])('answering %s gives the model %s', async (button, output) => {
    await control('ai-log', { clear: true });
    await script({
      clear: true,
      replies: [
        {
          tool_calls: [
            { name: 'write_text_file', arguments: { path: 'C:\\notes\\a.txt', content: 'x' } },
          ],
        },
        { content: 'ঠিক আছে।' },
      ],
    });
    // write_text_file is a PC tool: only offered, and so only asked about, with PC control on.
    const pcControl = `localStorage.setItem('ov.profile', '{"pcControl":true}');`;
    const { context, page, errors } = await signedInPage(stack.browser, pcControl);
    try {
      await typeRequest(page, 'একটা ফাইলে লেখো');
      await page.getByText('অনুমতি দেবেন?').waitFor();
      expect(await page.getByTestId('approval-label').textContent()).toBe(
        'এই ফাইলে লিখব (আগের লেখা থাকলে মুছে যাবে): C:\\notes\\a.txt',
      );
      if (button === 'না') await screen(page, 'approval');
      await page.getByRole('button', { name: button, exact: true }).click();
      await page.getByText('ঠিক আছে।').waitFor();
      if (button === 'না') {
        await screen(page, 'console');
        await page.getByRole('button', { name: 'সেটিংস' }).click();
        await page.getByRole('tab', { name: 'কণ্ঠ ও মাইক' }).click();
        await page.getByText('MICROPHONE').waitFor();
        await screen(page, 'settings');
      }
      const log = await aiLog();
      expect(log.requests).toHaveLength(2);
      expect(toolOutputs(log.requests[1])).toEqual([output]);
      expect(await page.getByText('অনুমতি দেবেন?').count()).toBe(0);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});

/** A WAV from espeak-ng with silence before and after, as Chromium's fake microphone plays it. */
async function speechWav(
  text: string,
  leadS: number,
  tailS: number,
): Promise<{ path: string; speechMs: number }> {
  const raw = join(dir, 'raw.wav');
  execFileSync('espeak-ng', ['-w', raw, '--stdin'], { input: text });
  const wav = await readFile(raw);
  const rate = wav.readUInt32LE(24);
  const dataAt = wav.indexOf('data', 12, 'latin1');
  const pcm = wav.subarray(dataAt + 8, dataAt + 8 + wav.readUInt32LE(dataAt + 4));
  const silence = (s: number) => Buffer.alloc(Math.round(s * rate) * 2);
  const path = join(dir, `speech-${Date.now()}.wav`);
  await writeFile(path, pcmWav(Buffer.concat([silence(leadS), pcm, silence(tailS)]), rate));
  return { path, speechMs: Math.round((pcm.length / 2 / rate) * 1000) };
}

const pcmWav = (pcm: Buffer, rate: number): Buffer => Buffer.from(wavFromPcm16(pcm, rate));

async function browserWith(args: string[]): Promise<Browser> {
  const b = await launchChromium(['--autoplay-policy=no-user-gesture-required', ...args]);
  extra.push(b);
  return b;
}

describe('spoken commands', () => {
  it('Ctrl + Space: speech goes up as a 16 kHz WAV, the answer is spoken, and "থামো" ends the loop', async () => {
    const { path, speechMs } = await speechWav('আজ কী বার', 0.6, 6);
    const browser = await browserWith([`--use-file-for-fake-audio-capture=${path}`]);
    await control('ai-log', { clear: true });
    await script({
      clear: true,
      transcripts: ['আজ কী বার?', 'থামো'],
      replies: [{ content: 'আজ সোমবার।' }],
    });
    const { context, page, errors } = await signedInPage(browser);
    try {
      await page.keyboard.press('Control+Space');
      const log = await waitFor(
        'the second recording',
        async () => {
          const l = await aiLog();
          return l.audio.length >= 2 ? l : null;
        },
        45_000,
      );
      const wav = Buffer.from(log.audio[0].wav_base64, 'base64');
      expect(wav.readUInt32LE(24)).toBe(16000);
      // The speech and the 1.3 s of silence that ends the recording (plus chunk granularity).
      expect(log.audio[0].ms).toBeGreaterThan(speechMs + 1000);
      expect(log.audio[0].ms).toBeLessThan(speechMs + 600 + 1300 + 1500);
      expect(log.spoken.map((s) => s.text)).toEqual(['আজ সোমবার।']);
      expect(log.requests).toHaveLength(1);
      expect(log.requests[0].messages.at(-1)).toEqual({ role: 'user', content: 'আজ কী বার?' });
      // "থামো" ended the loop: no third recording, nothing more asked.
      await page.waitForTimeout(4000);
      const after = await aiLog();
      expect(after.audio).toHaveLength(2);
      expect(after.requests).toHaveLength(1);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('a silent microphone gives the notice naming it', async () => {
    const path = join(dir, 'silence.wav');
    await writeFile(path, pcmWav(Buffer.alloc(16000 * 2 * 3), 16000));
    const browser = await browserWith([`--use-file-for-fake-audio-capture=${path}`]);
    const { context, page } = await signedInPage(browser);
    try {
      await page.keyboard.press('Control+Space');
      const notice = page.getByTestId('notice');
      await notice.waitFor({ timeout: 20_000 });
      expect(await notice.textContent()).toBe(
        '"Fake Default Audio Input"' +
          SILENT_TAIL +
          ' সেটিংস → মাইক্রোফোন থেকে আপনার আসল মাইকটি বেছে নিন (Camo/OBS/MicroSIP-এর নকল মাইক নয়), মিটার নড়লে ঠিক আছে।',
      );
    } finally {
      await context.close();
    }
  });
});

/** A Y4M video of 640 × 480 in one colour. */
async function colourY4m(): Promise<string> {
  const w = 640;
  const h = 480;
  const frame = Buffer.concat([
    Buffer.from('FRAME\n', 'latin1'),
    Buffer.alloc(w * h, COLOUR.y),
    Buffer.alloc((w / 2) * (h / 2), COLOUR.u),
    Buffer.alloc((w / 2) * (h / 2), COLOUR.v),
  ]);
  const path = join(dir, 'colour.y4m');
  const header = Buffer.from(`YUV4MPEG2 W${w} H${h} F10:1 Ip A1:1 C420jpeg\n`, 'latin1');
  await writeFile(path, Buffer.concat([header, ...Array.from({ length: 5 }, () => frame)]));
  return path;
}

function lastPicture(log: AiLog): string {
  for (const r of [...log.requests].reverse()) {
    for (const m of [...r.messages].reverse()) {
      if (!Array.isArray(m.content)) continue;
      for (const p of m.content as { type: string; image_url?: { url: string } }[]) {
        if (p.type === 'image_url' && p.image_url) return p.image_url.url;
      }
    }
  }
  return '';
}

describe('camera', () => {
  async function look(browser: Browser, init?: string) {
    await control('ai-log', { clear: true });
    await script({
      clear: true,
      replies: [{ tool_calls: [{ name: 'camera_look', arguments: {} }] }, { content: 'দেখলাম।' }],
    });
    // A profile that has been through the main screen before, with the camera left off.
    const cameraOff = `localStorage.setItem('ov.profile', '{"simpleMode":1}');`;
    const opened = await signedInPage(browser, [cameraOff, init].filter(Boolean).join('\n'));
    await typeRequest(opened.page, 'আমাকে দেখো');
    await opened.page.getByText(CAMERA_QUESTION).waitFor();
    await opened.page.getByRole('button', { name: 'হ্যাঁ, করো', exact: true }).click();
    await opened.page.getByText('দেখলাম।').waitFor({ timeout: 20_000 });
    return { ...opened, log: await aiLog() };
  }

  it('camera_look asks first; after yes the model gets a 640 × 480 JPEG of the camera; a gone choice is forgotten', async () => {
    const browser = await browserWith([`--use-file-for-fake-video-capture=${await colourY4m()}`]);
    const { context, page, log } = await look(
      browser,
      `localStorage.setItem('ov.camId', 'no-such-camera')`,
    );
    try {
      const url = lastPicture(log);
      expect(url.startsWith('data:image/jpeg;base64,')).toBe(true);
      const seen = await page.evaluate(async (u) => {
        const bin = atob(u.split(',')[1]);
        const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
        const bmp = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }));
        const c = new OffscreenCanvas(bmp.width, bmp.height);
        const ctx = c.getContext('2d')!;
        ctx.drawImage(bmp, 0, 0);
        const px = ctx.getImageData(bmp.width >> 1, bmp.height >> 1, 1, 1).data;
        return { w: bmp.width, h: bmp.height, rgb: [px[0], px[1], px[2]] };
      }, url);
      expect([seen.w, seen.h]).toEqual([640, 480]);
      // The same colour as the Y4M, converted from Y'CbCr (JPEG's full-range form), within
      // what two lossy encodings change.
      const { y, u, v } = COLOUR;
      const want = [
        y + 1.402 * (v - 128),
        y - 0.344 * (u - 128) - 0.714 * (v - 128),
        y + 1.772 * (u - 128),
      ];
      want.forEach((c, i) =>
        expect(Math.abs(seen.rgb[i] - Math.max(0, Math.min(255, c)))).toBeLessThan(40),
      );
      expect(await page.evaluate(() => localStorage.getItem('ov.camId'))).toBeNull();
      expect(
        await page.evaluate(() => JSON.parse(localStorage.getItem('ov.profile') ?? '{}').cameraOn),
      ).toBe(true);
    } finally {
      await context.close();
    }
  });

  it('a refused camera shows the permission text and tells the model so', async () => {
    const browser = await browserWith(['--use-fake-ui-for-media-stream=deny']);
    const { context, page, log } = await look(browser);
    try {
      expect(await page.getByTestId('notice').textContent()).toBe(CAMERA_PERMISSION);
      expect(toolOutputs(log.requests[1])).toEqual(['failed: ' + CAMERA_PERMISSION]);
    } finally {
      await context.close();
    }
  });
});
