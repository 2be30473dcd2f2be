// The owner's setup checklist as the stand-in sees it.
//
// POST /functions/v1/setup-status (signed in) {} → {items: [{key, ok, note?}]}, in the order
//   gemini, meta, google, tiktok, voiceover, render, brands, channels, drive. Keys count as held
//   when the stand-in's environment has them or its integration-keys function reports the
//   provider's key as set (a note names the variables still missing); render when ffmpeg
//   runs; brands and channels from the caller's own rows; drive when the integrations'
//   drive-status reports the caller's Google Drive linked.
// Test route (--test only, POST):
//   /__test/setup-status {items?} | {body?} | {status, message?} | {clear: true}: answer these
//     items, this body as it is (any shape), or this error status from now on; clear goes back
//     to the computed checklist.
import { spawnSync } from 'node:child_process';
import { TEXT_SIGNED_OUT } from '../auth';
import { isRecord } from '../jwt';
import type { AuthedUser, DevContext, FunctionResult, PluginFactory } from '../plugin';

export interface SetupItem {
  key: string;
  ok: boolean;
  note?: string;
}

/**
 * Setup keys: held when every server variable of the group is set (any one for `any`), or when
 * one of its providers has a key in the integration-keys store.
 */
export const KEY_GROUPS: readonly {
  key: string;
  names: readonly string[];
  providers: readonly string[];
  any?: true;
}[] = [
  { key: 'gemini', names: ['GEMINI_API_KEY'], providers: ['gemini'] },
  { key: 'meta', names: ['META_APP_ID', 'META_APP_SECRET'], providers: ['meta'] },
  {
    key: 'google',
    names: ['GOOGLE_CLIENT_ID', 'GOOGLE_CLIENT_SECRET'],
    providers: ['google_oauth'],
  },
  { key: 'tiktok', names: ['TIKTOK_CLIENT_KEY', 'TIKTOK_CLIENT_SECRET'], providers: ['tiktok'] },
  // Either voice provider is enough for video voice-overs.
  {
    key: 'voiceover',
    names: ['ELEVENLABS_API_KEY', 'CARTESIA_API_KEY'],
    providers: ['elevenlabs', 'cartesia'],
    any: true,
  },
];

/** Providers whose key the integration-keys function reports as set; none when it is absent. */
async function providersWithKeys(ctx: DevContext, user: AuthedUser): Promise<Set<string>> {
  const held = new Set<string>();
  try {
    const r = await ctx.callFunction('integration-keys', user, { action: 'status' });
    const keys = (r.status ?? 200) === 200 && isRecord(r.body) ? r.body.keys : undefined;
    if (isRecord(keys)) {
      for (const [provider, state] of Object.entries(keys)) {
        if (isRecord(state) && state.set === true) held.add(provider);
      }
    }
  } catch {
    // no key store: the environment alone decides
  }
  return held;
}

/** Whether the account's Google Drive is linked, as the integrations functions know it. */
async function driveLinked(ctx: DevContext, user: AuthedUser): Promise<boolean> {
  try {
    const r = await ctx.callFunction('drive-status', user, {});
    return (r.status ?? 200) === 200 && isRecord(r.body) && r.body.connected === true;
  } catch {
    return false; // no integrations functions: nothing is linked
  }
}

export interface SetupPluginOptions {
  /** Where server keys are read; the process environment by default. */
  env?: Readonly<Record<string, string | undefined>>;
  /** Whether videos can be rendered here; by default whether `ffmpeg -version` runs. */
  canRender?: () => boolean;
}

export const NOTE_NO_FFMPEG = 'এই কম্পিউটারে ffmpeg নেই';

const bn = (n: number): string => String(n).replace(/[0-9]/g, (d) => '০১২৩৪৫৬৭৮৯'[Number(d)]);

function ffmpegRuns(): boolean {
  const r = spawnSync(process.env.ORVO_FFMPEG || 'ffmpeg', ['-version'], {
    stdio: 'ignore',
    timeout: 5000,
  });
  return r.status === 0;
}

