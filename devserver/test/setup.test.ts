// The setup checklist over real HTTP: computed from the account's rows and the server's keys,
// and the test route that replaces it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { PluginFactory } from '../src/plugin';
import { NOTE_NO_FFMPEG, makeSetupPlugin } from '../src/setup/index';
import { type Harness, list, obj, startHarness } from './harness';

const env: Record<string, string> = {
  GEMINI_API_KEY: 'g-key',
  META_APP_ID: '123',
  META_APP_SECRET: '  ',
  CARTESIA_API_KEY: 'c-key',
};

// The integration keys as the key store reports them (the providers whose key is set).
let storedKeys: unknown = {};
// The Drive link as the integrations functions report it.
let driveReply: unknown = { connected: false };
const keyStore: PluginFactory = () => ({
  name: 'keys',
  functions: {
    'integration-keys': () => ({ body: { keys: storedKeys } }),
    'drive-status': () => ({ body: driveReply }),
  },
});

let h: Harness;
let owner: string;
let other: string;

beforeAll(async () => {
  h = await startHarness({ plugins: [makeSetupPlugin({ env, canRender: () => false }), keyStore] });
  owner = (await h.signIn('01711000301')).access_token;
  other = (await h.signIn('01711000302')).access_token;
});
afterAll(async () => h?.close());

const status = (token?: string) =>
  h.call('/functions/v1/setup-status', { method: 'POST', body: {}, token });
const control = (body: unknown) => h.call('/__test/setup-status', { body });
const items = async (token: string) => list(obj((await status(token)).json).items);

describe('setup-status', () => {
  it('reports keys, render, brands, channels and Drive in order from what it holds', async () => {
    expect(await items(owner)).toEqual([
      { key: 'gemini', ok: true },
      // a blank value is not a key
      { key: 'meta', ok: false, note: 'META_APP_SECRET' },
      { key: 'google', ok: false, note: 'GOOGLE_CLIENT_ID, GOOGLE_CLIENT_SECRET' },
      { key: 'tiktok', ok: false, note: 'TIKTOK_CLIENT_KEY, TIKTOK_CLIENT_SECRET' },
      // one voice provider is enough
      { key: 'voiceover', ok: true },
      { key: 'render', ok: false, note: NOTE_NO_FFMPEG },
      { key: 'brands', ok: false },
      { key: 'channels', ok: false },
      { key: 'drive', ok: false },
    ]);
  });

  it("counts only the caller's own brands and connected channels", async () => {
    const rest = (path: string, body: unknown) =>
      h.call(`/rest/v1/${path}`, {
        method: 'POST',
        body,
        token: owner,
        headers: { prefer: 'return=representation' },
      });
    const brand = list((await rest('content_brands', { name: 'রান্না' })).json)[0];
    await rest('content_brands', { name: 'ভ্রমণ' });
    await rest('content_channels', { brand_id: brand.id, platform: 'youtube', connected: false });
    const byKey = async (t: string) => Object.fromEntries((await items(t)).map((i) => [i.key, i]));

    let mine = await byKey(owner);
    expect(mine.brands).toEqual({ key: 'brands', ok: true, note: '২টা ব্র্যান্ড' });
    expect(mine.channels).toEqual({ key: 'channels', ok: false });

    await rest('content_channels', { brand_id: brand.id, platform: 'facebook', connected: true });
    mine = await byKey(owner);
    expect(mine.channels).toEqual({ key: 'channels', ok: true, note: '১টা চ্যানেল যুক্ত' });

    const theirs = await byKey(other);
    expect([theirs.brands.ok, theirs.channels.ok]).toEqual([false, false]);
  });

  it('marks Drive done only when the integrations functions report it linked', async () => {
    const drive = async () => (await items(owner)).find((i) => i.key === 'drive');
    try {
      for (const [reply, ok] of [
        [{ connected: true, account_name: 'owner@gmail.com', last_error: '' }, true],
        [{ connected: 'yes' }, false],
        [null, false],
        [{ connected: false, last_error: 'revoked' }, false],
      ] as const) {
        driveReply = reply;
        expect(await drive(), JSON.stringify(reply)).toEqual({ key: 'drive', ok });
      }
    } finally {
      driveReply = { connected: false };
    }
  });

  it('counts a key saved in the key store; a store reply of the wrong shape counts nothing', async () => {
    const keyed = async () =>
      (await items(owner)).filter((i) => ['meta', 'google', 'tiktok'].includes(i.key as string));
    try {
      storedKeys = {
        meta: { set: true, source: 'app' },
        tiktok: { set: false },
        google_oauth: 'x',
      };
      expect(await keyed()).toEqual([
        { key: 'meta', ok: true },
        { key: 'google', ok: false, note: 'GOOGLE_CLIENT_ID, GOOGLE_CLIENT_SECRET' },
        { key: 'tiktok', ok: false, note: 'TIKTOK_CLIENT_KEY, TIKTOK_CLIENT_SECRET' },
      ]);
      storedKeys = ['meta'];
      expect((await keyed())[0]).toEqual({ key: 'meta', ok: false, note: 'META_APP_SECRET' });
    } finally {
      storedKeys = {};
    }
  });

  it('needs a signed-in caller', async () => {
    expect((await status()).status).toBe(401);
  });

  it('under test answers set items, a body of any shape, or an error, until cleared', async () => {
    expect((await control({ items: [{ key: 'x', ok: true }] })).status).toBe(200);
    expect(obj((await status(owner)).json)).toEqual({ items: [{ key: 'x', ok: true }] });

    await control({ body: { items: 'not a list' } });
    expect(obj((await status(owner)).json)).toEqual({ items: 'not a list' });

    await control({ status: 404 });
    expect((await status(owner)).status).toBe(404);
    await control({ status: 500, message: 'ভাঙা' });
    const failed = await status(owner);
    expect([failed.status, obj(failed.json).message]).toEqual([500, 'ভাঙা']);

    for (const bad of [{ status: 200 }, { status: 'x' }, {}, { items: 'x' }]) {
      expect((await control(bad)).status).toBe(400);
    }
    // a refused control changes nothing
    expect((await status(owner)).status).toBe(500);

    await control({ clear: true });
    expect((await items(owner))[0]).toEqual({ key: 'gemini', ok: true });
  });

  it('the test route needs the test secret', async () => {
    const r = await h.call('/__test/setup-status', { body: { status: 404 }, noSecret: true });
    expect(r.status).toBeGreaterThanOrEqual(400);
    expect((await status(owner)).status).toBe(200);
  });
});
