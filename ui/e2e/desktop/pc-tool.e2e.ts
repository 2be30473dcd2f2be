// pc_tool in the real program: page -> bridge -> dispatcher -> script runner -> shell and back.
// The shell is the stand-in (tests/stand_in_shell); real tool scripts are PowerShell text it
// cannot run, so ORVO_STAND_IN_SCRIPT tells it what every tool script does instead.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, HOST_BIN, HostRun, pageReady, waitFor, type Cdp } from './harness';

const STAND_IN_SHELL =
  process.env.ORVO_STAND_IN_SHELL ?? join(HOST_BIN, '..', 'test-bin', 'orvo_stand_in_shell');

// Every tool reports which way ran it, the shell's process, when it started and ended its work,
// and the two variables that the tested tools use.
const TOOL_SLEEP_MS = 1500;
const ECHO_SCRIPT = `mode|pid|now|sleep ${TOOL_SLEEP_MS}|now|env OV_NAME|env OV_CMD`;
const FAILURE = String.raw`Access to the path 'C:\Users\owner\x.txt' is denied.`;
const FAILING_SCRIPT = `print partial output|throw ${FAILURE}`;

interface ToolOutcome {
  ok: boolean;
  text: string;
  ms: number;
}

interface Echo {
  mode: string;
  pid: string;
  start: number;
  end: number;
  name: string;
  cmd: string;
}

function parseEcho(text: string): Echo {
  const [mode, pid, start, end, name, cmd, ...rest] = text.split('\n');
  expect(rest).toEqual([]);
  return { mode, pid, start: Number(start), end: Number(end), name, cmd };
}

// Runs in the page: one pc_tool call, settled either way (the host rejects with a plain string).
const callTool = (name: string, args?: unknown) => `(async () => {
  const started = performance.now();
  const request = ${JSON.stringify(args === undefined ? { name } : { name, args })};
  try {
    const text = await window.__ORVO__.invoke('pc_tool', request);
    return { ok: true, text, ms: performance.now() - started };
  } catch (e) {
    return { ok: false, text: typeof e === 'string' ? e : 'not a string: ' + String(e), ms: performance.now() - started };
  }
})()`;

const desktop = new Desktop();

async function startHost(script: string): Promise<{ run: HostRun; page: Cdp }> {
  const run = new HostRun();
  await run.start([], { ORVO_POWERSHELL: STAND_IN_SHELL, ORVO_STAND_IN_SCRIPT: script });
  const page = await run.page();
  await pageReady(page);
  await waitFor('the window', () => run.window()?.viewable);
  return { run, page };
}

beforeAll(async () => {
  for (const f of [HOST_BIN, STAND_IN_SHELL]) {
    if (!existsSync(f)) throw new Error(`build the host and its tests first: ${f} is missing`);
  }
  await desktop.start();
});

afterAll(async () => {
  await desktop.stop();
});

