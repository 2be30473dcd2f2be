import { describe, expect, it } from 'vitest';
import { ApiError, TEXT_NETWORK } from '../../backend/errors';
import {
  canResend,
  canSubmit,
  digitsOnly,
  INITIAL_LOGIN_STATE,
  phoneValid,
  pinMismatch,
  runLoginAction,
  sendCodeFailure,
  type LoginPatch,
  type LoginState,
} from './logic';

const state = (patch: Partial<LoginState>): LoginState => ({ ...INITIAL_LOGIN_STATE, ...patch });

describe('phone validity', () => {
  it.each([
    ['01712345678', true],
    ['0171-2345678', true],
    ['+880 1712 345678', true],
    ['0171234567', false],
    ['017-1234-567', false],
    ['', false],
    ['phone 01712345678', true],
    // An international number of 15 digits (the longest there is) is valid too.
    ['+880 1711 234 567 89', true],
  ])('%j -> %s', (phone, valid) => {
    expect(phoneValid(phone)).toBe(valid);
  });
});

describe('digit fields', () => {
  it.each([
    ['12ab34', '1234'],
    ['1234567', '123456'],
    ['12 34-56 7', '123456'],
    ['abc', ''],
    // A Bangla keyboard types Bangla digits; they become the Latin digits the backend compares.
    ['১২৩৪৫৬৭', '123456'],
    ['PIN ৪২০৯৯১', '420991'],
  ])('%j keeps %j', (typed, kept) => {
    expect(digitsOnly(typed)).toBe(kept);
  });
});

describe('main button enabled', () => {
  const phone = '0171-2345678';
  it.each<[string, Partial<LoginState>, boolean]>([
    ['pin: valid phone and 6-digit pin', { mode: 'pin', phone, pin: '123456' }, true],
    ['pin: 10-digit phone', { mode: 'pin', phone: '0171234567', pin: '123456' }, false],
    ['pin: 5-digit pin', { mode: 'pin', phone, pin: '12345' }, false],
    ['pin: busy', { mode: 'pin', phone, pin: '123456', busy: true }, false],
    ['sms: valid phone', { mode: 'sms', phone }, true],
    ['sms: 10-digit phone', { mode: 'sms', phone: '0171234567' }, false],
    ['sms: busy', { mode: 'sms', phone, busy: true }, false],
    ['sms: waiting after a limit', { mode: 'sms', phone, cooldownS: 1 }, false],
    ['code: 6 digits', { mode: 'code', code: '654321' }, true],
    ['code: 5 digits', { mode: 'code', code: '65432' }, false],
    ['setpin: equal pins', { mode: 'setpin', newPin: '111222', repeatPin: '111222' }, true],
    ['setpin: one digit differs', { mode: 'setpin', newPin: '111222', repeatPin: '111223' }, false],
    [
      'setpin: both short and equal',
      { mode: 'setpin', newPin: '11122', repeatPin: '11122' },
      false,
    ],
    ['setpin: busy', { mode: 'setpin', newPin: '111222', repeatPin: '111222', busy: true }, false],
  ])('%s', (_name, patch, enabled) => {
    expect(canSubmit(state(patch))).toBe(enabled);
  });
});

describe('send the code again', () => {
  it.each([
    [{ busy: false, cooldownS: 0 }, true],
    [{ busy: true, cooldownS: 0 }, false],
    [{ busy: false, cooldownS: 1 }, false],
  ])('%j -> %s', (s, enabled) => {
    expect(canResend(s)).toBe(enabled);
  });
});

describe('PIN mismatch line', () => {
  it.each([
    ['123456', '123457', true],
    ['123456', '12345', false],
    ['123456', '123456', false],
    ['', '123456', true],
  ])('new %j repeat %j -> %s', (newPin, repeatPin, shown) => {
    expect(pinMismatch({ newPin, repeatPin })).toBe(shown);
  });
});

describe('login action wrapper', () => {
  async function run(action: () => Promise<void>, onError?: (e: unknown) => LoginPatch) {
    const patches: LoginPatch[] = [];
    const ok = await runLoginAction((p) => patches.push(p), action, onError);
    return { ok, patches };
  }

  it('sets busy and clears the error first, clears busy last', async () => {
    const { ok, patches } = await run(async () => {});
    expect(ok).toBe(true);
    expect(patches).toEqual([{ busy: true, error: '' }, { busy: false }]);
  });

  it.each<[string, unknown, string]>([
    [
      'an API error shows its own message',
      new ApiError(401, 'wrong_pin', 'PIN ভুল হয়েছে'),
      'PIN ভুল হয়েছে',
    ],
    ['a transport failure shows the network text', new TypeError('Failed to fetch'), TEXT_NETWORK],
    ['a thrown non-error shows the network text', 'boom', TEXT_NETWORK],
  ])('%s', async (_name, failure, text) => {
    const { ok, patches } = await run(() => Promise.reject(failure));
    expect(ok).toBe(false);
    expect(patches).toEqual([{ busy: true, error: '' }, { error: text }, { busy: false }]);
  });
});

describe('send-code failure', () => {
  it.each<[string, unknown, LoginPatch]>([
    [
      'sms_failed opens the code form with its message',
      new ApiError(502, 'sms_failed', 'SMS পাঠানো যায়নি'),
      { mode: 'code', error: 'SMS পাঠানো যায়নি' },
    ],
    [
      'another API error keeps the mode',
      new ApiError(400, 'invalid_phone', 'নম্বর ঠিক নেই'),
      { error: 'নম্বর ঠিক নেই' },
    ],
    [
      'a limit (429) waits as long as the backend says',
      new ApiError(429, 'rate_limited', 'এক মিনিট পরে', { retry_after_s: 17 }),
      { error: 'এক মিনিট পরে', cooldownS: 17 },
    ],
    [
      'a limit with a fraction of a second left waits the whole second',
      new ApiError(429, 'rate_limited', 'পরে', { retry_after_s: 0.2 }),
      { error: 'পরে', cooldownS: 1 },
    ],
    [
      'a limit without a usable wait waits a minute',
      new ApiError(429, 'rate_limited', 'পরে', { retry_after_s: -5 }),
      { error: 'পরে', cooldownS: 60 },
    ],
    [
      'a limit on an SMS failure code still waits',
      new ApiError(429, 'sms_failed', 'পরে', {}),
      { error: 'পরে', cooldownS: 60 },
    ],
    ['no network keeps the mode', new TypeError('Failed to fetch'), { error: TEXT_NETWORK }],
  ])('%s', (_name, err, patch) => {
    expect(sendCodeFailure(err)).toEqual(patch);
  });
});
