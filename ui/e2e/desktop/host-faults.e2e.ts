// The real program when things break around it: its page's renderer dies, the X server goes at
// the same moment as the program (a logout), its profile folder cannot be written.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { chmodSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, HOST_BIN, HostRun, pageReady, sleep, waitFor, type Cdp } from './harness';

const desktop = new Desktop();
const runs: HostRun[] = [];

function track(run: HostRun): HostRun {
  runs.push(run);
  return run;
}

beforeAll(async () => {
  if (!existsSync(HOST_BIN)) throw new Error(`build the host first: ${HOST_BIN} is missing`);
  await desktop.start();
});

afterEach(async () => {
  for (const r of runs.splice(0)) await r.kill();
});

afterAll(async () => {
  await desktop.stop();
});

/** The page's answer to a bridge call, from a fresh DevTools connection (the old one dies with its renderer). */
async function bridgeAnswers(run: HostRun): Promise<string | null> {
  let page: Cdp | undefined;
  try {
    page = await run.page();
    const ready = await page.eval<boolean>(
      `document.readyState === 'complete' && !!document.getElementById('root')?.firstChild`,
    );
    if (!ready) return null;
    return await page.eval<string>(`window.__ORVO__.invoke('app.version', {})`);
  } finally {
    page?.close();
  }
}

/** Ends the page's renderer as a crash would, over DevTools. */
async function crashPage(run: HostRun): Promise<void> {
  const page = await run.page();
  // The renderer is gone before it could answer.
  void page.send('Page.crash').catch(() => undefined);
  await sleep(300);
  page.close();
}

describe('a crashed page renderer', () => {
  it(
    'is loaded again with its bridge within 10 s, a few times a minute, then the start-up failure',
    { timeout: 180_000 },
    async () => {
      const run = track(new HostRun());
      await run.start();
      const page = await run.page();
      await pageReady(page);
      page.close();

      for (let crash = 1; crash <= 3; crash++) {
        await crashPage(run);
        const started = Date.now();
        expect(
          await waitFor(`the page after crash ${crash}`, () => bridgeAnswers(run), 10_000, 250),
        ).toBe('0.1.58');
        expect(Date.now() - started).toBeLessThan(10_000);
        expect(run.stderr).toContain('loading the page again');
      }
      // A fourth loss within the minute: no endless reloading; the owner is told.
      await crashPage(run);
      await waitFor('the start-up failure', () =>
        run.stderr.includes('error while running Orvo Agent'),
      );
      await sleep(2000);
      expect(await bridgeAnswers(run).catch(() => null)).toBeNull();
      expect(run.running()).toBe(true);
    },
  );
});

describe('the end of the session', () => {
  it.each([
    ['together', 0],
    ['the X server first', 500],
  ] as const)(
    'keeps a value stored 300 ms before the X server and the program end (%s)',
    { timeout: 180_000 },
    async (_order, termAfterMs) => {
      const first = track(new HostRun());
      await first.start();
      let page = await first.page();
      await pageReady(page);
      const value = `logout ${Date.now()}`;
      await page.eval(`localStorage.setItem('ov.late', ${JSON.stringify(value)}); true`);
      page.close();
      await sleep(300);
      // A logout: the X server goes, and the program's SIGTERM comes with it or just after.
      await Promise.all([
        desktop.stop(),
        sleep(termAfterMs).then(() => first.running() && first.proc.kill('SIGTERM')),
      ]);
      await first.waitExit(30_000);

      await desktop.start();
      const second = track(new HostRun(first.home));
      await second.start();
      page = await second.page();
      await pageReady(page);
      expect(await page.eval(`localStorage.getItem('ov.late')`)).toBe(value);
      page.close();
    },
  );
});

describe('a profile folder that cannot be written', () => {
  const folderText = (home: string) =>
    `Orvo তার সেটিংস রাখার ফোল্ডারে লিখতে পারছে না: ${join(home, '.local/share/app.orvo.agent')}`;

  it('says so at start, in Bangla with the folder, when a file is in its place', async () => {
    const run = track(new HostRun());
    mkdirSync(join(run.home, '.local/share'), { recursive: true });
    writeFileSync(join(run.home, '.local/share/app.orvo.agent'), 'not a folder');
    await run.start();
    await waitFor('the message', () => run.stderr.includes(folderText(run.home)));
    expect(run.running()).toBe(true);
  });

  it('says so at start, in Bangla with the folder, when the home folder is read-only', async () => {
    const run = track(new HostRun());
    mkdirSync(join(run.home, 'runtime'), { recursive: true, mode: 0o700 });
    let bin = HOST_BIN;
    if (process.getuid?.() === 0) {
      // Root writes anywhere: the program runs without that right here, as an owner's would.
      bin = join(run.home, 'bin/orvo-without-override');
      writeFileSync(
        bin,
        `#!/bin/sh\nexec setpriv --inh-caps=-dac_override,-dac_read_search ` +
          `--bounding-set=-dac_override,-dac_read_search '${HOST_BIN}' "$@"\n`,
      );
      chmodSync(bin, 0o755);
    }
    chmodSync(run.home, 0o555);
    try {
      await run.start([], {}, { bin });
      await waitFor('the message', () => run.stderr.includes(folderText(run.home)));
      expect(run.running()).toBe(true);
    } finally {
      chmodSync(run.home, 0o755);
    }
  });
});
