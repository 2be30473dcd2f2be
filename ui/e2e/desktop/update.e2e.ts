// Signed updates in the real program: the banner from the start-up check, the installer run
// after its signature checked out, the relaunch, and the refusals that leave the program as it is.
// The program under test is built by scripts/build-update-test-host.sh (a throwaway update key,
// the stand-in at UPDATE_BACKEND_PORT).
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, TEST_SECRET_HEADER, type RunningServer } from '../../../devserver/src/server';
import { Desktop, HostRun, mainWindowOf, pageReady, sleep, waitFor, type Cdp } from './harness';
import { clickButton, textOf } from './support/page';
import { alive, killAll, processesWithHome } from './support/processes';
import {
  MANIFEST_PATH,
  RELEASES_DIR_PATH,
  UPDATE_BACKEND_PORT,
  UPDATE_HOST_BIN,
  UPDATE_KEYS_DIR,
  makeKeyPair,
  nextMinor,
  trustedKey,
  writeRelease,
  type KeyPair,
} from './support/releases';

const BANNER_TITLE = (version: string) => `🎉 নতুন ভার্সন ${version} এসেছে`;
const INSTALL_NOW = 'এখনই আপডেট করুন';
const INSTALL_FAILED = 'আপডেট করা যায়নি, ইন্টারনেট দেখে আবার চেষ্টা করুন।';
const BANNER = '[data-testid="update-banner"]';

const desktop = new Desktop();
let work = '';
let releases = '';
let standIn: RunningServer;
let otherKey: KeyPair;
let runningVersion = '';
const runs: HostRun[] = [];
const pages: Cdp[] = [];

// Downloads go to the run's own temporary folder, removed with its home.
const tempOf = (run: HostRun) => join(run.home, 'tmp');

async function startHost(args: string[] = []): Promise<{ run: HostRun; page: Cdp }> {
  const run = new HostRun();
  runs.push(run);
  mkdirSync(tempOf(run));
  await run.start(args, { TMPDIR: tempOf(run) }, { bin: UPDATE_HOST_BIN });
  const page = await run.page();
  pages.push(page);
  await pageReady(page);
  return { run, page };
}

/** Successful GETs of a path on the stand-in so far. */
async function fetches(path: string): Promise<number> {
  const res = await fetch(`${standIn.url}/__test/requests?path=${encodeURIComponent(path)}`, {
    method: 'POST',
    headers: { [TEST_SECRET_HEADER]: standIn.testSecret ?? '' },
  });
  const body = (await res.json()) as { requests: { status: number }[] };
  return body.requests.filter((r) => r.status === 200).length;
}

beforeAll(async () => {
  for (const f of [UPDATE_HOST_BIN, join(UPDATE_KEYS_DIR, 'update.key')]) {
    if (!existsSync(f)) throw new Error(`run scripts/build-update-test-host.sh first: ${f}`);
  }
  work = mkdtempSync(join(tmpdir(), 'orvo-update-'));
  releases = join(work, 'releases');
  otherKey = makeKeyPair(join(work, 'other-key'));
  standIn = await startServer({
    port: UPDATE_BACKEND_PORT,
    dataDir: join(work, 'stand-in'),
    test: true,
    releasesDir: releases,
    log: () => {},
  });
  await desktop.start();
  // The version the program reports; releases are made relative to it.
  const { run, page } = await startHost();
  runningVersion = await page.eval<string>(`window.__ORVO__.invoke('app.version', {})`);
  page.close();
  await run.kill();
});

async function cleanRuns(): Promise<void> {
  for (const p of pages.splice(0)) p.close();
  for (const run of runs.splice(0)) {
    await run.kill();
    // A relaunched program and its web processes belong to the run's home folder.
    await sleep(300);
    await killAll(processesWithHome(run.home));
    rmSync(run.home, { recursive: true, force: true });
  }
}

afterEach(async () => {
  await cleanRuns();
  if (releases) rmSync(releases, { recursive: true, force: true });
});

