// Live tool round trip: in a live call with the stand-in, the page time from a `system_info`
// tool call arriving on the socket to its tool response being sent, beside a direct PC tool
// call through the same bridge in the same page; the difference is what the orchestration
// adds. In Debian's Chromium the host is a fake answering at once; in the desktop program it
// is the real host with the stand-in shell (its answer is a failure text, a round trip all the
// same). Prints figures; it is not a timed test.
// The desktop side runs build/host/orvo-agent with the stand-in on the deployment's port 54321
// (its page policy allows only that) under DISPLAY; ORVO_TOOL_BACKEND_PORT and ORVO_HOST_BIN
// point elsewhere.
// Usage: npx tsx scripts/bench/live-tool.ts [rounds, default 40]
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../../devserver/src/server';
import { makeFakeMicFiles, standInCalls } from '../../ui/e2e/audioSupport';
import {
  CONVERSATION_PAGE,
  bundleConversationPage,
  writeConversationPage,
} from '../../ui/e2e/conversationSupport';
import { launchChromium } from '../../ui/e2e/harness/browser';
import { buildFrontEnd } from '../../ui/e2e/harness/build';
import { serveStatic } from '../../ui/e2e/harness/static';
import { Desktop, HostRun, pageReady } from '../../ui/e2e/desktop/harness';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const rounds = Number(process.argv[2] ?? 40);
const hostBin = process.env.ORVO_HOST_BIN ?? join(root, 'build/host/orvo-agent');
const shell =
  process.env.ORVO_STAND_IN_SHELL ?? join(hostBin, '..', 'test-bin', 'orvo_stand_in_shell');
const PORT = Number(process.env.ORVO_TOOL_BACKEND_PORT ?? 54321);
const PIN = '482915';

type Eval = <T>(expr: string) => Promise<T>;
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function dist(xs: number[]): string {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))] ?? NaN;
  return `${at(0.5).toFixed(2)} / ${at(0.9).toFixed(2)} / ${s.at(-1)?.toFixed(2)}`;
}
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? NaN;

async function main() {
  const work = mkdtempSync(join(tmpdir(), 'orvo-bench-tool-'));
  const standIn = await startServer({
    port: PORT,
    dataDir: join(work, 'stand-in'),
    test: true,
    log: () => {},
  });
  const { control, signIn } = standInCalls(standIn);
  let accounts = 0;

  async function measure(label: string, ev: Eval): Promise<string[]> {
    const phone = `0197${String(1000000 + ++accounts).padStart(7, '0')}`;
    const access = await signIn(phone);
    await fetch(`${standIn.url}/functions/v1/pin-set`, {
      method: 'POST',
      headers: {
        apikey: standIn.anonKey,
        authorization: `Bearer ${access}`,
        'content-type': 'application/json',
      },
      body: JSON.stringify({ pin: PIN }),
    });
    await ev(`window.timeTools()`);
    await ev(
      `window.startConversation(${JSON.stringify({ base: standIn.url, anonKey: standIn.anonKey, phone, pin: PIN })})`,
    );
    await ev(`window.setProfile({ pcControl: true })`);
    await ev(`void window.live.toggle()`);
    for (let i = 0; i < 200 && !(await ev<boolean>('window.liveState().running')); i++)
      await sleep(100);
    await sleep(1000);
    const st = await ev<Record<string, unknown>>('window.liveState()');
    if (!st.running || st.connecting)
      throw new Error(`the call did not start: ${JSON.stringify({ ...st, history: undefined })}`);
    // Warm up both paths once.
    await ev(`window.directTool('system_info')`);
    const direct: number[] = [];
    for (let i = 0; i <= rounds; i++) {
      await control('live-send', {
        steps: [{ type: 'tool_call', calls: [{ id: `b${i}`, name: 'system_info', args: {} }] }],
      });
      for (let w = 0; w < 200 && (await ev<number>('window.toolRounds.length')) <= i; w++)
        await sleep(20);
      direct.push(await ev<number>(`window.directTool('system_info')`));
    }
    const live = (await ev<number[]>('window.toolRounds')).slice(1);
    await ev(`void window.live.toggle()`);
    await control('reset');
    const added = median(live) - median(direct.slice(1));
    return [
      `${label}: live tool call → response sent, ms (median / p90 / max): ${dist(live)}  (${live.length} rounds)`,
      `${label}: direct pc_tool through the bridge, ms: ${dist(direct.slice(1))}`,
      `${label}: the orchestration adds (median difference): ${added.toFixed(2)} ms`,
    ];
  }

  const out: string[] = [];
  let lastEval: Eval | null = null;
  const cleanups: (() => Promise<unknown>)[] = [];
  try {
    const app = await buildFrontEnd({ backendUrl: standIn.url, anonKey: standIn.anonKey });
    cleanups.push(() => app.remove());
    await writeConversationPage(app.outDir, standIn);
    const site = await serveStatic(app.outDir);
    cleanups.push(() => site.close());
    const browser = await launchChromium(['--autoplay-policy=no-user-gesture-required']);
    cleanups.push(() => browser.close());
    const context = await browser.newContext();
    // A fake host that answers system_info at once.
    await context.addInitScript(() => {
      (window as unknown as Record<string, unknown>).__ORVO__ = {
        invoke: async (command: string) =>
          command === 'pc_tool' ? 'OS: bench' : command === 'window.isMinimized' ? false : null,
        listen: () => () => {},
      };
    });
    const page = await context.newPage();
    await page.goto(site.url + CONVERSATION_PAGE);
    await page.waitForFunction(() => 'startConversation' in window);
    out.push(...(await measure('chromium', (e) => page.evaluate(e))));
    await browser.close();

    if (existsSync(hostBin)) {
      try {
        const desktop = new Desktop();
        cleanups.push(() => desktop.stop());
        await desktop.start();
        const probe = await bundleConversationPage('iife', standIn);
        const run = new HostRun();
        const env: Record<string, string> = {
          // The host's microphone needs a file to play, as the desktop audio test gives it.
          QTWEBENGINE_CHROMIUM_FLAGS: [
            '--disable-gpu',
            '--disable-background-networking',
            '--use-fake-device-for-media-stream',
            `--use-file-for-fake-audio-capture=${makeFakeMicFiles(work).speech}`,
          ].join(' '),
        };
        if (existsSync(shell)) env.ORVO_POWERSHELL = shell;
        await run.start([], env, { bin: hostBin });
        const cdp = await run.page();
        cleanups.push(async () => {
          cdp.close();
          await run.kill();
          rmSync(run.home, { recursive: true, force: true });
        });
        await pageReady(cdp);
        await cdp.eval(probe);
        lastEval = (e) => cdp.eval(e);
        out.push(...(await measure('host', (e) => cdp.eval(e))));
      } catch (err) {
        out.push(`host: failed: ${err instanceof Error ? err.message : String(err)}`);
        if (process.env.ORVO_BENCH_DEBUG && lastEval) {
          const st = await lastEval<Record<string, unknown>>('window.liveState()').catch(
            (e: unknown) => String(e),
          );
          out.push(JSON.stringify(st).slice(0, 1500));
          const log = await control<{ connections: unknown[] }>('live-log');
          out.push(JSON.stringify(log.connections).slice(0, 1500));
        }
      }
    } else {
      out.push(`host: not measured (${hostBin} missing)`);
    }
  } finally {
    for (const c of cleanups.reverse()) await c().catch(() => {});
    await standIn.close();
    rmSync(work, { recursive: true, force: true });
  }
  console.log(`live tool round trip, ${rounds} rounds`);
  for (const line of out) console.log(line);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
