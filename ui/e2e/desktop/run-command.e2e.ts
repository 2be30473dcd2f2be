// scripts/run.sh as the owner starts it: under Xvfb with a tray, as root where the tests run as
// root. Its stand-in gets a port and data folder of its own (ORVO_RUN_PORT, ORVO_RUN_DATA) so the
// test runs beside a developer's own run, and every process it leaves is ended.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  Cdp,
  DISPLAY,
  Desktop,
  HostRun,
  freePort,
  mainWindowOf,
  pageReady,
  sleep,
  waitFor,
} from './harness';
import { killAll, processesWithHome } from './support/processes';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const RUN_SH = join(ROOT, 'scripts/run.sh');
// run.sh starts the program of its own build, whatever ORVO_HOST_BIN names.
const PROGRAM = join(ROOT, 'build/host/orvo-agent');
const ALREADY_RUNNING = 3;
const POWERSHELL_MISSING =
  'PC-র কাজের জন্য PowerShell 7 (pwsh) দরকার, কিন্তু পাওয়া যায়নি: PowerShell 7 ইনস্টল করুন (অথবা scripts/setup.sh চালান)।';
// What must stay in the program's log, never on the command's output.
const NOISE = /dbus|d-bus|resizeobserver|mdns|\bgpu\b|libva|\bjs: |fontconfig|qt\.qpa/i;

interface ToolOutcome {
  ok: boolean;
  text: string;
}

// Runs in the page: one pc_tool call, settled either way (the host rejects with a string).
const callTool = (name: string, args: unknown) => `(async () => {
  try {
    return { ok: true, text: await window.__ORVO__.invoke('pc_tool', ${JSON.stringify({ name, args })}) };
  } catch (e) {
    return { ok: false, text: String(e) };
  }
})()`;

/** One run of scripts/run.sh with a home folder (the user's profile and runtime folder). */
class RunCommand {
  readonly port: number;
  readonly debugPort: number;
  readonly data: string;
  readonly startedAt = Date.now();
  output = '';
  /** Each output line with the moment it arrived. */
  readonly lines: { at: number; text: string }[] = [];
  exitCode: number | null | undefined;
  private readonly proc: ChildProcess;
  private readonly exited: Promise<number | null>;
  private partial = '';

