// One end-to-end stack: the stand-in, a front-end bundle built against it, a static server
// for the bundle (on its own origin, so requests cross origins as they do in the app) and
// Debian's Chromium. Each test opens its own browser context, so local storage starts empty.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium } from './browser';
import { buildFrontEnd, type BuiltApp } from './build';
import { serveStatic, type StaticServer } from './static';
import { startStandIn, type StandIn, type StandInOptions } from './standin';

export { launchChromium, CHROMIUM_ARGS, CHROMIUM_PATH } from './browser';
export { buildFrontEnd, UI_ROOT, type BuiltApp, type BuildTarget } from './build';
export { serveStatic, type StaticServer } from './static';
export { startStandIn, type StandIn, type StandInOptions } from './standin';

export interface Stack {
  standIn: StandIn;
  app: BuiltApp;
  /** Where the page is served. */
  appUrl: string;
  browser: Browser;
  /** A fresh context (empty storage) with one page at the app, and page errors collected. */
  openApp(opts?: {
    init?: () => void;
  }): Promise<{ context: BrowserContext; page: Page; errors: string[] }>;
  close(): Promise<void>;
}

export interface StackOptions extends Pick<StandInOptions, 'verbose'> {
  chromiumArgs?: readonly string[];
}

export async function startStack(opts: StackOptions = {}): Promise<Stack> {
  const cleanups: (() => Promise<unknown>)[] = [];
  const close = async () => {
    for (const c of cleanups.reverse()) await c().catch(() => {});
  };
  try {
    const standIn = await startStandIn({ verbose: opts.verbose });
    cleanups.push(() => standIn.close());
    const app = await buildFrontEnd({ backendUrl: standIn.url, anonKey: standIn.anonKey });
    cleanups.push(() => app.remove());
    const web: StaticServer = await serveStatic(app.outDir);
    cleanups.push(() => web.close());
    const browser = await launchChromium(opts.chromiumArgs);
    cleanups.push(() => browser.close());
    return {
      standIn,
      app,
      appUrl: web.url,
      browser,
      async openApp({ init } = {}) {
        const context = await browser.newContext();
        if (init) await context.addInitScript(init);
        const page = await context.newPage();
        const errors: string[] = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(web.url);
        return { context, page, errors };
      },
      close,
    };
  } catch (err) {
    await close();
    throw err;
  }
}
