// The studio page's small rules: which brand is selected after a reload, how a brand's entry
// reads in the list, and how failures turn into the texts the panels show.
import { ApiError, TEXT_NETWORK_RETRY } from '../../backend/errors';
import { formatCount, formatDateTime, toBanglaDigits } from '../../widgets/locale';
import { isRecord, str, type Rec } from '../values';

/** The selection: a brand id, the empty editor, or nothing. */
export type Selection = string | 'new' | null;
export const NEW_BRAND = 'new';

/**
 * The selection after the brand list was (re)loaded: the id the action asked for; else the
 * current one when it is "new" or still listed; else the first brand; else none.
 */
export function nextSelection(
  brands: readonly Rec[],
  current: Selection,
  asked?: string | null,
): Selection {
  const listed = (id: Selection): boolean => id !== null && brands.some((b) => b.id === id);
  if (asked && (asked === NEW_BRAND || listed(asked))) return asked;
  if (current === NEW_BRAND || listed(current)) return current;
  const first = brands[0]?.id;
  return typeof first === 'string' ? first : null;
}

/** "{niche or —} · {kind}" under a brand's name in the list. */
export function brandLine(brand: Rec): string {
  const niche = str(brand.niche).trim() || '—';
  return `${niche} · ${brand.mode === 'full_ai' ? 'পুরো AI' : 'হিউম্যান টাচ'}`;
}

/** The text of a failed action: the backend's own message, else the common network text. */
export function failureText(err: unknown): string {
  return err instanceof ApiError ? err.message : TEXT_NETWORK_RETRY;
}

/** A backend without the operation (404; `alsoBadRequest` for the autopilot's operations). */
export function isMissingOperation(err: unknown, alsoBadRequest = false): boolean {
  return err instanceof ApiError && (err.status === 404 || (alsoBadRequest && err.status === 400));
}

/** The failure text, or `missingText` when the backend lacks the operation. */
export function actionError(err: unknown, missingText: string, alsoBadRequest = false): string {
  return isMissingOperation(err, alsoBadRequest) ? missingText : failureText(err);
}

/** A count in Bangla digits. */
export const bn = (n: number): string => formatCount(n);

/** A date and time in Bangla ("১৪ ডিসে, ০৭:৩০ অপরাহ্ণ"), or "" when unreadable. */
export function bnDateTime(v: unknown): string {
  const t = typeof v === 'string' || typeof v === 'number' ? new Date(v).getTime() : NaN;
  return Number.isNaN(t) ? '' : formatDateTime(t);
}

/** Hour and minute of a time, in Bangla digits, or "" when unreadable. */
export function bnClock(v: unknown): string {
  const t = typeof v === 'string' || typeof v === 'number' ? new Date(v) : null;
  if (!t || Number.isNaN(t.getTime())) return '';
  const two = (n: number): string => String(n).padStart(2, '0');
  return toBanglaDigits(`${two(t.getHours())}:${two(t.getMinutes())}`);
}

export const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
export const rec = (v: unknown): Rec => (isRecord(v) ? v : {});
