// The REST engine against the exact requests the front-end API client sends.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { findTable, migrateKey } from '../src/tables';
import { type Harness, type Session, list, obj, startHarness } from './harness';

let h: Harness;
let a: Session;
let b: Session;

beforeEach(async () => {
  h = await startHarness();
  a = await h.signIn('01712345678');
  b = await h.signIn('01812345678');
});
afterEach(async () => {
  await h.close();
});

const MERGE_MINIMAL = { prefer: 'resolution=merge-duplicates,return=minimal' };
const REPRESENTATION = { prefer: 'return=representation' };

async function as(s: Session, path: string, init: Parameters<Harness['call']>[1] = {}) {
  return h.call(path, { ...init, token: s.access_token });
}

async function addBrand(s: Session, name: string): Promise<Record<string, unknown>> {
  const r = await as(s, '/rest/v1/content_brands', { body: { name }, headers: REPRESENTATION });
  expect(r.status).toBe(201);
  return list(r.json)[0];
}

describe('phone requests and devices', () => {
  it('heartbeat upserts the device row by id', async () => {
    const path = '/rest/v1/devices?on_conflict=id';
    const body = {
      id: 'dev-1',
      user_id: a.user_id,
      kind: 'desktop',
      name: 'Windows PC',
      platform: 'windows',
      app_version: '0.1.58',
      last_seen: '2025-01-01T10:00:00.000Z',
    };
    const first = await as(a, path, { body, headers: MERGE_MINIMAL });
    expect(first.status).toBe(201);
    expect(first.text).toBe('');
    await as(a, path, {
      body: { ...body, last_seen: '2025-01-01T10:00:30.000Z' },
      headers: MERGE_MINIMAL,
    });
    const rows = list((await as(a, '/rest/v1/devices?select=*')).json);
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({
      id: 'dev-1',
      last_seen: '2025-01-01T10:00:30.000Z',
      user_id: a.user_id,
    });

    // Every account on the PC shares the device id: a second account's heartbeat keeps its own
    // row under the same id, and leaves the first account's row alone.
    for (const seen of ['2025-01-01T11:00:00.000Z', '2025-01-01T11:00:30.000Z']) {
      const second = await as(b, path, {
        body: { ...body, user_id: b.user_id, last_seen: seen },
        headers: MERGE_MINIMAL,
      });
      expect(second.status).toBe(201);
    }
    expect(list((await as(b, '/rest/v1/devices?select=id,user_id,last_seen')).json)).toEqual([
      { id: 'dev-1', user_id: b.user_id, last_seen: '2025-01-01T11:00:30.000Z' },
    ]);
    expect(list((await as(a, '/rest/v1/devices?select=id,user_id,last_seen')).json)).toEqual([
      { id: 'dev-1', user_id: a.user_id, last_seen: '2025-01-01T10:00:30.000Z' },
    ]);
    // Nobody writes rows in someone else's name.
    const spoof = await as(b, path, { body: { ...body, id: 'dev-2' }, headers: MERGE_MINIMAL });
    expect(spoof.status).toBe(403);
    expect(obj(spoof.json).code).toBe('42501');
  });

  it('moves a devices table keyed by id alone to the per-account key, rows kept', async () => {
    const db = h.server.ctx.db;
    db.exec('DROP TABLE devices');
    db.exec(
      `CREATE TABLE devices (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, kind TEXT NOT NULL,
       name TEXT NOT NULL, platform TEXT NOT NULL, app_version TEXT NOT NULL, last_seen TEXT,
       created_at TEXT NOT NULL)`,
    );
    db.prepare(
      `INSERT INTO devices VALUES ('dev-1', ?, 'desktop', 'PC', 'windows', '0.1.0', NULL, '2025-01-01T00:00:00.000Z')`,
    ).run(a.user_id);
    migrateKey(db, findTable('devices')!);
    const key = (db.prepare('PRAGMA table_info(devices)').all() as { name: string; pk: number }[])
      .filter((c) => c.pk > 0)
      .sort((x, y) => x.pk - y.pk)
      .map((c) => c.name);
    expect(key).toEqual(['user_id', 'id']);
    expect(list((await as(a, '/rest/v1/devices?select=id,name')).json)).toEqual([
      { id: 'dev-1', name: 'PC' },
    ]);
    const heartbeat = { id: 'dev-1', user_id: b.user_id, name: 'PC' };
    expect(
      (await as(b, '/rest/v1/devices?on_conflict=id', { body: heartbeat, headers: MERGE_MINIMAL }))
        .status,
    ).toBe(201);
  });

  it('lists, reads, claims and updates requests', async () => {
    const t1 = list(
      (await as(a, '/rest/v1/pc_tasks', { body: { text: 'first' }, headers: REPRESENTATION })).json,
    )[0];
    await h.call('/__test/clock', { body: { advance_ms: 1000 } });
    const t2 = list(
      (await as(a, '/rest/v1/pc_tasks', { body: { text: 'second' }, headers: REPRESENTATION }))
        .json,
    )[0];
    expect(t1.status).toBe('queued');

    const newest = list(
      (await as(a, '/rest/v1/pc_tasks?select=*&order=created_at.desc&limit=20')).json,
    );
    expect(newest.map((t) => t.text)).toEqual(['second', 'first']);
    const one = list(
      (await as(a, `/rest/v1/pc_tasks?limit=1&select=*&order=created_at.desc`)).json,
    );
    expect(one).toHaveLength(1);
    const byId = list(
      (await as(a, `/rest/v1/pc_tasks?id=eq.${encodeURIComponent(String(t2.id))}&select=*`)).json,
    );
    expect(byId.map((t) => t.id)).toEqual([t2.id]);

    // Claims hand out the oldest waiting request, once.
    const claim = () => as(a, '/rest/v1/rpc/pc_task_claim', { body: { p_device: 'dev-1' } });
    const c1 = list((await claim()).json);
    expect(c1).toHaveLength(1);
    expect(c1[0]).toMatchObject({ id: t1.id, status: 'running', device_id: 'dev-1' });
    expect(list((await claim()).json)[0].id).toBe(t2.id);
    expect((await claim()).json).toEqual([]);

    const upd = (id: unknown, status: string, text: string | null) =>
      as(a, '/rest/v1/rpc/pc_task_update', { body: { p_id: id, p_status: status, p_text: text } });
    const confirm = await upd(t1.id, 'confirm', 'এই কমান্ড চালাব: dir');
    expect(confirm.status).toBe(200);
    expect(obj(confirm.json)).toMatchObject({
      status: 'confirm',
      result: 'এই কমান্ড চালাব: dir',
      answer: null,
    });

    // The phone answers yes, then later cancels; the PC's final write cannot undo the cancel.
    await as(a, `/rest/v1/pc_tasks?id=eq.${t1.id}`, {
      method: 'PATCH',
      body: { status: 'running', answer: true },
    });
    expect(list((await as(a, `/rest/v1/pc_tasks?id=eq.${t1.id}&select=*`)).json)[0].answer).toBe(
      true,
    );
    await as(a, `/rest/v1/pc_tasks?id=eq.${t1.id}`, {
      method: 'PATCH',
      body: { status: 'cancelled' },
    });
    const done = await upd(t1.id, 'done', 'কাজটা করেছি।');
    expect(obj(done.json).status).toBe('cancelled');

    expect(obj((await upd(t2.id, 'done', 'ok')).json)).toMatchObject({
      status: 'done',
      result: 'ok',
    });
    expect((await upd(t2.id, 'queued', 'x')).status).toBe(400);
    expect((await upd('no-such-id', 'done', 'x')).status).toBe(404);
  });

  it('keeps requests to one account and one device', async () => {
    const mine = list(
      (await as(a, '/rest/v1/pc_tasks', { body: { text: 'mine' }, headers: REPRESENTATION })).json,
    )[0];
    await as(a, '/rest/v1/pc_tasks', { body: { text: 'for the laptop', device_id: 'laptop' } });
    expect(
      (await as(b, '/rest/v1/rpc/pc_task_claim', { body: { p_device: 'dev-b' } })).json,
    ).toEqual([]);
    expect(
      (
        await as(b, '/rest/v1/rpc/pc_task_update', {
          body: { p_id: mine.id, p_status: 'done', p_text: 'x' },
        })
      ).status,
    ).toBe(404);
    const desk = list(
      (await as(a, '/rest/v1/rpc/pc_task_claim', { body: { p_device: 'desk' } })).json,
    );
    expect(desk.map((t) => t.text)).toEqual(['mine']);
    expect(
      (await as(a, '/rest/v1/rpc/pc_task_claim', { body: { p_device: 'desk' } })).json,
    ).toEqual([]);
    expect(
      list((await as(a, '/rest/v1/rpc/pc_task_claim', { body: { p_device: 'laptop' } })).json)[0]
        .text,
    ).toBe('for the laptop');
    expect((await as(a, '/rest/v1/rpc/pc_task_claim', { body: {} })).status).toBe(400);
  });
});

