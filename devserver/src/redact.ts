// What the stand-in writes to its console and its request log never holds a PIN, a code
// typed by the owner, a token or a key.

const SECRET_KEY =
  /^(pin|new_pin|code|otp|password|secret|token|access_token|refresh_token|id_token|apikey|api_key|key|authorization|values)$/i;
const MAX_TEXT = 2000;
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
    if (SECRET_KEY.test(k)) {
      params.set(k, '[redacted]');
      changed = true;
    }
  }
  if (!changed) return url.pathname + url.search;
  return `${url.pathname}?${params.toString()}`;
}
