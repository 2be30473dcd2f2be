// The tables the REST engine serves. Column names used in SQL come only from here: every
// name in a request is looked up in these definitions before it reaches a statement.
import type Database from 'better-sqlite3';

export type ColumnType = 'text' | 'int' | 'real' | 'bool' | 'json' | 'timestamptz';

export interface ColumnDef {
  type: ColumnType;
  notNull?: boolean;
  /** Default for inserts: a constant, or 'now' / 'uuid' made at insert time. */
  default?: unknown;
  /** Allowed values (a check constraint). */
  check?: readonly string[];
  /** Only the server writes it (a user may not set it through REST). */
  serverOnly?: boolean;
}

export interface ForeignKey {
  column: string;
  table: string;
}

export interface TableDef {
  name: string;
  columns: Record<string, ColumnDef>;
  primaryKey: string;
  /** The column that holds the owning user's id; every request is limited to the caller's rows. */
  owner: string;
  /**
   * The primary key is unique per owner, not table-wide: two accounts may hold the same id
   * (the device id every account on one PC shares). Upserts on it stay within the caller's rows.
   */
  keyPerOwner?: boolean;
  /** Unique column sets besides the primary key (on_conflict targets). */
  unique?: readonly (readonly string[])[];
  foreignKeys?: readonly ForeignKey[];
  /** What a signed-in user may do through REST. */
  allow: { select: boolean; insert: boolean; update: boolean; delete: boolean };
}

const ALL = { select: true, insert: true, update: true, delete: true };

const id: ColumnDef = { type: 'text', notNull: true, default: 'uuid' };
const owner: ColumnDef = { type: 'text', notNull: true };
const createdAt: ColumnDef = { type: 'timestamptz', notNull: true, default: 'now' };
const updatedAt: ColumnDef = { type: 'timestamptz', notNull: true, default: 'now' };

export const PC_TASK_STATUSES = ['queued', 'running', 'confirm', 'done', 'failed', 'cancelled'];
export const INBOX_STATUSES = ['new', 'seen', 'contacted', 'won', 'lost', 'done'];
export const VIDEO_STATUSES = [
  'idea',
  'approved',
  'making',
  'review',
  'ready',
  'posted',
  'rejected',
  'failed',
];

