// Workflow map benchmark. In Node: makeContext + buildMap over 10 brands × 50 videos with 0, 20
// and 200 automations (median and p95). In Debian's Chromium, the workflow page against the
// stand-in with 200 automations: a resize of the page until the rerouted wires are in the DOM
// (median and p95), and the renderer's main-thread busy time (DevTools TaskDuration) over 10 s
// of idle with flowing wires beside none. Prints figures; it is not a timed test.
// Usage: npx tsx scripts/bench/workflow-map.ts [resizes, default 40]
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { buildMap, makeContext, type LoadedData } from '../../ui/business/map';
import { QUIET_INPUTS } from '../../ui/business/map/testFixtures';
import { launchChromium } from '../../ui/e2e/harness/browser';
import { serveStatic } from '../../ui/e2e/harness/static';
import { startStandIn, type StandIn } from '../../ui/e2e/harness/standin';
import { waitFor } from '../../ui/e2e/support';
import {
  insertRows,
  openWorkflow,
  seededAccount,
  writeWorkflowProbe,
} from '../../ui/e2e/workflowSupport';

const resizes = Number(process.argv[2] ?? 40);
const STATUSES = ['idea', 'making', 'review', 'ready', 'posted', 'failed'];

const quantile = (xs: number[], q: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const fmt = (ms: number) => ms.toFixed(3);

function automations(n: number) {
  const words = [
    'Daily sales report',
    'Order WhatsApp',
    'Upload reels',
    'Backup',
    'Render thumbnails',
  ];
  return Array.from({ length: n }, (_, i) => ({
    id: 'a' + i,
    name: `${words[i % words.length]} ${i}`,
    description: i % 3 === 0 ? 'posts the numbers to the team' : '',
    enabled: i % 4 !== 0,
  }));
}

function loadedData(): LoadedData {
  const today = new Date().toISOString();
  return {
    setup: { gemini: true, render: true, drive: false },
    inbox: Array.from({ length: 100 }, (_, i) => ({
      kind: i % 10 === 0 ? 'report' : 'lead',
      status: ['new', 'seen', 'contacted', 'won'][i % 4],
      score: (i * 7) % 100,
      created_at: today,
    })),
    brands: Array.from({ length: 10 }, (_, b) => ({
      brand: { id: 'b' + b, name: 'Brand ' + b, mode: b % 2 ? 'full_ai' : 'human_touch' },
      channels: ['facebook', 'instagram', 'tiktok', 'youtube'].map((platform, p) => ({
        platform,
        connected: (b + p) % 2 === 0,
        last_error: (b + p) % 5 === 0 ? 'expired' : null,
      })),
      videos: Array.from({ length: 50 }, (_, v) => ({
        status: STATUSES[v % STATUSES.length],
        created_at: today,
        media: v % 7 === 0 ? { status: 'rendering' } : null,
        posts: { facebook: { url: 'x', at: today } },
        metrics: { facebook: { views: v * 10 }, youtube: { views: String(v) } },
      })),
    })),
  };
}

function benchBuild() {
  const data = loadedData();
  for (const n of [0, 20, 200]) {
    const inputs = { ...QUIET_INPUTS, automations: automations(n), busy: 'ক্রোম খুলছি' };
    for (let i = 0; i < 200; i++) buildMap(makeContext(data, inputs, Date.now())); // warm up
    const wall: number[] = [];
    const cpu: number[] = [];
    for (let i = 0; i < 500; i++) {
      const c = process.cpuUsage();
      const t = performance.now();
      buildMap(makeContext(data, inputs, Date.now()));
      wall.push(performance.now() - t);
      const d = process.cpuUsage(c);
      cpu.push((d.user + d.system) / 1000);
    }
    // CPU time as well: on a shared machine the wall time mostly measures waiting for a core.
    console.log(
      `makeContext + buildMap, 10 brands × 50 videos, ${n} automations: CPU median ${fmt(quantile(cpu, 0.5))} ms, p95 ${fmt(quantile(cpu, 0.95))} ms; wall median ${fmt(quantile(wall, 0.5))} ms, p95 ${fmt(quantile(wall, 0.95))} ms`,
    );
  }
}

async function seedAutomations(standIn: StandIn, count: number, busy: boolean) {
  const { phone, api } = await seededAccount(standIn);
  const [brand] = await insertRows<{ id: string }>(api, 'content_brands', [{ name: 'Bench' }]);
  await insertRows(api, 'content_channels', [
    { brand_id: brand.id, platform: 'facebook', handle: 'b', connected: true },
  ]);
  const videos = busy ? ['making', 'review', 'ready', 'posted', 'posted', 'posted'] : ['ready'];
  await insertRows(
    api,
    'content_videos',
    videos.map((status) => ({ brand_id: brand.id, topic: status, hook: '', status })),
  );
  if (busy) {
    await insertRows(api, 'owner_inbox', [
      { source: 'web', external_id: 'n1', title: 'লিড', status: 'new' },
    ]);
  }
  await insertRows(
    api,
    'automations',
    automations(count).map((a) => ({
      name: a.name,
      description: a.description,
      enabled: a.enabled,
      webhook_url: 'https://example.com/hook',
    })),
  );
  return phone;
}

/** Width changes of the page until a department wire's path changes in the DOM. */
async function benchResize(page: Page): Promise<number[]> {
  return page.evaluate(async (count) => {
    const host = document.querySelector<HTMLElement>('.wf-probe');
    const svg = document.querySelector('.wf-wires-back');
    if (!host || !svg) throw new Error('no page');
    const times: number[] = [];
    for (let i = 0; i < count; i++) {
      const width = i % 2 === 0 ? '980px' : '1400px';
      const ms = await new Promise<number>((resolve) => {
        const mo = new MutationObserver(() => {
          mo.disconnect();
          resolve(performance.now() - t0);
        });
        mo.observe(svg, { attributes: true, subtree: true, childList: true });
        const t0 = performance.now();
        host.style.width = width;
      });
      times.push(ms);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 30)));
    }
    return times;
  }, resizes);
}

