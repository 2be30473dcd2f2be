// The live conversation probe page (conversationPage.ts) as one script talking to a stand-in;
// shared by the browser test and the tool benchmark.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));

export async function bundleConversationPage(
  format: 'esm' | 'iife',
  standIn: { url: string; anonKey: string },
): Promise<string> {
  const out = await build({
    entryPoints: [join(here, 'conversationPage.ts')],
    bundle: true,
    format,
    platform: 'browser',
    target: 'es2022',
    write: false,
    define: {
      __ORVO_DEPLOYMENT__: JSON.stringify({
        backendUrl: standIn.url,
        anonKey: standIn.anonKey,
        liveWsBase: standIn.url.replace(/^http/, 'ws'),
      }),
    },
    logLevel: 'silent',
  });
  return out.outputFiles[0].text;
}
