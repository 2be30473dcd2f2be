// Integrations: the owner's keys (encrypted at rest), sign-in links for a brand's channels and
// for Google Drive through a real authorization-code flow with the stand-in as the provider,
// and each brand's Drive library read from the linked account's simulated Drive in the data
// folder.
//
// POST /functions/v1/integration-keys (signed in)
//   {action: "status"} → {keys}; {action: "set", provider, values} → {keys};
//   {action: "delete", provider, field?} → {keys}; {action: "test", provider} → {ok, message};
//   {action: "voices", provider} → {voices: [{id, name, language, gender}]} (espeak-ng voices).
//   `keys` maps provider → {set, source: "app"|"server", last4, fields?}; never a key.
// POST /functions/v1/channel-connect (signed in) {brand_id, platform} | {provider: "drive"}
//   → {url} of the consent page, or {error: "needs_setup", missing} (as a 400 error when the
//   test switch says so).
// GET /__provider/{meta|google_oauth|tiktok}/authorize: the simulated consent page (Allow, Cancel);
//   it stores nothing. GET /__provider/{...}/allow (its Allow link) issues the code and redirects.
// POST /__provider/{...}/token {code, client_id, client_secret, redirect_uri} → {access_token, account_name}.
// GET /functions/v1/channel-callback?code&state | ?error&state: checks the state (signed by this
//   server, bound to user, brand and platform, 10 minutes, single use), exchanges the code with
//   the saved client id and secret, writes the channel or the Drive link, shows a short page.
// POST /functions/v1/drive-library (signed in) {brand_id, refresh} → {drive, folder, counts, total, scanned_at}.
// POST /functions/v1/drive-status (signed in) {} → {connected, account_name, last_error}.
// Test routes (--test): /__test/integrations {bad?: {provider, on}, needs_setup_error?: bool,
//   account?: {provider, name}}; /__test/drive-put {folder, kind, name, account?} puts a file
//   in the simulated Drive of that Google account (the default one when none is named).
import { randomBytes, randomUUID } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { basename, join } from 'node:path';
import { TEXT_SIGNED_OUT } from '../auth';
import type {
  AuthedUser,
  DevContext,
  FunctionRequest,
  FunctionResult,
  PluginFactory,
} from '../plugin';
import { KEY_SCHEMA, KeyStore, isProvider, loadDataKey } from './keys';

type Rec = Record<string, unknown>;
const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === 'string' ? v : '');

const SCHEMA = `${KEY_SCHEMA}
CREATE TABLE IF NOT EXISTS oauth_states_used (jti TEXT PRIMARY KEY, exp INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS drive_links (
  user_id TEXT PRIMARY KEY, connected INTEGER NOT NULL DEFAULT 0, account_name TEXT,
  last_error TEXT, connected_at TEXT, token TEXT
);
CREATE TABLE IF NOT EXISTS drive_scans (
  brand_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, counts TEXT NOT NULL, total INTEGER NOT NULL,
  scanned_at TEXT NOT NULL
);`;

const PLATFORM_APP: Readonly<Record<string, string>> = {
  facebook: 'meta',
  instagram: 'meta',
  tiktok: 'tiktok',
  youtube: 'google_oauth',
};
const SCOPES: Readonly<Record<string, string>> = {
  meta: 'pages_manage_posts,instagram_content_publish',
  tiktok: 'video.publish',
  google_oauth: 'youtube.upload',
  drive: 'drive.readonly',
};
const APP_NAMES: Readonly<Record<string, string>> = {
  meta: 'Facebook',
  google_oauth: 'Google',
  tiktok: 'TikTok',
};
const PLATFORM_LABELS: Readonly<Record<string, string>> = {
  facebook: 'Facebook পেজ',
  instagram: 'Instagram',
  tiktok: 'TikTok',
  youtube: 'YouTube',
  drive: 'Google Drive',
};
/** Kinds of the Drive library and their folder names in the brand's Drive folder. */
export const DRIVE_KINDS: Readonly<Record<string, string>> = {
  logo: 'লোগো',
  character: 'ক্যারেক্টার',
  sfx: 'সাউন্ড',
  meme: 'মিম',
  music: 'মিউজিক',
  voice: 'কণ্ঠ',
  footage: 'ফুটেজ',
  photo: 'ছবি',
};

