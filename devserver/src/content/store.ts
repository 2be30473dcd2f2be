// Reading and writing the content rows directly (the plugin acts with the server's rights; every
// query still names the owning user). JSON columns are stored as text, booleans as 0/1.
import { randomUUID } from 'node:crypto';
import type Database from 'better-sqlite3';

export type Rec = Record<string, unknown>;

export const isRecord = (v: unknown): v is Rec =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
export const rec = (v: unknown): Rec => (isRecord(v) ? v : {});
export const str = (v: unknown): string => (typeof v === 'string' ? v : '');

const JSON_COLUMNS: Record<string, readonly string[]> = {
  content_videos: ['plan', 'media', 'autopilot', 'posts', 'metrics'],
  content_brands: ['asset_rules', 'post_times', 'characters', 'voice_providers', 'insights'],
  content_autopilot_log: ['lines', 'counts'],
  owner_inbox: ['data'],
};
const BOOL_COLUMNS: Record<string, readonly string[]> = {
  content_brands: ['active'],
  content_channels: ['connected'],
  content_autopilot_log: ['paused'],
};

type Table =
  | 'content_videos'
  | 'content_brands'
  | 'content_channels'
  | 'content_autopilot_log'
  | 'owner_inbox';

function decode(table: Table, row: Rec): Rec {
  const out: Rec = { ...row };
  for (const c of JSON_COLUMNS[table] ?? []) {
    const v = out[c];
    if (typeof v === 'string') {
      try {
        out[c] = JSON.parse(v);
      } catch {
        out[c] = null;
      }
    }
  }
  for (const c of BOOL_COLUMNS[table] ?? []) if (c in out) out[c] = out[c] === 1;
  return out;
}

function encode(table: Table, column: string, v: unknown): string | number | null {
  if ((JSON_COLUMNS[table] ?? []).includes(column)) return v === null ? null : JSON.stringify(v);
  if ((BOOL_COLUMNS[table] ?? []).includes(column)) return v ? 1 : 0;
  if (v === undefined || v === null) return null;
  return typeof v === 'number' || typeof v === 'string' ? v : JSON.stringify(v);
}

export class Store {
  constructor(
    private readonly db: Database.Database,
    private readonly nowIso: () => string,
  ) {}

  /** Rows of one of the content tables; `where` names columns (code constants only). */
  rows(table: Table, where: Record<string, string | number>, tail = ''): Rec[] {
    const keys = Object.keys(where);
    const cond = keys.length > 0 ? ` WHERE ${keys.map((k) => `"${k}" = ?`).join(' AND ')}` : '';
    const rows = this.db
      .prepare(`SELECT * FROM "${table}"${cond} ${tail}`)
      .all(...keys.map((k) => where[k])) as Rec[];
    return rows.map((r) => decode(table, r));
  }

  row(table: Table, where: Record<string, string | number>): Rec | null {
    return this.rows(table, where, 'LIMIT 1')[0] ?? null;
  }

  update(table: Table, id: string, fields: Rec): void {
    const keys = Object.keys(fields);
    if (keys.length === 0) return;
    this.db
      .prepare(`UPDATE "${table}" SET ${keys.map((k) => `"${k}" = ?`).join(', ')} WHERE id = ?`)
      .run(...keys.map((k) => encode(table, k, fields[k])), id);
  }

  insert(table: Table, fields: Rec): string {
    const row: Rec = { id: randomUUID(), created_at: this.nowIso(), ...fields };
    const keys = Object.keys(row);
    this.db
      .prepare(
        `INSERT INTO "${table}" (${keys.map((k) => `"${k}"`).join(', ')}) VALUES (${keys.map(() => '?').join(', ')})`,
      )
      .run(...keys.map((k) => encode(table, k, row[k])));
    return str(row.id);
  }

  /** A video with `updated_at` stamped. */
  saveVideo(id: string, fields: Rec): void {
    this.update('content_videos', id, { ...fields, updated_at: this.nowIso() });
  }

  video(userId: string, id: string): Rec | null {
    return this.row('content_videos', { id, user_id: userId });
  }

  brand(userId: string, id: string): Rec | null {
    return this.row('content_brands', { id, user_id: userId });
  }

  /** The brand's connected platforms, in the order of the stored channels. */
  connected(brandId: string): string[] {
    return this.rows('content_channels', { brand_id: brandId }, 'ORDER BY created_at, rowid')
      .filter((c) => c.connected === true)
      .map((c) => str(c.platform));
  }
}
