// The phone's side of phone requests, the manager and automations, over real HTTP.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createBusinessPlugin } from '../src/business/index';
import { MANAGER_OFFLINE_INTRO } from '../src/business/manager';
import { phonePlugin } from '../src/phone/index';
import { playPhone } from '../src/phone/playPhone';
import { type Harness, list, obj, startHarness } from './harness';

let h: Harness;
let token: string;
let other: string;

beforeAll(async () => {
  h = await startHarness({ plugins: [phonePlugin, createBusinessPlugin({ upstream: null })] });
  token = (await h.signIn('01711000101')).access_token;
  other = (await h.signIn('01711000102')).access_token;
});
afterAll(async () => h?.close());

const rpc = (name: string, body: unknown, t = token) =>
  h.call(`/rest/v1/rpc/${name}`, { method: 'POST', body, token: t });

describe('phone requests as the phone and the PC see them', () => {
  it('add, claim, confirm, answer, done: the PC sees each step', async () => {
    const added = obj((await rpc('pc_task_add', { p_text: 'ডাউনলোড দেখো' })).json);
    expect(added).toMatchObject({ text: 'ডাউনলোড দেখো', status: 'queued' });
    const id = added.id as string;

    expect((await rpc('pc_task_answer', { p_id: id, p_answer: true })).status).toBe(409);
    const claimed = list((await rpc('pc_task_claim', { p_device: 'pc-1' })).json);
    expect(claimed[0]).toMatchObject({ id, status: 'running' });
    await rpc('pc_task_update', { p_id: id, p_status: 'confirm', p_text: 'এই কমান্ড চালাব:\ndir' });

    // Another account can neither see nor answer it.
    expect((await rpc('pc_task_answer', { p_id: id, p_answer: true }, other)).status).toBe(404);

    const answered = obj((await rpc('pc_task_answer', { p_id: id, p_answer: false })).json);
    expect(answered).toMatchObject({ status: 'running', answer: false });
    const done = obj(
      (await rpc('pc_task_update', { p_id: id, p_status: 'done', p_text: 'ok' })).json,
    );
    expect(done).toMatchObject({ status: 'done', result: 'ok' });
    expect((await rpc('pc_task_cancel', { p_id: id })).status).toBe(409);
  });

  it("a cancel while the PC waits sticks: the PC's later writes come back cancelled", async () => {
    const id = obj((await rpc('pc_task_add', { p_text: 'x' })).json).id as string;
    await rpc('pc_task_claim', { p_device: 'pc-1' });
    await rpc('pc_task_update', { p_id: id, p_status: 'confirm', p_text: 'q' });
    expect(obj((await rpc('pc_task_cancel', { p_id: id })).json).status).toBe('cancelled');
    const write = obj(
      (await rpc('pc_task_update', { p_id: id, p_status: 'done', p_text: 'y' })).json,
    );
    expect(write.status).toBe('cancelled');
    expect((await rpc('pc_task_answer', { p_id: id, p_answer: true })).status).toBe(409);
  });

  it('a request meant for one PC is not claimed by another', async () => {
    await rpc('pc_task_add', { p_text: 'only pc-2', p_device: 'pc-2' });
    expect(list((await rpc('pc_task_claim', { p_device: 'pc-1' })).json)).toEqual([]);
    expect(list((await rpc('pc_task_claim', { p_device: 'pc-2' })).json)[0].text).toBe('only pc-2');
  });

  it.each([
    ['pc_task_add', {}],
    ['pc_task_add', { p_text: '   ' }],
    ['pc_task_add', { p_text: 'x'.repeat(5000) }],
    ['pc_task_add', { p_text: 'x', p_device: 5 }],
    ['pc_task_answer', { p_id: 'x', p_answer: 'yes' }],
    ['pc_task_cancel', { p_id: 7 }],
  ])('%s with %j is refused plainly', async (name, body) => {
    const r = await rpc(name, body);
    expect(r.status).toBe(400);
    expect(obj(r.json).message).toBeTruthy();
  });

  it('needs a signed-in caller', async () => {
    const r = await h.call('/rest/v1/rpc/pc_task_add', { method: 'POST', body: { p_text: 'x' } });
    expect(r.status).toBe(401);
  });
});

