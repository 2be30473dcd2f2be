// Start-up benchmark: time from process start to the first contentful paint of the page, and
// idle memory (PSS of the process and its web engine children), for the host and for a minimal
// Qt WebEngine program built in the same run; and, when a stand-in can be started with the keys
// whose anon key the program embeds, the time until the signed-in main screen takes input (a
// stored session, so no sign-in request). Prints figures; it is not a timed test.
// Usage: npx tsx scripts/bench/startup.ts [runs]
//   ORVO_HOST_BIN: the program (build/host/orvo-agent); ORVO_BENCH_BACKEND_PORT (54321) and
//   ORVO_BENCH_STANDIN_KEYS (.orvo-dev/keys.json): the backend the program was built for.
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../../devserver/src/server';
import { standInCalls } from '../../ui/e2e/audioSupport';
import { Desktop, HOST_BIN, HostRun, sleep, waitFor } from '../../ui/e2e/desktop/harness';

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

async function measure(label: string, bin: string, pagePrefix: string) {
  const paints: number[] = [];
  const memory: number[] = [];
  for (let i = 0; i < runs; i++) {
    const run = new HostRun();
    await run.start([], {}, { bin, pagePrefix });
    const page = await run.page();
    const fcp = await waitFor(
      'first contentful paint',
      () =>
        page.eval<number | null>(`(() => {
          const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
          return e ? performance.timeOrigin + e.startTime : null;
        })()`),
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

/** Start to the main screen's input, signed in from a stored session; null when not measurable. */
async function measureReady(
  bin: string,
): Promise<{ readyMs: number; paintMs: number; runs: number[] } | null> {
  const port = Number(process.env.ORVO_BENCH_BACKEND_PORT ?? 54321);
  const keys = process.env.ORVO_BENCH_STANDIN_KEYS ?? join(root, '.orvo-dev/keys.json');
  if (!existsSync(keys)) {
    console.log(`(no signed-in figure: ${keys} is missing)`);
    return null;
  }
  const dir = mkdtempSync(join(tmpdir(), 'orvo-bench-startup-'));
  mkdirSync(join(dir, 'stand-in'));
  copyFileSync(keys, join(dir, 'stand-in/keys.json'));
  const standIn = await startServer({
    port,
    dataDir: join(dir, 'stand-in'),
    test: true,
    log: () => {},
  });
  try {
    const { control, fn } = standInCalls(standIn);
    const phone = '01744000091';
    await fn('otp-send', { phone });
    const { code } = await control<{ code: string }>(`sms?phone=${phone}`);
    const v = await fn<{
      access_token: string;
      refresh_token: string;
      expires_in: number;
      user_id: string;
    }>('otp-verify', { phone, code });
    const session = JSON.stringify({
      access_token: v.access_token,
      refresh_token: v.refresh_token,
      expires_at: Math.floor(Date.now() / 1000) + v.expires_in,
      user_id: v.user_id,
    });
    const home = join(dir, 'home');
    const prime = new HostRun(home);
    await prime.start([], {}, { bin });
    const p = await prime.page();
    await waitFor('the page', () => p.eval<boolean>(`document.readyState === 'complete'`));
    await p.eval(`localStorage.setItem('ov.session', ${JSON.stringify(session)})`);
    // Reloading signs the page in; the web engine writes its store to disk while it runs.
    await p.eval('location.reload()').catch(() => undefined);
    await waitFor(
      'the signed-in screen',
      () => p.eval<boolean>(`!!document.querySelector('textarea.console-input')`),
      60_000,
    );
    await sleep(3000);
    p.close();
    await prime.kill();
    const ready: number[] = [];
    const paints: number[] = [];
    for (let i = 0; i < runs; i++) {
      const run = new HostRun(home);
      await run.start([], {}, { bin });
      const page = await run.page();
      const at = await waitFor(
        'the main screen input',
        () =>
          page.eval<number | null>(
            `document.querySelector('textarea.console-input') ? performance.timeOrigin + performance.now() : null`,
          ),
        30_000,
        10,
      );
      const fcp = await page.eval<number>(
        `performance.timeOrigin + (performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint')?.startTime ?? NaN)`,
      );
      ready.push(at - run.startedAt);
      paints.push(fcp - run.startedAt);
      page.close();
      await run.kill();
    }
    return { readyMs: median(ready), paintMs: median(paints), runs: ready };
  } finally {
    await standIn.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

async function main() {
  const desktop = new Desktop();
  await desktop.start();
  try {
    const host = await measure('orvo-agent', HOST_BIN, 'orvo://app/');
    const base = await measure(
      'minimal Qt WebEngine',
      join(root, 'build/host/orvo_bench_minimal_webengine'),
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
    const signedIn = await measureReady(HOST_BIN).catch((err: unknown) => {
      console.log(`(no signed-in figure: ${err instanceof Error ? err.message : String(err)})`);
      return null;
    });
    if (signedIn) {
      console.log(
        `  signed in: first paint ${signedIn.paintMs.toFixed(0)} ms (${(signedIn.paintMs / base.paintMs).toFixed(2)}× bare), main screen takes input ${signedIn.readyMs.toFixed(0)} ms (${(signedIn.readyMs / base.paintMs).toFixed(2)}× bare paint); runs: ${signedIn.runs.map((r) => r.toFixed(0)).join(', ')}`,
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
