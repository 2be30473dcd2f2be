// The business manager: runs per request id against a fake OpenAI-compatible server, the
// offline answer from real numbers, and the reports filed on the stand-in's clock.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { INBOX_ADD_PATH, createBusinessPlugin } from '../src/business/index';
import { MANAGER_OFFLINE_INTRO, dhakaDate, lastDue } from '../src/business/manager';
import { type Harness, list, obj, startHarness } from './harness';

interface ModelCall {
  model: unknown;
  messages: { role: string; content: string }[];
}

let model: Server;
let modelUrl: string;
const calls: ModelCall[] = [];
/** How the fake model answers the next requests. */
const behaviour = { delayMs: 0, status: 200, content: 'তিনটা কাজ: ফোন, মেসেজ, অফার।' };

beforeAll(async () => {
  model = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      calls.push(JSON.parse(Buffer.concat(chunks).toString('utf8')) as ModelCall);
      const { delayMs, status, content } = behaviour;
      setTimeout(() => {
        if (status !== 200) {
          res.writeHead(status);
          res.end('down');
          return;
        }
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(
          JSON.stringify({
            choices: [{ index: 0, message: { role: 'assistant', content } }],
          }),
        );
      }, delayMs);
    });
  });
  await new Promise<void>((r) => model.listen(0, '127.0.0.1', r));
  modelUrl = `http://127.0.0.1:${(model.address() as AddressInfo).port}`;
});
afterAll(async () => {
  model?.closeAllConnections();
  await new Promise((r) => model?.close(r));
});

const ask = (h: Harness, token: string, body: unknown) =>
  h.call('/functions/v1/manager', { method: 'POST', token, body });

async function waitFor<T>(read: () => Promise<T>, ok: (v: T) => boolean, ms = 3000): Promise<T> {
  const end = Date.now() + ms;
  let v = await read();
  while (!ok(v) && Date.now() < end) {
    await new Promise((r) => setTimeout(r, 25));
    v = await read();
  }
  return v;
}

describe('the manager with an AI server', () => {
  let h: Harness;
  let token: string;
  let other: string;

  beforeAll(async () => {
    h = await startHarness({
      plugins: [
        createBusinessPlugin({
          upstream: {
            baseUrl: modelUrl,
            key: 'model-key',
            models: { 'orvo-fast': 'fake-fast' },
            transcribeModel: 'none',
            timeoutMs: 5000,
          },
          pollWaitMs: 300,
        }),
      ],
    });
    token = (await h.signIn('01711000401')).access_token;
    other = (await h.signIn('01711000402')).access_token;
  });
  afterAll(async () => h?.close());

  it('one run per request id: the same id asked twice reaches the model once', async () => {
    Object.assign(behaviour, { delayMs: 0, status: 200 });
    calls.length = 0;
    const a = obj((await ask(h, token, { message: 'আজ কী করব?', request_id: 'q-1' })).json);
    const b = obj((await ask(h, token, { message: 'আজ কী করব?', request_id: 'q-1' })).json);
    expect(a).toMatchObject({ status: 'completed', answer: behaviour.content });
    expect(b.run_id).toBe(a.run_id);
    expect(calls).toHaveLength(1);
    expect(calls[0].model).toBe('fake-fast');
    expect(calls[0].messages.at(-1)).toEqual({ role: 'user', content: 'আজ কী করব?' });
    // The model is given the owner's real numbers.
    expect(calls[0].messages[0].content).toContain('নতুন লিড: 0');
    // Another account asking with the same request id gets its own run.
    await ask(h, other, { message: 'আজ কী করব?', request_id: 'q-1' });
    expect(calls).toHaveLength(2);
  });

  it('a long run answers "running"; each poll waits for it; only its owner may poll', async () => {
    Object.assign(behaviour, { delayMs: 800, status: 200 });
    const started = Date.now();
    const first = obj((await ask(h, token, { message: 'গবেষণা করো', request_id: 'q-2' })).json);
    expect(first.status).toBe('running');
    expect(Date.now() - started).toBeGreaterThanOrEqual(250);
    expect((await ask(h, other, { run_id: first.run_id })).status).toBe(404);
    let reply = first;
    for (let i = 0; i < 8 && reply.status === 'running'; i++) {
      reply = obj((await ask(h, token, { run_id: first.run_id })).json);
    }
    expect(reply).toMatchObject({ status: 'completed', answer: behaviour.content });
    expect((await ask(h, token, { run_id: 'no-such-run' })).status).toBe(404);
  });

  it('a model that fails gives "failed"', async () => {
    Object.assign(behaviour, { delayMs: 0, status: 500 });
    const r = obj((await ask(h, token, { message: 'কেমন চলছে?', request_id: 'q-3' })).json);
    expect(r).toMatchObject({ status: 'failed', answer: null });
  });

  it.each([
    [{}],
    [{ message: '   ' }],
    [{ message: 5 }],
    [{ message: 'x'.repeat(4001) }],
    [{ message: 'x', request_id: 7 }],
  ])('%j is refused with a Bangla message', async (body) => {
    const r = await ask(h, token, body);
    expect(r.status).toBe(400);
    expect(obj(r.json).message).toMatch(/[\u0980-\u09FF]/);
  });
});

