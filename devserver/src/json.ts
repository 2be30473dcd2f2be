// JSON that arrives from outside is refused when nested deeper than any real message needs:
// parsing copes, but every recursive walk of such a value (serialising, copying) overflows the
// stack.

/** More levels of `[`/`{` than any request of the front end or the live protocol uses. */
export const MAX_JSON_DEPTH = 64;

/** Whether JSON text nests arrays and objects deeper than `limit` (strings are skipped). */
export function jsonTooDeep(text: Buffer | string, limit = MAX_JSON_DEPTH): boolean {
  const buf = typeof text === 'string' ? Buffer.from(text, 'utf8') : text;
  let depth = 0;
  let inString = false;
  for (let i = 0; i < buf.length; i++) {
    const c = buf[i];
    if (inString) {
      if (c === 0x5c)
        i++; // backslash: skip the escaped byte
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return true;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return false;
}
