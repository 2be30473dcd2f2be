// Lead intake over real HTTP: the per-account key, whole-batch checks, rule scores and merging.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { businessCli } from '../src/business/cli';
import { INBOX_ADD_PATH, TEXT_BAD_INBOX_KEY, createBusinessPlugin } from '../src/business/index';
import { MAX_ITEMS } from '../src/business/inbox';
import { type Harness, list, obj, startHarness } from './harness';

let h: Harness;
let token: string;
let key: string;
let otherToken: string;
let otherKey: string;

const keyOf = async (phone: string): Promise<string> =>
  obj((await h.call('/__test/inbox-key', { body: { phone } })).json).key as string;

beforeAll(async () => {
  h = await startHarness({ plugins: [createBusinessPlugin({ upstream: null })] });
  token = (await h.signIn('01711000301')).access_token;
  otherToken = (await h.signIn('01711000302')).access_token;
  key = await keyOf('01711000301');
  otherKey = await keyOf('01711000302');
});
afterAll(async () => h?.close());

/** Posts as an automation does: the intake key only, no apikey and no token. */
async function post(body: unknown, withKey: string | null = key) {
  const headers: Record<string, string> = { 'content-type': 'application/json' };
  if (withKey !== null) headers['x-inbox-key'] = withKey;
  const res = await fetch(h.base + INBOX_ADD_PATH, {
    method: 'POST',
    headers,
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: res.status, json: (await res.json()) as unknown };
}

const inbox = async (t = token) =>
  list((await h.call('/rest/v1/owner_inbox?select=*&order=created_at.asc', { token: t })).json);

const lead = (externalId: string, extra: Record<string, unknown> = {}) => ({
  kind: 'lead',
  source: 'orvo-leads',
  external_id: externalId,
  title: 'ওয়েবসাইট ডিজাইন',
  name: 'রহিম',
  phone: '017 1234 5678',
  ...extra,
});

describe('inbox-add', () => {
  it('stores each lead scored by rules, with a Bangla reason and next step', async () => {
    const r = await post({
      items: [
        lead('hot-1', { message: 'দাম কত? এই সপ্তাহে অর্ডার দিতে চাই' }),
        { source: 'maps', external_id: 'cold-1', title: 'ওয়েবসাইট নেই এমন দোকান' },
      ],
    });
    expect(r.status).toBe(200);
    expect(obj(r.json)).toMatchObject({ added: 2, updated: 0 });
    const rows = await inbox();
    const hot = rows.find((x) => x.external_id === 'hot-1')!;
    const cold = rows.find((x) => x.external_id === 'cold-1')!;
    expect(hot).toMatchObject({
      kind: 'lead',
      status: 'new',
      name: 'রহিম',
      phone: '017 1234 5678',
      data: { message: 'দাম কত? এই সপ্তাহে অর্ডার দিতে চাই' },
    });
    expect(hot.score as number).toBeGreaterThanOrEqual(70);
    expect(cold.score as number).toBeLessThan(40);
    for (const row of [hot, cold]) {
      expect(row.reason).toMatch(/[\u0980-\u09FF]/);
      expect(row.next_step).toMatch(/[\u0980-\u09FF]/);
    }
    expect(hot.next_step).toContain('ফোন');
    // Another account sees none of it.
    expect(await inbox(otherToken)).toEqual([]);
  });

  it('a lead sent again is updated in place and keeps the status the owner gave it', async () => {
    await post({ items: [lead('dup-1')] });
    const first = (await inbox()).find((x) => x.external_id === 'dup-1')!;
    await h.call(`/rest/v1/owner_inbox?id=eq.${first.id as string}`, {
      method: 'PATCH',
      token,
      body: { status: 'contacted' },
    });
    const again = await post({
      items: [lead('dup-1', { title: 'নতুন শিরোনাম' }), lead('dup-1', { title: 'শেষ শিরোনাম' })],
    });
    expect(obj(again.json)).toMatchObject({ added: 0, updated: 1 });
    const rows = (await inbox()).filter((x) => x.external_id === 'dup-1');
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ id: first.id, title: 'শেষ শিরোনাম', status: 'contacted' });
    // The same producer id from another source, or for another account, is another lead.
    await post({ items: [lead('dup-1', { source: 'facebook' })] });
    await post({ items: [lead('dup-1')] }, otherKey);
    expect((await inbox()).filter((x) => x.external_id === 'dup-1')).toHaveLength(2);
    expect(await inbox(otherToken)).toHaveLength(1);
  });

  it.each([
    ['no key', null],
    ['an empty key', ''],
    ['a wrong key', 'oik_wrong'],
    ['the key with one character changed', 'KEY!'],
    ['a very long key', 'x'.repeat(10_000)],
  ])('%s gets 401 and stores nothing', async (_, given) => {
    const before = (await inbox()).length;
    const sent = given === 'KEY!' ? key.slice(0, -1) + (key.endsWith('a') ? 'b' : 'a') : given;
    const r = await post({ items: [lead('keyless')] }, sent);
    expect(r.status).toBe(401);
    expect(obj(r.json).message).toBe(TEXT_BAD_INBOX_KEY);
    expect((await inbox()).length).toBe(before);
  });

  it.each([
    ['not JSON', '{"items": ['],
    ['a list', [lead('x')]],
    ['items not a list', { items: lead('x') }],
    ['no items', { items: [] }],
    ['too many items', { items: Array.from({ length: MAX_ITEMS + 1 }, (_, i) => lead(`m${i}`)) }],
    ['an item without a title', { items: [lead('ok-1'), lead('bad', { title: '  ' })] }],
    ['an item of another kind', { items: [lead('ok-2'), lead('bad', { kind: 'report' })] }],
    ['a phone with letters', { items: [lead('ok-3'), lead('bad', { phone: '017abc' })] }],
    ['a title that is a number', { items: [lead('ok-4'), lead('bad', { title: 5 })] }],
    ['data that is a list', { items: [lead('ok-5'), lead('bad', { data: [1] })] }],
    ['an item that is text', { items: [lead('ok-6'), 'lead'] }],
  ])('%s: 400 with a Bangla message, and no part of the batch is stored', async (_, body) => {
    const before = (await inbox()).length;
    const r = await post(body);
    expect(r.status).toBe(400);
    expect(obj(r.json).message).toMatch(/[\u0980-\u09FF]/);
    expect((await inbox()).length).toBe(before);
  });

  it('refuses an oversized body and other methods', async () => {
    const huge = await post({ items: [lead('big', { message: 'ক'.repeat(600_000) })] });
    expect(huge.status).toBe(413);
    const get = await fetch(h.base + INBOX_ADD_PATH, { headers: { 'x-inbox-key': key } });
    expect(get.status).toBe(405);
  });

  it('keeps the key out of the console, and the command line shows the same key', async () => {
    await post({ items: [lead('log-1')] });
    await post({ items: [lead('log-2')] }, key + 'x');
    expect(h.lines.join('\n')).not.toContain(key);
    const out: string[] = [];
    const io = { print: (l: string) => void out.push(l), error: (l: string) => void out.push(l) };
    const dataDir = h.server.ctx.dataDir;
    expect(businessCli(['inbox-key', '--phone', '+880 1711-000301', '--data', dataDir], io)).toBe(
      0,
    );
    expect(out).toEqual([key]);
    expect(businessCli(['inbox-key', '--phone', '01711000399', '--data', dataDir], io)).toBe(1);
    expect(businessCli(['inbox-key'], io)).toBe(2);
    // A key asked for again is the same key: automations keep working.
    expect(await keyOf('01711000301')).toBe(key);
  });
});