describe('the manager offline, and its reports', () => {
  let h: Harness;
  let owner: string;
  let staff: string;

  beforeAll(async () => {
    h = await startHarness({ plugins: [createBusinessPlugin({ upstream: null, tickMs: 20 })] });
    // The first account of a fresh stand-in is its owner.
    owner = (await h.signIn('01711000501')).access_token;
    staff = (await h.signIn('01711000502')).access_token;
    const key = obj((await h.call('/__test/inbox-key', { body: { phone: '01711000501' } })).json)
      .key as string;
    const lead = (id: string, extra: Record<string, unknown>) => ({
      source: 'orvo-leads',
      external_id: id,
      title: 'লিড',
      ...extra,
    });
    await fetch(h.base + INBOX_ADD_PATH, {
      method: 'POST',
      headers: { 'x-inbox-key': key, 'content-type': 'application/json' },
      body: JSON.stringify({
        items: [lead('a', { phone: '01712345678', message: 'দাম কত?' }), lead('b', {})],
      }),
    });
  });
  afterAll(async () => h?.close());

  const reports = async (token: string) =>
    list(
      (await h.call('/rest/v1/owner_inbox?select=*&kind=eq.report&order=created_at.asc', { token }))
        .json,
    );
  const clock = (body: Record<string, unknown>) => h.call('/__test/clock', { body });

  it('answers from the owner’s real numbers and says it is offline', async () => {
    const r = obj((await ask(h, owner, { message: 'আজকের রিপোর্ট', request_id: 'o-1' })).json);
    expect(r.status).toBe('completed');
    expect(r.answer).toContain(MANAGER_OFFLINE_INTRO);
    expect(r.answer).toContain('নতুন লিড: 2 (গরম 1)');
  });

  it('files the daily brief once when the clock passes 07:30 in Dhaka, for the owner only', async () => {
    // 2026-03-10 07:29:30 in Dhaka is 01:29:30 UTC.
    await clock({ set_ms: Date.UTC(2026, 2, 10, 1, 29, 30), freeze: true });
    await new Promise((r) => setTimeout(r, 150));
    expect(await reports(owner)).toEqual([]);
    await clock({ advance_ms: 30_000 });
    const filed = await waitFor(
      () => reports(owner),
      (l) => l.length > 0,
    );
    expect(filed).toHaveLength(1);
    expect(filed[0]).toMatchObject({
      kind: 'report',
      source: 'manager',
      external_id: 'brief-2026-03-10',
      status: 'new',
    });
    expect(obj(filed[0].data).text).toContain('নতুন লিড: 2 (গরম 1)');
    await clock({ advance_ms: 3 * 3600_000 });
    await new Promise((r) => setTimeout(r, 150));
    expect(await reports(owner)).toHaveLength(1);
    expect(await reports(staff)).toEqual([]);
  });

  it('files the weekly plan on Saturday at 09:00 in Dhaka, once', async () => {
    // 2026-03-14 is a Saturday; 08:59 in Dhaka is 02:59 UTC.
    await clock({ set_ms: Date.UTC(2026, 2, 14, 2, 59), freeze: true });
    await new Promise((r) => setTimeout(r, 150));
    const before = (await reports(owner)).map((x) => x.external_id);
    expect(before).not.toContain('plan-2026-03-14');
    await clock({ advance_ms: 60_000 });
    const after = await waitFor(
      () => reports(owner),
      (l) => l.some((x) => x.external_id === 'plan-2026-03-14'),
    );
    await clock({ advance_ms: 3600_000 });
    await new Promise((r) => setTimeout(r, 150));
    const plans = (await reports(owner)).filter((x) => String(x.external_id).startsWith('plan-'));
    expect(plans.map((x) => x.external_id)).toEqual(['plan-2026-03-14']);
    expect(after.length).toBeGreaterThan(before.length);
  });
});

describe('report times', () => {
  it.each([
    // 19:00 UTC is already the next day in Dhaka.
    [Date.UTC(2026, 2, 10, 19, 0), undefined, '2026-03-11', Date.UTC(2026, 2, 10, 1, 30)],
    [Date.UTC(2026, 2, 10, 1, 30), undefined, '2026-03-10', Date.UTC(2026, 2, 10, 1, 30)],
    [Date.UTC(2026, 2, 10, 1, 29), undefined, '2026-03-10', Date.UTC(2026, 2, 9, 1, 30)],
    // Tuesday: the last Saturday 09:00 in Dhaka was 2026-03-07 03:00 UTC.
    [Date.UTC(2026, 2, 10, 12, 0), 6, '2026-03-10', Date.UTC(2026, 2, 7, 3, 0)],
  ])(
    'at %d (weekday %s) the Dhaka date is %s and the last due time %d',
    (now, weekday, date, due) => {
      expect(dhakaDate(now)).toBe(date);
      expect(lastDue(now, weekday === undefined ? 450 : 540, weekday)).toBe(due);
    },
  );
});
