// The workflow page in the real program's web engine under Xvfb. The page script is put in
// over DevTools with the page's policy bypassed (the program's policy names only its own
// backend, and this test's stand-in runs on a port of its own); then a screenshot through
// DevTools, and a node clicked with real mouse events opens its details panel.
import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { UI_ROOT } from '../harness/build';
import { startStandIn, type StandIn } from '../harness/standin';
import { bundleProbeFiles } from '../probeBundle';
import { insertRows, PIN, seededAccount } from '../workflowSupport';
import { Desktop, HOST_BIN, HostRun, pageReady, waitFor, type Cdp } from './harness';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const desktop = new Desktop();
let standIn: StandIn;
let run: HostRun;
let page: Cdp;

beforeAll(async () => {
  if (!existsSync(HOST_BIN)) throw new Error(`build the host first: ${HOST_BIN} is missing`);
  standIn = await startStandIn();
  const { phone, api } = await seededAccount(standIn);
  const [brand] = await insertRows<{ id: string }>(api, 'content_brands', [
    { name: 'মামার রান্না', mode: 'full_ai' },
  ]);
  await insertRows(api, 'content_channels', [
    { brand_id: brand.id, platform: 'facebook', handle: 'mama', connected: true },
  ]);
  await insertRows(api, 'automations', [
    { name: 'Order WhatsApp', description: '', webhook_url: 'https://example.com/hook' },
  ]);
  const [files] = await Promise.all([
    bundleProbeFiles('workflowPage.tsx', 'iife', standIn),
    desktop.start(),
  ]);
  run = new HostRun();
  await run.start();
  page = await run.page();
  await pageReady(page);
  await page.send('Page.setBypassCSP', { enabled: true });
  await page.send('Page.reload');
  await pageReady(page);
  await page.eval(`(() => {
    document.getElementById('root').style.display = 'none';
    const style = document.createElement('style');
    style.textContent = ${JSON.stringify(files.css)};
    document.head.append(style);
  })()`);
  await page.eval(files.js);
  await page.eval(
    `window.startWorkflow(${JSON.stringify({ base: standIn.url, anonKey: standIn.anonKey, phone, pin: PIN })})`,
  );
});

afterAll(async () => {
  page?.close();
  await run?.kill();
  await desktop.stop();
  await standIn?.close();
});

/** Clicks the centre of the element matching `selector` with real mouse events. */
async function clickAt(selector: string) {
  const at = await page.eval<{ x: number; y: number } | null>(`(() => {
    const el = document.querySelector(${JSON.stringify(selector)});
    if (!el) return null;
    el.scrollIntoView({ block: 'center' });
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
  if (!at) throw new Error('nothing at ' + selector);
  const base = { x: at.x, y: at.y, button: 'left', clickCount: 1 };
  await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: at.x, y: at.y });
  await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...base });
  await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...base });
}

describe('workflow page in the program', () => {
  it('draws the map with its wires; a node click opens its panel', async () => {
    await waitFor('the loaded map', () =>
      page.eval<boolean>(
        `document.querySelectorAll('.wf-brand').length === 1 && document.querySelectorAll('path[data-wire^="dept:"]').length === 6`,
      ),
    );
    const drawn = await page.eval<{ wires: number; nan: boolean; states: string[] }>(`({
      wires: document.querySelectorAll('path[data-wire]').length,
      nan: [...document.querySelectorAll('path[data-wire]')].some((p) => p.getAttribute('d').includes('NaN')),
      states: [...document.querySelectorAll('[data-box="inbox"], [data-box="post-meta"]')].map((e) => e.dataset.state),
    })`);
    expect(drawn.nan).toBe(false);
    // Ten tools, characters and knowledge, six departments, and the two column lines.
    expect(drawn.wires).toBe(20);
    expect(drawn.states).toEqual(['on', 'on']);
    const shot = (await page.send('Page.captureScreenshot', { format: 'png' })) as { data: string };
    await mkdir(SCREENS_DIR, { recursive: true });
    await writeFile(join(SCREENS_DIR, 'workflow-host.png'), Buffer.from(shot.data, 'base64'));

    await clickAt('[data-box="inbox"]');
    await waitFor('the panel', async () =>
      (
        await page.eval<string | null>(
          `document.querySelector('.wf-details-heading')?.textContent ?? null`,
        )
      )?.startsWith('লিড ইনবক্স'),
    );
    const chips = await page.eval<string[]>(
      `[...document.querySelectorAll('[data-chips="input"] .wf-chip')].map((c) => c.textContent)`,
    );
    expect(chips).toEqual(['স্মার্ট ইনবক্স', 'n8n অটোমেশন', 'Order WhatsApp']);
    const lit = await page.eval<number>(`document.querySelectorAll('.wf-wires-lit path').length`);
    expect(lit).toBe(6);
    const panel = (await page.send('Page.captureScreenshot', { format: 'png' })) as {
      data: string;
    };
    await writeFile(
      join(SCREENS_DIR, 'workflow-host-inbox.png'),
      Buffer.from(panel.data, 'base64'),
    );
  });
});
