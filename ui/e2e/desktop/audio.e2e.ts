// The live call in the real program under Xvfb: the page at orvo://app loads the embedded
// microphone worklet, opens the microphone without asking, plays the voice through the
// loopback path, and the stand-in receives the same pieces and loudness as in a browser.
// The program's page policy only lets it reach the deployment's backend, so the stand-in runs
// on that port (54321). Where that port is taken (a development stand-in), build a copy for
// port 54328 with scripts/build-audio-test-host.sh and set ORVO_AUDIO_HOST_BIN and
// ORVO_AUDIO_BACKEND_PORT=54328.
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../../devserver/src/server';
import {
  bestEnvelopeMatch,
  bundleAudioPage,
  makeFakeMicFiles,
  samplesOf,
  standInCalls,
  type FakeMicFiles,
} from '../audioSupport';
import { Desktop, HOST_BIN, HostRun, pageReady, waitFor, type Cdp } from './harness';

const AUDIO_BACKEND_PORT = Number(process.env.ORVO_AUDIO_BACKEND_PORT ?? 54321);
const AUDIO_HOST_BIN = process.env.ORVO_AUDIO_HOST_BIN ?? HOST_BIN;

const desktop = new Desktop();
let dir: string;
let mic: FakeMicFiles;
let standIn: RunningServer;
let run: HostRun;
let page: Cdp;

interface CallState {
  events: string[];
  ended: string | null | undefined;
  stats?: { micSent: number; micSkipped: number; echoLoop: number };
  tracks: string[];
  contexts: string[];
}

const state = () => page.eval<CallState>('window.callState()');

beforeAll(async () => {
  if (!existsSync(AUDIO_HOST_BIN)) {
    throw new Error(`build the program first: ${AUDIO_HOST_BIN} is missing`);
  }
  dir = mkdtempSync(join(tmpdir(), 'orvo-desktop-audio-'));
  mic = makeFakeMicFiles(dir);
  standIn = await startServer({
    port: AUDIO_BACKEND_PORT,
    dataDir: join(dir, 'stand-in'),
    test: true,
    log: () => {},
  });
  const [probe] = await Promise.all([bundleAudioPage('iife', standIn), desktop.start()]);
  run = new HostRun();
  await run.start(
    [],
    {
      QTWEBENGINE_CHROMIUM_FLAGS: [
        '--disable-gpu',
        '--disable-background-networking',
        '--use-fake-device-for-media-stream',
        `--use-file-for-fake-audio-capture=${mic.speech}`,
      ].join(' '),
    },
    { bin: AUDIO_HOST_BIN },
  );
  page = await run.page();
  await pageReady(page);
  // DevTools evaluation is not bound by the page's script policy; the worklet the call loads is.
  await page.eval(probe);
}, 180_000);

afterAll(async () => {
  page?.close();
  await run?.kill();
  if (run) rmSync(run.home, { recursive: true, force: true });
  await desktop.stop();
  await standIn?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

describe('a live call in the program', () => {
  it('streams the microphone through the embedded worklet with the voice on the loopback path', async () => {
    // The embedded file registers the processor under the name the call asks for.
    const registered = await page.eval<boolean>(`(async () => {
      const ctx = new AudioContext();
      try {
        await ctx.audioWorklet.addModule('/worklets/mic-pcm.js');
        new AudioWorkletNode(ctx, 'mic-pcm');
        return true;
      } finally {
        await ctx.close();
      }
    })()`);
    expect(registered).toBe(true);

    const { control, signIn } = standInCalls(standIn);
    const access = await signIn('01744000001');
    await page.eval(
      `window.startCall(${JSON.stringify({
        base: standIn.url,
        anonKey: standIn.anonKey,
        access,
        headphones: true,
      })})`,
    );
    await waitFor(
      'five seconds of microphone pieces',
      async () => {
        const s = await state();
        return (s.stats?.micSent ?? 0) >= 125 || s.ended !== undefined ? s : null;
      },
      30_000,
    );
    await page.eval('window.stopCall()');
    const s = await state();
    expect(s.ended).toBeNull();
    expect(s.stats).toMatchObject({ micSkipped: 0, echoLoop: 1 });
    expect(new Set(s.tracks)).toEqual(new Set(['ended']));
    expect(s.contexts).toEqual(['closed', 'closed']);

    const got = await waitFor('every piece at the stand-in', async () => {
      const m = await control<{
        wav: string;
        pieces: { at: number; bytes: number; mimeType: string }[];
      }>('live-mic');
      return m.pieces.length === s.stats!.micSent ? m : null;
    });
    expect(new Set(got.pieces.map((p) => `${p.bytes} ${p.mimeType}`))).toEqual(
      new Set(['1280 audio/pcm;rate=16000']),
    );
    const perSecond = ((got.pieces.length - 1) * 1000) / (got.pieces.at(-1)!.at - got.pieces[0].at);
    expect(perSecond).toBeGreaterThan(23.5);
    expect(perSecond).toBeLessThan(26.5);
    const since = await page.eval<string>('window.audioSince(0)');
    expect(Buffer.from(got.wav, 'base64').equals(Buffer.from(since, 'base64'))).toBe(true);
    const best = bestEnvelopeMatch(
      samplesOf(Buffer.from(got.wav, 'base64')),
      samplesOf(await readFile(mic.source16)),
    );
    expect(best).toBeGreaterThan(0.8);
  });
});
