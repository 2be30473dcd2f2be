// The shared widgets' fixed words and the locale they format with, written out as the system
// gives them.
import { describe, expect, it } from 'vitest';
import { SIGN_OUT_TEXT } from '../screens/SignedInShell';
import { COMING_SOON_BADGE } from './labels';
import { BANGLA_DIGITS, BN_LOCALE } from './locale';
import { MODAL_CLOSE_TEXT } from './Modal';
import { SELF_VIEW_CAPTION } from './SelfView';

describe('widget texts', () => {
  it.each([
    ['coming-soon badge', COMING_SOON_BADGE, 'আসছে'],
    ['self view caption', SELF_VIEW_CAPTION, '● Orvo দেখছে'],
    ['modal close', MODAL_CLOSE_TEXT, '✕'],
    ['sign-out button', SIGN_OUT_TEXT, 'লগআউট'],
    ['Bangla digits, 0 to 9', BANGLA_DIGITS, '০১২৩৪৫৬৭৮৯'],
    ['locale', BN_LOCALE, 'bn-BD'],
  ])('%s', (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});