describe('automations, inbox and diagnostics', () => {
  it('adds, lists by name and deletes automations', async () => {
    for (const name of ['Orders report', 'Backup']) {
      const r = await as(a, '/rest/v1/automations', {
        body: { name, description: '', webhook_url: 'https://n8n.example/webhook/x' },
        headers: REPRESENTATION,
      });
      expect(r.status).toBe(201);
      expect(list(r.json)[0]).toMatchObject({ name, enabled: true });
    }
    const rows = list(
      (
        await as(
          a,
          '/rest/v1/automations?select=id,name,description,webhook_url,enabled&order=name',
        )
      ).json,
    );
    expect(rows.map((r) => r.name)).toEqual(['Backup', 'Orders report']);
    expect(Object.keys(rows[0])).toEqual(['id', 'name', 'description', 'webhook_url', 'enabled']);
    expect(
      (
        await as(
          b,
          '/rest/v1/automations?select=id,name,description,webhook_url,enabled&order=name',
        )
      ).json,
    ).toEqual([]);

    const del = await as(a, `/rest/v1/automations?id=eq.${rows[0].id}`, { method: 'DELETE' });
    expect(del.status).toBe(204);
    expect(del.text).toBe('');
    expect(list((await as(a, '/rest/v1/automations?select=id&order=name')).json)).toHaveLength(1);
  });

  it('reads open inbox items newest first and changes their status', async () => {
    const items = [
      { title: 'old lead', status: 'new' },
      { title: 'won deal', status: 'won' },
      { title: 'seen lead', status: 'seen' },
      { title: 'new lead', status: 'contacted' },
    ];
    for (const item of items) {
      await as(a, '/rest/v1/owner_inbox', {
        body: { ...item, source: 'orvo-leads', data: { message: 'hi' } },
      });
      await h.call('/__test/clock', { body: { advance_ms: 1000 } });
    }
    const open = await as(
      a,
      '/rest/v1/owner_inbox?select=*&status=in.(new,seen,contacted)&order=created_at.desc&limit=150',
    );
    expect(list(open.json).map((r) => r.title)).toEqual(['new lead', 'seen lead', 'old lead']);
    expect(list(open.json)[0].data).toEqual({ message: 'hi' });
    const all = await as(a, '/rest/v1/owner_inbox?select=*&order=created_at.desc&limit=2');
    expect(list(all.json).map((r) => r.title)).toEqual(['new lead', 'seen lead']);

    const id = String(list(open.json)[2].id);
    const when = '2025-02-03T04:05:06.000Z';
    const patch = await as(a, `/rest/v1/owner_inbox?id=eq.${id}`, {
      method: 'PATCH',
      body: { status: 'done', updated_at: when },
    });
    expect(patch.status).toBe(204);
    const row = list(
      (await as(a, `/rest/v1/owner_inbox?id=eq.${id}&select=status,updated_at`)).json,
    )[0];
    expect(row).toEqual({ status: 'done', updated_at: when });
    const bad = await as(a, `/rest/v1/owner_inbox?id=eq.${id}`, {
      method: 'PATCH',
      body: { status: 'maybe' },
    });
    expect(bad.status).toBe(400);
    expect(obj(bad.json).code).toBe('23514');
  });

  it('stores diagnostics without an answer body', async () => {
    const r = await as(a, '/rest/v1/app_diag', {
      body: { kind: 'error', data: { where: 'x' }, device: 'dev-1' },
      headers: { prefer: 'return=minimal' },
    });
    expect(r.status).toBe(201);
    expect(r.text).toBe('');
    const rows = list((await as(a, '/rest/v1/app_diag?select=kind,data,device')).json);
    expect(rows).toEqual([{ kind: 'error', data: { where: 'x' }, device: 'dev-1' }]);
  });
});

