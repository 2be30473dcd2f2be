// Keys, channel sign-ins and Drive folders stay with the owner they belong to, and a refused
// part of a request changes nothing, over real HTTP with two accounts.
import { createCipheriv, randomBytes } from 'node:crypto';
import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  TEXT_BRAND_NOT_FOUND,
  TEXT_FOLDER_NOT_IN_DRIVE,
  makeIntegrationsPlugin,
} from '../src/integrations/index';
import { KeyStore } from '../src/integrations/keys';
import { type Harness, list, obj, startHarness } from './harness';

let h: Harness;
let a: { token: string; id: string };
let b: { token: string; id: string };

beforeAll(async () => {
  h = await startHarness({ plugins: [makeIntegrationsPlugin({ env: {} })] });
  const sa = await h.signIn('01711000701');
  const sb = await h.signIn('01711000702');
  a = { token: sa.access_token, id: sa.user_id };
  b = { token: sb.access_token, id: sb.user_id };
});
afterAll(async () => h?.close());

const fn = (name: string, body: unknown, token: string) =>
  h.call(`/functions/v1/${name}`, { method: 'POST', body, token });
const keysOf = async (token: string) =>
  obj(obj((await fn('integration-keys', { action: 'status' }, token)).json).keys);
const setKeys = (token: string, provider: string, values: Record<string, string>) =>
  fn('integration-keys', { action: 'set', provider, values }, token);

async function brand(token: string, fields: Record<string, unknown> = {}): Promise<string> {
  const r = await h.call('/rest/v1/content_brands', {
    token,
    headers: { prefer: 'return=representation' },
    body: { name: 'দোকান', ...fields },
  });
  return String(list(r.json)[0].id);
}

/** Follows the consent page's Allow link; the callback's status and page. */
async function allow(url: string): Promise<{ status: number; page: string }> {
  const html = await (await fetch(url)).text();
  const m = /id="allow" href="([^"]+)"/.exec(html);
  if (!m) throw new Error(html);
  const res = await fetch(m[1].replace(/&amp;/g, '&'));
  return { status: res.status, page: await res.text() };
}

describe('integration keys', () => {
  it('a key row moved to another owner in the database fails to decrypt for them', async () => {
    expect(
      (await setKeys(a.token, 'meta', { app_id: 'A-app-777', app_secret: 'A-sec' })).status,
    ).toBe(200);
    h.server.ctx.db
      .prepare("UPDATE integration_keys SET user_id = ? WHERE user_id = ? AND provider = 'meta'")
      .run(b.id, a.id);
    expect(obj((await keysOf(b.token)).meta)).toMatchObject({
      set: false,
      fields: { app_id: { set: false, last4: '' }, app_secret: { set: false, last4: '' } },
    });
    const brandId = await brand(b.token);
    const connect = obj(
      (await fn('channel-connect', { brand_id: brandId, platform: 'facebook' }, b.token)).json,
    );
    expect(connect).toMatchObject({ error: 'needs_setup' });
    expect(JSON.stringify(connect)).not.toContain('A-app-777');
  });

  it('a field moved to another provider or field fails to decrypt too', async () => {
    await setKeys(a.token, 'tiktok', { client_key: 'tt-key-1234', client_secret: 'tt-sec-5678' });
    h.server.ctx.db
      .prepare(
        "UPDATE integration_keys SET provider = 'elevenlabs', field = 'api_key' WHERE user_id = ? AND provider = 'tiktok' AND field = 'client_secret'",
      )
      .run(a.id);
    expect(obj((await keysOf(a.token)).elevenlabs)).toMatchObject({ set: false });
  });

  it.each([
    ['abc', ''],
    ['abcd', ''],
    ['abcde', 'bcde'],
  ])('the key %s shows "%s" as its last four', async (key, last4) => {
    await setKeys(a.token, 'openai', { api_key: key });
    expect((await keysOf(a.token)).openai).toEqual({ set: true, source: 'app', last4 });
  });

  it('a save with one good and one refused field saves neither', async () => {
    const r = await setKeys(b.token, 'google_oauth', {
      client_id: 'good.apps',
      client_secret: 'x'.repeat(5000),
    });
    expect(r.status).toBe(400);
    expect(obj(r.json).message).toBe('চাবিটা অনেক লম্বা');
    expect(obj((await keysOf(b.token)).google_oauth)).toMatchObject({
      set: false,
      source: '',
      fields: { client_id: { set: false }, client_secret: { set: false } },
    });
  });

  it('keys saved before they were bound to their owner stay readable', () => {
    const db = new Database(':memory:');
    db.exec(`CREATE TABLE integration_keys (user_id TEXT NOT NULL, provider TEXT NOT NULL,
      field TEXT NOT NULL, iv TEXT NOT NULL, tag TEXT NOT NULL, data TEXT NOT NULL,
      last4 TEXT NOT NULL, PRIMARY KEY (user_id, provider, field))`);
    const dataKey = randomBytes(32);
    const put = (user: string, key: string) => {
      const iv = randomBytes(12);
      const c = createCipheriv('aes-256-gcm', dataKey, iv);
      const data = Buffer.concat([c.update(key, 'utf8'), c.final()]);
      db.prepare("INSERT INTO integration_keys VALUES (?, 'gemini', 'api_key', ?, ?, ?, ?)").run(
        user,
        iv.toString('base64'),
        c.getAuthTag().toString('base64'),
        data.toString('base64'),
        key.slice(-4),
      );
    };
    put('u1', 'old-gemini-key-9876');
    put('u2', 'abc');
    const store = new KeyStore(db, dataKey, {});
    expect(store.value('u1', 'gemini', 'api_key')).toBe('old-gemini-key-9876');
    expect(store.status('u1').gemini).toEqual({ set: true, source: 'app', last4: '9876' });
    expect(store.status('u2').gemini).toEqual({ set: true, source: 'app', last4: '' });
    // Bound now: moving the row to another owner makes it unreadable.
    db.prepare("UPDATE integration_keys SET user_id = 'u3' WHERE user_id = 'u1'").run();
    expect(store.value('u3', 'gemini', 'api_key')).toBe('');
    db.close();
  });
});

