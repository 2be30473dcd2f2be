// The workflow page in Debian's Chromium against the stand-in: an account seeded through REST
// (two brands, channels with an error, videos in several states, a report, three automations
// pointing at a local HTTPS receiver), the drawn map checked against the map builder over the
// same data, the wires against the router over the measured boxes, and the details panel. The
// map and the lit wires are checked in the signed-in program, the page opened from its rail; the
// panel's actions on a probe page whose inputs the test sets and whose go actions it logs.
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { isDeepStrictEqual } from 'node:util';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ApiClient } from '../backend/api';
import {
  needsDetour,
  buildMap,
  buildWires,
  loadWorkflowData,
  makeContext,
  type WorkflowMap,
} from '../business/map';
import { startStack, UI_ROOT, type Stack } from './harness';
import { waitFor } from './support';
import {
  insertRows,
  openWorkflow,
  openWorkflowInApp,
  readBoxes,
  readWires,
  seededAccount,
  writeWorkflowProbe,
  type OpenOptions,
} from './workflowSupport';

const SCREENS_DIR = join(UI_ROOT, '..', 'build', 'test-results', 'screens');
const QUIET = {
  pcControl: false,
  cameraOn: false,
  liveCall: false,
  codeTasks: 0,
  actionText: '',
  notes: 3,
};

let stack: Stack;
let dir: string;
let receiver: Server;
let hook: string;
const received: { path: string; body: unknown }[] = [];
let receiverStatus = 200; // changed by the automation test

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), 'orvo-workflow-e2e-'));
  const certFile = join(dir, 'cert.pem');
  const keyFile = join(dir, 'key.pem');
  execFileSync(
    'openssl',
    [
      ...['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1'],
      ...['-keyout', keyFile, '-out', certFile, '-addext', 'subjectAltName=IP:127.0.0.1'],
    ],
    { stdio: 'ignore' },
  );
  receiver = createServer(
    { key: await readFile(keyFile), cert: await readFile(certFile) },
    (req, res) => {
      let text = '';
      req.on('data', (c: Buffer) => (text += c.toString('utf8')));
      req.on('end', () => {
        received.push({ path: req.url ?? '', body: JSON.parse(text || 'null') as unknown });
        res.writeHead(receiverStatus, { 'content-type': 'application/json' });
        res.end('{"done":true}');
      });
    },
  );
  await new Promise<void>((r) => receiver.listen(0, '127.0.0.1', r));
  hook = `https://127.0.0.1:${(receiver.address() as AddressInfo).port}`;
  stack = await startStack();
  await stack.standIn.control('automation-allow', {
    hosts: ['127.0.0.1'],
    ca: await readFile(certFile, 'utf8'),
  });
  await writeWorkflowProbe(stack.app.outDir, stack.standIn);
  await mkdir(SCREENS_DIR, { recursive: true });
});

afterAll(async () => {
  await stack?.close();
  await new Promise((r) => receiver?.close(r));
  if (dir) await rm(dir, { recursive: true, force: true });
});

