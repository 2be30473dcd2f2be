// The REST engine: tables and stored procedures under /rest/v1/, answered the way PostgREST
// answers them, with every row limited to the signed-in caller (row ownership).
import { randomUUID } from 'node:crypto';
import type Database from 'better-sqlite3';
import type { AuthedUser } from './plugin';
import {
  type Filter,
  type OrderTerm,
  type ParsedQuery,
  type SelectItem,
  RestError,
  parsePrefer,
  parseQuery,
} from './restQuery';
import { type ColumnDef, type TableDef, q } from './tables';
import { isRecord } from './jwt';

export { RestError };

type SqlValue = string | number | null;
type Row = Record<string, unknown>;

export interface RestRequest {
  method: string;
  /** The path after /rest/v1/, e.g. "pc_tasks" or "rpc/pc_task_claim". */
  path: string;
  query: URLSearchParams;
  headers: Record<string, string | string[] | undefined>;
  /** The decoded JSON body (undefined when there was none). */
  body: unknown;
  user: AuthedUser;
}

export interface RestResult {
  status: number;
  body?: unknown;
  headers?: Record<string, string>;
}

export interface RpcContext {
  db: Database.Database;
  user: AuthedUser;
  now(): number;
  engine: RestEngine;
}

/** A stored procedure: named arguments in, a JSON value out; throws RestError for failures. */
export type RpcHandler = (args: Record<string, unknown>, ctx: RpcContext) => unknown;

type ResolvedItem =
  | { kind: 'column'; name: string; alias: string }
  | {
      kind: 'embed';
      alias: string;
      table: TableDef;
      /** to-one: our column holding the other row's key; to-many: its column holding ours. */
      via: { kind: 'one'; column: string } | { kind: 'many'; column: string };
      items: ResolvedItem[];
    };

/** Embedded rows one request may gather; sibling embeds multiply, so their sum is capped. */
export const MAX_EMBEDDED_ROWS = 20_000;

export class RestEngine {
  private readonly tables = new Map<string, TableDef>();
  /** Embedded rows gathered for the request being answered (requests run one at a time). */
  private embedded = 0;
  private readonly rpcs = new Map<string, RpcHandler>();
  private readonly db: Database.Database;
  private readonly now: () => number;

  constructor(db: Database.Database, now: () => number) {
    this.db = db;
    this.now = now;
  }

  addTable(t: TableDef): void {
    if (this.tables.has(t.name)) throw new Error(`table ${t.name} is defined twice`);
    this.tables.set(t.name, t);
  }

  addRpc(name: string, fn: RpcHandler): void {
    if (this.rpcs.has(name)) throw new Error(`procedure ${name} is defined twice`);
    this.rpcs.set(name, fn);
  }

  table(name: string): TableDef {
    const t = this.tables.get(name);
    if (!t) {
      throw new RestError(
        404,
        'PGRST205',
        `Could not find the table 'public.${name}' in the schema cache`,
      );
    }
    return t;
  }

  nowIso(): string {
    return new Date(this.now()).toISOString();
  }

  handle(req: RestRequest): RestResult {
    this.embedded = 0;
    try {
      return this.dispatch(req);
    } catch (e) {
      if (e instanceof RestError) return { status: e.status, body: e.body() };
      const mapped = mapSqliteError(e);
      if (mapped) return { status: mapped.status, body: mapped.body() };
      throw e;
    }
  }