describe('channel callback', () => {
  it('for a brand deleted after connecting answers the Bangla "brand not found" page', async () => {
    await setKeys(a.token, 'meta', { app_id: 'A-app-888', app_secret: 'A-sec-2' });
    const brandId = await brand(a.token);
    const { url } = obj(
      (await fn('channel-connect', { brand_id: brandId, platform: 'facebook' }, a.token)).json,
    ) as { url: string };
    const del = await h.call(`/rest/v1/content_brands?id=eq.${brandId}`, {
      method: 'DELETE',
      token: a.token,
    });
    expect(del.status).toBeLessThan(300);
    const r = await allow(url);
    expect(r.status).toBe(404);
    expect(r.page).toContain(TEXT_BRAND_NOT_FOUND);
    const rows = h.server.ctx.db
      .prepare('SELECT count(*) AS n FROM content_channels WHERE brand_id = ?')
      .get(brandId) as { n: number };
    expect(rows.n).toBe(0);
  });
});

describe('drive-library', () => {
  const FOLDER = '1ZyXwVuTsRq_ponm-1';

  it('reads only folders of the owner’s own linked Drive', async () => {
    // A links the default account; its folder holds a logo.
    for (const t of [a.token, b.token]) {
      await setKeys(t, 'google_oauth', { client_id: 'cid.apps', client_secret: 'gs' });
    }
    const link = async (token: string, account: string) => {
      await h.call('/__test/integrations', {
        body: { account: { provider: 'google_oauth', name: account } },
      });
      const { url } = obj((await fn('channel-connect', { provider: 'drive' }, token)).json) as {
        url: string;
      };
      expect((await allow(url)).status).toBe(200);
    };
    await link(a.token, 'owner@gmail.com');
    await link(b.token, 'someone@gmail.com');
    await h.call('/__test/drive-put', { body: { folder: FOLDER, kind: 'logo', name: 'a.png' } });
    const mine = await fn(
      'drive-library',
      { brand_id: await brand(a.token, { drive_folder: FOLDER }), refresh: true },
      a.token,
    );
    expect(obj(mine.json)).toMatchObject({ total: 1, counts: { logo: 1 } });
    // B names A's folder in its own brand: its Drive has no such folder.
    const theirs = await fn(
      'drive-library',
      { brand_id: await brand(b.token, { drive_folder: FOLDER }), refresh: true },
      b.token,
    );
    expect(theirs.status).toBe(404);
    expect(obj(theirs.json)).toMatchObject({ message: TEXT_FOLDER_NOT_IN_DRIVE });
    expect(JSON.stringify(theirs.json)).not.toContain('counts');
    // The same folder id in B's own Drive is B's to read.
    await h.call('/__test/drive-put', {
      body: { folder: FOLDER, kind: 'meme', name: 'b.gif', account: 'someone@gmail.com' },
    });
    const own = await fn(
      'drive-library',
      { brand_id: await brand(b.token, { drive_folder: FOLDER }), refresh: true },
      b.token,
    );
    expect(obj(own.json)).toMatchObject({ total: 1, counts: { logo: 0, meme: 1 } });
  });
});
