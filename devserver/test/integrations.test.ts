// Integration keys at rest, the sign-in flow with the stand-in as provider, and the Drive
// library, over real HTTP.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { driveFolderId, makeIntegrationsPlugin } from '../src/integrations/index';
import { type Harness, list, obj, startHarness } from './harness';

let h: Harness;
let token: string;
let other: string;
let brandId: string;
const SECRET = 'sk-DISTINCT-7f3a9c2e51b8';

beforeAll(async () => {
  h = await startHarness({
    plugins: [makeIntegrationsPlugin({ env: { GEMINI_API_KEY: 'server-gemini' } })],
  });
  token = (await h.signIn('01711000501')).access_token;
  other = (await h.signIn('01711000502')).access_token;
  const made = await h.call('/rest/v1/content_brands', {
    method: 'POST',
    token,
    headers: { prefer: 'return=representation' },
    body: {
      name: 'Rannaghor',
      drive_folder: 'https://drive.google.com/drive/folders/1AbCdEfGhIjK_lm-9',
    },
  });
  brandId = String(list(made.json)[0].id);
});
afterAll(async () => h?.close());

const fn = (name: string, body: unknown, t = token) =>
  h.call(`/functions/v1/${name}`, { method: 'POST', body, token: t });
const keysOf = async (body: unknown, t = token) =>
  obj(obj((await fn('integration-keys', body, t)).json).keys);

describe('integration keys', () => {
  it('stores an app key encrypted; replies, logs and the database hold only its last four', async () => {
    const keys = await keysOf({
      action: 'set',
      provider: 'elevenlabs',
      values: { api_key: `  ${SECRET} ` },
    });
    expect(keys.elevenlabs).toEqual({
      set: true,
      source: 'app',
      last4: '51b8',
    });
    expect(keys.gemini).toEqual({ set: true, source: 'server', last4: '' });
    expect(keys.cartesia).toEqual({ set: false, source: '', last4: '' });
    // another account sees nothing of it
    expect(obj(await keysOf({ action: 'status' }, other)).elevenlabs).toMatchObject({ set: false });
    const dataDir = h.server.ctx.dataDir;
    // The database with its write-ahead log, whatever is not yet merged.
    for (const f of readdirSync(dataDir).filter((n) => n.startsWith('devserver.sqlite'))) {
      expect(readFileSync(join(dataDir, f)).includes(SECRET)).toBe(false);
    }
    expect(h.lines.join('\n')).not.toContain(SECRET);
    expect(statSync(join(dataDir, 'integration-keys.key')).mode & 0o777).toBe(0o600);
  });

  it('one field of two keeps the other; delete removes only app keys', async () => {
    let keys = await keysOf({
      action: 'set',
      provider: 'meta',
      values: { app_id: '123456', app_secret: '  ' },
    });
    expect(keys.meta).toMatchObject({
      set: false,
      source: 'app',
      fields: { app_id: { set: true, source: 'app', last4: '3456' }, app_secret: { set: false } },
    });
    keys = await keysOf({ action: 'delete', provider: 'meta' });
    expect(obj(keys.meta).set).toBe(false);
    expect(obj(obj(keys.meta).fields).app_id).toMatchObject({ set: false });
    expect(
      (await fn('integration-keys', { action: 'set', provider: 'nope', values: {} })).status,
    ).toBe(400);
  });

  it('test asks the provider; a key marked bad fails; voices come from espeak-ng', async () => {
    expect(
      obj((await fn('integration-keys', { action: 'test', provider: 'elevenlabs' })).json),
    ).toMatchObject({ ok: true });
    await h.call('/__test/integrations', { body: { bad: { provider: 'elevenlabs', on: true } } });
    expect(
      obj((await fn('integration-keys', { action: 'test', provider: 'elevenlabs' })).json).ok,
    ).toBe(false);
    await h.call('/__test/integrations', { body: { bad: { provider: 'elevenlabs', on: false } } });
    const voices = list(
      obj((await fn('integration-keys', { action: 'voices', provider: 'elevenlabs' })).json).voices,
    );
    expect(voices.find((v) => v.language === 'bn')).toMatchObject({
      id: 'inc/bn',
      name: 'Bengali',
    });
    expect((await fn('integration-keys', { action: 'voices', provider: 'cartesia' })).status).toBe(
      400,
    );
  });
});

/** Follows a consent page's link (Allow or Cancel) to the callback; its page text. */
async function consent(
  url: string,
  choice: 'allow' | 'cancel',
): Promise<{ callback: string; page: string }> {
  const html = await (await fetch(url)).text();
  const m = new RegExp(`id="${choice}" href="([^"]+)"`).exec(html);
  if (!m) throw new Error(html);
  const callback = m[1].replace(/&amp;/g, '&');
  return { callback, page: await (await fetch(callback)).text() };
}

const channels = async () =>
  list((await h.call(`/rest/v1/content_channels?brand_id=eq.${brandId}&select=*`, { token })).json);

