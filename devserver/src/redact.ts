// What the stand-in writes to its console and its request log never holds a PIN, a code
// typed by the owner, a token or a key.

const SECRET_KEY =
  /^(pin|new_pin|code|otp|password|secret|token|access_token|refresh_token|id_token|apikey|api_key|key|authorization|values)$/i;
const MAX_TEXT = 2000;

/** A copy of a JSON value with secret fields replaced and huge texts shortened. */
export function redact(value: unknown, depth = 0): unknown {
  if (typeof value === 'string') {
    return value.length > MAX_TEXT ? `[${value.length} characters]` : value;
  }
  if (depth > 8 || value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) return value.map((v) => redact(v, depth + 1));
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(value)) {
    out[k] = SECRET_KEY.test(k) ? '[redacted]' : redact(v, depth + 1);
  }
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
