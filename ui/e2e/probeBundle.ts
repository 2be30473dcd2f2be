// Test pages of the browser tests and benchmarks, bundled into one script that talks to a
// stand-in (as the built program would, with the stand-in's own addresses and anon key).
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));

/** Bundles `entry` (a file beside this one) for the browser. */
export async function bundleProbePage(
  entry: string,
  format: 'esm' | 'iife',
  standIn: { url: string; anonKey: string },
): Promise<string> {
  return (await bundleProbeFiles(entry, format, standIn)).js;
}

/** The same, with the stylesheet of the CSS files the page imports ("" when none). */
export async function bundleProbeFiles(
  entry: string,
  format: 'esm' | 'iife',
  standIn: { url: string; anonKey: string },
): Promise<{ js: string; css: string }> {
  const out = await build({
    entryPoints: [join(here, entry)],
    bundle: true,
    format,
    platform: 'browser',
    target: 'es2022',
    jsx: 'automatic',
    write: false,
    // Nothing is written; the folder only names the script and its stylesheet apart.
    outdir: join(here, 'probe-out'),
    define: {
      __ORVO_DEPLOYMENT__: JSON.stringify({
        backendUrl: standIn.url,
        anonKey: standIn.anonKey,
        liveWsBase: standIn.url.replace(/^http/, 'ws'),
      }),
      'process.env.NODE_ENV': '"production"',
    },
    logLevel: 'silent',
  });
  const text = (ext: string) => out.outputFiles.find((f) => f.path.endsWith(ext))?.text ?? '';
  return { js: text('.js'), css: text('.css') };
}
