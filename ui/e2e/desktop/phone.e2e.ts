// Phone requests in the real program under Xvfb with its window closed to the tray: the
// request the phone adds is claimed, asks the phone before a command, runs the command in the
// stand-in shell after a yes and reports the model's text; a cancel while the PC waits for the
// phone's answer ends the request with nothing more written.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Desktop, sleep, waitFor } from './harness';
import { signIn, startApp, type App } from './support/app';

interface AiLog {
  requests: { messages: { role: string; content: unknown }[] }[];
}
type Row = Record<string, unknown>;

const desktop = new Desktop();
let app: App;
let userId: string;
let access: string;

const control = <T>(route: string, body: unknown = {}) => app.standIn.control<T>(route, body);

/** The phone's side: a call to the backend as the signed-in owner. */
async function rest(path: string, body?: unknown): Promise<unknown> {
  const res = await fetch(`${app.standIn.url}/rest/v1/${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: {
      apikey: app.standIn.anonKey,
      authorization: 'Bearer ' + access,
      'content-type': 'application/json',
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${path}: ${res.status} ${await res.text()}`);
  return res.json();
}
const rpc = (name: string, body: unknown) => rest(`rpc/${name}`, body) as Promise<Row>;
const task = async (id: unknown) =>
  ((await rest(`pc_tasks?id=eq.${String(id)}&select=*`)) as Row[])[0];
const storedHistory = () =>
  app.page.eval<{ role: string; content: string }[]>(
    `JSON.parse(localStorage.getItem('ov.history.${userId}') ?? '[]')`,
  );

beforeAll(async () => {
  await desktop.start();
  app = await startApp({ shellScript: 'ifenv OV_CMD env OV_CMD|ifenv OV_CMD done|throw no tool' });
  userId = await signIn(app, '01954000001', { pcControl: true, simpleMode: 1 });
  access = await app.page.eval<string>(
    `JSON.parse(localStorage.getItem('ov.session') ?? '{}').access_token`,
  );
}, 120_000);

afterAll(async () => {
  await app?.close();
  await desktop.stop();
});

describe('phone requests in the program', () => {
  it('with the window in the tray: claimed, asked on the phone, run after a yes, reported; a cancel while waiting ends it', async () => {
    await waitFor('the window', () => app.run.window()?.viewable);
    app.run.closeWindow();
    await waitFor('the window in the tray', () => !app.run.window()?.viewable);
    expect(app.run.running()).toBe(true);

    await control('ai-log', { clear: true });
    await control('ai-script', {
      clear: true,
      replies: [
        { tool_calls: [{ name: 'run_command', arguments: { command: 'echo phone' } }] },
        { content: 'কমান্ডটা চালিয়েছি।' },
      ],
    });
    const added = await rpc('pc_task_add', { p_text: 'একটা কমান্ড চালাও' });
    const asking = await waitFor(
      'the question on the phone',
      async () => {
        const row = await task(added.id);
        return row?.status === 'confirm' && row;
      },
      30_000,
    );
    expect(asking.result).toBe('এই কমান্ড চালাব:\necho phone');
    await rpc('pc_task_answer', { p_id: added.id, p_answer: true });
    const done = await waitFor('the outcome', async () => {
      const row = await task(added.id);
      return row?.status === 'done' && row;
    });
    expect(done.result).toBe('কমান্ডটা চালিয়েছি।');
    // The command ran in the shell, which echoed it to the model.
    const log = await control<AiLog>('ai-log');
    expect(log.requests[1].messages.filter((m) => m.role === 'tool').map((m) => m.content)).toEqual(
      ['echo phone'],
    );
    expect(
      await waitFor(
        'the history',
        async () => (await storedHistory()).length >= 2 && storedHistory(),
      ),
    ).toEqual([
      { role: 'user', content: '📱 একটা কমান্ড চালাও' },
      { role: 'assistant', content: 'কমান্ডটা চালিয়েছি।' },
    ]);
    const version = await app.page.eval<string>(`window.__ORVO__.invoke('app.version', {})`);
    const devices = (await rest('devices?select=*')) as Row[];
    expect(devices).toEqual([expect.objectContaining({ kind: 'desktop', app_version: version })]);

    // A cancel while the PC waits for the phone's answer.
    await control('ai-log', { clear: true });
    await control('ai-script', {
      replies: [
        { tool_calls: [{ name: 'run_command', arguments: { command: 'echo two' } }] },
        { content: 'x' },
      ],
    });
    const second = await rpc('pc_task_add', { p_text: 'আরেকটা' });
    await waitFor(
      'the second question',
      async () => (await task(second.id))?.status === 'confirm',
      30_000,
    );
    await rpc('pc_task_cancel', { p_id: second.id });
    // The request keeps its question as the result; the history shows the cancellation.
    await waitFor(
      'the cancelled request in the history',
      async () => (await storedHistory()).at(-1)?.content === 'মোবাইল থেকে বাতিল করা হয়েছে।',
    );
    // Two answer polls later: still as the phone left it, the model never asked again.
    await sleep(4500);
    expect(await task(second.id)).toMatchObject({
      status: 'cancelled',
      result: 'এই কমান্ড চালাব:\necho two',
    });
    expect((await control<AiLog>('ai-log')).requests).toHaveLength(1);
    expect(app.run.window()?.viewable).toBeFalsy();
  });
});
