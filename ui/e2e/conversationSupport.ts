// The live conversation probe page (conversationPage.ts) as one script talking to a stand-in;
// shared by the browser test and the tool benchmark.
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { bundleProbePage } from './probeBundle';

export const bundleConversationPage = (
  format: 'esm' | 'iife',
  standIn: { url: string; anonKey: string },
) => bundleProbePage('conversationPage.ts', format, standIn);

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

/** Tool outputs the live stand-in got in these received messages, by call id. */
export function liveToolOutputs(
  received: { kind: string; message?: Record<string, unknown> }[],
): Record<string, string> {
  const out: Record<string, string> = {};
  for (const r of received) {
    if (r.kind !== 'tool_response') continue;
    const list = (
      r.message?.toolResponse as {
        functionResponses: { id: string; response: { result: string } }[];
      }
    ).functionResponses;
    for (const f of list) out[f.id] = f.response.result;
  }
  return out;
}
