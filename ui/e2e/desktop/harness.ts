// Drives the real desktop program under Xvfb: a window manager (openbox) and a tray (trayer)
// on the test display, the host with a private home folder, the page over the DevTools protocol,
// the window through xdotool/wmctrl and the tray icon through real mouse clicks.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import {
  mkdtempSync,
  mkdirSync,
  writeFileSync,
  readFileSync,
  existsSync,
  chmodSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'node:net';
import WebSocket from 'ws';

const here = dirname(fileURLToPath(import.meta.url));
export const HOST_BIN = process.env.ORVO_HOST_BIN ?? join(here, '../../../build/host/orvo-agent');
export const DISPLAY = process.env.DISPLAY ?? process.env.ORVO_TEST_DISPLAY ?? ':93';

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined | null | false> | T | undefined | null | false,
  timeoutMs = 20_000,
  stepMs = 150,
): Promise<T> {
  const end = Date.now() + timeoutMs;
  let last: unknown;
  while (Date.now() < end) {
    try {
      const v = await probe();
      if (v !== undefined && v !== null && v !== false) return v as T;
    } catch (err) {
      last = err;
    }
    await sleep(stepMs);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
}

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const addr = srv.address();
      const port = typeof addr === 'object' && addr ? addr.port : 0;
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

function x(cmd: string, args: string[]): string {
  return execFileSync(cmd, args, {
    env: { ...process.env, DISPLAY },
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  }).trim();
}

function xTry(cmd: string, args: string[]): string | null {
  try {
    return x(cmd, args);
  } catch {
    return null;
  }
}

/** The X display with a window manager and a tray, shared by the tests of one file. */
export class Desktop {
  private procs: ChildProcess[] = [];

  async start(): Promise<void> {
    const hasDisplay = xTry('xdpyinfo', ['-display', DISPLAY]) !== null;
    if (!hasDisplay) {
      this.procs.push(
        spawn('Xvfb', [DISPLAY, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
          stdio: 'ignore',
        }),
      );
      await waitFor('Xvfb', () => xTry('xdpyinfo', ['-display', DISPLAY]) !== null);
    }
    const env = { ...process.env, DISPLAY };
    this.procs.push(spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' }));
    await sleep(300);
    await this.startTray();
  }

  /** Ends only the tray (the display and window manager stay). */
  async stopTray(): Promise<void> {
    const tray = this.procs.find((p) => p.spawnfile === 'trayer');
    if (tray) {
      tray.kill('SIGTERM');
      this.procs = this.procs.filter((p) => p !== tray);
      await waitFor('the tray to go', () => !this.trayWindow());
    }
  }

  /**
   * Starts the tray (again, after stopTray()). A trayer that comes up on a display whose last
   * tray has only just gone sometimes never shows its window: it is ended and started again.
   */
  async startTray(): Promise<void> {
    for (let attempt = 1; ; attempt++) {
      const tray = spawn(
        'trayer',
        [
          '--edge',
          'bottom',
          '--align',
          'right',
          '--widthtype',
          'request',
          '--height',
          '32',
          '--SetDockType',
          'true',
        ],
        { env: { ...process.env, DISPLAY }, stdio: 'ignore' },
      );
      this.procs.push(tray);
      try {
        await waitFor('trayer', () => this.trayWindow(), 10_000);
        return;
      } catch (err) {
        tray.kill('SIGKILL');
        this.procs = this.procs.filter((p) => p !== tray);
        if (attempt === 3) throw err;
        await sleep(500);
      }
    }
  }

  async stop(): Promise<void> {
    for (const p of this.procs.reverse()) p.kill('SIGTERM');
    this.procs = [];
    await sleep(200);
  }

  trayWindow(): string | null {
    const ids = xTry('xdotool', ['search', '--onlyvisible', '--class', 'trayer']);
    return ids ? ids.split('\n')[0] : null;
  }

  /** Geometry of the tray panel (x, y, width, height). */
  trayGeometry(): { x: number; y: number; w: number; h: number } {
    const id = this.trayWindow();
    if (!id) throw new Error('no tray');
    const out = x('xdotool', ['getwindowgeometry', '--shell', id]);
    const v = Object.fromEntries(out.split('\n').map((l) => l.split('=')));
    return { x: +v.X, y: +v.Y, w: +v.WIDTH, h: +v.HEIGHT };
  }

  /** Whether the tray holds an icon (trayer grows from nothing when one docks). */
  trayHasIcon(): boolean {
    const id = this.trayWindow();
    if (!id) return false;
    const tree = xTry('xwininfo', ['-children', '-id', id]) ?? '';
    return /(\d+) child/.test(tree) && !/\b0 children/.test(tree);
  }

  /** Clicks the (only) tray icon like a user: 1 = left, 3 = right. */
  clickTray(button: 1 | 3): void {
    this.pointAtTray();
    x('xdotool', ['click', String(button)]);
  }

  /** Presses or releases a mouse button over the tray icon. */
  mouseOnTray(action: 'mousedown' | 'mouseup', button: 1 | 3): void {
    this.pointAtTray();
    x('xdotool', [action, String(button)]);
  }

  private pointAtTray(): void {
    const g = this.trayGeometry();
    x('xdotool', [
      'mousemove',
      String(Math.round(g.x + g.w / 2)),
      String(Math.round(g.y + g.h / 2)),
    ]);
  }

  /** Opens the tray menu with the right button and chooses the n-th item (1-based). */
  async chooseTrayItem(n: number): Promise<void> {
    this.clickTray(3);
    await sleep(600);
    const keys = [...Array(n).fill('Down'), 'Return'];
    x('xdotool', ['key', '--delay', '80', ...keys]);
  }

  key(...keys: string[]): void {
    x('xdotool', ['key', ...keys]);
  }
}

export interface WindowInfo {
  id: string;
  viewable: boolean;
  width: number;
  height: number;
  minimized: boolean;
}

/** The program's main window of process `pid` as the X server sees it. */
export function mainWindowOf(pid: number): WindowInfo | null {
  const ids = xTry('xdotool', ['search', '--pid', String(pid), '--name', '^Orvo Agent$']);
  if (!ids) return null;
  // The tray menu and the icon carry the same title; the main window is the big one.
  let best: WindowInfo | null = null;
  for (const id of ids.split('\n')) {
    const info = xTry('xwininfo', ['-id', id]) ?? '';
    const width = Number(/Width: (\d+)/.exec(info)?.[1] ?? 0);
    const height = Number(/Height: (\d+)/.exec(info)?.[1] ?? 0);
    if (width < 300 || height < 300) continue;
    if (best && best.width * best.height >= width * height) continue;
    const state = xTry('xprop', ['-id', id, '_NET_WM_STATE']) ?? '';
    best = {
      id,
      viewable: /Map State: IsViewable/.test(info),
      width,
      height,
      minimized: /_NET_WM_STATE_HIDDEN/.test(state),
    };
  }
  return best;
}

/** The sizes of the icons a window offers the desktop (_NET_WM_ICON), e.g. "16x16". */
export function windowIconSizes(id: string): string[] {
  const out = xTry('xprop', ['-id', id, '_NET_WM_ICON']) ?? '';
  return [...out.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
}

/** One run of the host program with its own home folder (profile, autostart, opener log). */
export class HostRun {
  proc!: ChildProcess;
  debugPort = 0;
  exitCode: number | null = null;
  stderr = '';
  startedAt = 0;
  readonly home: string;
  readonly openedLog: string;
  private exited!: Promise<number | null>;

  constructor(home?: string) {
    this.home = home ?? mkdtempSync(join(tmpdir(), 'orvo-desktop-'));
    this.openedLog = join(this.home, 'opened-urls.txt');
    // A stand-in for xdg-open: records what the program hands to the user's browser.
    const bin = join(this.home, 'bin');
    mkdirSync(bin, { recursive: true });
    const opener = join(bin, 'xdg-open');
    writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${this.openedLog}'\n`);
    chmodSync(opener, 0o755);
  }

  async start(
    args: string[] = [],
    extraEnv: Record<string, string> = {},
    opts: { bin?: string; pagePrefix?: string } = {},
  ): Promise<void> {
    const pagePrefix = opts.pagePrefix ?? 'orvo://app/';
    this.debugPort = await freePort();
    this.stderr = '';
    this.exitCode = null;
    const env = this.environment(this.debugPort, extraEnv);
    mkdirSync(join(this.home, 'runtime'), { recursive: true, mode: 0o700 });
    this.startedAt = Date.now();
    this.proc = spawn(opts.bin ?? HOST_BIN, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    this.proc.stderr?.on('data', (d: Buffer) => {
      this.stderr += d.toString();
    });
    this.exited = new Promise((resolve) => {
      this.proc.on('exit', (code) => {
        this.exitCode = code;
        resolve(code);
      });
    });
    const ready = await waitFor(
      'the DevTools endpoint',
      async () => {
        if (this.exitCode !== null) return 'exited';
        const list = await this.targets();
        return list.find((t) => t.type === 'page' && t.url.startsWith(pagePrefix)) ? 'ready' : null;
      },
      60_000,
    );
    if (ready === 'exited') throw new Error(`host exited with ${this.exitCode}: ${this.stderr}`);
  }

  /** The program's environment for this run's home folder. */
  private environment(debugPort: number, extraEnv: Record<string, string>): NodeJS.ProcessEnv {
    return {
      ...process.env,
      DISPLAY,
      HOME: this.home,
      XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_DATA_HOME: join(this.home, '.local/share'),
      XDG_CACHE_HOME: join(this.home, '.cache'),
      XDG_RUNTIME_DIR: join(this.home, 'runtime'),
      PATH: `${join(this.home, 'bin')}:${process.env.PATH}`,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_REMOTE_DEBUGGING: String(debugPort),
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --disable-background-networking',
      QT_QPA_PLATFORM: 'xcb',
      ...extraEnv,
    };
  }

  /**
   * Starts the program once more for the same user (same home) while this run goes on, and
   * waits for that second process to end: its exit code and how long it lived.
   */
  async startSecond(
    args: string[] = [],
    timeoutMs = 20_000,
  ): Promise<{ code: number | null; ms: number }> {
    const env = this.environment(await freePort(), {});
    const started = Date.now();
    const second = spawn(HOST_BIN, args, { env, stdio: 'ignore' });
    const code = await Promise.race([
      new Promise<number | null>((resolve) => second.on('exit', (c) => resolve(c))),
      sleep(timeoutMs).then(() => {
        second.kill('SIGKILL');
        throw new Error('the second start did not end');
      }),
    ]);
    return { code, ms: Date.now() - started };
  }

  async targets(): Promise<{ type: string; url: string; webSocketDebuggerUrl: string }[]> {
    const res = await fetch(`http://127.0.0.1:${this.debugPort}/json`);
    return (await res.json()) as { type: string; url: string; webSocketDebuggerUrl: string }[];
  }

  async page(): Promise<Cdp> {
    const list = await this.targets();
    const t = list.find((p) => p.type === 'page');
    if (!t) throw new Error('no page target');
    const cdp = new Cdp(t.webSocketDebuggerUrl);
    await cdp.open();
    return cdp;
  }

  async waitExit(timeoutMs = 15_000): Promise<number | null> {
    return Promise.race([
      this.exited,
      sleep(timeoutMs).then(() => {
        throw new Error('host did not exit');
      }),
    ]);
  }

  running(): boolean {
    return this.exitCode === null && this.proc.exitCode === null;
  }

  async kill(): Promise<void> {
    if (this.running()) {
      this.proc.kill('SIGKILL');
      await this.exited;
    }
  }

  /** The main window as the X server sees it. */
  window(): WindowInfo | null {
    return this.proc.pid === undefined ? null : mainWindowOf(this.proc.pid);
  }

  /** Closes the window as its close button does (WM_DELETE_WINDOW through the window manager). */
  closeWindow(): void {
    const w = this.window();
    if (!w) throw new Error('no window');
    x('wmctrl', ['-i', '-c', `0x${Number(w.id).toString(16)}`]);
  }

  minimizeWindow(): void {
    const w = this.window();
    if (!w) throw new Error('no window');
    x('xdotool', ['windowminimize', w.id]);
  }

  openedUrls(): string[] {
    return existsSync(this.openedLog)
      ? readFileSync(this.openedLog, 'utf8').split('\n').filter(Boolean)
      : [];
  }
}

/** A minimal DevTools protocol client for one page. */
export class Cdp {
  private ws: WebSocket;
  private nextId = 1;
  private pending = new Map<
    number,
    (msg: { result?: unknown; error?: { message: string } }) => void
  >();

  constructor(url: string) {
    this.ws = new WebSocket(url);
    this.ws.on('message', (data) => {
      const msg = JSON.parse(String(data)) as {
        id?: number;
        result?: unknown;
        error?: { message: string };
      };
      if (msg.id && this.pending.has(msg.id)) {
        this.pending.get(msg.id)!(msg);
        this.pending.delete(msg.id);
      }
    });
  }

  open(): Promise<void> {
    return new Promise((resolve, reject) => {
      this.ws.once('open', () => resolve());
      this.ws.once('error', reject);
    });
  }

  send(method: string, params: Record<string, unknown> = {}): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, (msg) =>
        msg.error ? reject(new Error(msg.error.message)) : resolve(msg.result),
      );
      this.ws.send(JSON.stringify({ id, method, params }));
    });
  }

  /** Evaluates an expression (promises awaited) and returns its JSON value. */
  async eval<T = unknown>(expression: string): Promise<T> {
    const r = (await this.send('Runtime.evaluate', {
      expression,
      awaitPromise: true,
      returnByValue: true,
    })) as {
      result: { value?: T };
      exceptionDetails?: { text: string; exception?: { description?: string } };
    };
    if (r.exceptionDetails) {
      throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
    }
    return r.result.value as T;
  }

  close(): void {
    this.ws.close();
  }
}

/** Waits until the page has run its scripts (the app root is on screen). */
export async function pageReady(cdp: Cdp): Promise<void> {
  await waitFor('the page', () =>
    cdp.eval<boolean>(
      `document.readyState === 'complete' && !!document.getElementById('root')?.firstChild`,
    ),
  );
}
