// Live audio benchmark: one live call to the stand-in in Debian's Chromium and in the desktop
// program, side by side. The microphone is a looping espeak-ng WAV, the voice comes in paced
// turns (one with a mid-turn gap, one interrupted), and the login orb animates on the page.
// Per side: a piece's last sample (its worklet frame mapped to page time) → `send` returned,
// main-thread time per microphone piece and from a voice message to its start(), the start
// offsets against the lead, stalls (lag monitor and long tasks), drops, and pieces captured,
// sent and received. Then a call with a 300 ms stall every 10 s: the stand-in must still get
// every captured piece. Prints figures; it is not a timed test.
// The desktop side runs build/host/orvo-agent with the stand-in on the deployment's port 54321
// (its page policy allows only that), under DISPLAY. Where that port is taken, use a copy from
// scripts/build-audio-test-host.sh: ORVO_AUDIO_HOST_BIN=... ORVO_AUDIO_BACKEND_PORT=54328.
// Usage: npx tsx scripts/bench/live-audio.ts [seconds per call, default 60] [chromium|host|both]
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../../devserver/src/server';
import { bundleAudioPage, makeFakeMicFiles, standInCalls } from '../../ui/e2e/audioSupport';
import { launchChromium } from '../../ui/e2e/harness/browser';
import { buildFrontEnd } from '../../ui/e2e/harness/build';
import { serveStatic } from '../../ui/e2e/harness/static';
import { Desktop, HostRun, pageReady } from '../../ui/e2e/desktop/harness';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const seconds = Number(process.argv[2] ?? 60);
const sides = process.argv[3] ?? 'both';
const hostBin = process.env.ORVO_AUDIO_HOST_BIN ?? join(root, 'build/host/orvo-agent');
const PORT = Number(process.env.ORVO_AUDIO_BACKEND_PORT ?? 54321);

type Eval = <T>(expr: string) => Promise<T>;

interface BenchState {
  micHandlerMs: number[];
  micLatencyMs: number[];
  voiceStartMs: number[];
  startOffsets: number[];
  longTasks: { at: number; ms: number }[];
  readyAt: number;
  captured: number;
  stats?: {
    micSent: number;
    micSkipped: number;
    bargeIns: number;
    worstLagMs: number;
    lagOver150: number;
    voiceDrops: number;
    echoLoop: number;
  };
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function q(xs: number[], p: number): number {
  if (xs.length === 0) return NaN;
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(p * s.length))];
}
const f = (n: number, d = 1) => (Number.isFinite(n) ? n.toFixed(d) : '—');
const dist = (xs: number[], d = 2) =>
  `${f(q(xs, 0.5), d)} / ${f(q(xs, 0.95), d)} / ${f(Math.max(...xs), d)}`;

/** Voice turns of 3 s with 2 s between them; the first pauses mid-turn, the third is cut. */
function voiceScript(total: number): unknown[] {
  const steps: unknown[] = [];
  for (let turn = 0; turn * 5 < total - 5; turn++) {
    if (turn === 0) steps.push({ type: 'audio', ms: 3000, pace: true, gapAtMs: 1500, gapMs: 400 });
    else if (turn === 2)
      steps.push({ type: 'audio', ms: 1500, pace: true }, { type: 'interrupted' });
    else steps.push({ type: 'audio', ms: 3000, pace: true });
    steps.push({ type: 'turn_done' }, { type: 'wait', ms: 2000 });
  }
  return steps;
}

