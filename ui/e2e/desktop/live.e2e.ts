// A live call in the real program under Xvfb against the live stand-in, with PC control on and
// the stand-in shell in PowerShell's place: asking the assistant to look at the screen shares
// the desktop (the shell's screenshot is a 1280 × 720 JPEG, as a 1920 × 1080 desktop gives):
// the window goes down, pictures arrive shrunk to 1024 × 576 at the loop's pace, a failing
// capture sends nothing, and nothing arrives after the call ends. A command asked for in the
// call brings the window forward for the question and back after, and the model gets the
// shell's output.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { PictureNote } from '../../../devserver/src/live/pictures';
import { liveToolOutputs } from '../conversationSupport';
import { Desktop, sleep, waitFor } from './harness';
import { click, showsText, signIn, startApp, type App } from './support/app';
import { wmState } from './support/xwindow';

interface Received {
  kind: string;
  message?: Record<string, unknown>;
}
interface LiveLog {
  connections: {
    id: string;
    ready: boolean;
    open: boolean;
    closeCode: number | null;
    closeReason: string;
    received: Received[];
  }[];
}

const desktop = new Desktop();
let app: App;
let dir: string;
let failFlag: string;
let captureLog: string;

/** When the shell was asked for a screen picture (ms since 1970). */
const captures = () =>
  existsSync(captureLog)
    ? readFileSync(captureLog, 'utf8').split('\n').filter(Boolean).map(Number)
    : [];

const control = <T>(route: string, body: unknown = {}) => app.standIn.control<T>(route, body);
const send = (steps: unknown[]) => control('live-send', { steps });
const pictures = async () => (await control<{ pictures: PictureNote[] }>('live-pictures')).pictures;

/** Tool outputs the live stand-in got, by call id. */
const toolOutputs = async () =>
  liveToolOutputs((await control<LiveLog>('live-log')).connections.flatMap((c) => c.received));

function win() {
  const w = app.run.window();
  if (!w) throw new Error('no main window');
  return w;
}

const liveButton = `document.querySelector('[data-testid="live-button"]')`;

/** Starts a call with the live button, the window up, and waits for its socket. */
async function startCall(): Promise<void> {
  await waitFor('no open call', async () =>
    (await control<LiveLog>('live-log')).connections.every((c) => !c.open),
  );
  await click(app.page, liveButton, 'the live button');
  await waitFor(
    'the call',
    async () => (await control<LiveLog>('live-log')).connections.some((c) => c.ready && c.open),
    30_000,
  );
  expect(win().minimized).toBe(false);
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'orvo-desktop-live-'));
  const jpeg = join(dir, 'desktop.jpg');
  execFileSync('ffmpeg', [
    ...['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=1280x720:rate=1'],
    ...['-frames:v', '1', jpeg],
  ]);
  failFlag = join(dir, 'capture-fails');
  captureLog = join(dir, 'captures');
  await desktop.start();
  // run_command gets its command in OV_CMD and the shell echoes it; every other tool (here only
  // the screenshot) notes its time and answers the picture, or fails while the flag file exists.
  app = await startApp({
    shellScript: `ifenv OV_CMD env OV_CMD|ifenv OV_CMD done|stamp ${captureLog}|failif ${failFlag} capture failed|jpeg ${jpeg}`,
    chromiumFlags: ['--use-fake-device-for-media-stream'],
  });
  await signIn(app, '01953000001', { pcControl: true, simpleMode: 1 });
}, 120_000);