describe('channel sign-in', () => {
  it('needs the app keys first: in the reply, or as a 400 when switched', async () => {
    const r = await fn('channel-connect', { brand_id: brandId, platform: 'youtube' });
    expect(obj(r.json)).toMatchObject({
      error: 'needs_setup',
      missing: ['GOOGLE_CLIENT_ID', 'GOOGLE_CLIENT_SECRET'],
    });
    await h.call('/__test/integrations', { body: { needs_setup_error: true } });
    const e = await fn('channel-connect', { brand_id: brandId, platform: 'youtube' });
    expect(e.status).toBe(400);
    expect(obj(e.json).missing).toEqual(['GOOGLE_CLIENT_ID', 'GOOGLE_CLIENT_SECRET']);
    await h.call('/__test/integrations', { body: { needs_setup_error: false } });
    expect(
      (await fn('channel-connect', { brand_id: brandId, platform: 'youtube' }, other)).status,
    ).toBe(404);
  });

  it('Allow connects Facebook and its Instagram; the state cannot be replayed or altered', async () => {
    await keysOf({
      action: 'set',
      provider: 'meta',
      values: { app_id: '987654', app_secret: 'meta-secret-1' },
    });
    const { url } = obj(
      (await fn('channel-connect', { brand_id: brandId, platform: 'facebook' })).json,
    ) as { url: string };
    expect(url).toMatch(/\/__provider\/meta\/authorize\?client_id=987654&redirect_uri=/);
    const { callback, page } = await consent(url, 'allow');
    expect(page).toContain('Facebook পেজ যুক্ত হয়েছে ✓');
    const rows = await channels();
    for (const p of ['facebook', 'instagram']) {
      expect(rows.find((c) => c.platform === p)).toMatchObject({
        connected: true,
        account_name: 'Orvo Test Page',
      });
    }
    expect(await (await fetch(callback)).text()).toContain('আগেই ব্যবহার হয়েছে');
    const second = obj(
      (await fn('channel-connect', { brand_id: brandId, platform: 'tiktok' })).json,
    );
    expect(second.error).toBe('needs_setup');
    const again = obj(
      (await fn('channel-connect', { brand_id: brandId, platform: 'facebook' })).json,
    ) as { url: string };
    const state = new URL(again.url).searchParams.get('state') ?? '';
    const [head, body, sig] = state.split('.');
    const forged = JSON.parse(Buffer.from(body, 'base64url').toString());
    forged.brand = 'someone-else';
    const altered = [head, Buffer.from(JSON.stringify(forged)).toString('base64url'), sig].join(
      '.',
    );
    const res = await fetch(
      `${h.base}/functions/v1/channel-callback?code=x&state=${encodeURIComponent(altered)}`,
    );
    expect(res.status).toBe(400);
  });

  it('Cancel writes the error; an unknown redirect address never gets a code', async () => {
    await keysOf({
      action: 'set',
      provider: 'tiktok',
      values: { client_key: 'awkey1', client_secret: 'tt-secret' },
    });
    const { url } = obj(
      (await fn('channel-connect', { brand_id: brandId, platform: 'tiktok' })).json,
    ) as { url: string };
    const { page } = await consent(url, 'cancel');
    expect(page).toContain('যুক্ত হয়নি');
    expect((await channels()).find((c) => c.platform === 'tiktok')).toMatchObject({
      connected: false,
      last_error: 'অনুমতি দেওয়া হয়নি',
    });
    const evil = new URL(url);
    evil.searchParams.set('redirect_uri', 'http://evil.example/cb');
    const r = await fetch(evil);
    expect(r.status).toBe(400);
    expect(await r.text()).not.toContain('code=');
  });
});

describe('Drive', () => {
  it.each([
    ['https://drive.google.com/drive/folders/1AbCdEfGhIjK_lm-9?usp=sharing', '1AbCdEfGhIjK_lm-9'],
    ['1AbCdEfGhIjK_lm-9', '1AbCdEfGhIjK_lm-9'],
    ['../../etc/passwd', null],
    ['https://drive.google.com/drive/folders/..%2F..%2Fx', null],
    ['https://evil.example/drive/folders/1AbCdEfGhIjK_lm-9', null],
  ])('folder id of %s', (link, id) => {
    expect(driveFolderId(link)).toBe(id);
  });

  it('connects read-only, then counts files put into the simulated Drive', async () => {
    await keysOf({
      action: 'set',
      provider: 'google_oauth',
      values: { client_id: 'cid.apps', client_secret: 'gs' },
    });
    const before = obj((await fn('drive-library', { brand_id: brandId, refresh: true })).json);
    expect(before.error).toBe('needs_setup');
    const { url } = obj((await fn('channel-connect', { provider: 'drive' })).json) as {
      url: string;
    };
    expect(new URL(url).searchParams.get('scope')).toBe('drive.readonly');
    expect((await consent(url, 'allow')).page).toContain('Google Drive যুক্ত হয়েছে ✓');
    for (const [kind, name] of [
      ['logo', 'logo.png'],
      ['meme', 'a.gif'],
      ['meme', 'b.gif'],
    ]) {
      await h.call('/__test/drive-put', { body: { folder: '1AbCdEfGhIjK_lm-9', kind, name } });
    }
    const lib = obj((await fn('drive-library', { brand_id: brandId, refresh: true })).json);
    expect(lib.drive).toEqual({ connected: true, account_name: 'owner@gmail.com', last_error: '' });
    expect(obj(lib.counts)).toMatchObject({ logo: 1, meme: 2, music: 0 });
    expect(lib.total).toBe(3);
    const silent = obj((await fn('drive-library', { brand_id: brandId })).json);
    expect(silent.total).toBe(3);
  });
});
