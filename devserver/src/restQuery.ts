// Parsing of the PostgREST query language subset the front end sends: `select` (with embedded
// rows), filters (`eq`, `neq`, `gt`, `gte`, `lt`, `lte`, `in`, `is`, each optionally `not.`),
// `->`/`->>` JSON paths, `order`, `limit`, `offset`, `on_conflict`, and the `prefer` header.
// Parsing only produces plain data; the engine checks every name against the table definitions.

export class RestError extends Error {
  readonly status: number;
  readonly code: string;
  readonly details: string | null;
  readonly hint: string | null;
  constructor(
    status: number,
    code: string,
    message: string,
    details: string | null = null,
    hint: string | null = null,
  ) {
    super(message);
    this.status = status;
    this.code = code;
    this.details = details;
    this.hint = hint;
  }
  body(): { code: string; message: string; details: string | null; hint: string | null } {
    return { code: this.code, message: this.message, details: this.details, hint: this.hint };
  }
}

export type SelectItem =
  | { kind: 'star' }
  | { kind: 'column'; name: string; alias: string }
  | { kind: 'embed'; name: string; alias: string; items: SelectItem[] };

export type FilterOp = 'eq' | 'neq' | 'gt' | 'gte' | 'lt' | 'lte' | 'in' | 'is';

export interface Filter {
  column: string;
  /** JSON keys after the column (`a->b->>c` gives ['b', 'c']); empty for a plain column. */
  jsonPath: string[];
  negate: boolean;
  op: FilterOp;
  /** The operand text; a list for `in`. */
  value: string | string[];
  /** The original `key=value` text, for error messages. */
  raw: string;
}

export interface OrderTerm {
  column: string;
  desc: boolean;
  nullsFirst: boolean;
}

export interface ParsedQuery {
  select: SelectItem[];
  filters: Filter[];
  order: OrderTerm[];
  limit: number | null;
  offset: number | null;
  onConflict: string[] | null;
}

export interface Prefer {
  return: 'minimal' | 'representation' | null;
  resolution: 'merge-duplicates' | 'ignore-duplicates' | null;
}

const IDENT = /^[A-Za-z_][A-Za-z0-9_]*$/;
const OPS: readonly FilterOp[] = ['eq', 'neq', 'gt', 'gte', 'lt', 'lte', 'in', 'is'];
const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'on_conflict', 'columns']);

function parseError(what: string, text: string, details: string | null = null): RestError {
  return new RestError(400, 'PGRST100', `"failed to parse ${what} (${text})"`, details);
}

/** Splits on top-level commas (outside parentheses and double quotes). */
function splitTop(text: string): string[] | null {
  const out: string[] = [];
  let depth = 0;
  let quoted = false;
  let cur = '';
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      cur += ch;
      if (ch === '\\' && i + 1 < text.length) cur += text[++i];
      else if (ch === '"') quoted = false;
      continue;
    }
    if (ch === '"') quoted = true;
    if (ch === '(') depth++;
    if (ch === ')') {
      depth--;
      if (depth < 0) return null;
    }
    if (ch === ',' && depth === 0) {
      out.push(cur);
      cur = '';
    } else {
      cur += ch;
    }
  }
  if (depth !== 0 || quoted) return null;
  out.push(cur);
  return out;
}

/** Levels of embedded rows a select may ask for (the front end asks for two at most). */
export const MAX_EMBED_DEPTH = 2;

export function parseSelect(text: string, depth = 0): SelectItem[] {
  const parts = splitTop(text);
  if (!parts) throw parseError('select parameter', text, 'unbalanced parentheses');
  return parts.map((raw) => {
    const part = raw.trim();
    if (part === '*') return { kind: 'star' } as const;
    const m = /^(?:([A-Za-z_][A-Za-z0-9_]*):)?([A-Za-z_][A-Za-z0-9_]*)(?:\((.*)\))?$/s.exec(part);
    if (!m) throw parseError('select parameter', text, `unexpected "${part}"`);
    const [, alias, name, inner] = m;
    if (inner !== undefined) {
      // Each level multiplies the rows read; a nested chain must not stall the server.
      if (depth + 1 > MAX_EMBED_DEPTH) {
        throw parseError(
          'select parameter',
          text,
          `embedded rows nest at most ${MAX_EMBED_DEPTH} levels deep on this server`,
        );
      }
      const items =
        inner.trim() === '' ? [{ kind: 'star' } as const] : parseSelect(inner, depth + 1);
      return { kind: 'embed', name, alias: alias ?? name, items };
    }
    return { kind: 'column', name, alias: alias ?? name };
  });
}

