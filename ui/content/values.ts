// Reading JSON of unknown shape (backend rows, model replies and arguments) without throwing.

export type Rec = Record<string, unknown>;

export const isRecord = (v: unknown): v is Rec =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/** Texts as they are; anything else is the empty text. */
export const str = (v: unknown): string => (typeof v === 'string' ? v : '');

/** A number, or the number a non-blank text spells; NaN for anything else. */
export const numberOf = (v: unknown): number =>
  typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
