// Dates, times and counts shown to the owner use the Bangladeshi Bangla locale.

export const BN_LOCALE = 'bn-BD';
export const BANGLA_DIGITS = '০১২৩৪৫৬৭৮৯';

/** Replaces every Latin digit with the Bangla digit of the same value. */
export function toBanglaDigits(text: string): string {
  return text.replace(/[0-9]/g, (d) => BANGLA_DIGITS[d.charCodeAt(0) - 48]);
}

/** A line that reads as Bangla (it has a Bengali letter) gets Bangla digits throughout. */
export function oneDigitStyle(line: string): string {
  return /[\u0985-\u09b9]/u.test(line) ? toBanglaDigits(line) : line;
}

/** Replaces every Bangla digit (typed on a Bangla keyboard) with the Latin digit of its value. */
export function toLatinDigits(text: string): string {
  return text.replace(/[০-৯]/g, (d) => String(BANGLA_DIGITS.indexOf(d)));
}

/** The Bangla words for AM and PM: the locale's own data writes them in Latin letters. */
export const AM_BN = 'পূর্বাহ্ণ';
export const PM_BN = 'অপরাহ্ণ';

/** A formatted time with its AM / PM written in Bangla, so a Bangla line stays Bangla. */
export function banglaDayPeriod(text: string): string {
  return text.replace(/\bAM\b/g, AM_BN).replace(/\bPM\b/g, PM_BN);
}

/** Day number, short month name, two-digit hour and minute, e.g. "১৪ ডিসে, ১২:০৫ অপরাহ্ণ". */
export function formatDateTime(ms: number): string {
  return banglaDayPeriod(
    new Date(ms).toLocaleString(BN_LOCALE, {
      day: 'numeric',
      month: 'short',
      hour: '2-digit',
      minute: '2-digit',
    }),
  );
}

const CLOCK = new Intl.DateTimeFormat(BN_LOCALE, { hour: '2-digit', minute: '2-digit' });

/** Two-digit hour and minute, e.g. "০৯:০৫ পূর্বাহ্ণ". */
export function formatClock(ms: number): string {
  return banglaDayPeriod(CLOCK.format(ms));
}

export function formatCount(n: number): string {
  return n.toLocaleString(BN_LOCALE);
}
