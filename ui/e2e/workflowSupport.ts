// The workflow page opened in the signed-in program or on a probe page beside it, an account
// seeded through the stand-in's REST tables, and reading the drawn boxes back, shared by the
// browser test and the benchmark.
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { createApiClient, type ApiClient } from '../backend/api';
import { createPersistence } from '../backend/storage';
import { memoryStorage } from '../backend/testkit';
import { boxOf, type Box, type BoxMap } from '../business/map';
import type { Stack, StandIn } from './harness';
import { bundleProbeFiles } from './probeBundle';
import { signInWithPin, waitFor } from './support';

export const WORKFLOW_PAGE = '/workflow-test.html';
export const PIN = '482915';

export async function writeWorkflowProbe(outDir: string, standIn: StandIn): Promise<void> {
  const { js, css } = await bundleProbeFiles('workflowPage.tsx', 'esm', standIn);
  await writeFile(join(outDir, 'workflow-test.js'), js);
  await writeFile(join(outDir, 'workflow-test.css'), css);
  await writeFile(
    join(outDir, WORKFLOW_PAGE.slice(1)),
    '<!doctype html><html lang="bn"><head><meta charset="utf-8">' +
      '<link rel="stylesheet" href="/workflow-test.css">' +
      '<script type="module" src="/workflow-test.js"></script></head>' +
      '<body style="margin:0;padding:12px"></body></html>',
  );
}

let phones = 0;

/** A fresh owner account and an API client signed in as it (in this process). */
export async function seededAccount(standIn: StandIn): Promise<{ phone: string; api: ApiClient }> {
  const phone = `01961${String(1000000 + ++phones + Math.floor(Math.random() * 800000)).slice(1)}`;
  await standIn.createAccount(phone, PIN);
  await standIn.control('owner', { phone, is_owner: true });
  const api = createApiClient({
    apiUrl: standIn.url,
    anonKey: standIn.anonKey,
    store: createPersistence(memoryStorage()).session,
  });
  await api.loginWithPin(phone, PIN);
  return { phone, api };
}

/** Inserts rows into one of the account's tables, one by one (their columns differ). */
export async function insertRows<T = Record<string, unknown>>(
  api: ApiClient,
  table: string,
  rows: readonly Record<string, unknown>[],
): Promise<T[]> {
  const out: T[] = [];
  for (const row of rows) {
    const [stored] = await api.call<T[]>(`/rest/v1/${table}`, {
      method: 'POST',
      headers: { prefer: 'return=representation' },
      body: row,
      auth: true,
    });
    out.push(stored);
  }
  return out;
}

export interface OpenOptions {
  width: number;
  height?: number;
  inputs?: Record<string, unknown>;
  /** Runs before the page script (routes, a clock). */
  before?: (page: Page) => Promise<void>;
}

/** A page in a fresh context collecting its uncaught errors; `before` has run on it. */
async function freshPage(browser: Browser, opts: Omit<OpenOptions, 'inputs'>) {
  const context = await browser.newContext({
    viewport: { width: opts.width, height: opts.height ?? 900 },
  });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await opts.before?.(page);
  return { context, page, errors };
}

const mapDrawn = (page: Page) =>
  waitFor('the map drawn', () => page.locator('[data-wire="dept:research"]').count());

/** The workflow page of `phone` on the probe page in a fresh context, drawn and measured. */
export async function openWorkflow(
  browser: Browser,
  appUrl: string,
  standIn: StandIn,
  phone: string,
  opts: OpenOptions,
) {
  const opened = await freshPage(browser, opts);
  await opened.page.goto(appUrl + WORKFLOW_PAGE);
  await opened.page.evaluate(
    (cfg) => (window as unknown as { startWorkflow(c: unknown): Promise<void> }).startWorkflow(cfg),
    { base: standIn.url, anonKey: standIn.anonKey, phone, pin: PIN, inputs: opts.inputs ?? {} },
  );
  await mapDrawn(opened.page);
  return opened;
}

/** The rail button of the workflow page in the main screen. */
export const WORKFLOW_RAIL = 'ওয়ার্কফ্লো';

/** The program signed in as `phone` in a fresh context, its workflow page opened from the rail. */
export async function openWorkflowInApp(
  stack: Pick<Stack, 'browser' | 'appUrl'>,
  phone: string,
  opts: Omit<OpenOptions, 'inputs'>,
) {
  const opened = await freshPage(stack.browser, opts);
  await signInWithPin(opened.page, stack.appUrl, phone, PIN);
  await opened.page.locator(`nav.rail .rail-btn[aria-label="${WORKFLOW_RAIL}"]`).click();
  await mapDrawn(opened.page);
  return opened;
}

/** Every measured box of the canvas, as the page measures them. */
export function readBoxes(page: Page): Promise<BoxMap> {
  return page
    .evaluate(() => {
      const canvas = document.querySelector('.wf-canvas');
      const out: Record<string, { left: number; top: number; width: number; height: number }> = {};
      if (!canvas) return out;
      const o = canvas.getBoundingClientRect();
      for (const el of canvas.querySelectorAll<HTMLElement>('[data-box]')) {
        const r = el.getBoundingClientRect();
        out[el.dataset.box ?? ''] = {
          left: r.left - o.left,
          top: r.top - o.top,
          width: r.width,
          height: r.height,
        };
      }
      return out;
    })
    .then((raw) => boxesFrom(raw));
}

function boxesFrom(
  raw: Record<string, { left: number; top: number; width: number; height: number }>,
): BoxMap {
  const out: Record<string, Box | null> = {};
  for (const [k, r] of Object.entries(raw)) out[k] = boxOf(r.left, r.top, r.width, r.height);
  return out;
}

/** The drawn wires by key: path, colour, layer and whether it flows. */
export function readWires(page: Page) {
  return page.evaluate(() =>
    [...document.querySelectorAll<SVGPathElement>('path[data-wire]')].map((p) => ({
      key: p.dataset.wire ?? '',
      d: p.getAttribute('d') ?? '',
      colour: p.getAttribute('stroke') ?? '',
      lit: p.closest('svg')?.classList.contains('wf-wires-lit') === true,
      flowing: p.classList.contains('wf-flow'),
    })),
  );
}
