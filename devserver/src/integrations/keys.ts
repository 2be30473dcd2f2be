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
  ) {}

  private encrypt(plain: string): { iv: string; tag: string; data: string } {
    const iv = randomBytes(12);
    const c = createCipheriv('aes-256-gcm', this.dataKey, iv);
    const data = Buffer.concat([c.update(plain, 'utf8'), c.final()]);
    return {
      iv: iv.toString('base64'),
      tag: c.getAuthTag().toString('base64'),
      data: data.toString('base64'),
    };
  }

  private decrypt(row: { iv: string; tag: string; data: string }): string {
    const d = createDecipheriv('aes-256-gcm', this.dataKey, Buffer.from(row.iv, 'base64'));
    d.setAuthTag(Buffer.from(row.tag, 'base64'));
    return Buffer.concat([d.update(Buffer.from(row.data, 'base64')), d.final()]).toString('utf8');
  }

  /** Saves the given fields (unknown fields and blank values are ignored); the count saved. */
  set(userId: string, provider: string, values: Record<string, unknown>): number {
    const fields = PROVIDERS[provider];
    let saved = 0;
    const put = this.db.prepare(
      'INSERT INTO integration_keys (user_id, provider, field, iv, tag, data, last4) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, provider, field) DO UPDATE SET iv = excluded.iv, tag = excluded.tag, data = excluded.data, last4 = excluded.last4',
    );
    for (const field of Object.keys(fields)) {
      const v = values[field];
      if (typeof v !== 'string' || v.trim() === '') continue;
      const key = v.trim();
      if (key.length > MAX_KEY_CHARS) throw new RangeError('key too long');
      const e = this.encrypt(key);
      put.run(userId, provider, field, e.iv, e.tag, e.data, key.slice(-4));
      saved += 1;
    }
    return saved;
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

  private rows(userId: string, provider: string) {
    return this.db
      .prepare(
        'SELECT field, iv, tag, data, last4 FROM integration_keys WHERE user_id = ? AND provider = ?',
      )
      .all(userId, provider) as {
      field: string;
      iv: string;
      tag: string;
      data: string;
      last4: string;
    }[];
  }

  /** A field's key in the clear, for calls to the provider only: the app's first, else the server's. */
  value(userId: string, provider: string, field: string): string {
    const row = this.rows(userId, provider).find((r) => r.field === field);
    if (row) return this.decrypt(row);
    return (this.env[PROVIDERS[provider][field]] ?? '').trim();
  }

  fieldState(userId: string, provider: string): Record<string, FieldState> {
    const rows = this.rows(userId, provider);
    const out: Record<string, FieldState> = {};
    for (const [field, envName] of Object.entries(PROVIDERS[provider])) {
      const row = rows.find((r) => r.field === field);
      if (row) out[field] = { set: true, source: 'app', last4: row.last4 };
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
