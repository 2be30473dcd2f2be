// Start-up benchmark: time from process start to the first contentful paint of the page, and
// idle memory (PSS of the process and its web engine children), for the host and for a minimal
// Qt WebEngine program built in the same run. Prints figures; it is not a timed test.
// Usage: npx tsx scripts/bench/startup.ts [runs]
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Desktop, HostRun, sleep, waitFor } from '../../ui/e2e/desktop/harness';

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
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  return { label, paintMs: median(paints), paints, pssMiB: median(memory) / 1024 };
}

async function main() {
  const desktop = new Desktop();
  await desktop.start();
  try {
    const host = await measure('orvo-agent', join(root, 'build/host/orvo-agent'), 'orvo://app/');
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
  } finally {
    await desktop.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