  private dispatch(req: RestRequest): RestResult {
    const path = req.path.replace(/\/+$/, '');
    if (path.startsWith('rpc/')) return this.rpc(path.slice(4), req);
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(path)) {
      throw new RestError(404, 'PGRST125', `Invalid path specified in request URL`);
    }
    const table = this.table(path);
    const query = parseQuery(req.query);
    const prefer = parsePrefer(req.headers['prefer']);
    switch (req.method) {
      case 'GET':
        this.need(table, 'select');
        return { status: 200, body: this.select(table, query, req.user) };
      case 'POST':
        this.need(table, 'insert');
        return this.insert(table, query, prefer, req);
      case 'PATCH':
        this.need(table, 'update');
        return this.update(table, query, prefer, req);
      case 'DELETE':
        this.need(table, 'delete');
        return this.remove(table, query, prefer, req);
      default:
        throw new RestError(405, 'PGRST117', `Unsupported HTTP method: ${req.method}`);
    }
  }

  private need(t: TableDef, what: keyof TableDef['allow']): void {
    if (!t.allow[what]) {
      throw new RestError(403, '42501', `permission denied for table ${t.name}`);
    }
  }

  private rpc(name: string, req: RestRequest): RestResult {
    const fn = this.rpcs.get(name);
    if (!fn) {
      throw new RestError(
        404,
        'PGRST202',
        `Could not find the function public.${name} without parameters in the schema cache`,
      );
    }
    if (req.method !== 'POST') {
      throw new RestError(405, 'PGRST101', 'Only POST is allowed for this function');
    }
    const args = req.body === undefined || req.body === null ? {} : req.body;
    if (!isRecord(args)) {
      throw new RestError(400, 'PGRST102', 'The request body must be a JSON object of arguments');
    }
    const run = this.db.transaction(() =>
      fn(args, { db: this.db, user: req.user, now: this.now, engine: this }),
    );
    return { status: 200, body: run() ?? null };
  }

  // ---- reading ---------------------------------------------------------------------------

  /** Rows of `t` the user may see, filtered, ordered and limited, projected by `select`. */
  select(t: TableDef, query: ParsedQuery, user: AuthedUser): Row[] {
    const items = this.resolveSelect(t, query.select);
    const where = this.where(t, query.filters, user);
    let sql = `SELECT rowid AS __rowid, * FROM ${q(t.name)} WHERE ${where.sql}`;
    sql += this.orderSql(t, query.order);
    if (query.limit !== null || query.offset !== null) {
      sql += ` LIMIT ${query.limit ?? -1} OFFSET ${query.offset ?? 0}`;
    }
    const rows = this.db.prepare(sql).all(...where.params) as Row[];
    return rows.map((r) => this.project(t, decodeRow(t, r), items, user));
  }

  private orderSql(t: TableDef, order: OrderTerm[]): string {
    if (order.length === 0) return ' ORDER BY rowid';
    const terms = order.map((o) => {
      this.column(t, o.column);
      const c = q(o.column);
      return `(${c} IS NULL) ${o.nullsFirst ? 'DESC' : 'ASC'}, ${c} ${o.desc ? 'DESC' : 'ASC'}`;
    });
    // Rows made within the same millisecond keep their insertion order.
    terms.push(`rowid ${order[0].desc ? 'DESC' : 'ASC'}`);
    return ` ORDER BY ${terms.join(', ')}`;
  }

  private column(t: TableDef, name: string): ColumnDef {
    // Own names only: `constructor` or `toString` are no columns.
    const c = Object.hasOwn(t.columns, name) ? t.columns[name] : undefined;
    if (!c) throw new RestError(400, '42703', `column ${t.name}.${name} does not exist`);
    return c;
  }

  private resolveSelect(t: TableDef, items: SelectItem[]): ResolvedItem[] {
    const out: ResolvedItem[] = [];
    for (const item of items) {
      if (item.kind === 'star') {
        for (const name of Object.keys(t.columns)) out.push({ kind: 'column', name, alias: name });
      } else if (item.kind === 'column') {
        this.column(t, item.name);
        out.push(item);
      } else {
        const other = this.tables.get(item.name);
        const toOne = t.foreignKeys?.find((fk) => fk.table === item.name);
        const toMany = other?.foreignKeys?.find((fk) => fk.table === t.name);
        if (!other || (!toOne && !toMany)) {
          throw new RestError(
            400,
            'PGRST200',
            `Could not find a relationship between '${t.name}' and '${item.name}' in the schema cache`,
          );
        }
        out.push({
          kind: 'embed',
          alias: item.alias,
          table: other,
          via: toOne
            ? { kind: 'one', column: toOne.column }
            : { kind: 'many', column: toMany!.column },
          items: this.resolveSelect(other, item.items),
        });
      }
    }
    return out;
  }

  private project(t: TableDef, row: Row, items: ResolvedItem[], user: AuthedUser): Row {
    const out: Row = {};
    for (const item of items) {
      if (item.kind === 'column') {
        out[item.alias] = row[item.name];
        continue;
      }
      const o = item.table;
      if (item.via.kind === 'one') {
        const key = row[item.via.column];
        const found =
          key === null || key === undefined
            ? undefined
            : (this.db
                .prepare(
                  `SELECT * FROM ${q(o.name)} WHERE ${q(o.primaryKey)} = ? AND ${q(o.owner)} = ?`,
                )
                .get(key, user.id) as Row | undefined);
        this.countEmbedded(found ? 1 : 0);
        out[item.alias] = found ? this.project(o, decodeRow(o, found), item.items, user) : null;
      } else {
        const rows = this.db
          .prepare(
            `SELECT * FROM ${q(o.name)} WHERE ${q(item.via.column)} = ? AND ${q(o.owner)} = ? ORDER BY rowid`,
          )
          .all(row[t.primaryKey], user.id) as Row[];
        this.countEmbedded(rows.length);
        out[item.alias] = rows.map((r) => this.project(o, decodeRow(o, r), item.items, user));
      }
    }
    return out;
  }

  private countEmbedded(n: number): void {
    this.embedded += n;
    if (this.embedded > MAX_EMBEDDED_ROWS) {
      throw new RestError(
        400,
        'PGRST100',
        'the embedded rows of this request are too many',
        `at most ${MAX_EMBEDDED_ROWS} embedded rows per request`,
        'Embed fewer relations, or filter and limit the rows',
      );
    }
  }

  private where(
    t: TableDef,
    filters: Filter[],
    user: AuthedUser,
  ): { sql: string; params: SqlValue[] } {
    const parts = [`${q(t.owner)} = ?`];
    const params: SqlValue[] = [user.id];
    for (const f of filters) {
      const col = this.column(t, f.column);
      let expr = q(f.column);
      let type = col.type;
      if (f.jsonPath.length > 0) {
        if (col.type !== 'json') {
          throw new RestError(
            400,
            '42883',
            `operator does not exist: ${col.type} ->> unknown`,
            null,
            'JSON paths work on JSON columns only',
          );
        }
        const path = '$' + f.jsonPath.map((k) => `."${k}"`).join('');
        // ->> gives text, as PostgreSQL does (true/false as words, not 1/0).
        expr =
          `(CASE json_type(${expr}, ?) WHEN 'true' THEN 'true' WHEN 'false' THEN 'false' ` +
          `ELSE CAST(json_extract(${expr}, ?) AS TEXT) END)`;
        params.push(path, path);
        type = 'text';
      }
      const { sql, values } = filterSql(expr, type, f);
      parts.push(f.negate ? `NOT (${sql})` : sql);
      params.push(...values);
    }
    return { sql: parts.join(' AND '), params };
  }

  // ---- writing ---------------------------------------------------------------------------

  private insert(
    t: TableDef,
    query: ParsedQuery,
    prefer: ReturnType<typeof parsePrefer>,
    req: RestRequest,
  ): RestResult {
    const body = req.body;
    const rows = Array.isArray(body) ? body : [body];
    if (body === undefined || body === null || rows.some((r) => !isRecord(r))) {
      throw new RestError(400, 'PGRST102', 'Empty or invalid json: expected an object or a list');
    }
    const records = rows as Row[];
    if (records.length > 1) {
      const keys = Object.keys(records[0]).sort().join(',');
      if (records.some((r) => Object.keys(r).sort().join(',') !== keys)) {
        throw new RestError(400, 'PGRST102', 'All object keys must match');
      }
    }
    const items = this.resolveSelect(t, query.select);
    const conflict = query.onConflict ?? (prefer.resolution ? [t.primaryKey] : null);
    if (conflict) this.checkConflictTarget(t, conflict);

    const written: Row[] = [];
    const run = this.db.transaction(() => {
      for (const rec of records) {
        const given = this.coerceRecord(t, rec, req.user);
        const full = { ...this.defaults(t), ...given };
        full[t.owner] = req.user.id;
        this.checkForeignKeys(t, full, req.user);
        if (conflict && prefer.resolution) {
          const existing = this.findBy(t, conflict, full, t.keyPerOwner ? req.user : null);
          if (existing) {
            if (existing[t.owner] !== req.user.id) throw rlsError(t);
            if (prefer.resolution === 'ignore-duplicates') continue;
            const changes = { ...given };
            delete changes[t.owner];
            if ('updated_at' in t.columns && !('updated_at' in given)) {
              changes.updated_at = this.nowIso();
            }
            written.push(this.updateByRowid(t, Number(existing.__rowid), changes));
            continue;
          }
        }
        const cols = Object.keys(full);
        const sql =
          `INSERT INTO ${q(t.name)} (${cols.map(q).join(', ')}) ` +
          `VALUES (${cols.map(() => '?').join(', ')}) RETURNING rowid AS __rowid, *`;
        written.push(this.db.prepare(sql).get(...cols.map((c) => full[c] as SqlValue)) as Row);
      }
    });
    run();
    return this.writeResult(t, 201, written, items, prefer, req.user);
  }

  /** Writes that change rows need a filter and take no limits: never the whole table by accident. */
  private requireFilter(query: ParsedQuery, verb: 'UPDATE' | 'DELETE'): void {
    this.noLimits(query);
    if (query.filters.length === 0) {
      throw new RestError(400, '21000', `${verb} requires a WHERE clause`);
    }
  }

  private update(
    t: TableDef,
    query: ParsedQuery,
    prefer: ReturnType<typeof parsePrefer>,
    req: RestRequest,
  ): RestResult {
    if (!isRecord(req.body)) {
      throw new RestError(400, 'PGRST102', 'Empty or invalid json: expected an object');
    }
    this.requireFilter(query, 'UPDATE');
    const items = this.resolveSelect(t, query.select);
    const changes = this.coerceRecord(t, req.body, req.user);
    delete changes[t.owner];
    const where = this.where(t, query.filters, req.user);
    const written: Row[] = [];
    const run = this.db.transaction(() => {
      this.checkForeignKeys(t, changes, req.user);
      if (
        Object.keys(changes).length > 0 &&
        'updated_at' in t.columns &&
        !('updated_at' in changes)
      ) {
        changes.updated_at = this.nowIso();
      }
      const targets = this.db
        .prepare(`SELECT rowid AS __rowid FROM ${q(t.name)} WHERE ${where.sql} ORDER BY rowid`)
        .all(...where.params) as { __rowid: number }[];
      for (const { __rowid } of targets) written.push(this.updateByRowid(t, __rowid, changes));
    });
    run();
    return this.writeResult(t, 200, written, items, prefer, req.user);
  }

  private remove(
    t: TableDef,
    query: ParsedQuery,
    prefer: ReturnType<typeof parsePrefer>,
    req: RestRequest,
  ): RestResult {
    this.requireFilter(query, 'DELETE');
    const items = this.resolveSelect(t, query.select);
    const where = this.where(t, query.filters, req.user);
    const removed = this.db
      .prepare(`DELETE FROM ${q(t.name)} WHERE ${where.sql} RETURNING rowid AS __rowid, *`)
      .all(...where.params) as Row[];
    return this.writeResult(t, 200, removed, items, prefer, req.user);
  }

  private noLimits(query: ParsedQuery): void {
    if (query.limit !== null || query.offset !== null || query.order.length > 0) {
      throw new RestError(
        400,
        'PGRST100',
        'limit, offset and order are not supported on writes by this server',
      );
    }
  }

  private writeResult(
    t: TableDef,
    status: number,
    rows: Row[],
    items: ResolvedItem[],
    prefer: ReturnType<typeof parsePrefer>,
    user: AuthedUser,
  ): RestResult {
    if (prefer.return !== 'representation') return { status: status === 201 ? 201 : 204 };
    return { status, body: rows.map((r) => this.project(t, decodeRow(t, r), items, user)) };
  }

  /** Updates one row by rowid with already coerced values; returns the new row. */
  updateByRowid(t: TableDef, rowid: number, changes: Row): Row {
    const cols = Object.keys(changes);
    if (cols.length === 0) {
      return this.db
        .prepare(`SELECT rowid AS __rowid, * FROM ${q(t.name)} WHERE rowid = ?`)
        .get(rowid) as Row;
    }
    const sql =
      `UPDATE ${q(t.name)} SET ${cols.map((c) => `${q(c)} = ?`).join(', ')} ` +
      `WHERE rowid = ? RETURNING rowid AS __rowid, *`;
    return this.db.prepare(sql).get(...cols.map((c) => changes[c] as SqlValue), rowid) as Row;
  }

  /** The row with these values in `cols`; with `within`, among that user's rows only. */
  private findBy(
    t: TableDef,
    cols: string[],
    values: Row,
    within: AuthedUser | null,
  ): Row | undefined {
    if (cols.some((c) => values[c] === undefined || values[c] === null)) return undefined;
    const where = cols.map((c) => `${q(c)} = ?`);
    const params = cols.map((c) => values[c] as SqlValue);
    if (within) {
      where.push(`${q(t.owner)} = ?`);
      params.push(within.id);
    }
    const sql = `SELECT rowid AS __rowid, * FROM ${q(t.name)} WHERE ${where.join(' AND ')}`;
    return this.db.prepare(sql).get(...params) as Row | undefined;
  }

  private checkConflictTarget(t: TableDef, cols: string[]): void {
    for (const c of cols) this.column(t, c);
    const key = [...cols].sort().join(',');
    const targets = [[t.primaryKey], ...(t.unique ?? [])].map((u) => [...u].sort().join(','));
    if (!targets.includes(key)) {
      throw new RestError(
        400,
        '42P10',
        'there is no unique or exclusion constraint matching the ON CONFLICT columns',
      );
    }
  }

  private checkForeignKeys(t: TableDef, values: Row, user: AuthedUser): void {
    for (const fk of t.foreignKeys ?? []) {
      const v = values[fk.column];
      if (v === undefined || v === null) continue;
      const target = this.table(fk.table);
      const found = this.db
        .prepare(
          `SELECT 1 FROM ${q(target.name)} WHERE ${q(target.primaryKey)} = ? AND ${q(target.owner)} = ?`,
        )
        .get(v as SqlValue, user.id);
      // Another user's row counts as missing: its existence is not ours to learn.
      if (!found) {
        throw new RestError(
          409,
          '23503',
          `insert or update on table "${t.name}" violates foreign key constraint "${t.name}_${fk.column}_fkey"`,
          `Key (${fk.column})=(${String(v)}) is not present in table "${fk.table}".`,
        );
      }
    }
  }

  private defaults(t: TableDef): Row {
    const out: Row = {};
    for (const [name, c] of Object.entries(t.columns)) {
      if (c.default === undefined) continue;
      if (c.default === 'now' && c.type === 'timestamptz') out[name] = this.nowIso();
      else if (c.default === 'uuid') out[name] = randomUUID();
      else out[name] = toSql(t, name, c, c.default);
    }
    return out;
  }

  /** Checks names, rights and types of a written record; returns SQL values. */
  coerceRecord(t: TableDef, rec: Row, user: AuthedUser, server = false): Row {
    const out: Row = {};
    for (const [name, value] of Object.entries(rec)) {
      const c = Object.hasOwn(t.columns, name) ? t.columns[name] : undefined;
      if (!c) {
        throw new RestError(
          400,
          'PGRST204',
          `Could not find the '${name}' column of '${t.name}' in the schema cache`,
        );
      }
      if (c.serverOnly && !server) {
        throw new RestError(403, '42501', `permission denied for table ${t.name}`);
      }
      if (name === t.owner && !server && value !== user.id) throw rlsError(t);
      out[name] = toSql(t, name, c, value);
    }
    return out;
  }

  /** Inserts a row as the server (no rights check); used by procedures and functions. */
  insertAs(tableName: string, user: AuthedUser, rec: Row): Row {
    const t = this.table(tableName);
    const full = { ...this.defaults(t), ...this.coerceRecord(t, rec, user, true) };
    full[t.owner] = full[t.owner] ?? user.id;
    const cols = Object.keys(full);
    const row = this.db
      .prepare(
        `INSERT INTO ${q(t.name)} (${cols.map(q).join(', ')}) VALUES (${cols.map(() => '?').join(', ')}) RETURNING *`,
      )
      .get(...cols.map((c) => full[c] as SqlValue)) as Row;
    return decodeRow(t, row);
  }

  /** Decodes a raw SQLite row of a table into its JSON shape. */
  decode(tableName: string, row: Row): Row {
    return decodeRow(this.table(tableName), row);
  }

  /** Coerces values for a server-side update of a table (no rights check). */
  serverValues(tableName: string, rec: Row): Row {
    const t = this.table(tableName);
    return this.coerceRecord(t, rec, { id: '' }, true);
  }
}

