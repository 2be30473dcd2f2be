// Builds the front end for one test run: the bundle talks to the given stand-in (its port and
// anon key are baked in at build time, as in a release), written to a fresh temporary folder.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const UI_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export interface BuiltApp {
  outDir: string;
  remove(): Promise<void>;
}

export interface BuildTarget {
  backendUrl: string;
  anonKey: string;
  liveWsBase?: string;
}

// Vite reads the deployment when it loads its config, so builds that change the environment
// must not overlap.
let queue: Promise<unknown> = Promise.resolve();

export function buildFrontEnd(target: BuildTarget): Promise<BuiltApp> {
  const run = queue.then(() => buildOnce(target));
  queue = run.catch(() => {});
  return run;
}

async function buildOnce(target: BuildTarget): Promise<BuiltApp> {
  const { build } = await import('vite');
  const outDir = await mkdtemp(join(tmpdir(), 'orvo-ui-'));
  const override = {
    backendUrl: target.backendUrl,
    anonKey: target.anonKey,
    liveWsBase: target.liveWsBase ?? target.backendUrl.replace(/^http/, 'ws'),
  };
  const before = process.env.ORVO_DEPLOYMENT_OVERRIDE;
  process.env.ORVO_DEPLOYMENT_OVERRIDE = JSON.stringify(override);
  try {
    await build({
      configFile: join(UI_ROOT, 'vite.config.ts'),
      root: UI_ROOT,
      logLevel: 'warn',
      build: { outDir, emptyOutDir: true },
    });
  } catch (err) {
    await rm(outDir, { recursive: true, force: true });
    throw err;
  } finally {
    if (before === undefined) delete process.env.ORVO_DEPLOYMENT_OVERRIDE;
    else process.env.ORVO_DEPLOYMENT_OVERRIDE = before;
  }
  return { outDir, remove: () => rm(outDir, { recursive: true, force: true }) };
}
