// Login screen rules as plain functions: what the owner may type, when each button is
// enabled, and how a failed action turns into the one error line.
import { errorText, isApiError, TEXT_NETWORK } from '../../backend/errors';
import { toLatinDigits } from '../../widgets/locale';

export type LoginMode = 'pin' | 'sms' | 'code' | 'setpin';

export interface LoginState {
  /** The number as typed; it is sent unchanged. */
  phone: string;
  pin: string;
  code: string;
  newPin: string;
  repeatPin: string;
  mode: LoginMode;
  busy: boolean;
  error: string;
  /** Seconds the backend asked us to wait before sending another code; 0 when free to send. */
  cooldownS: number;
}

export const INITIAL_LOGIN_STATE: Readonly<LoginState> = Object.freeze({
  phone: '',
  pin: '',
  code: '',
  newPin: '',
  repeatPin: '',
  mode: 'pin',
  busy: false,
  error: '',
  cooldownS: 0,
});

/** The SMS gateway failed; the owner may still hold an earlier code. */
export const CODE_SMS_FAILED = 'sms_failed';
/** Wait before asking again when the backend limits codes without saying for how long. */
export const SEND_COOLDOWN_DEFAULT_S = 60;

export const DIGITS_LENGTH = 6;
export const PHONE_MIN_DIGITS = 11;

/**
 * Digit fields keep only digits, at most six. Bangla digits (typed with a Bangla keyboard)
 * count as the same Latin digits, which is what the backend compares.
 */
export function digitsOnly(text: string): string {
  // Filtered first and cut after, so a pasted "123 456" keeps all six digits.
  return toLatinDigits(text).replace(/\D/g, '').slice(0, DIGITS_LENGTH);
}

/** A number is valid once it holds at least 11 digits, whatever else was typed between them. */
export function phoneValid(phone: string): boolean {
  return phone.replace(/\D/g, '').length >= PHONE_MIN_DIGITS;
}

const full = (digits: string): boolean => /^\d{6}$/.test(digits);

/** The repeat PIN is complete and does not match: only then is the mismatch shown. */
export function pinMismatch(s: Pick<LoginState, 'newPin' | 'repeatPin'>): boolean {
  return full(s.repeatPin) && s.repeatPin !== s.newPin;
}

/** Whether the main button of the current mode may be pressed. */
export function canSubmit(s: LoginState): boolean {
  if (s.busy) return false;
  switch (s.mode) {
    case 'pin':
      return phoneValid(s.phone) && full(s.pin);
    case 'sms':
      return phoneValid(s.phone) && s.cooldownS === 0;
    case 'code':
      return full(s.code);
    case 'setpin':
      return full(s.newPin) && s.newPin === s.repeatPin;
  }
}

/** The error line for a failed login action. */
export function loginErrorText(err: unknown): string {
  return errorText(err, TEXT_NETWORK);
}

/**
 * What a failed send-code request does to the form: an SMS delivery failure still opens the
 * code form (with its message), any other failure leaves the mode as it is.
 */
export function sendCodeFailure(err: unknown): Partial<LoginState> {
  const error = loginErrorText(err);
  const cooldownS = sendCooldown(err);
  if (cooldownS > 0) return { error, cooldownS };
  return isApiError(err) && err.code === CODE_SMS_FAILED ? { mode: 'code', error } : { error };
}

/**
 * How long to hold back the next code after a refusal for asking too often (status 429): the
 * backend's `retry_after_s` when it gives a usable one, else a minute; 0 for other failures.
 */
export function sendCooldown(err: unknown): number {
  if (!isApiError(err) || err.status !== 429) return 0;
  const s = err.data.retry_after_s;
  return typeof s === 'number' && Number.isFinite(s) && s > 0
    ? Math.ceil(s)
    : SEND_COOLDOWN_DEFAULT_S;
}

/** Whether "send the code again" may be pressed. */
export function canResend(s: Pick<LoginState, 'busy' | 'cooldownS'>): boolean {
  return !s.busy && s.cooldownS === 0;
}

export type LoginPatch = Partial<LoginState>;

/**
 * The one wrapper every login action runs through: busy on and the error cleared, then the
 * action; a failure becomes the error line (or the patch `onError` makes of it); busy off at
 * the end either way.
 */
export async function runLoginAction(
  update: (patch: LoginPatch) => void,
  action: () => Promise<void>,
  onError: (err: unknown) => LoginPatch = (err) => ({ error: loginErrorText(err) }),
): Promise<boolean> {
  update({ busy: true, error: '' });
  try {
    await action();
    return true;
  } catch (err) {
    update(onError(err));
    return false;
  } finally {
    update({ busy: false });
  }
}