function rlsError(t: TableDef): RestError {
  return new RestError(
    403,
    '42501',
    `new row violates row-level security policy for table "${t.name}"`,
  );
}

function toSql(t: TableDef, name: string, c: ColumnDef, value: unknown): SqlValue {
  if (value === null || value === undefined) {
    if (c.notNull) {
      throw new RestError(
        400,
        '23502',
        `null value in column "${name}" of relation "${t.name}" violates not-null constraint`,
      );
    }
    return null;
  }
  switch (c.type) {
    case 'json':
      return JSON.stringify(value);
    case 'bool':
      if (typeof value === 'boolean') return value ? 1 : 0;
      if (value === 'true' || value === 't') return 1;
      if (value === 'false' || value === 'f') return 0;
      throw typeError('boolean', value);
    case 'int': {
      const n = typeof value === 'string' && /^-?\d+$/.test(value.trim()) ? Number(value) : value;
      if (typeof n === 'number' && Number.isSafeInteger(n)) return n;
      throw typeError('integer', value);
    }
    case 'real': {
      const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
      if (typeof n === 'number' && Number.isFinite(n)) return n;
      throw typeError('numeric', value);
    }
    case 'timestamptz': {
      const ms = typeof value === 'string' ? Date.parse(value) : NaN;
      if (Number.isNaN(ms)) {
        throw new RestError(
          400,
          '22007',
          `invalid input syntax for type timestamp with time zone: ${JSON.stringify(String(value))}`,
        );
      }
      return new Date(ms).toISOString();
    }
    case 'text': {
      const s =
        typeof value === 'string'
          ? value
          : typeof value === 'object'
            ? JSON.stringify(value)
            : String(value);
      if (c.check && !c.check.includes(s)) {
        throw new RestError(
          400,
          '23514',
          `new row for relation "${t.name}" violates check constraint "${t.name}_${name}_check"`,
          `Allowed values: ${c.check.join(', ')}`,
        );
      }
      return s;
    }
  }
}

