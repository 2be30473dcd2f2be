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

/** A choice member (action, button, direction), trimmed as the host trims it before acting. */
export function argChoice(args: unknown, key: string): string {
  return argText(args, key).trim();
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
