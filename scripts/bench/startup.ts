// Start-up benchmark: time from process start to the first contentful paint of the page, and
// idle memory (PSS of the process and its web engine children), for the host and for a minimal
// Qt WebEngine program built in the same run; and the time until the signed-in main screen takes
// input (a stored session, so no sign-in request), against a stand-in where the program's front
// end looks for its backend. Prints figures; it is not a timed test.
// Usage: npx tsx scripts/bench/startup.ts [runs]
//   ORVO_HOST_BIN: the program (build/host/orvo-agent); ORVO_BENCH_BASELINE_BIN: the bare
//   program (build/host/orvo_bench_minimal_webengine). The signed-in figure needs a program whose
//   front end was built with an anon key (e.g. ORVO_DEPLOYMENT_OVERRIDE='{"anonKey":"bench"}' for
//   both the front end and the host's configure step): a later start has no test shim to hand
//   one in, and the stand-in's 401 would sign the stored session out.
import { readFileSync, readdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Desktop, HOST_BIN, HostRun, sleep, waitFor } from '../../ui/e2e/desktop/harness';
import { STAND_IN_SHELL, signIn, startApp } from '../../ui/e2e/desktop/support/app';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const runs = Number(process.argv[2] ?? 5);

function childrenOf(pid: number): number[] {
  const out: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      /* gone */
    }
  }
  return out;
}

function pssKiB(pid: number): number {
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop()!;
    try {
      const text = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
    } catch {
      /* gone */
    }
    stack.push(...childrenOf(p));
  }
  return total;
}

/** The first contentful paint as a wall-clock time, or null before it. */
const FCP = `(() => {
  const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
  return e ? performance.timeOrigin + e.startTime : null;
})()`;

/** When the page's navigation started, its document arrived and it was parsed (wall clock). */
const PHASES = `(() => {
  const n = performance.getEntriesByType('navigation')[0];
  const at = (t) => performance.timeOrigin + t;
  return n ? [performance.timeOrigin, at(n.responseEnd), at(n.domContentLoadedEventEnd)] : null;
})()`;

interface Series {
  label: string;
  paints: number[];
  memory: number[];
  phases: number[][];
}

const series = (label: string): Series => ({ label, paints: [], memory: [], phases: [] });

/** One start on a fresh home: the first paint, the page's phases and idle memory. */
async function startOnce(into: Series, bin: string, pagePrefix: string): Promise<void> {
  const run = new HostRun();
  await run.start([], {}, { bin, pagePrefix });
  const page = await run.page();
  const fcp = await waitFor(
    'first contentful paint',
    () => page.eval<number | null>(FCP),
    30_000,
    20,
  );
  into.paints.push(fcp - run.startedAt);
  const p = await page.eval<number[] | null>(PHASES);
  if (p) into.phases.push(p.map((t) => t - run.startedAt));
  page.close();
  await sleep(5000);
  into.memory.push(pssKiB(run.proc.pid!));
  await run.kill();
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Whether any process still runs with this home (the program or a web engine child of it). */
function holdsHome(home: string): boolean {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, 'utf8').includes(`HOME=${home}\0`)) return true;
    } catch {
      /* gone or not ours */
    }
  }
  return false;
}

/**
 * Ends the run in order (SIGTERM: the program writes its local storage out) and waits until
 * nothing of it is left, so that the next start on this home owns the profile.
 */
async function endFully(run: HostRun): Promise<void> {
  if (run.running()) {
    run.proc.kill('SIGTERM');
    await run.waitExit(20_000).catch(() => run.kill());
  }
  await waitFor('the old run to end', () => !holdsHome(run.home) || null, 20_000, 100);
}

/**
 * Start to the main screen's input, signed in from a stored session: the program signs in once
 * against a stand-in where its embedded front end looks for the backend (which must accept the
 * anon key baked into the build, so that a later start reaches it without help), then each run
 * starts afresh on the same home.
 */
async function signedInHome(): Promise<{ home: string; close(): Promise<void> }> {
  const app = await startApp();
  const home = app.run.home;
  try {
    await signIn(app, '01744000091', {});
    app.page.close();
    await endFully(app.run);
  } catch (err) {
    await app.standIn.close();
    throw err;
  }
  return {
    home,
    async close() {
      await app.standIn.close();
      rmSync(home, { recursive: true, force: true });
    },
  };
}