async function seed(api: ApiClient) {
  const today = new Date().toISOString();
  const [mama, tech] = await insertRows<{ id: string }>(api, 'content_brands', [
    {
      name: 'মামার রান্না',
      niche: 'রান্না',
      mode: 'full_ai',
      character: 'হাসিখুশি মামা\nরোজ নতুন রান্না',
      posts_per_day: 2,
      insights: { rules: ['প্রথম ৩ সেকেন্ডে খাবার দেখাও'] },
    },
    { name: 'Tech <b>Bhai</b>', niche: 'গ্যাজেট' },
  ]);
  await insertRows(api, 'content_channels', [
    { brand_id: mama.id, platform: 'facebook', handle: 'mama', connected: true },
    { brand_id: mama.id, platform: 'instagram', handle: 'mama', last_error: 'token expired' },
    { brand_id: tech.id, platform: 'youtube', handle: '@tech', connected: true },
  ]);
  const video = (brand: string, status: string, extra: Record<string, unknown> = {}) => ({
    brand_id: brand,
    topic: 'ডাল ' + status,
    hook: 'হুক',
    status,
    ...extra,
  });
  await insertRows(api, 'content_videos', [
    video(mama.id, 'idea'),
    video(mama.id, 'idea'),
    video(mama.id, 'ready'),
    video(mama.id, 'posted', {
      posts: { facebook: { url: 'https://facebook.com/1', at: today } },
      metrics: { facebook: { views: 1500, likes: 12 } },
    }),
    video(mama.id, 'failed'),
    video(tech.id, 'ready'),
  ]);
  await insertRows(api, 'owner_inbox', [
    {
      kind: 'report',
      source: 'manager',
      external_id: 'brief-1',
      title: 'রিপোর্ট',
      created_at: '2025-01-31T01:30:00Z',
    },
    {
      kind: 'lead',
      source: 'web',
      external_id: 'old-1',
      title: 'পুরনো লিড',
      status: 'seen',
      score: 40,
    },
  ]);
  await insertRows(api, 'automations', [
    { name: 'Daily sales report', description: '', webhook_url: hook + '/sales' },
    { name: 'Order WhatsApp', description: '', webhook_url: hook + '/orders' },
    { name: 'Backup', description: '', webhook_url: hook + '/backup', enabled: false },
  ]);
}

/** The map the page should show: the builder over what the account reads now. */
async function expectedMap(api: ApiClient, inputs: typeof QUIET): Promise<WorkflowMap> {
  const data = await loadWorkflowData(api);
  const ctx = makeContext(
    data,
    {
      automations: await api.automations(),
      pc: inputs.pcControl,
      camera: inputs.cameraOn,
      live: inputs.liveCall,
      codeJobs: inputs.codeTasks,
      busy: inputs.actionText,
      memory: inputs.notes,
    },
    Date.now(),
  );
  return buildMap(ctx);
}

/** Each node's drawn state and small line. */
function drawnNodes(page: Page) {
  return page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll<HTMLElement>('.wf-agent, .wf-place')].map((el) => [
        el.dataset.box,
        [el.dataset.state, el.querySelector('.wf-note')?.textContent ?? ''],
      ]),
    ),
  );
}

function expectedNodes(map: WorkflowMap) {
  return Object.fromEntries([
    ...map.agents.map((a) => [a.id, [a.state, a.soon ? a.en : a.note || a.en]]),
    ...[...map.stores, ...map.servers].map((p) => [p.id, [p.state, p.note]]),
  ]);
}

async function shot(page: Page, name: string) {
  const { width, height } = page.viewportSize() ?? { width: 0, height: 0 };
  await page.screenshot({
    path: join(SCREENS_DIR, `workflow-${name}-${width}.png`),
    fullPage: height > 600,
  });
}

/**
 * A seeded account with its workflow page open: in the signed-in program, opened from the rail
 * (`app`), or on the probe page, whose inputs the test sets and whose go actions it logs.
 */
async function account(opts: Omit<OpenOptions, 'width'> & { width?: number; app?: boolean } = {}) {
  const { phone, api } = await seededAccount(stack.standIn);
  await seed(api);
  if (opts.app) {
    const opened = await openWorkflowInApp(stack, phone, { width: 1440, ...opts });
    // The program's own inputs: its stored profile, and nothing running.
    const profile = await opened.page.evaluate(
      () => JSON.parse(localStorage.getItem('ov.profile') ?? '{}') as Record<string, unknown>,
    );
    const inputs = {
      ...QUIET,
      pcControl: profile.pcControl === true,
      cameraOn: profile.cameraOn === true,
      notes: Array.isArray(profile.notes) ? profile.notes.length : 0,
    };
    return { ...opened, api, phone, inputs };
  }
  const inputs = { ...QUIET, ...(opts.inputs ?? {}) };
  const opened = await openWorkflow(stack.browser, stack.appUrl, stack.standIn, phone, {
    width: 1440,
    ...opts,
    inputs,
  });
  return { ...opened, api, phone, inputs };
}