afterAll(async () => {
  await cleanRuns();
  await standIn?.close();
  await desktop.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe('signed updates', () => {
  it('installs a newer release signed with the built-in key, then relaunches', async () => {
    const version = nextMinor(runningVersion);
    const marker = join(work, 'installed.marker');
    rmSync(marker, { force: true });
    writeRelease({
      dir: releases,
      version,
      baseUrl: standIn.url,
      signWith: trustedKey(),
      marker,
    });

    // Started hidden (as at logon): the updated program must still come back shown.
    const { run, page } = await startHost(['--hidden']);
    const oldPid = run.proc.pid!;
    // The check at start finds the release.
    await waitFor('the update banner', async () =>
      (await textOf(page, BANNER))?.includes(BANNER_TITLE(version)),
    );
    await clickButton(page, INSTALL_NOW);

    await waitFor('the installer to run', () => existsSync(marker), 20_000);
    expect(readFileSync(marker, 'utf8').trim()).toBe(version);
    expect(await run.waitExit(20_000)).toBe(0);

    // A new program starts in its place, with the same home folder, and shows its window.
    const newPid = await waitFor('the relaunched program', () => {
      const pids = processesWithHome(run.home, UPDATE_HOST_BIN).filter((p) => p !== oldPid);
      return pids.length === 1 ? pids[0] : null;
    });
    await waitFor('the relaunched window', () => mainWindowOf(newPid)?.viewable, 30_000);
    expect(alive(newPid)).toBe(true);
  });

  it.each([
    ['signed with another key', { signWith: 'other', tamper: false }],
    ['changed after signing', { signWith: 'trusted', tamper: true }],
  ] as const)(
    'refuses an installer %s: error text, nothing run, same program',
    async (_name, c) => {
      const version = nextMinor(runningVersion);
      const marker = join(work, `refused-${c.signWith}-${c.tamper}.marker`);
      const installer = writeRelease({
        dir: releases,
        version,
        baseUrl: standIn.url,
        signWith: c.signWith === 'other' ? otherKey : trustedKey(),
        marker,
        tamper: c.tamper,
      });

      const { run, page } = await startHost();
      await waitFor('the update banner', async () =>
        (await textOf(page, BANNER))?.includes(BANNER_TITLE(version)),
      );
      await clickButton(page, INSTALL_NOW);
      await waitFor('the failure text', async () =>
        (await textOf(page, BANNER))?.includes(INSTALL_FAILED),
      );
      // Back to the offer: the install button is there again for another try.
      expect(
        await page.eval<boolean>(
          `[...document.querySelectorAll('${BANNER} button')].some((b) => b.textContent.trim() === ${JSON.stringify(INSTALL_NOW)})`,
        ),
      ).toBe(true);
      await sleep(1000);
      expect(existsSync(marker)).toBe(false);
      expect(run.running()).toBe(true);
      expect(processesWithHome(run.home, UPDATE_HOST_BIN)).toEqual([run.proc.pid]);
      // Nothing refused is left behind.
      const left = readdirSync(tempOf(run), { recursive: true }).map(String);
      expect(left.filter((f) => f.endsWith(installer))).toEqual([]);
      // The changed file was fetched and refused by its signature, not by a missing download.
      if (c.tamper) expect(await fetches(`${RELEASES_DIR_PATH}/${installer}`)).toBeGreaterThan(0);
    },
  );

  it('shows no banner for a release of the running version, and a requested check says so', async () => {
    const version = runningVersion;
    const marker = join(work, 'same-version.marker');
    writeRelease({ dir: releases, version, baseUrl: standIn.url, signWith: trustedKey(), marker });
    const before = await fetches(MANIFEST_PATH);

    const { page } = await startHost();
    await waitFor('the start-up check', async () => (await fetches(MANIFEST_PATH)) > before);
    await sleep(500);
    expect(await textOf(page, BANNER)).toBeNull();

    // The backend here listens on a port: the page's policy keeps it, so the page's own requests
    // to the backend go through instead of being blocked.
    expect(
      await page.eval<string>(
        `document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`,
      ),
    ).toContain(`connect-src 'self' ${standIn.url}`);
    expect(
      await page.eval<number | string>(
        `fetch(${JSON.stringify(standIn.url + MANIFEST_PATH)}).then((r) => r.status, (e) => 'blocked: ' + e)`,
      ),
    ).toBe(200);

    const answer = await page.eval<string>(`new Promise((resolve) => {
      addEventListener('ov:up-to-date', () => resolve('up-to-date'), { once: true });
      addEventListener('ov:update-failed', () => resolve('failed'), { once: true });
      dispatchEvent(new Event('ov:check-update'));
    })`);
    expect(answer).toBe('up-to-date');
    expect(await textOf(page, BANNER)).toBeNull();
    expect(existsSync(marker)).toBe(false);
  });
});
