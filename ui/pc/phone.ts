// Phone numbers as the owner says or types them, in the international digits WhatsApp wants.

import { toLatinDigits } from '../widgets/locale';

/** International digits, or null when the text is not a phone number (then it is a name). */
export function normalisePhone(text: string): string | null {
  const digits = toLatinDigits(text.replace(/[\s\-()]/gu, '').replace(/^\+/, ''));
  if (!/^[0-9]{10,15}$/.test(digits)) return null;
  // Bangladeshi mobile numbers in national form: 01XXXXXXXXX, or without the leading 0.
  if (digits.length === 11 && digits.startsWith('01')) return '88' + digits;
  if (digits.length === 10 && digits.startsWith('1')) return '880' + digits;
  return digits;
}
