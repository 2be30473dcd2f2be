// Microphone capture, the live call and the recorder in Debian's Chromium against the live
// stand-in, with a spoken WAV (espeak-ng, padded with silence by sox) as the fake microphone.
// The page (audioPage.tsx) is served next to the built front end, so the worklet is the one
// the build puts at /worklets/mic-pcm.js.
import { readFile, rm, writeFile } from 'node:fs/promises';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './harness/browser';
import { buildFrontEnd, type BuiltApp } from './harness/build';
import { serveStatic, type StaticServer } from './harness/static';
import { startStandIn, type StandIn } from './harness/standin';
import {
  PAD_BEFORE,
  bestEnvelopeMatch,
  bundleAudioPage,
  makeFakeMicFiles,
  samplesOf,
  type FakeMicFiles,
} from './audioSupport';

interface CallState {
  events: string[];
  ended: string | null | undefined;
  stats?: {
    micSent: number;
    micSkipped: number;
    echoMuted: number;
    bargeIns: number;
    echoLoop: number;
  };
  tracks: string[];
  contexts: string[];
  micId: string | null;
}

interface MicAudio {
  wav: string;
  pieces: { at: number; bytes: number; mimeType: string }[];
}

const dir = mkdtempSync(join(tmpdir(), 'orvo-audio-e2e-'));
let mic: FakeMicFiles;

let standIn: StandIn;
let app: BuiltApp;
let site: StaticServer;
const browsers: Browser[] = [];
let speaking: Browser;

async function signIn(phone: string): Promise<string> {
  await standIn.fn('otp-send', { phone });
  const verified = await standIn.fn<{ access_token: string }>('otp-verify', {
    phone,
    code: await standIn.smsCode(phone),
  });
  return verified.body.access_token;
}

async function launch(fakeAudio: string, extra: string[] = []): Promise<Browser> {
  const b = await launchChromium([
    `--use-file-for-fake-audio-capture=${fakeAudio}`,
    // As the host does: the call's audio starts without a click.
    '--autoplay-policy=no-user-gesture-required',
    ...extra,
  ]);
  browsers.push(b);
  return b;
}

async function open(browser: Browser, init?: () => void): Promise<Page> {
  const context = await browser.newContext();
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  await page.goto(site.url + '/audio-test.html');
  await page.waitForFunction(() => 'startCall' in window);
  return page;
}

const callState = (page: Page) =>
  page.evaluate(() => (window as unknown as { callState(): CallState }).callState());

async function startCall(page: Page, headphones: boolean): Promise<void> {
  const access = await signIn('01733' + String(Math.floor(Math.random() * 1e6)).padStart(6, '0'));
  await page.evaluate(
    (cfg) => (window as unknown as { startCall(c: unknown): Promise<void> }).startCall(cfg),
    { base: standIn.url, anonKey: standIn.anonKey, access, headphones },
  );
}

async function micAudio(): Promise<MicAudio> {
  return standIn.control<MicAudio>('live-mic', {});
}

beforeAll(async () => {
  mic = makeFakeMicFiles(dir);
  standIn = await startStandIn();
  app = await buildFrontEnd({ backendUrl: standIn.url, anonKey: standIn.anonKey });
  await writeFile(join(app.outDir, 'audio-test.js'), await bundleAudioPage('esm', standIn));
  await writeFile(
    join(app.outDir, 'audio-test.html'),
    '<!doctype html><html><head><meta charset="utf-8"><script type="module" src="/audio-test.js"></script></head><body></body></html>',
  );
  site = await serveStatic(app.outDir);
  speaking = await launch(mic.speech);
}, 180_000);

afterAll(async () => {
  for (const b of browsers) await b.close().catch(() => {});
  await site?.close();
  await app?.remove();
  await standIn?.close();
  await rm(dir, { recursive: true, force: true });
});

describe('the microphone worklet asset', () => {
  it('is one file at a fixed path that imports nothing', async () => {
    const text = await readFile(join(app.outDir, 'worklets/mic-pcm.js'), 'utf8');
    expect(text).toContain('registerProcessor("mic-pcm"');
    expect(text).not.toMatch(/\bimport\b/);
  });
});

