// The live conversation probe page (conversationPage.ts) as one script talking to a stand-in;
// shared by the browser test and the tool benchmark.
import { execFileSync } from 'node:child_process';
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

export interface LiveToolResponse {
  id: string;
  name: string;
  output: string;
}

/** Tool responses the live stand-in got in these received messages, in the order they came. */
export function liveToolResponses(
  received: { kind: string; message?: Record<string, unknown> }[],
): LiveToolResponse[] {
  return received
    .filter((r) => r.kind === 'tool_response')
    .flatMap((r) =>
      (
        r.message?.toolResponse as {
          functionResponses: { id: string; name: string; response: { result: string } }[];
        }
      ).functionResponses.map((f) => ({ id: f.id, name: f.name, output: f.response.result })),
    );
}

/** Tool outputs the live stand-in got in these received messages, by call id. */
export function liveToolOutputs(
  received: { kind: string; message?: Record<string, unknown> }[],
): Record<string, string> {
  return Object.fromEntries(liveToolResponses(received).map((r) => [r.id, r.output]));
}

/**
 * A fake microphone that speaks without pauses (espeak-ng, at the 44.1 kHz the capture runs
 * at), so that any stretch of the looping capture is speech; and the same at 16 kHz, to compare
 * with what the call sends.
 */
export function talkingMicFiles(dir: string, text: string): { mic: string; source16: string } {
  const raw = join(dir, 'talk-raw.wav');
  const files = { mic: join(dir, 'talk.wav'), source16: join(dir, 'talk16.wav') };
  execFileSync('espeak-ng', ['-v', 'en', '-s', '150', '-w', raw, text]);
  execFileSync('sox', [raw, '-r', '44100', files.mic]);
  execFileSync('sox', [files.mic, '-r', '16000', files.source16]);
  return files;
}

/** The root mean square of 16-bit samples. */
export function rms(samples: Int16Array): number {
  let sum = 0;
  for (const v of samples) sum += v * v;
  return Math.sqrt(sum / (samples.length || 1));
}

/** The system text and the tool names of a live setup message. */
export function setupParts(message: unknown): { system: string; tools: string[] } {
  const setup = (message as { setup?: Record<string, unknown> } | undefined)?.setup ?? {};
  const parts = (setup.systemInstruction as { parts?: { text?: string }[] } | undefined)?.parts;
  const tools = (setup.tools as { functionDeclarations?: { name: string }[] }[] | undefined) ?? [];
  return {
    system: (parts ?? []).map((p) => p.text ?? '').join(''),
    tools: tools.flatMap((t) => (t.functionDeclarations ?? []).map((d) => d.name)),
  };
}

/** The lines of the recent-chat block of a live system text (empty when it has none). */
export function recentChatLines(system: string): string[] {
  const at = system.indexOf('Recent chat for context:\n');
  if (at < 0) return [];
  const lines = system.slice(at).split('\n').slice(1);
  const end = lines.findIndex((l) => !/^(User|You): /.test(l));
  return end < 0 ? lines : lines.slice(0, end);
}
