// The owner's integration keys, encrypted at rest with AES-256-GCM. The data key lives in a
// file of the data folder that only the stand-in's user can read; replies carry only whether a
// key is set, where it comes from and its last four characters, never the key.
import { createCipheriv, createDecipheriv, randomBytes } from 'node:crypto';
import { chmodSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type Database from 'better-sqlite3';

/** Providers and their fields, each with the server variable that may hold it. */
export const PROVIDERS: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  gemini: { api_key: 'GEMINI_API_KEY' },
  anthropic: { api_key: 'ANTHROPIC_API_KEY' },
  openai: { api_key: 'OPENAI_API_KEY' },
  elevenlabs: { api_key: 'ELEVENLABS_API_KEY' },
  cartesia: { api_key: 'CARTESIA_API_KEY' },
  higgsfield: { api_key: 'HIGGSFIELD_API_KEY' },
  meta: { app_id: 'META_APP_ID', app_secret: 'META_APP_SECRET' },
  google_oauth: { client_id: 'GOOGLE_CLIENT_ID', client_secret: 'GOOGLE_CLIENT_SECRET' },
  tiktok: { client_key: 'TIKTOK_CLIENT_KEY', client_secret: 'TIKTOK_CLIENT_SECRET' },
};

export const isProvider = (p: unknown): p is string =>
  typeof p === 'string' && Object.hasOwn(PROVIDERS, p);

export const KEY_SCHEMA = `
CREATE TABLE IF NOT EXISTS integration_keys (
  user_id TEXT NOT NULL,
  provider TEXT NOT NULL,
  field TEXT NOT NULL,
  iv TEXT NOT NULL,
  tag TEXT NOT NULL,
  data TEXT NOT NULL,
  last4 TEXT NOT NULL,
  bound INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (user_id, provider, field)
);`;

export const MAX_KEY_CHARS = 4096;
const DATA_KEY_FILE = 'integration-keys.key';

/** The data key: made once (32 random bytes) in a file readable by the owner only. */
export function loadDataKey(dataDir: string): Buffer {
  const file = join(dataDir, DATA_KEY_FILE);
  if (!existsSync(file)) {
    try {
      writeFileSync(file, randomBytes(32), { mode: 0o600, flag: 'wx' });
    } catch (err) {
      // Another process made it first: use theirs.
      if ((err as NodeJS.ErrnoException).code !== 'EEXIST') throw err;
    }
  }
  chmodSync(file, 0o600);
  const key = readFileSync(file);
  if (key.length !== 32) throw new Error(`${file} must hold 32 bytes`);
  return key;
}

/** A key's last four characters to show; nothing for a key that short, it would be all of it. */
export const lastFour = (key: string): string => (key.length > 4 ? key.slice(-4) : '');

/**
 * What a row's encryption is bound to: a row moved to another owner, provider or field in the
 * database fails to decrypt instead of handing over someone else's key.
 */
const boundTo = (userId: string, provider: string, field: string): Buffer =>
  Buffer.from(JSON.stringify(['orvo-integration-key', userId, provider, field]), 'utf8');

interface KeyRow {
  user_id: string;
  provider: string;
  field: string;
  iv: string;
  tag: string;
  data: string;
  bound: number;
}

export interface FieldState {
  set: boolean;
  source: 'app' | 'server' | '';
  last4: string;
}

export interface ProviderState extends FieldState {
  fields?: Record<string, FieldState>;
}

type Env = Readonly<Record<string, string | undefined>>;

export class KeyStore {
  constructor(
    private readonly db: Database.Database,
    private readonly dataKey: Buffer,
    private readonly env: Env,
    private readonly log: (line: string) => void = () => {},
  ) {
    this.bindOlderRows();
  }

  private encrypt(
    plain: string,
    aad: Buffer,
  ): { iv: string; tag: string; data: string; bound: number } {
    const iv = randomBytes(12);
    const c = createCipheriv('aes-256-gcm', this.dataKey, iv);
    c.setAAD(aad);
    const data = Buffer.concat([c.update(plain, 'utf8'), c.final()]);
    return {
      iv: iv.toString('base64'),
      tag: c.getAuthTag().toString('base64'),
      data: data.toString('base64'),
      bound: 1,
    };
  }

  /** The key in the clear, or null when the row does not decrypt as the row it claims to be. */
  private decrypt(row: KeyRow, aad: Buffer | null): string | null {
    try {
      const d = createDecipheriv('aes-256-gcm', this.dataKey, Buffer.from(row.iv, 'base64'));
      if (aad) d.setAAD(aad);
      d.setAuthTag(Buffer.from(row.tag, 'base64'));
      return Buffer.concat([d.update(Buffer.from(row.data, 'base64')), d.final()]).toString('utf8');
    } catch {
      return null;
    }
  }

  private open(row: KeyRow): string | null {
    return row.bound === 1
      ? this.decrypt(row, boundTo(row.user_id, row.provider, row.field))
      : null;
  }