/** `(a,"b,c",d)` → ['a', 'b,c', 'd']. */
function parseList(text: string, raw: string): string[] {
  if (!text.startsWith('(') || !text.endsWith(')')) throw parseError('filter', raw);
  const inner = text.slice(1, -1);
  if (inner === '') return [];
  const parts = splitTop(inner);
  if (!parts) throw parseError('filter', raw);
  return parts.map((p) => {
    if (p.length >= 2 && p.startsWith('"') && p.endsWith('"')) {
      return p.slice(1, -1).replace(/\\(.)/g, '$1');
    }
    return p;
  });
}

export function parseFilter(key: string, value: string): Filter {
  const raw = `${key}=${value}`;
  const segs = key.split(/(->>?)/);
  const column = segs[0];
  if (!IDENT.test(column)) {
    if (key.includes('.')) {
      throw new RestError(
        400,
        'PGRST100',
        `"failed to parse filter (${raw})"`,
        'filters on embedded rows are not supported by this server',
      );
    }
    throw parseError('filter', raw);
  }
  const jsonPath: string[] = [];
  for (let i = 1; i < segs.length; i += 2) {
    const arrow = segs[i];
    const name = segs[i + 1] ?? '';
    if (!/^[A-Za-z0-9_]+$/.test(name)) throw parseError('filter', raw);
    const last = i + 2 >= segs.length;
    // A JSON path must end in ->> (text); comparing JSON values is not part of this subset.
    if ((arrow === '->>') !== last)
      throw parseError('filter', raw, 'the JSON path must end in ->>');
    jsonPath.push(name);
  }
  let rest = value;
  let negate = false;
  if (rest.startsWith('not.')) {
    negate = true;
    rest = rest.slice(4);
  }
  const dot = rest.indexOf('.');
  const op = (dot < 0 ? rest : rest.slice(0, dot)) as FilterOp;
  if (dot < 0 || !OPS.includes(op))
    throw parseError('filter', raw, `unknown operator in "${value}"`);
  const operand = rest.slice(dot + 1);
  return {
    column,
    jsonPath,
    negate,
    op,
    value: op === 'in' ? parseList(operand, raw) : operand,
    raw,
  };
}

export function parseOrder(text: string): OrderTerm[] {
  return text.split(',').map((part) => {
    const bits = part.split('.');
    const column = bits[0];
    if (!IDENT.test(column)) throw parseError('order', text);
    let desc = false;
    let nulls: boolean | null = null;
    for (const b of bits.slice(1)) {
      if (b === 'asc') desc = false;
      else if (b === 'desc') desc = true;
      else if (b === 'nullsfirst') nulls = true;
      else if (b === 'nullslast') nulls = false;
      else throw parseError('order', text);
    }
    // As in PostgreSQL: nulls sort as the largest value unless told otherwise.
    return { column, desc, nullsFirst: nulls ?? desc };
  });
}

function parseCount(name: string, text: string): number {
  if (!/^\d{1,9}$/.test(text)) throw parseError(`${name} parameter`, text);
  return Number(text);
}

export function parseQuery(params: URLSearchParams): ParsedQuery {
  const out: ParsedQuery = {
    select: [{ kind: 'star' }],
    filters: [],
    order: [],
    limit: null,
    offset: null,
    onConflict: null,
  };
  for (const [key, value] of params) {
    if (!RESERVED.has(key)) {
      out.filters.push(parseFilter(key, value));
      continue;
    }
    switch (key) {
      case 'select':
        out.select = value.trim() === '' ? [{ kind: 'star' }] : parseSelect(value);
        break;
      case 'order':
        out.order = parseOrder(value);
        break;
      case 'limit':
        out.limit = parseCount('limit', value);
        break;
      case 'offset':
        out.offset = parseCount('offset', value);
        break;
      case 'on_conflict': {
        const cols = value.split(',').map((c) => c.trim());
        if (cols.some((c) => !IDENT.test(c))) throw parseError('on_conflict parameter', value);
        out.onConflict = cols;
        break;
      }
      default:
        throw new RestError(
          400,
          'PGRST100',
          `"${key}" is not supported by this server`,
          null,
          'Use select, filters, order, limit, offset or on_conflict',
        );
    }
  }
  return out;
}

export function parsePrefer(header: string | string[] | undefined): Prefer {
  const text = Array.isArray(header) ? header.join(',') : (header ?? '');
  const out: Prefer = { return: null, resolution: null };
  for (const token of text.split(',')) {
    const [k, v] = token.trim().split('=');
    if (k === 'return' && (v === 'minimal' || v === 'representation')) out.return = v;
    if (k === 'resolution' && (v === 'merge-duplicates' || v === 'ignore-duplicates')) {
      out.resolution = v;
    }
  }
  return out;
}