describe('pc_tool through the real host', () => {
  let run: HostRun;
  let page: Cdp;
  const tool = (name: string, args?: unknown) => page.eval<ToolOutcome>(callTool(name, args));

  beforeAll(async () => {
    ({ run, page } = await startHost(ECHO_SCRIPT));
  });

  afterAll(async () => {
    page?.close();
    await run?.kill();
  });

  it('hands arguments to the script only as OV_ variables, in the worker and one-shot', async () => {
    const shellText = `Notepad "$HOME" $(rm -rf ~) 'x' | বাংলা ৳১০`;
    // In order: a worker call with OV_NAME, a worker call without it (nothing left over from
    // the one before), then run_command, which always gets a process of its own.
    const cases: [string, Record<string, unknown>, Partial<Echo>][] = [
      ['open', { target: shellText }, { mode: 'worker', name: shellText, cmd: '<unset>' }],
      ['system_info', {}, { mode: 'worker', name: '<unset>', cmd: '<unset>' }],
      ['run_command', { command: shellText }, { mode: 'oneshot', name: '<unset>', cmd: shellText }],
    ];
    const echoes: Echo[] = [];
    for (const [name, args, expected] of cases) {
      const outcome = await tool(name, args);
      expect(outcome, name).toMatchObject({ ok: true });
      const echo = parseEcho(outcome.text);
      expect(echo, name).toMatchObject(expected);
      expect(echo.end - echo.start).toBeGreaterThanOrEqual(TOOL_SLEEP_MS);
      echoes.push(echo);
    }
    // One long-lived worker served both worker calls; the one-shot run was another process.
    expect(echoes[1].pid).toBe(echoes[0].pid);
    expect(echoes[2].pid).not.toBe(echoes[0].pid);
  });

  it.each([
    ['click', { x: 1000.5, y: 10 }, 'x must be between 0 and 1000'],
    ['click', { y: 10 }, 'missing x (0-1000)'],
    ['move_mouse', { x: '500', y: -1 }, 'y must be between 0 and 1000'],
    ['open', {}, 'missing target'],
    ['open_url', { url: 'file:///etc/passwd' }, 'only http(s) links'],
    ['scroll', { direction: 'sideways' }, 'direction must be up or down'],
    ['format_disk', {}, 'unknown action format_disk'],
    ['system_info', undefined, 'invalid pc_tool request: missing required key args'],
  ])(
    '%s %j is refused with the catalogue text before any script runs',
    async (name, args, text) => {
      const outcome = await tool(name, args);
      expect(outcome).toMatchObject({ ok: false, text });
      // Every script here sleeps for 1.5 s: a quick answer means none ran.
      expect(outcome.ms).toBeLessThan(TOOL_SLEEP_MS / 2);
    },
  );

  it('runs system_info and list_windows issued together while the window keeps answering', async () => {
    const probe = await page.eval<{
      results: ToolOutcome[];
      elapsed: number;
      versions: string[];
      versionMs: number[];
      frames: number;
      maxFrameGap: number;
      maxTimerGap: number;
    }>(`(async () => {
      const invoke = (command, args) => window.__ORVO__.invoke(command, args);
      const started = performance.now();
      let busy = true;
      let frames = 0, maxFrameGap = 0, lastFrame = started;
      const frame = () => {
        const now = performance.now();
        maxFrameGap = Math.max(maxFrameGap, now - lastFrame);
        lastFrame = now;
        frames++;
        if (busy) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      let maxTimerGap = 0, lastTick = started;
      const timer = setInterval(() => {
        const now = performance.now();
        maxTimerGap = Math.max(maxTimerGap, now - lastTick);
        lastTick = now;
      }, 20);
      const settle = (p) => p.then((text) => ({ ok: true, text, ms: performance.now() - started }),
        (e) => ({ ok: false, text: String(e), ms: performance.now() - started }));
      const tools = Promise.all([
        settle(invoke('pc_tool', { name: 'system_info', args: {} })),
        settle(invoke('pc_tool', { name: 'list_windows', args: {} })),
      ]).finally(() => { busy = false; });
      const versions = [], versionMs = [];
      while (busy) {
        const t = performance.now();
        versions.push(await invoke('app.version', {}));
        versionMs.push(performance.now() - t);
        await new Promise((r) => setTimeout(r, 25));
      }
      const results = await tools;
      clearInterval(timer);
      return { results, elapsed: performance.now() - started, versions, versionMs, frames, maxFrameGap, maxTimerGap };
    })()`);

    const [info, windows] = probe.results;
    expect(info).toMatchObject({ ok: true });
    expect(windows).toMatchObject({ ok: true });
    const a = parseEcho(info.text);
    const b = parseEcho(windows.text);
    // Both ran in the one worker, one after the other.
    expect([a.mode, b.mode]).toEqual(['worker', 'worker']);
    expect(b.pid).toBe(a.pid);
    const [first, second] = a.start <= b.start ? [a, b] : [b, a];
    expect(second.start).toBeGreaterThanOrEqual(first.end);
    expect(probe.elapsed).toBeGreaterThanOrEqual(2 * TOOL_SLEEP_MS);

    // Meanwhile the host's event loop answered every few dozen milliseconds, and the page
    // kept painting and running its timers.
    expect(probe.versions.length).toBeGreaterThan(20);
    expect(new Set(probe.versions)).toEqual(new Set(['0.1.58']));
    expect(Math.max(...probe.versionMs)).toBeLessThan(300);
    expect(probe.frames).toBeGreaterThan(30);
    expect(probe.maxFrameGap).toBeLessThan(300);
    expect(probe.maxTimerGap).toBeLessThan(300);
  });
});

describe('pc_tool with a failing script', () => {
  let run: HostRun;
  let page: Cdp;

  beforeAll(async () => {
    ({ run, page } = await startHost(FAILING_SCRIPT));
  });

  afterAll(async () => {
    page?.close();
    await run?.kill();
  });

  it.each([
    ['system_info', {}],
    ['run_command', { command: 'Remove-Item x.txt' }],
  ])('%s rejects with the bare message of the failure', async (name, args) => {
    const outcome = await page.eval<ToolOutcome>(callTool(name, args));
    expect(outcome).toEqual({ ok: false, text: FAILURE, ms: outcome.ms });
    expect(run.running()).toBe(true);
  });
});
