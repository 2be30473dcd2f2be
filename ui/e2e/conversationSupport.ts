// The live conversation probe page (conversationPage.ts) as one script talking to a stand-in;
// shared by the browser test and the tool benchmark.
import { writeFile } from 'node:fs/promises';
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

/** Where the probe page is served next to the built program. */
export const CONVERSATION_PAGE = '/conversation-test.html';

/** Writes the probe page next to a built program (which serves the microphone worklet). */
export async function writeConversationPage(
  outDir: string,
  standIn: { url: string; anonKey: string },
): Promise<void> {
  await writeFile(
    join(outDir, 'conversation-test.js'),
    await bundleConversationPage('esm', standIn),
  );
  await writeFile(
    join(outDir, CONVERSATION_PAGE.slice(1)),
    '<!doctype html><html><head><meta charset="utf-8"><script type="module" src="/conversation-test.js"></script></head><body></body></html>',
  );
}