function typeError(type: string, value: unknown): RestError {
  return new RestError(
    400,
    '22P02',
    `invalid input syntax for type ${type}: ${JSON.stringify(typeof value === 'string' ? value : JSON.stringify(value))}`,
  );
}

/** A filter operand as an SQL value for a column of the given type. */
function operand(type: ColumnDef['type'], text: string): SqlValue {
  switch (type) {
    case 'bool':
      if (['true', 't', '1'].includes(text)) return 1;
      if (['false', 'f', '0'].includes(text)) return 0;
      throw typeError('boolean', text);
    case 'int':
      if (/^-?\d+$/.test(text)) return Number(text);
      throw typeError('integer', text);
    case 'real':
      if (text.trim() !== '' && Number.isFinite(Number(text))) return Number(text);
      throw typeError('numeric', text);
    case 'timestamptz': {
      const ms = Date.parse(text);
      if (Number.isNaN(ms)) {
        throw new RestError(
          400,
          '22007',
          `invalid input syntax for type timestamp with time zone: "${text}"`,
        );
      }
      return new Date(ms).toISOString();
    }
    case 'json':
      try {
        return JSON.stringify(JSON.parse(text));
      } catch {
        throw typeError('json', text);
      }
    default:
      return text;
  }
}

const CMP: Record<string, string> = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' };

