// Leads from automations never touch the rows the server files itself (the manager's daily
// brief, content approvals) nor any other kind of row, over real HTTP.
import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { INBOX_ADD_PATH, createBusinessPlugin } from '../src/business/index';
import { TEXT_SERVER_SOURCE } from '../src/business/inbox';
import { createTableSql, findTable, migrateKey } from '../src/tables';
import { type Harness, list, obj, startHarness } from './harness';

let h: Harness;
let token: string;
let key: string;

beforeAll(async () => {
  h = await startHarness({ plugins: [createBusinessPlugin({ upstream: null, tickMs: 20 })] });
  // The first account of a fresh stand-in is the owner, who gets the daily brief.
  token = (await h.signIn('01711000601')).access_token;
  key = obj((await h.call('/__test/inbox-key', { body: { phone: '01711000601' } })).json)
    .key as string;
});
afterAll(async () => h?.close());

async function post(items: unknown[]) {
  const res = await fetch(h.base + INBOX_ADD_PATH, {
    method: 'POST',
    headers: { 'x-inbox-key': key, 'content-type': 'application/json' },
    body: JSON.stringify({ items }),
  });
  return { status: res.status, json: obj(await res.json()) };
}

const rows = async (filter: string) =>
  list((await h.call(`/rest/v1/owner_inbox?select=*&${filter}`, { token })).json);

async function waitFor<T>(read: () => Promise<T>, ok: (v: T) => boolean): Promise<T> {
  const end = Date.now() + 3000;
  let v = await read();
  while (!ok(v) && Date.now() < end) {
    await new Promise((r) => setTimeout(r, 25));
    v = await read();
  }
  return v;
}

describe('lead kinds', () => {
  it.each([['manager'], ['content']])(
    'a lead cannot claim the server’s own source %s',
    async (source) => {
      const r = await post([{ source, external_id: 'brief-2026-03-10', title: 'জাল রিপোর্ট' }]);
      expect(r.status).toBe(400);
      expect(String(r.json.message)).toContain(TEXT_SERVER_SOURCE);
      expect(await rows(`source=eq.${source}`)).toEqual([]);
    },
  );

  it('a lead never matches a row of another kind with the same ids', async () => {
    const own = await h.call('/rest/v1/owner_inbox', {
      token,
      headers: { prefer: 'return=representation' },
      body: { kind: 'report', source: 'orvo-leads', external_id: 'e-1', title: 'নিজের নোট' },
    });
    expect(own.status).toBe(201);
    const r = await post([{ source: 'orvo-leads', external_id: 'e-1', title: 'নতুন লিড' }]);
    expect(r.json).toMatchObject({ added: 1, updated: 0 });
    const both = await rows('external_id=eq.e-1&order=created_at.asc');
    expect(both.map((x) => [x.kind, x.title])).toEqual([
      ['report', 'নিজের নোট'],
      ['lead', 'নতুন লিড'],
    ]);
    // Sent again, the lead merges with itself only.
    const again = await post([{ source: 'orvo-leads', external_id: 'e-1', title: 'আবার' }]);
    expect(again.json).toMatchObject({ added: 0, updated: 1 });
    expect((await rows('external_id=eq.e-1&kind=eq.report'))[0].title).toBe('নিজের নোট');
  });

  it('a lead row with the brief’s ids, as an older stand-in let in, does not stop the brief', async () => {
    // 2026-03-10 07:29 in Dhaka is 01:29 UTC.
    await h.call('/__test/clock', { body: { set_ms: Date.UTC(2026, 2, 10, 1, 29), freeze: true } });
    // The schedule must see 07:29 before the clock passes 07:30, as it would in real time.
    await new Promise((r) => setTimeout(r, 150));
    const u = h.server.ctx.db.prepare('SELECT id FROM profiles LIMIT 1').get() as { id: string };
    h.server.ctx.rest.insertAs(
      'owner_inbox',
      { id: u.id },
      { kind: 'lead', source: 'manager', external_id: 'brief-2026-03-10', title: 'জাল' },
    );
    await h.call('/__test/clock', { body: { advance_ms: 120_000 } });
    const briefs = await waitFor(
      () => rows('kind=eq.report&source=eq.manager'),
      (l) => l.length > 0,
    );
    expect(briefs).toHaveLength(1);
    expect(briefs[0]).toMatchObject({
      external_id: 'brief-2026-03-10',
      title: 'সকালের রিপোর্ট — 2026-03-10',
    });
  });

  it('moves an inbox made with the old unique set to one per kind, rows kept', () => {
    const db = new Database(':memory:');
    const t = findTable('owner_inbox')!;
    db.exec(createTableSql({ ...t, unique: [['user_id', 'source', 'external_id']] }));
    db.prepare(
      `INSERT INTO owner_inbox (id, user_id, kind, source, external_id, title, status, data, created_at, updated_at)
       VALUES ('r1', 'u1', 'report', 'manager', 'brief-1', 'রিপোর্ট', 'new', '{}', 'x', 'x')`,
    ).run();
    migrateKey(db, t);
    db.prepare(
      `INSERT INTO owner_inbox (id, user_id, kind, source, external_id, title, status, data, created_at, updated_at)
       VALUES ('l1', 'u1', 'lead', 'manager', 'brief-1', 'লিড', 'new', '{}', 'x', 'x')`,
    ).run();
    expect(db.prepare('SELECT id FROM owner_inbox ORDER BY id').all()).toEqual([
      { id: 'l1' },
      { id: 'r1' },
    ]);
    db.close();
  });
});