export const TABLES: readonly TableDef[] = [
  {
    name: 'profiles',
    primaryKey: 'id',
    owner: 'id',
    // Made at sign-up; the owner flag is the server's to give.
    allow: { select: true, insert: false, update: true, delete: false },
    columns: {
      id: { type: 'text', notNull: true },
      phone: { type: 'text', serverOnly: true },
      name: { type: 'text', notNull: true, default: '' },
      is_owner: { type: 'bool', notNull: true, default: false, serverOnly: true },
      created_at: createdAt,
      updated_at: updatedAt,
    },
  },
  {
    name: 'devices',
    primaryKey: 'id',
    owner: 'user_id',
    keyPerOwner: true,
    allow: ALL,
    columns: {
      id: { type: 'text', notNull: true },
      user_id: owner,
      kind: { type: 'text', notNull: true, default: 'desktop' },
      name: { type: 'text', notNull: true, default: '' },
      platform: { type: 'text', notNull: true, default: '' },
      app_version: { type: 'text', notNull: true, default: '' },
      last_seen: { type: 'timestamptz' },
      created_at: createdAt,
    },
  },
  {
    name: 'pc_tasks',
    primaryKey: 'id',
    owner: 'user_id',
    allow: ALL,
    columns: {
      id,
      user_id: owner,
      text: { type: 'text', notNull: true },
      status: { type: 'text', notNull: true, default: 'queued', check: PC_TASK_STATUSES },
      answer: { type: 'bool' },
      result: { type: 'text' },
      /** The PC it is meant for; null = any of the owner's PCs. */
      device_id: { type: 'text' },
      claimed_at: { type: 'timestamptz' },
      created_at: createdAt,
      updated_at: updatedAt,
    },
  },
  {
    name: 'automations',
    primaryKey: 'id',
    owner: 'user_id',
    allow: ALL,
    columns: {
      id,
      user_id: owner,
      name: { type: 'text', notNull: true },
      description: { type: 'text', notNull: true, default: '' },
      webhook_url: { type: 'text', notNull: true },
      enabled: { type: 'bool', notNull: true, default: true },
      created_at: createdAt,
      updated_at: updatedAt,
    },
  },
  {
    name: 'owner_inbox',
    primaryKey: 'id',
    owner: 'user_id',
    allow: ALL,
    // Per kind: a lead never matches or blocks a report or an approval with the same ids.
    unique: [['user_id', 'kind', 'source', 'external_id']],
    columns: {
      id,
      user_id: owner,
      kind: { type: 'text', notNull: true, default: 'lead' },
      source: { type: 'text', notNull: true, default: '' },
      external_id: { type: 'text' },
      title: { type: 'text', notNull: true, default: '' },
      name: { type: 'text' },
      phone: { type: 'text' },
      email: { type: 'text' },
      score: { type: 'int' },
      status: { type: 'text', notNull: true, default: 'new', check: INBOX_STATUSES },
      reason: { type: 'text' },
      next_step: { type: 'text' },
      data: { type: 'json', notNull: true, default: {} },
      created_at: createdAt,
      updated_at: updatedAt,
    },
  },
  {
    name: 'content_brands',
    primaryKey: 'id',
    owner: 'user_id',
    allow: ALL,
    columns: {
      id,
      user_id: owner,
      name: { type: 'text', notNull: true, default: '' },
      niche: { type: 'text', notNull: true, default: '' },
      audience: { type: 'text', notNull: true, default: '' },
      character: { type: 'text', notNull: true, default: '' },
      tone: { type: 'text', notNull: true, default: '' },
      language: { type: 'text', notNull: true, default: 'bn' },
      mode: { type: 'text', notNull: true, default: 'human_touch' },
      drive_folder: { type: 'text', notNull: true, default: '' },
      footage_source: { type: 'text', notNull: true, default: 'ai' },
      asset_rules: { type: 'json', notNull: true, default: {} },
      hooks: { type: 'text', notNull: true, default: '' },
      banned: { type: 'text', notNull: true, default: '' },
      posts_per_day: { type: 'int', notNull: true, default: 1 },
      active: { type: 'bool', notNull: true, default: true },
      autopilot: { type: 'text', notNull: true, default: 'off' },
      post_times: { type: 'json', notNull: true, default: {} },
      trusted_after: { type: 'int', notNull: true, default: 5 },
      budget_usd_day: { type: 'real', notNull: true, default: 0.5 },
      characters: { type: 'json', notNull: true, default: [] },
      voice_providers: {
        type: 'json',
        notNull: true,
        default: ['elevenlabs', 'cartesia', 'gemini'],
      },
      insights: { type: 'json' },
      trusted_at: { type: 'timestamptz' },
      trust_since: { type: 'timestamptz' },
      created_at: createdAt,
      updated_at: updatedAt,
    },
  },
  {
    name: 'content_channels',
    primaryKey: 'id',
    owner: 'user_id',
    allow: ALL,
    unique: [['brand_id', 'platform']],
    foreignKeys: [{ column: 'brand_id', table: 'content_brands' }],
    columns: {
      id,
      user_id: owner,
      brand_id: { type: 'text', notNull: true },
      platform: { type: 'text', notNull: true },
      handle: { type: 'text', notNull: true, default: '' },
      connected: { type: 'bool', notNull: true, default: false },
      connected_at: { type: 'timestamptz' },
      account_name: { type: 'text' },
      last_error: { type: 'text' },
      created_at: createdAt,
      updated_at: updatedAt,
    },
  },
  {
    name: 'content_videos',
    primaryKey: 'id',
    owner: 'user_id',
    allow: ALL,
    foreignKeys: [{ column: 'brand_id', table: 'content_brands' }],
    columns: {
      id,
      user_id: owner,
      brand_id: { type: 'text', notNull: true },
      topic: { type: 'text', notNull: true, default: '' },
      hook: { type: 'text', notNull: true, default: '' },
      format: { type: 'text', notNull: true, default: 'short', check: ['short', 'long'] },
      plan: { type: 'json', notNull: true, default: {} },
      status: { type: 'text', notNull: true, default: 'idea', check: VIDEO_STATUSES },
      // The server's alone: it names the rendered files that the next render replaces.
      media: { type: 'json', serverOnly: true },
      autopilot: { type: 'json' },
      posts: { type: 'json', notNull: true, default: {} },
      metrics: { type: 'json', notNull: true, default: {} },
      created_at: createdAt,
      updated_at: updatedAt,
    },
  },
  {
    name: 'content_autopilot_log',
    primaryKey: 'id',
    owner: 'user_id',
    allow: ALL,
    unique: [['brand_id', 'day']],
    foreignKeys: [{ column: 'brand_id', table: 'content_brands' }],
    columns: {
      id,
      user_id: owner,
      brand_id: { type: 'text', notNull: true },
      day: { type: 'text', notNull: true },
      lines: { type: 'json', notNull: true, default: [] },
      counts: { type: 'json', notNull: true, default: {} },
      paused: { type: 'bool', notNull: true, default: false },
      created_at: createdAt,
    },
  },
  {
    name: 'app_diag',
    primaryKey: 'id',
    owner: 'user_id',
    allow: { select: true, insert: true, update: false, delete: false },
    columns: {
      id,
      user_id: owner,
      kind: { type: 'text', notNull: true },
      data: { type: 'json' },
      device: { type: 'text', notNull: true, default: '' },
      created_at: createdAt,
    },
  },
];

