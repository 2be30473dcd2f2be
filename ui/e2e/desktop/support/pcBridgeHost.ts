// The program with the stand-in shell as its PowerShell and the front end's PC tool bridge probe
// in its page: the set-up of the desktop tests that drive PC tools through the real bridge.
import { existsSync, rmSync } from 'node:fs';
import { type Cdp, type Desktop, HOST_BIN, HostRun, pageReady, waitFor } from '../harness';
import { STAND_IN_SHELL } from './app';
import { bundlePcBridgeProbe } from './pcBridgeBundle';

export interface PcBridgeHost {
  run: HostRun;
  page: Cdp;
}

export async function openPcBridgeHost(desktop: Desktop): Promise<PcBridgeHost> {
  for (const f of [HOST_BIN, STAND_IN_SHELL]) {
    if (!existsSync(f)) throw new Error(`build the host and its tests first: ${f} is missing`);
  }
  const [bundle] = await Promise.all([bundlePcBridgeProbe(), desktop.start()]);
  const run = new HostRun();
  await run.start([], { ORVO_POWERSHELL: STAND_IN_SHELL });
  const page = await run.page();
  await pageReady(page);
  await waitFor('the window', () => run.window()?.viewable);
  // DevTools evaluation is not bound by the page's script policy.
  await page.eval(bundle);
  if ((await page.eval('typeof window.__testPcBridge')) !== 'object') {
    throw new Error('the PC tool bridge probe did not load in the page');
  }
  return { run, page };
}

export async function closePcBridgeHost(desktop: Desktop, host: Partial<PcBridgeHost>) {
  host.page?.close();
  await host.run?.kill();
  if (host.run) rmSync(host.run.home, { recursive: true, force: true });
  await desktop.stop();
}
