// Start-up benchmark: time from process start to the first contentful paint of the page, and
// idle memory (PSS of the process and its web engine children), for the host and for a minimal
// Qt WebEngine program built in the same run; and the time until the signed-in main screen takes
// input (a stored session, so no sign-in request), against a stand-in where the program's front
// end looks for its backend. Prints figures; it is not a timed test.
// Usage: npx tsx scripts/bench/startup.ts [runs]
//   ORVO_HOST_BIN: the program (build/host/orvo-agent); ORVO_BENCH_BASELINE_BIN: the bare
//   program (build/host/orvo_bench_minimal_webengine).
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

async function measure(label: string, bin: string, pagePrefix: string) {
  const paints: number[] = [];
  const memory: number[] = [];
  for (let i = 0; i < runs; i++) {
    const run = new HostRun();
    await run.start([], {}, { bin, pagePrefix });
    const page = await run.page();
    const fcp = await waitFor(
      'first contentful paint',
      () => page.eval<number | null>(FCP),
      30_000,
      20,
    );
    paints.push(fcp - run.startedAt);
    page.close();
    await sleep(5000);
    memory.push(pssKiB(run.proc.pid!));
    await run.kill();
  }
  return { label, paintMs: median(paints), paints, pssMiB: median(memory) / 1024 };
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
 * against a stand-in where its embedded front end looks for the backend, then starts afresh on
 * the same home.
 */
async function measureReady(): Promise<{ readyMs: number; paintMs: number; runs: number[] }> {
  const app = await startApp();
  const home = app.run.home;
  try {
    await signIn(app, '01744000091', {});
    app.page.close();
    await endFully(app.run);
    const ready: number[] = [];
    const paints: number[] = [];
    for (let i = 0; i < runs; i++) {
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
    return { readyMs: median(ready), paintMs: median(paints), runs: ready };
  } finally {
    await app.standIn.close();
    rmSync(home, { recursive: true, force: true });
  }
}

async function main() {
  const desktop = new Desktop();
  await desktop.start();
  try {
    const host = await measure('orvo-agent', HOST_BIN, 'orvo://app/');
    const base = await measure(
      'minimal Qt WebEngine',
      process.env.ORVO_BENCH_BASELINE_BIN ?? join(root, 'build/host/orvo_bench_minimal_webengine'),
      'bench://app/',
    );
    console.log(
      `\nstart-up to first contentful paint (median of ${runs}) and idle memory (PSS, all processes)`,
    );
    for (const r of [host, base]) {
      console.log(
        `  ${r.label.padEnd(22)} ${r.paintMs.toFixed(0).padStart(6)} ms   ${r.pssMiB.toFixed(1).padStart(7)} MiB   runs: ${r.paints.map((p) => p.toFixed(0)).join(', ')}`,
      );
    }
    console.log(
      `  host over baseline:    ${(host.paintMs - base.paintMs).toFixed(0).padStart(6)} ms   ${(host.pssMiB - base.pssMiB).toFixed(1).padStart(7)} MiB`,
    );
    const signedIn = await measureReady().catch((err: unknown) => {
      console.log(`(no signed-in figure: ${err instanceof Error ? err.message : String(err)})`);
      return null;
    });
    if (signedIn) {
      console.log(
        `  signed in: first paint ${signedIn.paintMs.toFixed(0)} ms (${(signedIn.paintMs / base.paintMs).toFixed(2)}× bare, target 1.15×), main screen takes input ${signedIn.readyMs.toFixed(0)} ms (${(signedIn.readyMs / base.paintMs).toFixed(2)}× bare paint, target 1.5×); runs: ${signedIn.runs.map((r) => r.toFixed(0)).join(', ')}`,
      );
    }
    console.log(`  first paint signed out: ${(host.paintMs / base.paintMs).toFixed(2)}× bare`);
  } finally {
    await desktop.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
