// What the stand-in writes to its console and its request log never holds a PIN, a code
// typed by the owner, a token or a key.

const SECRET_KEY =
  /^(pin|new_pin|code|otp|password|secret|token|access_token|refresh_token|id_token|apikey|api_key|key|authorization|values)$/i;
/** Query values that are secrets too: the signed OAuth `state` lets its holder finish a sign-in. */
const SECRET_QUERY_KEY = /^state$/i;
const MAX_TEXT = 2000;
/** The console shows at most this much of a path and of its query keys. */
const MAX_CONSOLE_PATH = 200;
const MAX_CONSOLE_KEYS = 10;
/** Items of a list and members of an object a logged copy keeps (a body may hold millions). */
const MAX_ITEMS = 50;

/**
 * A small copy of a JSON value for a log: secret fields replaced, huge texts, long lists, wide
 * objects and deep nesting shortened.
 */
export function redact(value: unknown, depth = 0): unknown {
  if (typeof value === 'string') {
    return value.length > MAX_TEXT ? `[${value.length} characters]` : value;
  }
  if (value === null || typeof value !== 'object') return value;
  if (depth > 8) return Array.isArray(value) ? '[list]' : '[object]';
  if (Array.isArray(value)) {
    const items = value.slice(0, MAX_ITEMS).map((v) => redact(v, depth + 1));
    if (value.length > MAX_ITEMS) items.push(`[${value.length - MAX_ITEMS} more items]`);
    return items;
  }
  const out: Record<string, unknown> = {};
  const entries = Object.entries(value);
  for (const [k, v] of entries.slice(0, MAX_ITEMS)) {
    // Defined as an own member: a key "__proto__" must not become the copy's prototype.
    Object.defineProperty(out, k, {
      value: SECRET_KEY.test(k) ? '[redacted]' : redact(v, depth + 1),
      enumerable: true,
      writable: true,
      configurable: true,
    });
  }
  if (entries.length > MAX_ITEMS) out['[more]'] = `${entries.length - MAX_ITEMS} more members`;
  return out;
}

/** The path and query of a URL with secret-looking query values replaced. */
export function redactUrl(url: URL): string {
  const params = new URLSearchParams(url.search);
  let changed = false;
  for (const k of [...params.keys()]) {
    if (SECRET_KEY.test(k) || SECRET_QUERY_KEY.test(k)) {
      params.set(k, '[redacted]');
      changed = true;
    }
  }
  if (!changed) return url.pathname + url.search;
  return `${url.pathname}?${params.toString()}`;
}

/**
 * What the console shows of a request target: the path and the names of its query keys, never
 * their values (a query can be megabytes long, and values carry codes and states).
 */
export function consoleUrl(url: URL): string {
  const cut = (t: string, n: number): string => (t.length > n ? `${t.slice(0, n)}…` : t);
  const keys = [...new Set(url.searchParams.keys())];
  const shown = keys.slice(0, MAX_CONSOLE_KEYS).map((k) => cut(k, 40));
  if (keys.length > MAX_CONSOLE_KEYS) shown.push(`…${keys.length - MAX_CONSOLE_KEYS} more`);
  const path = cut(url.pathname, MAX_CONSOLE_PATH);
  return shown.length === 0 ? path : `${path} ?${shown.join(',')}`;
}