/** The renderer main thread's CPU time (DevTools ThreadTime) and task time, in seconds. */
async function mainThread(page: Page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  return async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const metric = (name: string) => metrics.find((m) => m.name === name)?.value ?? 0;
    return { cpu: metric('ThreadTime'), tasks: metric('TaskDuration') };
  };
}

async function idleLoad(page: Page, seconds: number) {
  const read = await mainThread(page);
  const before = await read();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = await read();
  const pct = (x: number) => ((x / seconds) * 100).toFixed(2) + ' %';
  return `CPU ${pct(after.cpu - before.cpu)}, tasks ${pct(after.tasks - before.tasks)} of a core`;
}

async function benchBrowser() {
  const standIn = await startStandIn();
  const dir = await mkdtemp(join(tmpdir(), 'orvo-workflow-bench-'));
  let browser: Browser | undefined;
  try {
    await writeWorkflowProbe(dir, standIn);
    const web = await serveStatic(dir);
    browser = await launchChromium();
    const open = async (phone: string, inputs: Record<string, unknown>) =>
      openWorkflow(browser as Browser, web.url, standIn, phone, { width: 1440, inputs });

    const big = await open(await seedAutomations(standIn, 200, false), {});
    await waitFor(
      '200 automation agents',
      async () => (await big.page.locator('.wf-agent').count()) >= 224,
    );
    const read = await mainThread(big.page);
    const before = await read();
    const times = await benchResize(big.page);
    const after = await read();
    console.log(
      `resize to wires committed, 200 automations: median ${fmt(quantile(times, 0.5))} ms, p95 ${fmt(quantile(times, 0.95))} ms; main-thread CPU per resize ${fmt(((after.cpu - before.cpu) * 1000) / times.length)} ms (${times.length} resizes, including the 30 ms pauses' idle work)`,
    );
    await big.context.close();

    const flowing = (page: Page) => page.locator('.wf-flow').count();
    const quiet = await open(await seedAutomations(standIn, 20, false), {});
    await waitFor(
      'the quiet map loaded',
      async () => (await quiet.page.locator('.wf-agent').count()) >= 44,
    );
    const calmFlows = await flowing(quiet.page);
    console.log(`idle 10 s, ${calmFlows} flowing wires: ${await idleLoad(quiet.page, 10)}`);
    await quiet.context.close();
    const busy = await open(await seedAutomations(standIn, 20, true), {
      pcControl: true,
      cameraOn: true,
      liveCall: true,
      codeTasks: 1,
      actionText: 'ক্রোম খুলছি',
    });
    await waitFor('the busy map loaded', async () => (await flowing(busy.page)) >= 20);
    const flows = await flowing(busy.page);
    console.log(`idle 10 s, ${flows} flowing wires: ${await idleLoad(busy.page, 10)}`);
    await busy.context.close();
    await web.close();
  } finally {
    await browser?.close();
    await standIn.close();
    await rm(dir, { recursive: true, force: true });
  }
}

benchBuild();
await benchBrowser();
