// The workflow page in the real program under Xvfb: the owner signs in, the map's data is put in
// through the stand-in's tables, and the page is opened from the rail; a screenshot through
// DevTools, and a node clicked with real mouse events opens its details panel.
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { UI_ROOT } from '../harness/build';
import { TOOLS } from '../../business/map';
import { WORKFLOW_RAIL } from '../workflowSupport';
import { Desktop, pageReady, waitFor } from './harness';
import { click, INPUT_PLACEHOLDER, startOwnerApp, type App } from './support/app';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const PHONE = '01973000001';
const desktop = new Desktop();
let app: App;

beforeAll(async () => {
  await desktop.start();
  // The owner alone has the workflow page.
  const owner = await startOwnerApp(PHONE);
  app = owner.app;
  const { rest } = owner;
  const [brand] = await rest('content_brands', { body: { name: 'মামার রান্না', mode: 'full_ai' } });
  await rest('content_channels', {
    body: { brand_id: brand.id, platform: 'facebook', handle: 'mama', connected: true },
  });
  await rest('automations', {
    body: { name: 'Order WhatsApp', description: '', webhook_url: 'https://example.com/hook' },
  });
  // The main screen reads the automations when it opens.
  await app.page.send('Page.reload');
  await pageReady(app.page);
  await waitFor('the console', () =>
    app.page.eval<boolean>(`!!document.querySelector('[placeholder="${INPUT_PLACEHOLDER}"]')`),
  );
}, 120_000);

afterAll(async () => {
  await app?.close();
  await desktop.stop();
});

async function screenshot(name: string) {
  const shot = (await app.page.send('Page.captureScreenshot', { format: 'png' })) as {
    data: string;
  };
  await mkdir(SCREENS_DIR, { recursive: true });
  await writeFile(join(SCREENS_DIR, name), Buffer.from(shot.data, 'base64'));
}

describe('workflow page in the program', () => {
  it('opens from the rail and draws the map with its wires; a node click opens its panel', async () => {
    const { page } = app;
    await click(
      page,
      `document.querySelector('nav.rail .rail-btn[aria-label="${WORKFLOW_RAIL}"]')`,
      'the workflow rail button',
    );
    await waitFor('the loaded map', () =>
      page.eval<boolean>(
        `document.querySelectorAll('.wf-brand').length === 1 && document.querySelectorAll('path[data-wire^="dept:"]').length === 6`,
      ),
    );
    const drawn = await page.eval<{
      keys: string[];
      nan: boolean;
      stacked: boolean;
      states: string[];
    }>(`({
      keys: [...document.querySelectorAll('path[data-wire]')].map((p) => p.dataset.wire),
      nan: [...document.querySelectorAll('path[data-wire]')].some((p) => p.getAttribute('d').includes('NaN')),
      stacked: document.querySelector('.wf-page').classList.contains('wf-stacked'),
      states: [...document.querySelectorAll('[data-box="inbox"], [data-box="post-meta"]')].map((e) => e.dataset.state),
    })`);
    expect(drawn.nan).toBe(false);
    // Every tool, characters and knowledge, the six departments (the one automation is a lead
    // agent's), and the two column lines only where the columns sit beside the centre; nothing
    // flows, so no model edge.
    expect(drawn.keys).toEqual([
      ...TOOLS.map((t) => 'tool:' + t.id),
      'characters',
      'knowledge',
      ...['research', 'creative', 'distribution', 'leads', 'analytics', 'pc'].map(
        (d) => 'dept:' + d,
      ),
      ...(drawn.stacked ? [] : ['column:stores', 'column:servers']),
    ]);
    expect(drawn.states).toEqual(['on', 'on']);
    await screenshot('workflow-host.png');

    await click(page, `document.querySelector('[data-box="inbox"]')`, 'the inbox node');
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
    await screenshot('workflow-host-inbox.png');
  });
});