function filterSql(
  expr: string,
  type: ColumnDef['type'],
  f: Filter,
): { sql: string; values: SqlValue[] } {
  const target = type === 'json' ? `json(${expr})` : expr;
  if (f.op === 'is') {
    const v = String(f.value);
    if (v === 'null') return { sql: `${expr} IS NULL`, values: [] };
    if (v === 'not_null') return { sql: `${expr} IS NOT NULL`, values: [] };
    if (type === 'bool' && (v === 'true' || v === 'false')) {
      return { sql: `${expr} IS ?`, values: [v === 'true' ? 1 : 0] };
    }
    if (type === 'bool' && v === 'unknown') return { sql: `${expr} IS NULL`, values: [] };
    throw new RestError(
      400,
      'PGRST100',
      `"failed to parse filter (${f.raw})"`,
      'is. takes null, not_null, true, false or unknown',
    );
  }
  if (f.op === 'in') {
    const list = f.value as string[];
    if (list.length === 0) return { sql: '0', values: [] };
    return {
      sql: `${target} IN (${list.map(() => (type === 'json' ? 'json(?)' : '?')).join(', ')})`,
      values: list.map((v) => operand(type, v)),
    };
  }
  const op = CMP[f.op];
  return {
    sql: `${target} ${op} ${type === 'json' ? 'json(?)' : '?'}`,
    values: [operand(type, f.value as string)],
  };
}