describe('content', () => {
  it('saves brands, channels and videos and reads them as the studio does', async () => {
    const brand = await addBrand(a, 'Rannaghor');
    expect(brand).toMatchObject({
      language: 'bn',
      autopilot: 'off',
      voice_providers: ['elevenlabs', 'cartesia', 'gemini'],
    });
    const id = String(brand.id);

    const patched = await as(a, `/rest/v1/content_brands?id=eq.${id}`, {
      method: 'PATCH',
      body: { name: 'Rannaghor', niche: 'cooking', posts_per_day: 2, asset_rules: { logo: 'tl' } },
      headers: REPRESENTATION,
    });
    expect(patched.status).toBe(200);
    expect(list(patched.json)[0]).toMatchObject({
      niche: 'cooking',
      posts_per_day: 2,
      asset_rules: { logo: 'tl' },
    });
    await addBrand(a, 'Second');
    const brands = list((await as(a, '/rest/v1/content_brands?select=*&order=created_at')).json);
    expect(brands.map((x) => x.name)).toEqual(['Rannaghor', 'Second']);

    const trust = await as(a, `/rest/v1/content_brands?id=eq.${id}`, {
      method: 'PATCH',
      body: { trusted_at: null, trust_since: '2025-03-01T00:00:00.000Z' },
    });
    expect(trust.status).toBe(204);

    const chan = `/rest/v1/content_channels?on_conflict=brand_id,platform`;
    await as(a, chan, {
      body: { brand_id: id, platform: 'facebook', handle: 'old' },
      headers: MERGE_MINIMAL,
    });
    await as(a, chan, {
      body: { brand_id: id, platform: 'facebook', handle: 'fb.com/x' },
      headers: MERGE_MINIMAL,
    });
    await as(a, chan, {
      body: { brand_id: id, platform: 'youtube', handle: '@x' },
      headers: MERGE_MINIMAL,
    });
    const channels = list(
      (await as(a, `/rest/v1/content_channels?brand_id=eq.${id}&select=*`)).json,
    );
    expect(channels.map((c) => [c.platform, c.handle, c.connected])).toEqual([
      ['facebook', 'fb.com/x', false],
      ['youtube', '@x', false],
    ]);

    const videos = [1, 2, 3].map((n) => ({
      brand_id: id,
      topic: `topic ${n}`,
      hook: `hook ${n}`,
      format: 'short',
      plan: { title: `t${n}`, scenes: [] },
    }));
    const added = await as(a, '/rest/v1/content_videos', {
      body: videos,
      headers: { prefer: 'return=minimal' },
    });
    expect(added.status).toBe(201);
    expect(added.text).toBe('');
    const newest = list(
      (
        await as(
          a,
          `/rest/v1/content_videos?brand_id=eq.${id}&select=*&order=created_at.desc&limit=2`,
        )
      ).json,
    );
    expect(newest.map((v) => v.topic)).toEqual(['topic 3', 'topic 2']);
    expect(newest[0]).toMatchObject({ status: 'idea', plan: { title: 't3', scenes: [] } });

    const vid = String(newest[0].id);
    const status = await as(a, `/rest/v1/content_videos?id=eq.${vid}`, {
      method: 'PATCH',
      body: { status: 'approved', updated_at: '2025-03-01T00:00:00.000Z' },
    });
    expect(status.status).toBe(204);

    const day = {
      brand_id: id,
      day: '2025-03-01',
      lines: [{ at: 'x', text: 'made' }],
      counts: { renders: 1 },
      paused: false,
    };
    await as(a, '/rest/v1/content_autopilot_log', { body: day });
    await as(a, '/rest/v1/content_autopilot_log', { body: { ...day, day: '2025-03-02' } });
    const logRows = list(
      (
        await as(
          a,
          `/rest/v1/content_autopilot_log?brand_id=eq.${id}&select=brand_id,day,lines,counts,paused&order=day.desc&limit=2`,
        )
      ).json,
    );
    expect(logRows.map((r) => r.day)).toEqual(['2025-03-02', '2025-03-01']);
    expect(Object.keys(logRows[0])).toEqual(['brand_id', 'day', 'lines', 'counts', 'paused']);

    // Deleting a brand takes its channels, videos and log with it.
    expect((await as(a, `/rest/v1/content_brands?id=eq.${id}`, { method: 'DELETE' })).status).toBe(
      204,
    );
    expect((await as(a, `/rest/v1/content_videos?brand_id=eq.${id}&select=id`)).json).toEqual([]);
    expect((await as(a, `/rest/v1/content_channels?brand_id=eq.${id}&select=id`)).json).toEqual([]);
  });

  it('answers approvals with the embedded brand name and channels', async () => {
    const brand = await addBrand(a, 'Rannaghor');
    const id = String(brand.id);
    const chan = `/rest/v1/content_channels?on_conflict=brand_id,platform`;
    await as(a, chan, {
      body: { brand_id: id, platform: 'facebook', handle: 'x' },
      headers: MERGE_MINIMAL,
    });
    await as(a, chan, {
      body: { brand_id: id, platform: 'tiktok', handle: 'y' },
      headers: MERGE_MINIMAL,
    });
    // The backend marks a channel connected; here straight in the table.
    h.server.ctx.db
      .prepare("UPDATE content_channels SET connected = 1 WHERE platform = 'facebook'")
      .run();
    const vids = [
      { topic: 'waiting 1', autopilot: { state: 'waiting', note: '' } },
      { topic: 'scheduled', autopilot: { state: 'scheduled' } },
      { topic: 'none', autopilot: null },
      { topic: 'waiting 2', autopilot: { state: 'waiting' } },
    ];
    for (const v of vids) {
      await as(a, '/rest/v1/content_videos', {
        body: { brand_id: id, hook: '', format: 'short', plan: {}, ...v },
      });
      await h.call('/__test/clock', { body: { advance_ms: 1000 } });
    }
    const path =
      '/rest/v1/content_videos?autopilot->>state=eq.waiting&select=*,content_brands(name,content_channels(platform,connected))&order=created_at.asc&limit=50';
    const rows = list((await as(a, path)).json);
    expect(rows.map((r) => r.topic)).toEqual(['waiting 1', 'waiting 2']);
    expect(rows[0].content_brands).toEqual({
      name: 'Rannaghor',
      content_channels: [
        { platform: 'facebook', connected: true },
        { platform: 'tiktok', connected: false },
      ],
    });
    expect(rows[0].autopilot).toEqual({ state: 'waiting', note: '' });
    expect((await as(b, path)).json).toEqual([]);
    // The same query through the encoded form of ->> gives the same rows.
    const encoded = path.replace('->>', '-%3E%3E');
    expect(list((await as(a, encoded)).json)).toHaveLength(2);
  });
});