  private constructor(
    readonly home: string,
    port: number,
    debugPort: number,
  ) {
    this.port = port;
    this.debugPort = debugPort;
    this.data = join(home, 'stand-in');
    mkdirSync(join(home, 'runtime'), { recursive: true, mode: 0o700 });
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      DISPLAY,
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_RUNTIME_DIR: join(home, 'runtime'),
      QTWEBENGINE_REMOTE_DEBUGGING: String(debugPort),
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --disable-background-networking',
      QT_QPA_PLATFORM: 'xcb',
      ORVO_RUN_PORT: String(port),
      ORVO_RUN_DATA: this.data,
    };
    // As the owner starts it: no test-only sandbox switch, no PowerShell chosen for it.
    delete env.QTWEBENGINE_DISABLE_SANDBOX;
    delete env.ORVO_POWERSHELL;
    // Its own process group, so that whatever it leaves can be found and ended.
    this.proc = spawn(RUN_SH, [], { cwd: ROOT, env, detached: true, stdio: 'pipe' });
    const take = (d: Buffer) => {
      this.output += d.toString();
      this.partial += d.toString();
      const parts = this.partial.split('\n');
      this.partial = parts.pop() ?? '';
      for (const text of parts) this.lines.push({ at: Date.now(), text });
    };
    this.proc.stdout?.on('data', take);
    this.proc.stderr?.on('data', take);
    this.exited = new Promise((done) =>
      this.proc.on('exit', (code) => {
        if (this.partial) this.lines.push({ at: Date.now(), text: this.partial });
        this.exitCode = code;
        done(code);
      }),
    );
  }

  static async start(home = mkdtempSync(join(tmpdir(), 'orvo-run-'))): Promise<RunCommand> {
    return new RunCommand(home, await freePort(), await freePort());
  }

  /** When the line matching `pattern` arrived. */
  lineAt(pattern: RegExp): number {
    const line = this.lines.find((l) => pattern.test(l.text));
    if (!line) throw new Error(`no line ${pattern} in:\n${this.output}`);
    return line.at;
  }

  /** The program that run.sh started (the one process of its build with this home). */
  program(): number | undefined {
    const pids = processesWithHome(this.home, realpathSync(PROGRAM));
    return pids.length === 1 ? pids[0] : undefined;
  }

  async page(): Promise<Cdp> {
    const target = await waitFor('the page', async () => {
      const res = await fetch(`http://127.0.0.1:${this.debugPort}/json`);
      const list = (await res.json()) as {
        type: string;
        url: string;
        webSocketDebuggerUrl: string;
      }[];
      return list.find((t) => t.type === 'page' && t.url.startsWith('orvo://app/'));
    });
    const cdp = new Cdp(target.webSocketDebuggerUrl);
    await cdp.open();
    return cdp;
  }

  /** Whether the stand-in answers on its port. */
  async standInAnswers(): Promise<boolean> {
    try {
      await fetch(`http://127.0.0.1:${this.port}/`);
      return true;
    } catch {
      return false;
    }
  }

  signal(sig: NodeJS.Signals): void {
    this.proc.kill(sig);
  }

  async waitExit(timeoutMs: number): Promise<number | null> {
    return Promise.race([
      this.exited,
      sleep(timeoutMs).then(() => {
        throw new Error(`run.sh did not end; its output:\n${this.output}`);
      }),
    ]);
  }

  /** Ends whatever is left of this run and removes its home folder. */
  async dispose(): Promise<void> {
    if (this.exitCode === undefined) {
      try {
        process.kill(-this.proc.pid!, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    await killAll(processesWithHome(this.home));
    rmSync(this.home, { recursive: true, force: true });
  }
}

const desktop = new Desktop();
const runs: RunCommand[] = [];
const hosts: HostRun[] = [];

const started = async (home?: string) => {
  const run = await RunCommand.start(home);
  runs.push(run);
  return run;
};

/** The ORVO_BUILD_TESTS setting of the host's build, as configured. */
const testsSetting = () =>
  /^ORVO_BUILD_TESTS:BOOL=(\w+)$/m.exec(
    readFileSync(join(ROOT, 'build/host/CMakeCache.txt'), 'utf8'),
  )?.[1];

beforeAll(async () => {
  await desktop.start();
});

afterEach(async () => {
  for (const run of runs.splice(0)) await run.dispose();
  for (const host of hosts.splice(0)) {
    await host.kill();
    await killAll(processesWithHome(host.home));
    rmSync(host.home, { recursive: true, force: true });
  }
});

afterAll(async () => {
  await desktop.stop();
});

describe('scripts/run.sh', () => {
  it.skipIf(process.getuid?.() !== 0)(
    'as root shows the window with its stand-in, says once that the sandbox is off, has PC tools through the installed PowerShell and ends cleanly on Ctrl+C',
    { timeout: 600_000 },
    async () => {
      const run = await started();
      // The first run of the suite builds what the tests before it left changed.
      const pid = await waitFor('the program', () => run.program(), 480_000);
      await waitFor('the window', () => mainWindowOf(pid)?.viewable, 60_000);
      expect(await run.standInAnswers()).toBe(true);

      // The PC tools find the PowerShell that setup installed beside the build.
      const desk = join(run.home, 'Desktop');
      mkdirSync(desk, { recursive: true });
      writeFileSync(join(desk, 'বাংলা নোট.txt'), 'হ্যালো');
      const page = await run.page();
      try {
        await pageReady(page);
        const listed = await page.eval<ToolOutcome>(callTool('list_folder', { path: 'Desktop' }));
        expect(listed, listed.text).toMatchObject({ ok: true });
        expect(listed.text.split('\n')[0]).toMatch(new RegExp(`^${desk} \\(1 items?\\)$`));
        expect(listed.text).toContain('বাংলা নোট.txt');
      } finally {
        page.close();
      }

      run.signal('SIGINT');
      expect(await run.waitExit(30_000)).toBe(130);
      await waitFor(
        'every process of the run to end',
        () => processesWithHome(run.home).length === 0,
      );
      expect(await run.standInAnswers()).toBe(false);

      const said = run.lines.map((l) => l.text);
      expect(said.filter((l) => /sandbox/i.test(l))).toEqual([
        'run: running as root, so the web view runs without its sandbox.',
      ]);
      expect(run.output).not.toMatch(/no desktop/);
      expect(said.filter((l) => NOISE.test(l))).toEqual([]);
      expect(said.at(-1)).toBe('run: interrupted; Orvo Agent and the stand-in are stopped.');
    },
  );

  it(
    'with a copy already running brings its window forward, says so and ends with its own status',
    {
      timeout: 300_000,
    },
    async () => {
      const first = new HostRun();
      hosts.push(first);
      await first.start([], {}, { bin: PROGRAM });
      await waitFor('the first window', () => first.window()?.viewable);
      first.closeWindow();
      await waitFor('the first window to hide', () => first.window()?.viewable === false);

      const run = await started(first.home);
      expect(await run.waitExit(240_000)).toBe(ALREADY_RUNNING);
      await waitFor('the running window to come forward', () => first.window()?.viewable);
      expect(first.running()).toBe(true);
      expect(run.lines.at(-1)?.text).toMatch(
        /^run: Orvo Agent is already running .*its window is brought forward and this start ends/,
      );
      // Nothing of the run is left: no second program, no stand-in.
      expect(processesWithHome(first.home, realpathSync(PROGRAM))).toEqual([first.proc.pid]);
      expect(await run.standInAnswers()).toBe(false);
    },
  );

  it(
    'reports the error of a program that cannot start, never "no desktop"',
    {
      timeout: 300_000,
    },
    async () => {
      await desktop.stopTray();
      try {
        const run = await started();
        const code = await run.waitExit(240_000);
        expect(code).not.toBe(0);
        expect(run.output).toMatch(/run: Orvo Agent ended with an error \(exit status \d+\):/);
        expect(run.output).toContain('no system tray');
        expect(run.output).toContain('error while running Orvo Agent');
        expect(run.output).not.toMatch(/no desktop/);
        // The program's own lines only: its graphics report and the like stay in its log.
        const said = run.lines.map((l) => l.text);
        expect(said.filter((l) => NOISE.test(l) || /Init Parameters|GL Type/.test(l))).toEqual([]);
        expect(said.filter((l) => /sandbox/i.test(l)).length).toBeLessThanOrEqual(1);
        await waitFor(
          'every process of the run to end',
          () => processesWithHome(run.home).length === 0,
        );
      } finally {
        await desktop.startTray();
      }
    },
  );

  it(
    'with nothing changed builds nothing and keeps the build configured as it was (start figure printed)',
    {
      timeout: 600_000,
    },
    async () => {
      const configured = testsSetting();
      // Whatever was pending is built first, so that the start below has nothing to do.
      execFileSync(join(ROOT, 'scripts/build.sh'), ['--no-tests'], { cwd: ROOT, stdio: 'ignore' });
      const run = await started();
      const pid = await waitFor('the program', () => run.program(), 120_000);
      await waitFor('the window', () => mainWindowOf(pid)?.viewable, 60_000, 50);
      const shown = Date.now();
      const standIn = run.lineAt(/^run: starting the backend stand-in/);
      const answered = run.lineAt(/^run: sign-in codes appear/);
      console.log(
        `run.sh with nothing changed: the window ${shown - standIn} ms after the stand-in's start ` +
          `(it answered after ${answered - standIn} ms), ${shown - run.startedAt} ms after the command`,
      );
      expect(run.output).toContain('build: front end unchanged');
      expect(run.output).toContain('build: host unchanged');
      expect(testsSetting()).toBe(configured);

      // Quit as the owner does: the tray menu's second item, "Orvo পুরো বন্ধ করুন".
      await desktop.chooseTrayItem(2);
      expect(await run.waitExit(30_000)).toBe(0);
      expect(run.lines.at(-1)?.text).toBe('run: Orvo Agent was quit; the stand-in is stopped.');
      expect(await run.standInAnswers()).toBe(false);
    },
  );
});

describe('PC tools without PowerShell', () => {
  it('answer with one Bangla line naming what to install', { timeout: 120_000 }, async () => {
    const host = new HostRun();
    hosts.push(host);
    await host.start([], { ORVO_POWERSHELL: join(host.home, 'no-such-folder', 'pwsh') });
    const page = await host.page();
    try {
      await pageReady(page);
      for (const [name, args] of [
        ['list_folder', { path: 'Desktop' }],
        ['system_info', {}],
      ] as const) {
        expect(await page.eval<ToolOutcome>(callTool(name, args)), name).toEqual({
          ok: false,
          text: POWERSHELL_MISSING,
        });
      }
    } finally {
      page.close();
    }
  });
});