const wireSet = (page: Page, prefix: string) =>
  readWires(page).then((ws) => ws.filter((w) => w.key.startsWith(prefix)));

describe('workflow page', () => {
  it('draws the map of the data; a new lead flows at the next refresh', async () => {
    const { page, api, phone, inputs, errors, context } = await account({
      app: true,
      before: (p) => p.clock.install(),
    });
    const map = await expectedMap(api, inputs);
    await waitFor(
      'the seeded map',
      async () => isDeepStrictEqual(await drawnNodes(page), expectedNodes(map)),
      10_000,
    ).catch(async (err) => {
      const drawn = await drawnNodes(page);
      const want = expectedNodes(map);
      for (const k of Object.keys({ ...drawn, ...want }))
        if (!isDeepStrictEqual(drawn[k], want[k])) console.log(k, drawn[k], want[k]);
      throw err;
    });
    expect(await page.locator('.wf-brand').count()).toBe(2);
    await expect(page.locator('.wf-brand-name').nth(1).textContent()).resolves.toBe(
      'Tech <b>Bhai</b>',
    );
    expect(await page.locator('.wf-morning').textContent()).toContain('views (30d)     ১,৫০০');
    expect(await wireSet(page, 'edge:')).toEqual([]);
    await shot(page, 'map');

    const { key } = await stack.standIn.control<{ key: string }>('inbox-key', { phone });
    const added = await fetch(`${stack.standIn.url}/functions/v1/inbox-add`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-inbox-key': key },
      body: JSON.stringify({
        items: [
          {
            source: 'web',
            external_id: 'new-1',
            title: 'নতুন অর্ডার',
            name: 'রহিম',
            phone: '01711000000',
          },
        ],
      }),
    });
    expect(added.status).toBe(200);
    expect(await page.locator('[data-box="inbox"]').getAttribute('data-state')).toBe('on');
    await page.clock.fastForward(60_000);
    await waitFor(
      'the lead counted',
      async () => (await page.locator('[data-box="inbox"]').getAttribute('data-state')) === 'busy',
    );
    const fresh = await expectedMap(api, inputs);
    const into = fresh.edges.findIndex((e) => e.from === 'inbox' && e.to === 'store:leads');
    const toWhatsapp = fresh.edges.findIndex((e) => e.from === 'inbox' && e.to === 'whatsapp');
    const path = page.locator(`[data-wire="edge:${into}"]`);
    await waitFor('the flowing wire', () => path.count());
    expect(await path.getAttribute('class')).toContain('wf-flow');
    const offset = () => path.evaluate((p) => getComputedStyle(p).strokeDashoffset);
    const dash = await path.evaluate((p) => getComputedStyle(p).strokeDasharray);
    expect(dash).not.toBe('none');
    const first = await offset();
    await waitFor('the dashes moving', async () => (await offset()) !== first, 3000);
    // Under reduced motion the dashes hold still (the timer steps them every 300 ms).
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const held = await offset();
    const samples: string[] = [];
    for (let i = 0; i < 10; i++) {
      await page.waitForTimeout(100);
      samples.push(await offset());
    }
    expect(new Set(samples)).toEqual(new Set([held]));
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await waitFor('the dashes moving again', async () => (await offset()) !== held, 3000);
    expect(await page.locator(`[data-wire="edge:${toWhatsapp}"]`).count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('lights the neighbours of inbox; wires follow the measured boxes, also after a resize', async () => {
    // Wide enough that the program's stage holds more departments a row than at 1,000 px.
    const { page, api, inputs, context, errors } = await account({ app: true, width: 1920 });
    const map = await expectedMap(api, inputs);
    await page.locator('[data-box="inbox"]').click();
    const chips = (which: string) =>
      page.locator(`[data-chips="${which}"] .wf-chip`).allTextContents();
    expect(await chips('input')).toEqual(['স্মার্ট ইনবক্স', 'n8n অটোমেশন', 'Order WhatsApp']);
    expect(await chips('output')).toEqual(['লিড', 'WhatsApp পাঠানো', 'দৈনিক রিপোর্ট']);

    const byKey = <T extends { key: string }>(ws: readonly T[]) =>
      [...ws].sort((a, b) => a.key.localeCompare(b.key));
    const routedAsMeasured = async () =>
      isDeepStrictEqual(
        byKey(await readWires(page)),
        byKey(buildWires(map, await readBoxes(page), 'inbox')),
      );
    await waitFor('wires over the measured boxes', routedAsMeasured, 5000);
    const lit = (await readWires(page)).filter((w) => w.lit);
    const colourOf = (into: boolean) =>
      lit
        .filter((w) => (map.edges[Number(w.key.slice(5))].to === 'inbox') === into)
        .map((w) => w.colour);
    expect(colourOf(true)).toEqual(['#22d3ee', '#22d3ee', '#22d3ee']);
    expect(colourOf(false)).toEqual(['#ffb547', '#ffb547', '#ffb547']);

    const detoured = async () => {
      const boxes = await readBoxes(page);
      const centre = boxes.orvo;
      const depts = map.departments.map((d) => boxes['dept:' + d.id]);
      const highest = Math.min(...depts.map((b) => b?.top ?? Infinity));
      return map.departments
        .filter((_, i) => centre && depts[i] && needsDetour(centre, depts[i], highest))
        .map((d) => d.id);
    };
    const wide = await detoured();
    expect(wide.length).toBeGreaterThan(0);
    expect(wide.length).toBeLessThan(map.departments.length);
    await shot(page, 'inbox');
    await page.setViewportSize({ width: 1440, height: 900 });
    await waitFor('wires rerouted at 1,440 px', routedAsMeasured, 5000);
    await shot(page, 'inbox');

    await page.setViewportSize({ width: 1000, height: 900 });
    await waitFor('wires rerouted by the resize', routedAsMeasured, 5000);
    const narrow = await detoured();
    expect(narrow.length).toBeGreaterThan(wide.length);
    // The panel floats over the canvas, no wider than 340 px.
    const panel = await page.locator('.wf-details').boundingBox();
    expect(panel?.width).toBeLessThanOrEqual(340);
    await shot(page, 'inbox');

    await page.setViewportSize({ width: 380, height: 560 });
    await waitFor('wires at the smallest window', routedAsMeasured, 5000);
    await page.locator('[data-box="store:leads"]').scrollIntoViewIfNeeded();
    await page.locator('[data-box="store:leads"]').click();
    await page.screenshot({ path: join(SCREENS_DIR, 'workflow-store-380x560.png') });
    expect(errors).toEqual([]);
    await context.close();
  });

  it('switches PC control, opens shortcuts and test-runs an automation', async () => {
    const { page, api, context, errors } = await account({ inputs: { pcControl: true } });
    const goLog = () => page.evaluate(() => (window as unknown as { goLog: string[] }).goLog);
    await page.locator('[data-box="pc"]').click();
    await page.getByRole('switch').click();
    const profile = await page.evaluate(() =>
      JSON.parse(localStorage.getItem('ov.profile') ?? '{}'),
    );
    expect(profile.pcControl).toBe(false);
    await waitFor(
      'the pc agent off',
      async () => (await page.locator('[data-box="pc"] .wf-note').textContent()) === 'বন্ধ',
    );
    expect(await page.locator('[data-box="pc"]').getAttribute('data-state')).toBe('off');
    await page.getByRole('button', { name: 'ডিভাইস পাতা' }).click();
    await page.locator('[data-box="camera"]').click();
    await page.getByRole('button', { name: 'সেটিংস' }).click();

    const sales = (await api.automations()).find((a) => a.name === 'Daily sales report');
    await page.locator(`[data-box="auto-${sales?.id}"]`).click();
    await page.getByRole('button', { name: 'ইন্টিগ্রেশন → n8n' }).click();
    expect(await goLog()).toEqual(['devices', 'settings:general', 'integrations:n8n']);

    const message = page.locator('.wf-test-message');
    const run = async (expected: string) => {
      await page.getByRole('button', { name: 'পরীক্ষা চালাও' }).click();
      await waitFor(
        expected,
        async () => (await message.count()) > 0 && (await message.textContent()) === expected,
      );
    };
    received.length = 0;
    await run('চলেছে ✓');
    expect(received).toEqual([{ path: '/sales', body: { test: true } }]);
    receiverStatus = 500;
    await run('চলেনি (500)। n8n-এ workflow চালু আছে কি না দেখুন।');
    receiverStatus = 200;
    await page.route('**/functions/v1/automation-run', (r) => r.abort());
    await run('চালানো যায়নি।');
    await shot(page, 'automation');
    await page.locator('[data-box="n8n"]').click();
    expect(await message.count()).toBe(0);
    await page.locator(`[data-box="auto-${sales?.id}"]`).click();
    expect(await message.count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('adds and deletes a character; a failed brand list keeps the map under a notice', async () => {
    const { page, context, errors } = await account({ before: (p) => p.clock.install() });
    await page.locator('.wf-head-right').getByRole('button', { name: 'ক্যারেক্টার যোগ করো' }).click();
    await page.getByLabel('নাম', { exact: true }).fill('নতুন চাচা');
    await page.getByRole('button', { name: 'সেভ করুন' }).click();
    await waitFor('the new character selected', async () =>
      (await page.locator('.wf-details-heading').textContent())?.startsWith('নতুন চাচা'),
    );
    await waitFor('three characters', async () => (await page.locator('.wf-brand').count()) === 3);
    expect(await page.locator('.wf-count').textContent()).toBe('3');
    await shot(page, 'character');

    page.on('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'ব্র্যান্ড এডিট' }).click();
    await page.getByRole('button', { name: 'মুছুন' }).click();
    await waitFor(
      'the panel closed',
      async () => (await page.locator('.wf-details').count()) === 0,
    );
    await waitFor('two characters', async () => (await page.locator('.wf-brand').count()) === 2);

    await page.route('**/rest/v1/content_brands*', (r) => r.fulfill({ status: 500, body: '{}' }));
    await page.clock.fastForward(60_000);
    const notice = page.getByText('সার্ভার থেকে তথ্য আনা যায়নি; যা জানা আছে তা দেখাচ্ছি।');
    await waitFor('the notice', () => notice.count());
    expect(await page.locator('.wf-brand').count()).toBe(2);
    expect(await page.locator('[data-box="inbox"]').count()).toBe(1);
    await page.unroute('**/rest/v1/content_brands*');
    await page.clock.fastForward(60_000);
    await waitFor('the notice cleared', async () => (await notice.count()) === 0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('a missing setup status gives no false warnings', async () => {
    await stack.standIn.control('setup-status', { status: 404 });
    try {
      const { page, api, inputs, context } = await account();
      const map = await expectedMap(api, inputs);
      await waitFor('the map without setup', async () =>
        isDeepStrictEqual(await drawnNodes(page), expectedNodes(map)),
      );
      const warned = map.agents.filter((a) => a.state === 'warn').map((a) => a.id);
      expect(warned).toEqual(['post-meta']); // the Instagram channel's error, nothing else
      expect(await page.getByText('Gemini কী লাগবে').count()).toBe(0);
      await context.close();
    } finally {
      await stack.standIn.control('setup-status', { clear: true });
    }
  });
});