describe('a live call in Chromium', () => {
  it('with headphones streams 1280-byte 16 kHz pieces, 25 a second, that follow the speech', async () => {
    await standIn.control('reset', {});
    const page = await open(speaking);
    await startCall(page, true);
    await expect
      .poll(async () => (await callState(page)).stats?.micSent ?? 0, { timeout: 20_000 })
      .toBeGreaterThanOrEqual(175);
    await page.evaluate(() => (window as unknown as { stopCall(): void }).stopCall());
    const state = await callState(page);
    expect(state.ended).toBeNull();
    expect(state.stats).toMatchObject({ micSkipped: 0, echoMuted: 0, bargeIns: 0, echoLoop: 1 });
    expect(state.tracks.length).toBeGreaterThan(0);
    expect(new Set(state.tracks)).toEqual(new Set(['ended']));
    expect(state.contexts).toEqual(['closed', 'closed']);

    await expect.poll(async () => (await micAudio()).pieces.length).toBe(state.stats!.micSent);
    const got = await micAudio();
    expect(new Set(got.pieces.map((p) => `${p.bytes} ${p.mimeType}`))).toEqual(
      new Set(['1280 audio/pcm;rate=16000']),
    );
    const span = got.pieces.at(-1)!.at - got.pieces[0].at;
    expect(((got.pieces.length - 1) * 1000) / span).toBeGreaterThan(23.5);
    expect(((got.pieces.length - 1) * 1000) / span).toBeLessThan(26.5);

    // Byte for byte what the call kept of the microphone.
    const since = await page.evaluate(() =>
      (window as unknown as { audioSince(t: number): string | null }).audioSince(0),
    );
    expect(Buffer.from(got.wav, 'base64').equals(Buffer.from(since!, 'base64'))).toBe(true);

    // Its loudness follows the source (resampled by sox), at the offset the loop had reached.
    const received = samplesOf(Buffer.from(got.wav, 'base64'));
    const best = bestEnvelopeMatch(received, samplesOf(await readFile(mic.source16)));
    expect(best).toBeGreaterThan(0.8);
    await page.context().close();
  });

  it('with the echo gate, speech over the streamed voice breaks in once', async () => {
    await standIn.control('reset', {});
    const page = await open(speaking);
    await startCall(page, false);
    await expect
      .poll(async () => (await callState(page)).events, { timeout: 10_000 })
      .toContain('ready');
    await standIn.control('live-send', { steps: [{ type: 'audio', ms: 5000, pace: true }] });
    await expect
      .poll(async () => (await callState(page)).stats?.micSent ?? 0, { timeout: 20_000 })
      .toBeGreaterThanOrEqual(150);
    await page.evaluate(() => (window as unknown as { stopCall(): void }).stopCall());
    const state = await callState(page);
    expect(state.stats!.bargeIns).toBe(1);
    expect(state.stats!.echoMuted).toBeGreaterThan(0);
    await expect.poll(async () => (await micAudio()).pieces.length).toBe(state.stats!.micSent + 3);

    const captured = samplesOf(
      Buffer.from(
        (await page.evaluate(() =>
          (window as unknown as { audioSince(t: number): string | null }).audioSince(0),
        ))!,
        'base64',
      ),
    );
    const sent = samplesOf(Buffer.from((await micAudio()).wav, 'base64'));
    const piece = (s: Int16Array, k: number) =>
      Buffer.from(s.buffer, s.byteOffset + k * 1280, 1280);
    const silent = Buffer.alloc(1280);
    // Walk both: each sent piece is the captured one, its silence, or the burst of the 3
    // pieces before the one that opened the gate, as they were recorded.
    let i = 0;
    let j = 0;
    let muted = 0;
    // A muted piece of captured silence looks like the piece itself.
    let either = 0;
    let bursts = 0;
    const total = captured.length / 640;
    while (i < total) {
      const c = piece(captured, i);
      const r = piece(sent, j);
      if (r.equals(c) || r.equals(silent)) {
        if (c.equals(silent)) either++;
        else if (!r.equals(c)) muted++;
        i++;
        j++;
      } else if (
        i >= 3 &&
        [0, 1, 2].every((k) => piece(sent, j + k).equals(piece(captured, i - 3 + k)))
      ) {
        bursts++;
        j += 3;
      } else {
        throw new Error(`sent piece ${j} matches nothing at captured piece ${i}`);
      }
    }
    expect(j).toBe(sent.length / 640);
    expect(bursts).toBe(1);
    expect(muted).toBeGreaterThan(0);
    expect(state.stats!.echoMuted).toBeGreaterThanOrEqual(muted);
    expect(state.stats!.echoMuted).toBeLessThanOrEqual(muted + either);
    await page.context().close();
  });

  it('clears a stored microphone that no longer exists and still works', async () => {
    await standIn.control('reset', {});
    const page = await open(speaking, () => localStorage.setItem('ov.micId', 'gone-device'));
    await startCall(page, true);
    await expect
      .poll(async () => (await callState(page)).stats?.micSent ?? 0, { timeout: 20_000 })
      .toBeGreaterThanOrEqual(10);
    expect((await callState(page)).micId).toBeNull();
    await page.evaluate(() => (window as unknown as { stopCall(): void }).stopCall());
    await page.context().close();
  });

  it('ends with "mic" when the microphone is refused, leaving nothing open', async () => {
    await standIn.control('reset', {});
    const denying = await launch(mic.speech, ['--use-fake-ui-for-media-stream=deny']);
    const page = await open(denying);
    await startCall(page, false);
    await expect.poll(async () => (await callState(page)).ended, { timeout: 20_000 }).toBe('mic');
    const state = await callState(page);
    expect(state.tracks).toEqual([]);
    expect(state.contexts.every((c) => c === 'closed')).toBe(true);
  });
});