describe('ownership', () => {
  it("never shows, changes or deletes another account's rows", async () => {
    const brand = await addBrand(a, 'Mine');
    const id = String(brand.id);
    const path = `/rest/v1/content_brands?id=eq.${id}`;
    expect((await as(b, `${path}&select=*`)).json).toEqual([]);
    expect((await as(b, '/rest/v1/content_brands?select=*&order=created_at')).json).toEqual([]);

    const patch = await as(b, path, {
      method: 'PATCH',
      body: { name: 'Taken' },
      headers: REPRESENTATION,
    });
    expect(patch.status).toBe(200);
    expect(patch.json).toEqual([]);
    const del = await as(b, path, { method: 'DELETE' });
    expect(del.status).toBe(204);
    const still = list((await as(a, `${path}&select=name`)).json);
    expect(still).toEqual([{ name: 'Mine' }]);

    // Moving a row to another owner, or attaching rows to another owner's brand, is refused.
    const move = await as(a, path, { method: 'PATCH', body: { user_id: b.user_id } });
    expect(move.status).toBe(403);
    const attach = await as(b, '/rest/v1/content_videos', { body: { brand_id: id, topic: 'x' } });
    expect(attach.status).toBe(409);
    expect(obj(attach.json).code).toBe('23503');
    const channel = await as(b, '/rest/v1/content_channels?on_conflict=brand_id,platform', {
      body: { brand_id: id, platform: 'facebook', handle: 'x' },
      headers: MERGE_MINIMAL,
    });
    expect(channel.status).toBe(409);

    // Each account sees only its own profile, and cannot make itself the owner.
    const profiles = list((await as(b, '/rest/v1/profiles?select=*')).json);
    expect(profiles.map((p) => p.id)).toEqual([b.user_id]);
    const promote = await as(b, `/rest/v1/profiles?id=eq.${b.user_id}`, {
      method: 'PATCH',
      body: { is_owner: true },
    });
    expect(promote.status).toBe(403);
  });
});

