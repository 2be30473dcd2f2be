// Phone links in the real program: the business page's call button hands "tel:" + the number
// to the host's opener, which passes it to the system (here a recording xdg-open) only when it
// is a bare number.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, rmSync } from 'node:fs';
import { Desktop, HOST_BIN, HostRun, pageReady, sleep, waitFor, type Cdp } from './harness';

const desktop = new Desktop();
let run: HostRun;
let page: Cdp;

/** Asks the host to open a link; "opened" or the refusal's text. */
const open = (url: string) =>
  page.eval<string>(
    `window.__ORVO__.invoke('opener.openUrl', {url: ${JSON.stringify(url)}})` +
      `.then(() => 'opened', (e) => 'refused: ' + (e && e.message ? e.message : String(e)))`,
  );

beforeAll(async () => {
  if (!existsSync(HOST_BIN)) throw new Error(`build the host first: ${HOST_BIN} is missing`);
  await desktop.start();
  run = new HostRun();
  await run.start();
  page = await run.page();
  await pageReady(page);
});

afterAll(async () => {
  page?.close();
  await run?.kill();
  if (run) rmSync(run.home, { recursive: true, force: true });
  await desktop.stop();
});

describe('tel: links in the program', () => {
  it('a bare number reaches the system opener; anything else is refused and never handed on', async () => {
    expect(await open('tel:+8801712345678')).toBe('opened');
    expect(await open('tel:01712345678')).toBe('opened');
    for (const bad of ['tel:', 'tel:+88017abc', 'tel:+8801712345678;ext=1', 'tel:017 1234 5678']) {
      expect(await open(bad)).toMatch(/^refused: /);
    }
    await waitFor('both numbers to be handed on', () => run.openedUrls().length >= 2);
    await sleep(500);
    expect(run.openedUrls()).toEqual(['tel:+8801712345678', 'tel:01712345678']);
  });
});