describe('the recorder and the picker in Chromium', () => {
  it('records the speech and about 1.3 s after it as 16 kHz WAV', async () => {
    const page = await open(speaking);
    const r = await page.evaluate(() =>
      (window as unknown as { record(): Promise<{ wav: string | null; peak: number }> }).record(),
    );
    const wav = Buffer.from(r.wav!, 'base64');
    expect(wav.readUInt32LE(24)).toBe(16000);
    const seconds = wav.readUInt32LE(40) / 32000;
    // From the start of the capture: the silence before, the words, then 1.3 s of quiet.
    expect(seconds).toBeGreaterThan(PAD_BEFORE + mic.speechSeconds * 0.5 + 1.2);
    expect(seconds).toBeLessThan(PAD_BEFORE + mic.speechSeconds + 1.3 + 0.6);
    expect(r.peak).toBeGreaterThan(0.01);
    await page.context().close();
  });

  it('gives nothing for a silent microphone after 10 s', async () => {
    const silent = await launch(mic.silent);
    const page = await open(silent);
    const t0 = Date.now();
    const r = await page.evaluate(() =>
      (window as unknown as { record(): Promise<{ wav: string | null; peak: number }> }).record(),
    );
    expect(r.wav).toBeNull();
    expect(r.peak).toBeLessThan(0.003);
    expect(Date.now() - t0).toBeGreaterThan(9_500);
  }, 30_000);

  it('lists the fake inputs after the default and moves its bar', async () => {
    const page = await open(speaking);
    await page.evaluate(() => (window as unknown as { showPicker(): void }).showPicker());
    await expect
      .poll(async () => (await page.locator('option').allTextContents()).length, {
        timeout: 10_000,
      })
      .toBeGreaterThan(1);
    const options = await page.locator('option').allTextContents();
    expect(options[0]).toBe('Windows-এর ডিফল্ট মাইক');
    expect(options.slice(1).some((o) => /Fake/i.test(o))).toBe(true);
    const widths = new Set<string>();
    for (let k = 0; k < 30 && widths.size < 3; k++) {
      widths.add(
        await page.getByTestId('mic-level').evaluate((e) => (e as HTMLElement).style.width),
      );
      await page.waitForTimeout(150);
    }
    expect(widths.size).toBeGreaterThanOrEqual(3);
    await page.context().close();
  });
});
