// Bundles pcBridgePage.ts into one script that can be evaluated in the program's page.
import { build } from 'esbuild';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

export async function bundlePcBridgeProbe(): Promise<string> {
  const out = await build({
    entryPoints: [join(here, 'pcBridgePage.ts')],
    bundle: true,
    format: 'iife',
    platform: 'browser',
    target: 'es2022',
    write: false,
    logLevel: 'silent',
  });
  return out.outputFiles[0].text;
}