function decodeRow(t: TableDef, row: Row): Row {
  const out: Row = {};
  for (const [name, c] of Object.entries(t.columns)) {
    const v = row[name];
    if (v === null || v === undefined) out[name] = null;
    else if (c.type === 'bool') out[name] = v === 1 || v === true;
    else if (c.type === 'json') out[name] = JSON.parse(String(v));
    else out[name] = v;
  }
  if ('__rowid' in row) Object.defineProperty(out, '__rowid', { value: row.__rowid });
  return out;
}

function mapSqliteError(e: unknown): RestError | null {
  const code = (e as { code?: unknown }).code;
  if (typeof code !== 'string' || !code.startsWith('SQLITE_CONSTRAINT')) return null;
  const message = e instanceof Error ? e.message : String(e);
  if (code === 'SQLITE_CONSTRAINT_UNIQUE' || code === 'SQLITE_CONSTRAINT_PRIMARYKEY') {
    return new RestError(409, '23505', 'duplicate key value violates unique constraint', message);
  }
  if (code === 'SQLITE_CONSTRAINT_FOREIGNKEY') {
    return new RestError(409, '23503', 'violates foreign key constraint', message);
  }
  if (code === 'SQLITE_CONSTRAINT_NOTNULL') {
    return new RestError(400, '23502', 'null value violates not-null constraint', message);
  }
  if (code === 'SQLITE_CONSTRAINT_CHECK') {
    return new RestError(400, '23514', 'new row violates check constraint', message);
  }
  return new RestError(400, '23000', 'integrity constraint violation', message);
}