async function readyOnce(home: string, paints: number[], ready: number[]): Promise<void> {
  const run = new HostRun(home);
  await run.start([], { ORVO_POWERSHELL: STAND_IN_SHELL });
  const page = await run.page();
  const at = await waitFor(
    'the main screen input',
    () =>
      page.eval<number | null>(
        `(() => {
          const el = document.querySelector('textarea.console-input');
          return el && !el.disabled && el.offsetParent !== null ? performance.timeOrigin + performance.now() : null;
        })()`,
      ),
    30_000,
    10,
  ).catch(async (err: unknown) => {
    // Say what the page shows instead, so a failed start can be told apart from a sign-out.
    const shown = await page
      .eval<string>(
        `JSON.stringify({ session: !!localStorage.getItem('ov.session'), text: document.body.innerText.slice(0, 200) })`,
      )
      .catch(() => 'no page');
    throw new Error(`${err instanceof Error ? err.message : String(err)}; page: ${shown}`);
  });
  // The input can be in place a moment before the first paint is recorded.
  const fcp = await waitFor(
    'first contentful paint',
    () => page.eval<number | null>(FCP),
    10_000,
    10,
  );
  // Input counts once it can be seen: never before the first paint.
  ready.push(Math.max(at, fcp) - run.startedAt);
  paints.push(fcp - run.startedAt);
  page.close();
  await endFully(run);
}

async function main() {
  const desktop = new Desktop();
  await desktop.start();
  try {
    const host = series('orvo-agent');
    const base = series('minimal Qt WebEngine');
    const baseBin =
      process.env.ORVO_BENCH_BASELINE_BIN ?? join(root, 'build/host/orvo_bench_minimal_webengine');
    const signed = await signedInHome().catch((err: unknown) => {
      console.log(`(no signed-in figure: ${err instanceof Error ? err.message : String(err)})`);
      return null;
    });
    const signedPaints: number[] = [];
    const signedReady: number[] = [];
    let signedError = '';
    // Interleaved, so that a change in the machine's load falls on every series alike.
    for (let i = 0; i < runs; i++) {
      await startOnce(host, HOST_BIN, 'orvo://app/');
      await startOnce(base, baseBin, 'bench://app/');
      if (signed && !signedError) {
        await readyOnce(signed.home, signedPaints, signedReady).catch((err: unknown) => {
          signedError = err instanceof Error ? err.message : String(err);
        });
      }
    }
    await signed?.close();
    const basePaint = median(base.paints);
    console.log(
      `\nstart-up to first contentful paint (median of ${runs}, runs interleaved) and idle memory (PSS, all processes)`,
    );
    for (const r of [host, base]) {
      const phase = (i: number) => median(r.phases.map((p) => p[i])).toFixed(0);
      console.log(
        `  ${r.label.padEnd(22)} ${median(r.paints).toFixed(0).padStart(6)} ms   ${(median(r.memory) / 1024).toFixed(1).padStart(7)} MiB   runs: ${r.paints.map((p) => p.toFixed(0)).join(', ')}`,
      );
      if (r.phases.length)
        console.log(
          `  ${''.padEnd(22)} navigation starts ${phase(0)} ms, document in ${phase(1)} ms, parsed and run ${phase(2)} ms`,
        );
    }
    console.log(
      `  host over baseline:    ${(median(host.paints) - basePaint).toFixed(0).padStart(6)} ms   ${((median(host.memory) - median(base.memory)) / 1024).toFixed(1).padStart(7)} MiB`,
    );
    console.log(`  first paint signed out: ${(median(host.paints) / basePaint).toFixed(2)}× bare`);
    if (signedError) console.log(`(no signed-in figure: ${signedError})`);
    else if (signedReady.length) {
      const paint = median(signedPaints);
      const ready = median(signedReady);
      console.log(
        `  signed in: first paint ${paint.toFixed(0)} ms (${(paint / basePaint).toFixed(2)}× bare, target 1.15×), main screen takes input ${ready.toFixed(0)} ms (${(ready / basePaint).toFixed(2)}× bare paint, target 1.5×); runs: ${signedReady.map((r) => r.toFixed(0)).join(', ')}`,
      );
    }
  } finally {
    await desktop.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