const count = (ctx: DevContext, sql: string, user: AuthedUser): number =>
  (ctx.db.prepare(sql).get(user.id) as { n: number }).n;

/** The checklist computed from what the stand-in holds for this account. */
export function computeItems(
  ctx: DevContext,
  user: AuthedUser,
  env: Readonly<Record<string, string | undefined>>,
  canRender: boolean,
  providers: ReadonlySet<string> = new Set(),
  drive = false,
): SetupItem[] {
  const held = (name: string) => (env[name] ?? '').trim() !== '';
  const items: SetupItem[] = KEY_GROUPS.map(({ key, names, providers: own, any }) => {
    const missing = names.filter((n) => !held(n));
    const ok =
      own.some((p) => providers.has(p)) ||
      (any ? missing.length < names.length : missing.length === 0);
    return ok ? { key, ok } : { key, ok, note: missing.join(', ') };
  });
  items.push(
    canRender ? { key: 'render', ok: true } : { key: 'render', ok: false, note: NOTE_NO_FFMPEG },
  );
  const brands = count(ctx, 'SELECT count(*) AS n FROM content_brands WHERE user_id = ?', user);
  items.push(
    brands > 0
      ? { key: 'brands', ok: true, note: `${bn(brands)}টা ব্র্যান্ড` }
      : { key: 'brands', ok: false },
  );
  const channels = count(
    ctx,
    'SELECT count(*) AS n FROM content_channels WHERE user_id = ? AND connected = 1',
    user,
  );
  items.push(
    channels > 0
      ? { key: 'channels', ok: true, note: `${bn(channels)}টা চ্যানেল যুক্ত` }
      : { key: 'channels', ok: false },
  );
  items.push({ key: 'drive', ok: drive });
  return items;
}

type Override = { kind: 'body'; body: unknown } | { kind: 'fail'; status: number; message: string };

export function makeSetupPlugin(options: SetupPluginOptions = {}): PluginFactory {
  return (ctx) => {
    const env = options.env ?? process.env;
    let renders: boolean | null = null;
    const canRender = () => (renders ??= (options.canRender ?? ffmpegRuns)());
    let override: Override | null = null;

    const status = async (req: { user: AuthedUser | null }): Promise<FunctionResult> => {
      if (!req.user)
        return { status: 401, body: { error: 'unauthorized', message: TEXT_SIGNED_OUT } };
      if (override?.kind === 'fail') {
        return { status: override.status, body: { error: 'error', message: override.message } };
      }
      if (override?.kind === 'body') return { body: override.body };
      const [providers, drive] = await Promise.all([
        providersWithKeys(ctx, req.user),
        driveLinked(ctx, req.user),
      ]);
      return { body: { items: computeItems(ctx, req.user, env, canRender(), providers, drive) } };
    };

    const control = (req: { body: unknown }): FunctionResult => {
      const b = isRecord(req.body) ? req.body : {};
      if (b.clear === true) {
        override = null;
      } else if (b.status !== undefined) {
        const code = Number(b.status);
        if (!Number.isInteger(code) || code < 400 || code > 599) {
          return { status: 400, body: { error: 'status must be 400-599' } };
        }
        override = {
          kind: 'fail',
          status: code,
          message: typeof b.message === 'string' ? b.message : 'setup-status failed',
        };
      } else if ('body' in b) {
        override = { kind: 'body', body: b.body };
      } else if (Array.isArray(b.items)) {
        override = { kind: 'body', body: { items: b.items } };
      } else {
        return { status: 400, body: { error: 'give items, body, status or clear' } };
      }
      return { body: { ok: true } };
    };

    return {
      name: 'setup',
      functions: { 'setup-status': status },
      testRoutes: { 'setup-status': control },
      reset: () => {
        override = null;
      },
    };
  };
}

export const setupPlugin: PluginFactory = makeSetupPlugin();
