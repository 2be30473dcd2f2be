// Reading tool arguments that came from a model. They are JSON of any shape: a label, a rule or
// a bridge step must never throw on them, so every reader falls back to "nothing given".

export type ToolArgs = Readonly<Record<string, unknown>>;

/** The arguments as an object; arrays, texts, numbers and null count as "no members". */
export function argsObject(args: unknown): ToolArgs {
  return args !== null && typeof args === 'object' && !Array.isArray(args)
    ? (args as ToolArgs)
    : {};
}

/** A member read as text: strings as they are, numbers and booleans written out, else empty. */
export function argText(args: unknown, key: string): string {
  return valueText(argsObject(args)[key]);
}

// The white space trimmed off tool arguments: Unicode White_Space and the byte-order mark, the
// set the host trims with (host/core/arg_readers.cpp; both listed in
// contract/tool-arguments.json). JavaScript's trim() is another set (it keeps U+0085), and the
// value the approval rule and the action label judge must be the value the host runs.
function isTrimmedSpace(c: number): boolean {
  return (
    (c >= 0x09 && c <= 0x0d) ||
    c === 0x20 ||
    c === 0x85 ||
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

/** `s` without leading and trailing white space, trimmed as the host trims tool arguments. */
export function trimArg(s: string): string {
  let first = 0;
  let last = s.length;
  while (first < last && isTrimmedSpace(s.charCodeAt(first))) first++;
  while (last > first && isTrimmedSpace(s.charCodeAt(last - 1))) last--;
  return s.slice(first, last);
}

/** A text member as the host reads it: a JSON string, trimmed; anything else is empty. */
export function argTrimmed(args: unknown, key: string): string {
  const v = argsObject(args)[key];
  return typeof v === 'string' ? trimArg(v) : '';
}

/**
 * A choice member (action, button, direction) as the host reads it before acting; the host runs
 * it only when this is exactly one of the members.
 */
export function argChoice(args: unknown, key: string): string {
  return argTrimmed(args, key);
}

export function valueText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  if (v === null || v === undefined) return '';
  try {
    return JSON.stringify(v) ?? '';
  } catch {
    return '';
  }
}

/** The first `n` characters, never splitting a surrogate pair. */
export function firstChars(s: string, n: number): string {
  if (s.length <= n) return s;
  let cut = s.slice(0, n);
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut;
}
