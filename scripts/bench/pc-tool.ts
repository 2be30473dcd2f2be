// pc_tool round-trip benchmark: from the page through the bridge, the dispatcher and the script
// runner to the shell and back, for the worker way (read_text_file of a small file) and the
// one-shot way (run_command), next to a no-op host command (app.version) for the bridge's own
// cost. First with the stand-in shell doing no work, so the figures are the program's own; then
// with the real PowerShell 7 that scripts/setup.sh installs (when it is there), where the worker's
// gain is PowerShell's start-up. After each, the C++ bench splits the host's share (dispatch and
// runner) from the bare shell. Prints figures; it is not a timed test.
// Usage: [ORVO_BUILD_DIR=dir] npx tsx scripts/bench/pc-tool.ts [calls] [calls with real PowerShell]
import { execFileSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Desktop, HostRun, pageReady, waitFor } from '../../ui/e2e/desktop/harness';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
// ORVO_BUILD_DIR picks another build of the host (default build/host).
const build = process.env.ORVO_BUILD_DIR ?? join(root, 'build/host');
const hostBin = join(build, 'orvo-agent');
const standIn = join(build, 'test-bin/orvo_stand_in_shell');
const cppBench = join(build, 'orvo_bench_pc_tool');
const pwsh = join(root, 'build/tools/pwsh/pwsh');
const standInCalls = Number(process.argv[2] ?? 50);
const pwshCalls = Number(process.argv[3] ?? 20);
const warmUp = 5;
const script = 'print ok';

interface Shell {
  label: string;
  program: string;
  calls: number;
  env: Record<string, string>;
}

const shells: Shell[] = [
  {
    label: `stand-in shell, script "${script}"`,
    program: standIn,
    calls: standInCalls,
    env: { ORVO_STAND_IN_SCRIPT: script },
  },
  {
    label: 'PowerShell 7.6.9',
    program: pwsh,
    calls: pwshCalls,
    env: { POWERSHELL_TELEMETRY_OPTOUT: '1', POWERSHELL_UPDATECHECK: 'Off' },
  },
];

interface Case {
  label: string;
  command: string;
  args: Record<string, unknown>;
  reply: string;
}

// The file "ok.txt" in the host's home folder holds "ok"; the stand-in prints "ok" for any script.
const cases: Case[] = [
  { label: 'app.version (bridge only)', command: 'app.version', args: {}, reply: '0.1.58' },
  {
    label: 'pc_tool read_text_file (worker)',
    command: 'pc_tool',
    args: { name: 'read_text_file', args: { path: 'ok.txt' } },
    reply: 'ok',
  },
  {
    label: 'pc_tool run_command (one-shot)',
    command: 'pc_tool',
    args: { name: 'run_command', args: { command: "'ok'" } },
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
const timeInPage = (c: Case, calls: number) => `(async () => {
  const times = [];
  for (let i = 0; i < ${warmUp + calls}; i++) {
    const started = performance.now();
    // The host rejects with a plain text; an Error carries it out of the page.
    const reply = await window.__ORVO__
      .invoke(${JSON.stringify(c.command)}, ${JSON.stringify(c.args)})
      .catch((e) => { throw new Error(${JSON.stringify(c.label)} + ' failed: ' + String(e)); });
    const took = performance.now() - started;
    if (reply !== ${JSON.stringify(c.reply)}) throw new Error('unexpected reply: ' + String(reply));
    if (i >= ${warmUp}) times.push(took);
  }
  return times;
})()`;

const fmt = (n: number) => n.toFixed(2).padStart(8);

async function benchShell(shell: Shell): Promise<void> {
  const run = new HostRun();
  writeFileSync(join(run.home, 'ok.txt'), 'ok\n');
  const results: { label: string; figures: Figures }[] = [];
  let clockStep = 0;
  try {
    await run.start([], { ORVO_POWERSHELL: shell.program, ...shell.env }, { bin: hostBin });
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
        figures: summarise(await page.eval<number[]>(timeInPage(c, shell.calls))),
      });
    }
    page.close();
  } finally {
    await run.kill();
  }

  console.log(
    `\npc_tool round trip from the page (${shell.calls} calls after ${warmUp} warm-up calls; ms; ${shell.label})`,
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
  const out = execFileSync(cppBench, [shell.program, String(shell.calls)], {
    encoding: 'utf8',
    env: { ...process.env, ...shell.env },
  });
  console.log(out.trimEnd());
}

async function main() {
  for (const f of [hostBin, standIn, cppBench]) {
    if (!existsSync(f))
      throw new Error(`build the host first (cmake --build ${build}): ${f} is missing`);
  }
  const desktop = new Desktop();
  await desktop.start();
  try {
    for (const shell of shells) {
      if (!existsSync(shell.program)) {
        console.log(
          `\n${shell.label}: skipped, ${shell.program} is missing (scripts/setup.sh installs it where dotnet is present)`,
        );
        continue;
      }
      await benchShell(shell);
    }
  } finally {
    await desktop.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
