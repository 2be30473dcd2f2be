// The owner's consent in the real program: a model asks for `power` with U+0085 around
// "restart". The page must read that as the restart the host would carry out, so it asks first;
// the stand-in shell, which runs in place of every tool script, stamps a file whenever a script
// runs, and shows that nothing ran until the owner said yes.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Desktop, waitFor } from './harness';
import { button, click, showsText, signIn, startApp, typeRequest, type App } from './support/app';

interface AiLog {
  requests: { messages: { role: string; content: unknown }[] }[];
}

const RESTART_QUESTION = 'পিসি রিস্টার্ট করব (৩০ সেকেন্ড পরে)';
const USER_SAID_NO = 'The user said no. Do not try this again; ask what they want instead.';
const NEL = '\u0085';

const desktop = new Desktop();
let app: App;
let dir: string;
let ranFile: string;

const control = <T>(route: string, body: unknown = {}) => app.standIn.control<T>(route, body);
const scriptsRun = (): number =>
  existsSync(ranFile) ? readFileSync(ranFile, 'utf8').split('\n').filter(Boolean).length : 0;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'orvo-desktop-consent-'));
  ranFile = join(dir, 'ran');
  await desktop.start();
  app = await startApp({ shellScript: `stamp ${ranFile}|print restarting in 30 seconds` });
  await signIn(app, '01952000026', { pcControl: true, simpleMode: 1 });
}, 120_000);

afterAll(async () => {
  await app?.close();
  await desktop.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

/** Scripts a `power` call with U+0085 around "restart" and sends a request; waits for the question. */
async function askForRestart(request: string, finalText: string): Promise<void> {
  await control('ai-log', { clear: true });
  await control('ai-script', {
    clear: true,
    replies: [
      { tool_calls: [{ name: 'power', arguments: { action: `${NEL}restart${NEL}` } }] },
      { content: finalText },
    ],
  });
  await typeRequest(app.page, request);
  await waitFor('the restart question', () => showsText(app.page, RESTART_QUESTION), 30_000);
}

const toolOutputs = (log: AiLog): unknown[] =>
  log.requests.flatMap((r) => r.messages.filter((m) => m.role === 'tool').map((m) => m.content));

describe('power with U+0085 around "restart" in the program', () => {
  it('is asked about first; on no nothing runs, on yes the host runs the restart script', async () => {
    await askForRestart('পিসি রিস্টার্ট করো', 'ঠিক আছে, করছি না।');
    expect(scriptsRun()).toBe(0);
    await click(app.page, button('না'), 'the no button');
    await waitFor('the answer', () => showsText(app.page, 'ঠিক আছে, করছি না।'), 30_000);
    expect(toolOutputs(await control<AiLog>('ai-log'))).toEqual([USER_SAID_NO]);
    expect(scriptsRun()).toBe(0);

    // The same call with a yes reaches the shell: the stamp above would have shown a run.
    await askForRestart('এবার রিস্টার্ট করো', 'রিস্টার্ট হচ্ছে।');
    expect(scriptsRun()).toBe(0);
    await click(app.page, button('হ্যাঁ, করো'), 'the yes button');
    await waitFor('the answer', () => showsText(app.page, 'রিস্টার্ট হচ্ছে।'), 30_000);
    expect(toolOutputs(await control<AiLog>('ai-log'))).toEqual(['restarting in 30 seconds']);
    expect(scriptsRun()).toBe(1);
  });
});