afterAll(async () => {
  await app?.close();
  await desktop.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

describe('a live call in the program', () => {
  it('shares the screen at its pace, goes on after failed captures and stops everything at the end', async () => {
    await startCall();

    await send([{ type: 'heard', text: 'আমার স্ক্রিনটা দেখো' }, { type: 'turn_done' }]);
    // Sharing starts by putting the window down; its loop starts right after.
    const startedAt = await waitFor(
      'the window to go down',
      () => win().minimized && Date.now(),
      5000,
      40,
    );
    const first = await waitFor(
      'four pictures',
      async () => ((await pictures()).length >= 4 ? pictures() : null),
      20_000,
    );
    for (const p of first) {
      expect(p).toMatchObject({ mimeType: 'image/jpeg', format: 'jpeg', width: 1024, height: 576 });
    }
    // The shell is asked for a picture ≈1 s after the start, then every 2 s; each picture
    // arrives after its capture (the page shrinks it on the way).
    const shots = captures();
    expect(shots[0] - startedAt).toBeGreaterThan(600);
    expect(shots[0] - startedAt).toBeLessThan(1700);
    for (let i = 1; i < 4; i++) {
      expect(shots[i] - shots[i - 1]).toBeGreaterThan(1500);
      expect(shots[i] - shots[i - 1]).toBeLessThan(2500);
    }
    first.forEach((p, i) => {
      expect(p.at).toBeGreaterThanOrEqual(shots[i]);
      expect(p.at).toBeLessThan(shots[i + 1] ?? Infinity);
    });

    // A capture that fails sends nothing; the loop goes on at its pace and picks up again.
    writeFileSync(failFlag, '');
    const failingFrom = Date.now();
    await sleep(4500);
    rmSync(failFlag);
    const failedUntil = Date.now();
    const failedShots = captures().filter((t) => t > failingFrom + 100 && t < failedUntil);
    expect(failedShots.length).toBeGreaterThanOrEqual(2);
    const sentWhileFailing = (await pictures()).filter(
      (p) => p.at > failedShots[0] && p.at < failedUntil,
    );
    expect(sentWhileFailing).toEqual([]);
    await waitFor(
      'pictures again',
      async () => (await pictures()).some((p) => p.at > failedUntil),
      5000,
    );

    // The stop word ends the call: the window comes back up and the sharing stops at once (a
    // picture already on its way may still land), the socket is closed with a normal close.
    await send([{ type: 'heard', text: 'থামো' }, { type: 'turn_done' }]);
    await waitFor('the window restored', () => !win().minimized, 5000);
    const endedAt = Date.now();
    const closed = await waitFor(
      'the socket closed',
      async () => {
        const { connections } = await control<LiveLog>('live-log');
        return connections.every((c) => !c.open) && connections;
      },
      3000,
    );
    expect(closed.map((c) => c.closeCode)).toEqual([1000]);
    await sleep(2500);
    expect((await pictures()).filter((p) => p.at > endedAt + 1000)).toEqual([]);
    expect(captures().filter((t) => t > endedAt)).toEqual([]);
  });

  it('brings the window forward for a question, back after it, and gives the model the shell output', async () => {
    await startCall();
    // The window is down for PC work while the screen is shared.
    await send([{ type: 'heard', text: 'স্ক্রিনটা দেখো' }, { type: 'turn_done' }]);
    await waitFor('the window to go down', () => win().minimized, 5000);
    // A command: the window comes forward for the question, goes back after the answer, and
    // the model gets what the shell printed.
    await send([
      {
        type: 'tool_call',
        calls: [{ id: 'cmd', name: 'run_command', args: { command: 'echo from the call' } }],
      },
    ]);
    await waitFor('the question', () => showsText(app.page, 'অনুমতি দেবেন?'), 10_000);
    await waitFor('the window forward', () => {
      const w = win();
      return w.viewable && !w.minimized && wmState(w.id).includes('_NET_WM_STATE_ABOVE');
    });
    await send([{ type: 'heard', text: 'হ্যাঁ, করো' }, { type: 'turn_done' }]);
    expect(await waitFor('the command output', async () => (await toolOutputs()).cmd)).toBe(
      'echo from the call',
    );
    await waitFor('the window back down', () => win().minimized, 5000);
    expect(wmState(win().id)).not.toContain('_NET_WM_STATE_ABOVE');
  });
});