  /**
   * Rows saved before keys were bound to their owner are encrypted again, bound to the owner
   * they are stored under, so they stay readable; a row that does not decrypt is left unread.
   */
  private bindOlderRows(): void {
    const cols = this.db.prepare('PRAGMA table_info(integration_keys)').all() as {
      name: string;
    }[];
    if (!cols.some((c) => c.name === 'bound')) {
      this.db.exec('ALTER TABLE integration_keys ADD COLUMN bound INTEGER NOT NULL DEFAULT 0');
    }
    const older = this.db
      .prepare('SELECT * FROM integration_keys WHERE bound = 0')
      .all() as KeyRow[];
    const put = this.db.prepare(
      'UPDATE integration_keys SET iv = ?, tag = ?, data = ?, last4 = ?, bound = 1 WHERE user_id = ? AND provider = ? AND field = ?',
    );
    this.db.transaction(() => {
      for (const row of older) {
        const plain = this.decrypt(row, null);
        if (plain === null) {
          this.log(`integration keys: a stored ${row.provider} key does not decrypt; left unread`);
          continue;
        }
        const e = this.encrypt(plain, boundTo(row.user_id, row.provider, row.field));
        put.run(e.iv, e.tag, e.data, lastFour(plain), row.user_id, row.provider, row.field);
      }
    })();
  }

  /**
   * Saves the given fields (unknown fields and blank values are ignored), all or none: a field
   * that is refused keeps the others from being saved too. The count saved.
   */
  set(userId: string, provider: string, values: Record<string, unknown>): number {
    const fields = PROVIDERS[provider];
    const put = this.db.prepare(
      'INSERT INTO integration_keys (user_id, provider, field, iv, tag, data, last4, bound) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, provider, field) DO UPDATE SET iv = excluded.iv, tag = excluded.tag, data = excluded.data, last4 = excluded.last4, bound = excluded.bound',
    );
    const keys: [string, string][] = [];
    for (const field of Object.keys(fields)) {
      const v = values[field];
      if (typeof v !== 'string' || v.trim() === '') continue;
      const key = v.trim();
      if (key.length > MAX_KEY_CHARS) throw new RangeError('key too long');
      keys.push([field, key]);
    }
    this.db.transaction(() => {
      for (const [field, key] of keys) {
        const e = this.encrypt(key, boundTo(userId, provider, field));
        put.run(userId, provider, field, e.iv, e.tag, e.data, lastFour(key), e.bound);
      }
    })();
    return keys.length;
  }

  delete(userId: string, provider: string, field?: string): void {
    if (field !== undefined) {
      this.db
        .prepare('DELETE FROM integration_keys WHERE user_id = ? AND provider = ? AND field = ?')
        .run(userId, provider, field);
    } else {
      this.db
        .prepare('DELETE FROM integration_keys WHERE user_id = ? AND provider = ?')
        .run(userId, provider);
    }
  }

  /** The owner's readable keys of a provider by field, in the clear. */
  private readable(userId: string, provider: string): Map<string, string> {
    const rows = this.db
      .prepare(
        'SELECT user_id, provider, field, iv, tag, data, bound FROM integration_keys WHERE user_id = ? AND provider = ?',
      )
      .all(userId, provider) as KeyRow[];
    const out = new Map<string, string>();
    for (const row of rows) {
      const plain = this.open(row);
      if (plain !== null) out.set(row.field, plain);
    }
    return out;
  }

  /**
   * A field's key in the clear, for calls to the provider only: the app's first, else the
   * server's. A stored key that does not decrypt counts as not saved.
   */
  value(userId: string, provider: string, field: string): string {
    return (
      this.readable(userId, provider).get(field) ??
      (this.env[PROVIDERS[provider][field]] ?? '').trim()
    );
  }

  fieldState(userId: string, provider: string): Record<string, FieldState> {
    const saved = this.readable(userId, provider);
    const out: Record<string, FieldState> = {};
    for (const [field, envName] of Object.entries(PROVIDERS[provider])) {
      const key = saved.get(field);
      if (key !== undefined) out[field] = { set: true, source: 'app', last4: lastFour(key) };
      else if ((this.env[envName] ?? '').trim() !== '')
        out[field] = { set: true, source: 'server', last4: '' };
      else out[field] = { set: false, source: '', last4: '' };
    }
    return out;
  }

  /** The status map the front end reads. */
  status(userId: string): Record<string, ProviderState> {
    const out: Record<string, ProviderState> = {};
    for (const provider of Object.keys(PROVIDERS)) {
      const fields = this.fieldState(userId, provider);
      const list = Object.values(fields);
      if (list.length === 1) {
        out[provider] = list[0];
        continue;
      }
      const set = list.every((f) => f.set);
      const fromApp = list.some((f) => f.source === 'app');
      out[provider] = {
        set,
        source: set || fromApp ? (fromApp ? 'app' : 'server') : '',
        last4: '',
        fields,
      };
    }
    return out;
  }

  /** Server variable names of the provider that neither the app nor the server holds. */
  missing(userId: string, provider: string): string[] {
    const fields = this.fieldState(userId, provider);
    return Object.entries(PROVIDERS[provider])
      .filter(([field]) => !fields[field].set)
      .map(([, envName]) => envName);
  }
}
