// Dates, times and counts shown to the owner use the Bangladeshi Bangla locale.

export const BN_LOCALE = 'bn-BD';
export const BANGLA_DIGITS = '০১২৩৪৫৬৭৮৯';

/** Replaces every Latin digit with the Bangla digit of the same value. */
export function toBanglaDigits(text: string): string {
  return text.replace(/[0-9]/g, (d) => BANGLA_DIGITS[d.charCodeAt(0) - 48]);
}

/** Replaces every Bangla digit (typed on a Bangla keyboard) with the Latin digit of its value. */
export function toLatinDigits(text: string): string {
  return text.replace(/[০-৯]/g, (d) => String(BANGLA_DIGITS.indexOf(d)));
}

/** Day number, short month name, two-digit hour and minute, e.g. "১৪ ডিসে, ১২:০৫ PM". */
export function formatDateTime(ms: number): string {
  return new Date(ms).toLocaleString(BN_LOCALE, {
    day: 'numeric',
    month: 'short',
    hour: '2-digit',
    minute: '2-digit',
  });
}

export function formatCount(n: number): string {
  return n.toLocaleString(BN_LOCALE);
}