export const STATE_TTL_S = 600;
const CODE_TTL_MS = 60_000;
/** Codes waiting for their exchange; each lives a minute, so a few are ever in use. */
const MAX_CODES = 1000;
/** Field sizes of a consent request: far above real ones (the state is a short signed token). */
const MAX_CLIENT_ID = 256;
const MAX_STATE = 2048;
const MAX_SCOPE = 512;
const CALLBACK_PATH = '/functions/v1/channel-callback';
export const DENIED_TEXT = 'অনুমতি দেওয়া হয়নি';

/** The simulated Google account every consent page signs in as unless a test names another. */
const DEFAULT_GOOGLE_ACCOUNT = 'owner@gmail.com';
export const TEXT_BRAND_NOT_FOUND = 'ব্র্যান্ড পাওয়া যায়নি';
export const TEXT_FOLDER_NOT_IN_DRIVE = 'এই ফোল্ডারটা যুক্ত করা Google Drive-এ পাওয়া যায়নি';

/** The folder of one Google account's simulated Drive; null for a name that is no safe folder. */
function driveOf(root: string, account: string): string | null {
  const dir = encodeURIComponent(account);
  return dir === '' || dir === '.' || dir === '..' ? null : join(root, dir);
}

/** A Drive folder id from a link or a bare id; null for anything else (it becomes a path). */
export function driveFolderId(link: string): string | null {
  const t = link.trim();
  const m =
    /^https:\/\/drive\.google\.com\/drive\/(?:u\/\d+\/)?folders\/([^/?#]+)(?:[/?#].*)?$/.exec(t);
  const id = m ? m[1] : t;
  return /^[A-Za-z0-9_-]{10,128}$/.test(id) ? id : null;
}

type Voice = { id: string; name: string; language: string; gender: string };

/** espeak-ng's voices as provider voices; none when it is not installed. */
function espeakVoices(): Voice[] {
  const r = spawnSync('espeak-ng', ['--voices'], { encoding: 'utf8', timeout: 5000 });
  if (r.status !== 0 || typeof r.stdout !== 'string') return [];
  return r.stdout
    .split('\n')
    .slice(1)
    .map((line) => line.trim().split(/\s+/))
    .filter((cols) => cols.length >= 5)
    .map(([, language, ageGender, name, file]) => {
      const g = ageGender.split('/')[1];
      return {
        id: file,
        name: name.replace(/_/g, ' '),
        language,
        gender: g === 'F' ? 'female' : g === 'M' ? 'male' : '',
      };
    });
}

const escapeHtml = (s: string): string =>
  s.replace(
    /[&<>"']/g,
    (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c] ?? c,
  );

function page(res: ServerResponse, status: number, title: string, body: string): void {
  res.writeHead(status, {
    'content-type': 'text/html; charset=utf-8',
    'cache-control': 'no-store',
    'content-security-policy': "default-src 'none'; style-src 'unsafe-inline'",
  });
  res.end(
    `<!doctype html><html lang="bn"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>` +
      `<style>body{font-family:'Noto Sans Bengali',sans-serif;max-width:480px;margin:40px auto;padding:0 16px}a.b{display:inline-block;padding:8px 16px;margin:8px 8px 0 0;border:1px solid #333;border-radius:6px;text-decoration:none}</style>` +
      `</head><body><h1>${escapeHtml(title)}</h1>${body}</body></html>`,
  );
}

async function readBody(req: IncomingMessage): Promise<Rec> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const c of req) {
    size += (c as Buffer).length;
    if (size > 64 * 1024) return {};
    chunks.push(c as Buffer);
  }
  try {
    const v: unknown = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    return isRecord(v) ? v : {};
  } catch {
    return {};
  }
}

function sendJson(res: ServerResponse, status: number, body: unknown): void {
  res.writeHead(status, { 'content-type': 'application/json; charset=utf-8' });
  res.end(JSON.stringify(body));
}

interface IssuedCode {
  provider: string;
  clientId: string;
  redirectUri: string;
  expires: number;
}

export interface IntegrationsOptions {
  /** Where server keys are read; the process environment by default. */
  env?: Readonly<Record<string, string | undefined>>;
}

export function makeIntegrationsPlugin(options: IntegrationsOptions = {}): PluginFactory {
  return (ctx: DevContext) => {
    const env = options.env ?? process.env;
    ctx.db.exec(SCHEMA);
    const keys = new KeyStore(ctx.db, loadDataKey(ctx.dataDir), env, ctx.log);
    const codes = new Map<string, IssuedCode>();
    /** Read once: listing them runs a program that would hold up every request each time. */
    let voices: Voice[] | null = null;
    const badClients = new Set<string>();
    const accounts = new Map<string, string>();
    let needsSetupAsError = false;
    const nowIso = () => new Date(ctx.now()).toISOString();
    const callbackUrl = () => ctx.baseUrl() + CALLBACK_PATH;
    const driveRoot = join(ctx.dataDir, 'drive');

    const fail = (
      status: number,
      error: string,
      message: string,
      extra: Rec = {},
    ): FunctionResult => ({
      status,
      body: { error, message, ...extra },
    });

    const signedIn =
      (fn: (user: AuthedUser, body: Rec) => FunctionResult | Promise<FunctionResult>) =>
      (req: FunctionRequest): FunctionResult | Promise<FunctionResult> =>
        req.user
          ? fn(req.user, isRecord(req.body) ? req.body : {})
          : fail(401, 'unauthorized', TEXT_SIGNED_OUT);

    // ---- keys ----

    const keysFn = signedIn((user, b) => {
      const action = str(b.action);
      if (action === 'status') return { body: { keys: keys.status(user.id) } };
      if (!isProvider(b.provider)) return fail(400, 'invalid_request', 'অজানা সেবা');
      const provider = b.provider;
      if (action === 'set') {
        if (!isRecord(b.values)) return fail(400, 'invalid_request', 'চাবি পাঠানো হয়নি');
        try {
          if (keys.set(user.id, provider, b.values) === 0) {
            return fail(400, 'invalid_request', 'চাবি পাঠানো হয়নি');
          }
        } catch {
          return fail(400, 'invalid_request', 'চাবিটা অনেক লম্বা');
        }
        return { body: { keys: keys.status(user.id) } };
      }
      if (action === 'delete') {
        keys.delete(user.id, provider, typeof b.field === 'string' ? b.field : undefined);
        return { body: { keys: keys.status(user.id) } };
      }
      if (action === 'test') {
        if (keys.missing(user.id, provider).length > 0) {
          return { body: { ok: false, message: 'চাবি বসানো নেই' } };
        }
        return badClients.has(provider)
          ? { body: { ok: false, message: `${provider}: চাবি কাজ করছে না (401)` } }
          : { body: { ok: true, message: 'চাবি ঠিক আছে ✓' } };
      }
      if (action === 'voices') {
        if (provider !== 'elevenlabs' && provider !== 'cartesia') {
          return fail(400, 'invalid_request', 'এই সেবার ভয়েস তালিকা নেই');
        }
        if (keys.missing(user.id, provider).length > 0) {
          return fail(400, 'needs_setup', 'চাবি বসানো নেই', {
            missing: keys.missing(user.id, provider),
          });
        }
        if (badClients.has(provider)) return fail(401, 'bad_key', 'চাবি কাজ করছে না (401)');
        voices ??= espeakVoices();
        return { body: { voices } };
      }
      return fail(400, 'invalid_request', 'অজানা কাজ');
    });

    // ---- connect ----

    const ownBrand = (user: AuthedUser, brandId: string): Rec | undefined =>
      ctx.db
        .prepare('SELECT id, name FROM content_brands WHERE id = ? AND user_id = ?')
        .get(brandId, user.id) as Rec | undefined;

    const connectFn = signedIn((user, b) => {
      const drive = b.provider === 'drive';
      const platform = drive ? 'drive' : str(b.platform);
      const app = drive ? 'google_oauth' : PLATFORM_APP[platform];
      if (!app) return fail(400, 'invalid_request', 'অজানা প্ল্যাটফর্ম');
      const brandId = drive ? '' : str(b.brand_id);
      if (!drive && !ownBrand(user, brandId)) return fail(404, 'not_found', TEXT_BRAND_NOT_FOUND);
      const missing = keys.missing(user.id, app);
      if (missing.length > 0) {
        const body = { error: 'needs_setup', message: 'আগে অ্যাপের চাবি বসান', missing };
        return needsSetupAsError ? { status: 400, body } : { body };
      }
      const state = ctx.signJwt({
        kind: 'channel_state',
        sub: user.id,
        brand: brandId,
        platform,
        provider: app,
        jti: randomUUID(),
        exp: Math.floor(ctx.now() / 1000) + STATE_TTL_S,
      });
      const q = new URLSearchParams({
        client_id: keys.value(user.id, app, Object.keys(keyFields(app))[0]),
        redirect_uri: callbackUrl(),
        response_type: 'code',
        scope: SCOPES[drive ? 'drive' : app],
        state,
      });
      return { body: { url: `${ctx.baseUrl()}/__provider/${app}/authorize?${q}` } };
    });

    function keyFields(app: string): Record<string, string> {
      return app === 'meta'
        ? { app_id: '', app_secret: '' }
        : app === 'tiktok'
          ? { client_key: '', client_secret: '' }
          : { client_id: '', client_secret: '' };
    }

    // ---- the simulated provider ----

    /** The consent request's fields when they are sound, else the page that says why. */
    const consentFields = (
      q: URLSearchParams,
    ): { redirect: string; clientId: string; state: string; scope: string } | string => {
      const redirect = q.get('redirect_uri') ?? '';
      const clientId = q.get('client_id') ?? '';
      const state = q.get('state') ?? '';
      const scope = q.get('scope') ?? '';
      // The registered redirect address is the only one; anything else never gets a code.
      if (redirect !== callbackUrl()) return 'redirect';
      if (clientId === '' || q.get('response_type') !== 'code') return 'request';
      if (clientId.length > MAX_CLIENT_ID || state.length > MAX_STATE || scope.length > MAX_SCOPE)
        return 'request';
      return { redirect, clientId, state, scope };
    };

    const refusedConsent = (res: ServerResponse, why: string): void =>
      why === 'redirect'
        ? page(res, 400, 'ভুল redirect_uri', '<p>এই ঠিকানা অ্যাপে বসানো নেই।</p>')
        : page(res, 400, 'ভুল অনুরোধ', '<p>client_id নেই।</p>');

    // The page itself stores nothing: anyone may open it, as often as they like. A code is
    // made only when the owner presses Allow.
    const authorize = (res: ServerResponse, provider: string, q: URLSearchParams): void => {
      const f = consentFields(q);
      if (typeof f === 'string') return refusedConsent(res, f);
      const consent = new URLSearchParams({
        client_id: f.clientId,
        redirect_uri: f.redirect,
        response_type: 'code',
        state: f.state,
      });
      const allowUrl = `${ctx.baseUrl()}/__provider/${provider}/allow?${consent}`;
      const cancel = `${f.redirect}?${new URLSearchParams({ error: 'access_denied', state: f.state })}`;
      page(
        res,
        200,
        `${APP_NAMES[provider]}-এ লগইন (পরীক্ষার সেবা)`,
        `<p>Orvo চাইছে: <code>${escapeHtml(f.scope)}</code></p>` +
          `<a class="b" id="allow" href="${escapeHtml(allowUrl)}">Allow</a>` +
          `<a class="b" id="cancel" href="${escapeHtml(cancel)}">Cancel</a>`,
      );
    };

    /** Allow: issues a short-lived code and sends the browser on to the redirect address. */
    const allow = (res: ServerResponse, provider: string, q: URLSearchParams): void => {
      const f = consentFields(q);
      if (typeof f === 'string') return refusedConsent(res, f);
      const now = ctx.now();
      for (const [c, issued] of codes) if (issued.expires < now) codes.delete(c);
      // Codes live a minute; past the cap the oldest go first.
      for (const c of codes.keys()) {
        if (codes.size < MAX_CODES) break;
        codes.delete(c);
      }
      const code = randomBytes(16).toString('hex');
      codes.set(code, {
        provider,
        clientId: f.clientId,
        redirectUri: f.redirect,
        expires: now + CODE_TTL_MS,
      });
      res.writeHead(302, {
        location: `${f.redirect}?${new URLSearchParams({ code, state: f.state })}`,
        'cache-control': 'no-store',
      });
      res.end();
    };

    const token = async (
      req: IncomingMessage,
      res: ServerResponse,
      provider: string,
    ): Promise<void> => {
      const b = await readBody(req);
      const issued = codes.get(str(b.code));
      codes.delete(str(b.code));
      if (
        !issued ||
        issued.provider !== provider ||
        issued.expires < ctx.now() ||
        issued.clientId !== str(b.client_id) ||
        issued.redirectUri !== str(b.redirect_uri)
      ) {
        return sendJson(res, 400, {
          error: 'invalid_grant',
          error_description: 'কোড মেলেনি বা পুরোনো',
        });
      }
      if (str(b.client_secret) === '' || badClients.has(provider)) {
        return sendJson(res, 401, { error: 'invalid_client', error_description: 'অ্যাপের চাবি ভুল' });
      }
      const account =
        accounts.get(provider) ??
        (provider === 'google_oauth'
          ? DEFAULT_GOOGLE_ACCOUNT
          : provider === 'meta'
            ? 'Orvo Test Page'
            : '@orvo.test');
      sendJson(res, 200, { access_token: randomBytes(24).toString('hex'), account_name: account });
    };

    // ---- callback ----

    const writeChannel = (user: string, brand: string, platform: string, fields: Rec): void => {
      const now = nowIso();
      const row = ctx.db
        .prepare(
          'SELECT id FROM content_channels WHERE brand_id = ? AND platform = ? AND user_id = ?',
        )
        .get(brand, platform, user) as { id: string } | undefined;
      // A new row starts unconnected unless this write says otherwise.
      const all: Rec = row ? fields : { connected: false, ...fields };
      const cols = Object.keys(all);
      const vals = cols.map((c) => (typeof all[c] === 'boolean' ? (all[c] ? 1 : 0) : all[c]));
      if (row) {
        ctx.db
          .prepare(
            `UPDATE content_channels SET ${cols.map((c) => `"${c}" = ?`).join(', ')}, updated_at = ? WHERE id = ?`,
          )
          .run(...vals, now, row.id);
      } else {
        ctx.db
          .prepare(
            `INSERT INTO content_channels (id, user_id, brand_id, platform, handle, ${cols.map((c) => `"${c}"`).join(', ')}, created_at, updated_at) VALUES (?, ?, ?, ?, '', ${cols.map(() => '?').join(', ')}, ?, ?)`,
          )
          .run(randomUUID(), user, brand, platform, ...vals, now, now);
      }
    };

    const writeDrive = (
      user: string,
      fields: { connected?: boolean; account_name?: string; last_error: string | null },
    ) => {
      ctx.db
        .prepare(
          `INSERT INTO drive_links (user_id, connected, account_name, last_error, connected_at) VALUES (?, ?, ?, ?, ?)
           ON CONFLICT (user_id) DO UPDATE SET
             connected = COALESCE(excluded.connected, drive_links.connected),
             account_name = COALESCE(excluded.account_name, drive_links.account_name),
             last_error = excluded.last_error,
             connected_at = COALESCE(excluded.connected_at, drive_links.connected_at)`,
        )
        .run(
          user,
          fields.connected === undefined ? null : fields.connected ? 1 : 0,
          fields.account_name ?? null,
          fields.last_error,
          fields.connected ? nowIso() : null,
        );
    };

    /** Whether the state's brand is still there (a brand may be deleted while its owner signs in). */
    const stateBrandExists = (s: Rec): boolean =>
      str(s.platform) === 'drive' || ownBrand({ id: str(s.sub) }, str(s.brand)) !== undefined;

    /** Writes the outcome; false when the brand is gone and nothing could be written. */
    const recordResult = (s: Rec, outcome: { account: string } | { error: string }): boolean => {
      const user = str(s.sub);
      const platform = str(s.platform);
      if (platform === 'drive') {
        if ('account' in outcome)
          writeDrive(user, { connected: true, account_name: outcome.account, last_error: null });
        else writeDrive(user, { last_error: outcome.error });
        return true;
      }
      const brand = str(s.brand);
      if (!stateBrandExists(s)) return false;
      // A Facebook page brings the Instagram account linked to it.
      const platforms = platform === 'facebook' ? ['facebook', 'instagram'] : [platform];
      for (const p of platforms) {
        if ('account' in outcome) {
          writeChannel(user, brand, p, {
            connected: true,
            connected_at: nowIso(),
            account_name: outcome.account,
            last_error: null,
          });
        } else if (p === platform) {
          writeChannel(user, brand, p, { last_error: outcome.error });
        }
      }
      return true;
    };

    const brandGone = (res: ServerResponse): void =>
      page(res, 404, 'যুক্ত হয়নি', `<p>${TEXT_BRAND_NOT_FOUND}।</p>`);

    const callback = async (res: ServerResponse, q: URLSearchParams): Promise<void> => {
      const s = ctx.verifyJwt(q.get('state') ?? '');
      const fresh =
        s !== null &&
        s.kind === 'channel_state' &&
        typeof s.jti === 'string' &&
        typeof s.exp === 'number' &&
        s.exp * 1000 > ctx.now();
      if (!s || !fresh)
        return page(res, 400, 'যুক্ত হয়নি', '<p>লিংকটা পুরোনো বা ভুল। অ্যাপ থেকে আবার চাপুন।</p>');
      ctx.db
        .prepare('DELETE FROM oauth_states_used WHERE exp < ?')
        .run(Math.floor(ctx.now() / 1000));
      const first = ctx.db
        .prepare('INSERT OR IGNORE INTO oauth_states_used (jti, exp) VALUES (?, ?)')
        .run(s.jti, s.exp).changes;
      if (first === 0)
        return page(res, 400, 'যুক্ত হয়নি', '<p>এই লিংক আগেই ব্যবহার হয়েছে। অ্যাপ থেকে আবার চাপুন।</p>');
      const label = PLATFORM_LABELS[str(s.platform)] ?? str(s.platform);
      if (!stateBrandExists(s)) return brandGone(res);
      if (q.get('error') !== null || !q.get('code')) {
        if (!recordResult(s, { error: DENIED_TEXT })) return brandGone(res);
        return page(res, 200, 'যুক্ত হয়নি', `<p>${escapeHtml(label)}: ${DENIED_TEXT}।</p>`);
      }
      const app = str(s.provider);
      const [idField, secretField] = Object.keys(keyFields(app));
      let reply: Rec = {};
      let ok = false;
      try {
        const r = await fetch(`${ctx.baseUrl()}/__provider/${app}/token`, {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({
            code: q.get('code'),
            client_id: keys.value(str(s.sub), app, idField),
            client_secret: keys.value(str(s.sub), app, secretField),
            redirect_uri: callbackUrl(),
          }),
        });
        const v: unknown = await r.json();
        reply = isRecord(v) ? v : {};
        ok = r.ok && typeof reply.access_token === 'string';
      } catch {
        reply = { error_description: 'সেবার সাথে যোগাযোগ হয়নি' };
      }
      if (!ok) {
        const error = str(reply.error_description) || str(reply.error) || 'টোকেন পাওয়া যায়নি';
        if (!recordResult(s, { error })) return brandGone(res);
        return page(res, 200, 'যুক্ত হয়নি', `<p>${escapeHtml(label)}: ${escapeHtml(error)}</p>`);
      }
      if (!recordResult(s, { account: str(reply.account_name) })) return brandGone(res);
      page(res, 200, `${label} যুক্ত হয়েছে ✓`, '<p>এই ট্যাব বন্ধ করে Orvo-তে ফিরে যান।</p>');
    };

    const http = async (req: IncomingMessage, res: ServerResponse, url: URL): Promise<boolean> => {
      if (url.pathname === CALLBACK_PATH && req.method === 'GET') {
        await callback(res, url.searchParams);
        return true;
      }
      const m = /^\/__provider\/(meta|google_oauth|tiktok)\/(authorize|allow|token)$/.exec(
        url.pathname,
      );
      if (!m) return false;
      if (m[2] === 'authorize' && req.method === 'GET') authorize(res, m[1], url.searchParams);
      else if (m[2] === 'allow' && req.method === 'GET') allow(res, m[1], url.searchParams);
      else if (m[2] === 'token' && req.method === 'POST') await token(req, res, m[1]);
      else sendJson(res, 405, { error: 'method_not_allowed' });
      return true;
    };

    // ---- Drive ----

    const driveLink = (user: string): Rec => {
      const row = ctx.db
        .prepare('SELECT connected, account_name, last_error FROM drive_links WHERE user_id = ?')
        .get(user) as Rec | undefined;
      return {
        connected: row?.connected === 1,
        account_name: str(row?.account_name),
        last_error: str(row?.last_error),
      };
    };

    const scan = (base: string): { counts: Record<string, number>; total: number } => {
      const counts: Record<string, number> = {};
      let total = 0;
      for (const [kind, dir] of Object.entries(DRIVE_KINDS)) {
        let n = 0;
        try {
          for (const f of readdirSync(join(base, dir))) {
            if (statSync(join(base, dir, f)).isFile()) n += 1;
          }
        } catch {
          n = 0;
        }
        counts[kind] = n;
        total += n;
      }
      return { counts, total };
    };

    const libraryFn = signedIn((user, b) => {
      const brand = ctx.db
        .prepare('SELECT id, drive_folder FROM content_brands WHERE id = ? AND user_id = ?')
        .get(str(b.brand_id), user.id) as Rec | undefined;
      if (!brand) return fail(404, 'not_found', TEXT_BRAND_NOT_FOUND);
      const drive = driveLink(user.id);
      const link = str(brand.drive_folder).trim();
      const folder = link === '' ? null : driveFolderId(link);
      const saved = ctx.db
        .prepare('SELECT counts, total, scanned_at FROM drive_scans WHERE brand_id = ?')
        .get(str(brand.id)) as { counts: string; total: number; scanned_at: string } | undefined;
      const reply = (
        counts: Record<string, number>,
        total: number,
        scannedAt: string | null,
      ): FunctionResult => ({
        body: { drive, folder: link === '' ? null : link, counts, total, scanned_at: scannedAt },
      });
      if (b.refresh !== true) {
        return saved
          ? reply(JSON.parse(saved.counts), saved.total, saved.scanned_at)
          : reply({}, 0, null);
      }
      if (!drive.connected)
        return fail(400, 'needs_setup', 'Google Drive যুক্ত নয়', { missing: ['drive'] });
      if (link === '') return fail(400, 'invalid_request', 'ব্র্যান্ডে Drive ফোল্ডারের লিংক নেই');
      if (!folder) return fail(400, 'invalid_request', 'Drive ফোল্ডারের লিংক বোঝা যায়নি');
      // Only folders of the Google account this owner linked are read, as the real Drive
      // answers only what that account may see.
      const account = driveOf(driveRoot, str(drive.account_name));
      const base = account === null ? null : join(account, folder);
      if (base === null || !existsSync(base)) {
        return fail(404, 'not_found', TEXT_FOLDER_NOT_IN_DRIVE);
      }
      const { counts, total } = scan(base);
      const at = nowIso();
      ctx.db
        .prepare(
          'INSERT INTO drive_scans (brand_id, user_id, counts, total, scanned_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT (brand_id) DO UPDATE SET counts = excluded.counts, total = excluded.total, scanned_at = excluded.scanned_at',
        )
        .run(str(brand.id), user.id, JSON.stringify(counts), total, at);
      return reply(counts, total, at);
    });

    return {
      name: 'integrations',
      functions: {
        'integration-keys': keysFn,
        'channel-connect': connectFn,
        'drive-library': libraryFn,
        'drive-status': signedIn((user) => ({ body: driveLink(user.id) })),
      },
      http,
      testRoutes: {
        integrations: (req) => {
          const b = isRecord(req.body) ? req.body : {};
          if (isRecord(b.bad) && isProvider(b.bad.provider)) {
            if (b.bad.on === false) badClients.delete(b.bad.provider);
            else badClients.add(b.bad.provider);
          }
          if (typeof b.needs_setup_error === 'boolean') needsSetupAsError = b.needs_setup_error;
          if (
            isRecord(b.account) &&
            isProvider(b.account.provider) &&
            typeof b.account.name === 'string'
          ) {
            accounts.set(b.account.provider, b.account.name);
          }
          return { body: { bad: [...badClients], needs_setup_error: needsSetupAsError } };
        },
        'drive-put': (req) => {
          const b = isRecord(req.body) ? req.body : {};
          const folder = driveFolderId(str(b.folder));
          const dir = DRIVE_KINDS[str(b.kind)];
          const name = basename(str(b.name));
          const drive = driveOf(
            driveRoot,
            b.account === undefined ? DEFAULT_GOOGLE_ACCOUNT : str(b.account),
          );
          if (
            !folder ||
            !dir ||
            !drive ||
            name === '' ||
            name.startsWith('.') ||
            name !== str(b.name)
          ) {
            return fail(400, 'invalid_request', 'expected {folder, kind, name, account?}');
          }
          mkdirSync(join(drive, folder, dir), { recursive: true });
          writeFileSync(join(drive, folder, dir, name), 'x');
          return { body: { ok: true } };
        },
      },
      reset: () => {
        ctx.db.exec(
          'DELETE FROM integration_keys; DELETE FROM oauth_states_used; DELETE FROM drive_links; DELETE FROM drive_scans;',
        );
        codes.clear();
        badClients.clear();
        accounts.clear();
        needsSetupAsError = false;
      },
    };
  };
}

export const integrationsPlugin: PluginFactory = makeIntegrationsPlugin();