describe('malformed requests', () => {
  it.each([
    ['unknown table', 'GET', '/rest/v1/nothing?select=*', undefined, 404, 'PGRST205'],
    [
      'unknown column in select',
      'GET',
      '/rest/v1/pc_tasks?select=id,nope',
      undefined,
      400,
      '42703',
    ],
    ['unknown column in filter', 'GET', '/rest/v1/pc_tasks?nope=eq.1', undefined, 400, '42703'],
    [
      'unknown column in order',
      'GET',
      '/rest/v1/pc_tasks?order=nope.desc',
      undefined,
      400,
      '42703',
    ],
    ['unknown operator', 'GET', '/rest/v1/pc_tasks?status=like.x', undefined, 400, 'PGRST100'],
    [
      'filter without operator',
      'GET',
      '/rest/v1/pc_tasks?status=queued',
      undefined,
      400,
      'PGRST100',
    ],
    ['bad in list', 'GET', '/rest/v1/pc_tasks?status=in.queued', undefined, 400, 'PGRST100'],
    ['bad limit', 'GET', '/rest/v1/pc_tasks?limit=ten', undefined, 400, 'PGRST100'],
    [
      'bad order direction',
      'GET',
      '/rest/v1/pc_tasks?order=created_at.sideways',
      undefined,
      400,
      'PGRST100',
    ],
    [
      'unbalanced select',
      'GET',
      '/rest/v1/content_videos?select=*,content_brands(name',
      undefined,
      400,
      'PGRST100',
    ],
    [
      'SQL in select',
      'GET',
      '/rest/v1/pc_tasks?select=id;drop table pc_tasks',
      undefined,
      400,
      'PGRST100',
    ],
    ['SQL in order', 'GET', '/rest/v1/pc_tasks?order=id;delete', undefined, 400, 'PGRST100'],
    [
      'unknown embed',
      'GET',
      '/rest/v1/pc_tasks?select=*,content_brands(name)',
      undefined,
      400,
      'PGRST200',
    ],
    [
      'JSON path on a text column',
      'GET',
      '/rest/v1/pc_tasks?text->>a=eq.b',
      undefined,
      400,
      '42883',
    ],
    ['bad boolean', 'GET', '/rest/v1/automations?enabled=eq.maybe', undefined, 400, '22P02'],
    [
      'unknown column in body',
      'POST',
      '/rest/v1/pc_tasks',
      { text: 'x', colour: 'red' },
      400,
      'PGRST204',
    ],
    ['missing required column', 'POST', '/rest/v1/automations', { name: 'x' }, 400, '23502'],
    [
      'bad timestamp',
      'POST',
      '/rest/v1/pc_tasks',
      { text: 'x', created_at: 'yesterday' },
      400,
      '22007',
    ],
    ['bad integer', 'POST', '/rest/v1/owner_inbox', { title: 'x', score: 'high' }, 400, '22P02'],
    [
      'ragged bulk insert',
      'POST',
      '/rest/v1/pc_tasks',
      [{ text: 'a' }, { text: 'b', status: 'queued' }],
      400,
      'PGRST102',
    ],
    [
      'conflict target without a unique key',
      'POST',
      '/rest/v1/pc_tasks?on_conflict=text',
      { text: 'x' },
      400,
      '42P10',
    ],
    ['update without filter', 'PATCH', '/rest/v1/pc_tasks', { status: 'done' }, 400, '21000'],
    ['delete without filter', 'DELETE', '/rest/v1/pc_tasks', undefined, 400, '21000'],
    ['unknown procedure', 'POST', '/rest/v1/rpc/drop_everything', {}, 404, 'PGRST202'],
    [
      'writing diagnostics back',
      'PATCH',
      '/rest/v1/app_diag?kind=eq.x',
      { kind: 'y' },
      403,
      '42501',
    ],
    // Names every JavaScript object has are no columns.
    [
      'built-in name in a filter',
      'GET',
      '/rest/v1/pc_tasks?constructor=eq.1',
      undefined,
      400,
      '42703',
    ],
    ['__proto__ in a filter', 'GET', '/rest/v1/pc_tasks?__proto__=eq.1', undefined, 400, '42703'],
    ['built-in name in order', 'GET', '/rest/v1/pc_tasks?order=toString', undefined, 400, '42703'],
    ['built-in name in select', 'GET', '/rest/v1/pc_tasks?select=valueOf', undefined, 400, '42703'],
    [
      'built-in name as conflict target',
      'POST',
      '/rest/v1/pc_tasks?on_conflict=hasOwnProperty',
      { text: 'x' },
      400,
      '42703',
    ],
    [
      'built-in name in a body',
      'POST',
      '/rest/v1/pc_tasks',
      { text: 'x', valueOf: 1 },
      400,
      'PGRST204',
    ],
    [
      '__proto__ in a body',
      'POST',
      '/rest/v1/pc_tasks',
      JSON.parse('{"text": "x", "__proto__": {"status": "done"}}') as unknown,
      400,
      'PGRST204',
    ],
    [
      'embeds nested three levels deep',
      'GET',
      '/rest/v1/content_brands?select=id,content_channels(id,content_brands(id,content_channels(id)))',
      undefined,
      400,
      'PGRST100',
    ],
  ])('%s', async (_name, method, path, body, status, code) => {
    const r = await as(a, path, { method, body });
    expect(r.status).toBe(status);
    expect(obj(r.json)).toMatchObject({ code });
    expect(Object.keys(obj(r.json)).sort()).toEqual(['code', 'details', 'hint', 'message']);
  });

  it('answers a body that is not JSON with a PostgREST error', async () => {
    const res = await fetch(`${h.base}/rest/v1/pc_tasks`, {
      method: 'POST',
      headers: {
        apikey: h.anonKey,
        authorization: `Bearer ${a.access_token}`,
        'content-type': 'application/json',
      },
      body: '{not json',
    });
    expect(res.status).toBe(400);
    expect(await res.json()).toMatchObject({ code: 'PGRST102' });
  });

  it('refuses JSON nested deeper than any request needs, and answers after it', async () => {
    const deep = '['.repeat(100_000) + ']'.repeat(100_000);
    for (const [path, body] of [
      ['/rest/v1/owner_inbox', `{"title": "x", "data": ${deep}}`],
      ['/rest/v1/rpc/pc_task_claim', `{"p_device": ${deep}}`],
      ['/functions/v1/otp-send', `{"phone": ${deep}}`],
    ]) {
      const res = await fetch(h.base + path, {
        method: 'POST',
        headers: {
          apikey: h.anonKey,
          authorization: `Bearer ${a.access_token}`,
          'content-type': 'application/json',
        },
        body,
      });
      expect(res.status).toBe(400);
    }
    // Sixty levels are still data.
    const nested = JSON.parse('['.repeat(60) + ']'.repeat(60)) as unknown;
    const ok = await as(a, '/rest/v1/owner_inbox', {
      body: { title: 'deep', data: { v: nested } },
      headers: REPRESENTATION,
    });
    expect(ok.status).toBe(201);
  });

  it('answers a long chain of nested embeds at once with a parse error', async () => {
    let select = 'id';
    for (let i = 0; i < 300; i++) {
      select = `id,${i % 2 ? 'content_brands' : 'content_channels'}(${select})`;
    }
    const started = Date.now();
    const r = await as(a, `/rest/v1/content_brands?select=${encodeURIComponent(select)}`);
    expect(r.status).toBe(400);
    expect(obj(r.json).code).toBe('PGRST100');
    expect(Date.now() - started).toBeLessThan(2000);
  });

  it('caps the embedded rows of one request', async () => {
    const db = h.server.ctx.db;
    const brand = await addBrand(a, 'many');
    const addChannels = (n: number) =>
      db.transaction(() => {
        for (let i = 0; i < n; i++) {
          h.server.ctx.rest.insertAs(
            'content_channels',
            { id: a.user_id },
            { brand_id: brand.id, platform: `p${i}-${Math.random()}` },
          );
        }
      })();
    addChannels(6_000);
    // Three sibling embeds of 6000 rows each stay within the budget; four do not.
    const siblings = (n: number) =>
      Array.from({ length: n }, (_, i) => `c${i}:content_channels(id)`).join(',');
    const three = await as(a, `/rest/v1/content_brands?select=id,${siblings(3)}`);
    expect(three.status).toBe(200);
    expect(list(three.json)[0].c2).toHaveLength(6_000);
    const four = await as(a, `/rest/v1/content_brands?select=id,${siblings(4)}`);
    expect(four.status).toBe(400);
    expect(obj(four.json).code).toBe('PGRST100');
  });

  it('treats quotes and SQL in filter values as plain values', async () => {
    await as(a, '/rest/v1/pc_tasks', { body: { text: "it's" } });
    const evil = encodeURIComponent("x' OR '1'='1");
    expect((await as(a, `/rest/v1/pc_tasks?text=eq.${evil}&select=id`)).json).toEqual([]);
    const quoted = await as(
      a,
      `/rest/v1/pc_tasks?text=in.(${encodeURIComponent('"it\'s",other')})&select=text`,
    );
    expect(quoted.json).toEqual([{ text: "it's" }]);
    expect(
      list((await as(a, '/rest/v1/pc_tasks?text=not.eq.nothing&select=id')).json),
    ).toHaveLength(1);
    expect(list((await as(a, '/rest/v1/pc_tasks?answer=is.null&select=id')).json)).toHaveLength(1);
  });
});