describe('manager and automations', () => {
  const fn = (name: string, body: unknown) =>
    h.call(`/functions/v1/${name}`, { method: 'POST', body, token });

  it('the manager answers from the script, polls a running run, then answers for real', async () => {
    await h.call('/__test/phone-script', {
      body: { manager: [{ status: 'running' }, { status: 'completed', answer: 'সব ঠিক' }] },
    });
    const first = obj((await fn('manager', { message: 'কী খবর', request_id: 'r1' })).json);
    expect(first.status).toBe('running');
    const second = obj((await fn('manager', { run_id: first.run_id })).json);
    expect(second).toEqual({ status: 'completed', answer: 'সব ঠিক' });
    const real = obj((await fn('manager', { message: 'আবার', request_id: 'r2' })).json);
    expect(real.status).toBe('completed');
    expect(real.answer).toContain(MANAGER_OFFLINE_INTRO);
    expect((await fn('manager', { run_id: 'nope' })).status).toBe(404);
    expect((await fn('manager', {})).status).toBe(400);
  });

  it('automation-run answers from the script first, then runs for real, for own automations only', async () => {
    const made = await h.call('/rest/v1/automations', {
      method: 'POST',
      token,
      headers: { prefer: 'return=representation' },
      body: { name: 'রিপোর্ট', webhook_url: 'https://localhost/hook' },
    });
    const id = list(made.json)[0].id as string;
    await h.call('/__test/phone-script', {
      body: { automations: [{ ok: false, status: 502, result: 'down' }] },
    });
    expect(obj((await fn('automation-run', { automation_id: id, input: { d: 1 } })).json)).toEqual({
      ok: false,
      status: 502,
      result: 'down',
    });
    // Without a scripted reply the webhook is really called: this one points at this machine.
    expect((await fn('automation-run', { automation_id: id })).status).toBe(400);
    const log = obj((await h.call('/__test/phone-log', { body: { clear: true } })).json);
    expect(list(log.automations).map((e) => e.input)).toEqual([{ d: 1 }, {}]);
    const foreign = await h.call('/functions/v1/automation-run', {
      method: 'POST',
      body: { automation_id: id },
      token: other,
    });
    expect(foreign.status).toBe(404);
    expect((await fn('automation-run', { automation_id: id, input: 'x' })).status).toBe(400);
  });

  it('refuses a bad script entry', async () => {
    const r = await h.call('/__test/phone-script', { body: { manager: [{ status: 'maybe' }] } });
    expect(r.status).toBe(400);
  });
});

describe('the phone script', () => {
  it('signs in (SMS code or PIN), sends a task, answers the PC and watches it finish', async () => {
    const phone = '01711000103';
    const pc = (await h.signIn(phone)).access_token;
    expect(
      (await h.call('/functions/v1/pin-set', { body: { pin: '123456' }, token: pc })).status,
    ).toBe(200);
    // The next SMS code may only be asked for a minute later.
    await h.call('/__test/clock', { body: { advance_ms: 61_000 } });
    const lines: string[] = [];
    let id = '';
    const io = {
      print: (l: string) => void lines.push(l),
      ask: async () => {
        const sms = await h.call(`/__test/sms?phone=${encodeURIComponent(phone)}`);
        return String(obj(sms.json).code);
      },
      // The PC finishes while the phone waits.
      sleep: async () => {
        await rpc('pc_task_update', { p_id: id, p_status: 'done', p_text: 'হয়ে গেছে' }, pc);
      },
    };
    const args = ['--url', h.base, '--anon-key', h.anonKey, '--phone', phone];
    expect(await playPhone([...args, 'add', 'ফোল্ডার', 'দেখো'], io, {})).toBe(0);
    id = lines[0].split(/\s+/)[0];
    expect(lines[0]).toContain('queued  ফোল্ডার দেখো');
    await rpc('pc_task_claim', { p_device: 'pc-1' }, pc);
    await rpc('pc_task_update', { p_id: id, p_status: 'confirm', p_text: 'q' }, pc);
    const withPin = [...args, '--pin', '123456'];
    expect(await playPhone([...withPin, 'answer', id, 'yes'], io, {})).toBe(0);
    expect(lines[1]).toContain('running [answer true]');
    expect(await playPhone([...withPin, 'watch', id], io, {})).toBe(0);
    expect(lines.slice(2)).toEqual([
      expect.stringContaining('running'),
      expect.stringContaining('done'),
    ]);
    expect(lines.at(-1)).toContain('— হয়ে গেছে');
    expect(await playPhone([...withPin, 'answer', id, 'maybe'], io, {})).toBe(2);
  });
});