const SQL_TYPES: Record<ColumnType, string> = {
  text: 'TEXT',
  int: 'INTEGER',
  real: 'REAL',
  bool: 'INTEGER',
  json: 'TEXT',
  timestamptz: 'TEXT',
};

export function q(ident: string): string {
  // Identifiers come from the definitions above; quoting keeps reserved words working.
  return `"${ident.replace(/"/g, '""')}"`;
}

/** CREATE TABLE statement for a definition (defaults are applied by the engine, not SQLite). */
export function createTableSql(t: TableDef): string {
  const cols = Object.entries(t.columns).map(([name, c]) => {
    let s = `${q(name)} ${SQL_TYPES[c.type]}`;
    if (name === t.primaryKey && !t.keyPerOwner) s += ' PRIMARY KEY';
    if (c.notNull) s += ' NOT NULL';
    if (c.check) s += ` CHECK (${q(name)} IN (${c.check.map((v) => `'${v}'`).join(', ')}))`;
    return s;
  });
  if (t.keyPerOwner) cols.push(`PRIMARY KEY (${keyColumns(t).map(q).join(', ')})`);
  for (const u of t.unique ?? []) cols.push(`UNIQUE (${u.map(q).join(', ')})`);
  for (const fk of t.foreignKeys ?? []) {
    const target = TABLES.find((x) => x.name === fk.table);
    cols.push(
      `FOREIGN KEY (${q(fk.column)}) REFERENCES ${q(fk.table)}(${q(target?.primaryKey ?? 'id')}) ON DELETE CASCADE`,
    );
  }
  return `CREATE TABLE IF NOT EXISTS ${q(t.name)} (\n  ${cols.join(',\n  ')}\n)`;
}

function keyColumns(t: TableDef): string[] {
  return t.keyPerOwner ? [t.owner, t.primaryKey] : [t.primaryKey];
}

/** The column sets of a table's unique constraints, each as "a,b,c", sorted. */
function uniqueSets(db: Database.Database, table: string): string[] {
  const indexes = db.prepare(`PRAGMA index_list(${q(table)})`).all() as {
    name: string;
    origin: string;
  }[];
  return indexes
    .filter((i) => i.origin === 'u')
    .map((i) =>
      (db.prepare(`PRAGMA index_info(${q(i.name)})`).all() as { seqno: number; name: string }[])
        .sort((a, b) => a.seqno - b.seqno)
        .map((c) => c.name)
        .join(','),
    )
    .sort();
}

/**
 * Brings a table made by an older stand-in to the key and unique sets of its definition (the
 * devices table was keyed by id alone, the inbox unique without the kind): the rows are copied
 * into a table made afresh.
 */
export function migrateKey(db: Database.Database, t: TableDef): void {
  const info = db.prepare(`PRAGMA table_info(${q(t.name)})`).all() as {
    name: string;
    pk: number;
  }[];
  const have = info
    .filter((c) => c.pk > 0)
    .sort((a, b) => a.pk - b.pk)
    .map((c) => c.name);
  const wanted = (t.unique ?? []).map((u) => u.join(',')).sort();
  if (
    have.join(',') === keyColumns(t).join(',') &&
    uniqueSets(db, t.name).join(';') === wanted.join(';')
  ) {
    return;
  }
  const old = `${t.name}__before_key_change`;
  const shared = info.map((c) => c.name).filter((n) => Object.hasOwn(t.columns, n));
  db.transaction(() => {
    db.exec(`ALTER TABLE ${q(t.name)} RENAME TO ${q(old)}`);
    db.exec(createTableSql(t));
    const cols = shared.map(q).join(', ');
    db.exec(`INSERT OR IGNORE INTO ${q(t.name)} (${cols}) SELECT ${cols} FROM ${q(old)}`);
    db.exec(`DROP TABLE ${q(old)}`);
  })();
}

export function findTable(name: string): TableDef | undefined {
  return TABLES.find((t) => t.name === name);
}