async function main(): Promise<void> {
  const work = mkdtempSync(join(tmpdir(), 'orvo-bench-audio-'));
  const mic = makeFakeMicFiles(work);
  const standIn = await startServer({
    port: PORT,
    dataDir: join(work, 'stand-in'),
    test: true,
    log: () => {},
  });
  const { control, signIn: signInPhone } = standInCalls(standIn);
  let phones = 0;
  const signIn = () => signInPhone('0175500' + String(++phones).padStart(4, '0'));

  async function call(ev: Eval, headphones: boolean, during: (t: number) => Promise<void>) {
    await control('reset', {});
    const access = await signIn();
    const cfg = { base: standIn.url, anonKey: standIn.anonKey, access, headphones };
    await ev(`window.startCall(${JSON.stringify(cfg)})`);
    const t0 = Date.now();
    while (!(await ev<{ events: string[] }>('window.callState()')).events.includes('ready')) {
      if (Date.now() - t0 > 20_000) throw new Error('the call did not get ready');
      await sleep(50);
    }
    for (let t = 0; t < seconds; t++) {
      await during(t);
      await sleep(1000);
    }
    await ev('window.stopCall()');
    const state = await ev<BenchState>('window.benchState()');
    await sleep(500);
    const received = (await control<{ pieces: unknown[] }>('live-mic')).pieces.length;
    return { state, received };
  }

  async function measure(label: string, ev: Eval, reload: () => Promise<void>): Promise<string[]> {
    const lines: string[] = [];
    const a = await call(ev, false, async (t) => {
      if (t === 0) await control('live-send', { steps: voiceScript(seconds) });
    });
    const s = a.state;
    const st = s.stats!;
    lines.push(
      `${label}: piece last sample → send returned, ms (median / p95 / max): ${dist(s.micLatencyMs)}  [floor: the 40 ms piece itself]`,
      `${label}: main thread per microphone piece, ms: ${dist(s.micHandlerMs, 3)}`,
      `${label}: voice message → start(), ms: ${dist(s.voiceStartMs, 3)}`,
      `${label}: start ahead of the audio clock, s (median / p95 / max): ${dist(s.startOffsets, 3)}`,
      `${label}: worst stall: lag monitor ${st.worstLagMs} ms, longest task ${f(Math.max(0, ...s.longTasks.filter((l) => l.at >= s.readyAt).map((l) => l.ms)), 0)} ms, lagOver150 ${st.lagOver150}; drops ${st.voiceDrops}; echoLoop ${st.echoLoop}`,
      `${label}: pieces captured ${s.captured}, sent ${st.micSent} (+${3 * st.bargeIns} barge-in), skipped ${st.micSkipped}, received ${a.received}`,
    );
    await reload();
    const b = await call(ev, true, async (t) => {
      if (t > 0 && t % 10 === 0) await ev('window.stall(300)');
    });
    lines.push(
      `${label}: with a 300 ms stall every 10 s: captured ${b.state.captured}, sent ${b.state.stats!.micSent}, received ${b.received}, lag monitor worst ${b.state.stats!.worstLagMs} ms` +
        (b.received >= b.state.stats!.micSent && b.state.stats!.micSkipped === 0
          ? ' — none lost'
          : ' — PIECES LOST'),
    );
    return lines;
  }

  const out: string[] = [];
  const cleanups: (() => Promise<unknown>)[] = [];
  try {
    // Chromium: the built app (login screen with its orb) plus the measuring page script.
    if (sides !== 'host') {
      const app = await buildFrontEnd({ backendUrl: standIn.url, anonKey: standIn.anonKey });
      cleanups.push(() => app.remove());
      await writeFile(join(app.outDir, 'audio-test.js'), await bundleAudioPage('esm', standIn));
      const site = await serveStatic(app.outDir);
      cleanups.push(() => site.close());
      const browser = await launchChromium([
        `--use-file-for-fake-audio-capture=${mic.speech}`,
        '--autoplay-policy=no-user-gesture-required',
      ]);
      cleanups.push(() => browser.close());
      const page = await browser.newPage();
      const load = async () => {
        await page.goto(site.url + '/');
        await page.addScriptTag({ url: '/audio-test.js', type: 'module' });
        await page.waitForFunction(() => 'startCall' in window);
      };
      await load();
      out.push(...(await measure('chromium', (e) => page.evaluate(e), load)));
      await browser.close();
    }

    if (sides === 'chromium') {
      // Not asked for.
    } else if (existsSync(hostBin)) {
      try {
        const desktop = new Desktop();
        cleanups.push(() => desktop.stop());
        // A loaded machine sometimes starts the tray too late for the harness: once more.
        await desktop.start().catch(async () => {
          await desktop.stop();
          await desktop.start();
        });
        const probe = await bundleAudioPage('iife', standIn);
        const run = new HostRun();
        const flags = [
          '--disable-gpu',
          '--disable-background-networking',
          '--use-fake-device-for-media-stream',
          `--use-file-for-fake-audio-capture=${mic.speech}`,
        ].join(' ');
        let cdp: Awaited<ReturnType<HostRun['page']>> | null = null;
        const start = async () => {
          cdp?.close();
          await run.kill().catch(() => {});
          await run.start([], { QTWEBENGINE_CHROMIUM_FLAGS: flags }, { bin: hostBin });
          cdp = await run.page();
          await pageReady(cdp);
          await cdp.eval(probe);
        };
        cleanups.push(async () => {
          cdp?.close();
          await run.kill();
          rmSync(run.home, { recursive: true, force: true });
        });
        await start();
        out.push(...(await measure('host', (e) => cdp!.eval(e), start)));
      } catch (err) {
        // The browser's figures are still worth printing.
        out.push(`host: failed: ${err instanceof Error ? err.message : String(err)}`);
      }
    } else {
      out.push(`host: not measured (${hostBin} missing)`);
    }
  } finally {
    for (const c of cleanups.reverse()) await c().catch(() => {});
    await standIn.close();
    rmSync(work, { recursive: true, force: true });
  }
  console.log(`live audio, ${seconds} s per call`);
  for (const line of out) console.log(line);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
