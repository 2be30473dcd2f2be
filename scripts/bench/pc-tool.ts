// pc_tool round-trip benchmark: from the page through the bridge, the dispatcher and the script
// runner to the shell and back, for the worker way (system_info) and the one-shot way
// (run_command), next to a no-op host command (app.version) for the bridge's own cost. The shell
// is the stand-in doing no work, so the figures are the program's own. Then the C++ bench
// splits the host's share (dispatch and runner) from the bare shell. Prints figures; it is not
// a timed test.
// Usage: npx tsx scripts/bench/pc-tool.ts [calls]
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Desktop, HostRun, pageReady, waitFor } from '../../ui/e2e/desktop/harness';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const hostBin = join(root, 'build/host/orvo-agent');
const standIn = join(root, 'build/host/test-bin/orvo_stand_in_shell');
const cppBench = join(root, 'build/host/orvo_bench_pc_tool');
const calls = Number(process.argv[2] ?? 50);
const warmUp = 5;
const script = 'print ok';

interface Case {
  label: string;
  command: string;
  args: Record<string, unknown>;
  reply: string;
}

const cases: Case[] = [
  { label: 'app.version (bridge only)', command: 'app.version', args: {}, reply: '0.1.58' },
  {
    label: 'pc_tool system_info (worker)',
    command: 'pc_tool',
    args: { name: 'system_info', args: {} },
    reply: 'ok',
  },
  {
    label: 'pc_tool run_command (one-shot)',
    command: 'pc_tool',
    args: { name: 'run_command', args: { command: 'Get-Date' } },
    reply: 'ok',
  },
];

interface Figures {
  min: number;
  median: number;
  p95: number;
  mean: number;
  max: number;
}

function summarise(ms: number[]): Figures {
  const s = [...ms].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return {
    min: s[0],
    median: s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2,
    p95: s[Math.max(1, Math.ceil(0.95 * s.length)) - 1],
    mean: s.reduce((a, b) => a + b, 0) / s.length,
    max: s[s.length - 1],
  };
}

// Runs in the page: warm-up calls, then `calls` timed calls one after another.
const timeInPage = (c: Case) => `(async () => {
  const times = [];
  for (let i = 0; i < ${warmUp + calls}; i++) {
    const started = performance.now();
    const reply = await window.__ORVO__.invoke(${JSON.stringify(c.command)}, ${JSON.stringify(c.args)});
    const took = performance.now() - started;
    if (reply !== ${JSON.stringify(c.reply)}) throw new Error('unexpected reply: ' + String(reply));
    if (i >= ${warmUp}) times.push(took);
  }
  return times;
})()`;

const fmt = (n: number) => n.toFixed(2).padStart(8);

async function main() {
  for (const f of [hostBin, standIn, cppBench]) {
    if (!existsSync(f))
      throw new Error(`build the host first (cmake --build build/host): ${f} is missing`);
  }
  const desktop = new Desktop();
  await desktop.start();
  const run = new HostRun();
  const results: { label: string; figures: Figures }[] = [];
  let clockStep = 0;
  try {
    await run.start([], { ORVO_POWERSHELL: standIn, ORVO_STAND_IN_SCRIPT: script });
    const page = await run.page();
    await pageReady(page);
    await waitFor('the window', () => run.window()?.viewable);
    // The page's clock is coarse (no cross-origin isolation); single calls below it read as 0.
    clockStep = await page.eval<number>(`(() => {
      let step = Infinity, last = performance.now();
      for (let i = 0; i < 200000 && step === Infinity; i++) {
        const now = performance.now();
        if (now > last) step = now - last;
        last = now;
      }
      return step;
    })()`);
    for (const c of cases) {
      results.push({
        label: c.label,
        figures: summarise(await page.eval<number[]>(timeInPage(c))),
      });
    }
    page.close();
  } finally {
    await run.kill();
    await desktop.stop();
  }

  console.log(
    `\npc_tool round trip from the page (${calls} calls after ${warmUp} warm-up calls; ms; stand-in shell, script "${script}")`,
  );
  console.log(`  page clock resolution about ${clockStep.toFixed(3)} ms`);
  console.log(`  ${''.padEnd(32)}      min   median      p95     mean      max`);
  for (const { label, figures: f } of results) {
    console.log(
      `  ${label.padEnd(32)} ${fmt(f.min)} ${fmt(f.median)} ${fmt(f.p95)} ${fmt(f.mean)} ${fmt(f.max)}`,
    );
  }
  const bridge = results[0].figures.median;
  for (const { label, figures } of results.slice(1)) {
    console.log(`  ${`${label} beyond the bridge`.padEnd(48)} ${fmt(figures.median - bridge)}`);
  }

  console.log('');
  const out = execFileSync(cppBench, [standIn, String(calls)], {
    encoding: 'utf8',
    env: { ...process.env, ORVO_STAND_IN_SCRIPT: script },
  });
  console.log(out.trimEnd());
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
