// The login card's and the PIN change control's words, written out here as the system gives
// them: a changed letter, a lost vowel sign or a stray space in ./texts fails this table.
import { describe, expect, it } from 'vitest';
import * as T from './texts';

const LOGIN_TEXTS: Record<string, string> = {
  LOGIN_HEADING: 'Orvo Agent',
  LOGIN_NOTE: 'একবার ঢুকলে লগআউট না করা পর্যন্ত আর লগইন লাগবে না।',
  PHONE_PLACEHOLDER: 'মোবাইল নম্বর: 01XXXXXXXXX',
  PIN_TEXT: 'নম্বর আর ৬ সংখ্যার PIN দিয়ে ঢুকুন।',
  PIN_PLACEHOLDER: 'PIN ••••••',
  PIN_SUBMIT: 'লগইন',
  PIN_SUBMIT_BUSY: 'ঢুকছি…',
  PIN_TO_SMS: 'প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন',
  SMS_TEXT: 'প্রথমবার শুধু একবার SMS কোড দিয়ে নম্বরটা যাচাই হবে। তারপর নিজের PIN বানিয়ে নেবেন।',
  SMS_SUBMIT: 'কোড পাঠান',
  SMS_SUBMIT_BUSY: 'পাঠানো হচ্ছে…',
  SMS_HAVE_CODE: 'কোড আগেই পেয়েছি',
  SMS_TO_PIN: 'PIN দিয়ে ঢুকুন',
  CODE_SENT_SUFFIX: ' নম্বরে ৬ সংখ্যার কোড পাঠানো হয়েছে।',
  CODE_PLACEHOLDER: 'কোড ______',
  CODE_SUBMIT: 'যাচাই করুন',
  CODE_SUBMIT_BUSY: 'যাচাই হচ্ছে…',
  CODE_RESEND: 'কোড পাননি? আবার পাঠান',
  CODE_CHANGE_NUMBER: 'নম্বর বদলান',
  SETPIN_TEXT: 'এখন নিজের ৬ সংখ্যার PIN বানান। এরপর থেকে নম্বর + PIN দিয়েই ঢুকবেন, আর SMS লাগবে না।',
  SETPIN_NEW_PLACEHOLDER: 'নতুন PIN',
  SETPIN_REPEAT_PLACEHOLDER: 'আবার একই PIN',
  SETPIN_MISMATCH: 'দুটো PIN মেলেনি।',
  SETPIN_SUBMIT: 'PIN রাখুন',
  SETPIN_SUBMIT_BUSY: 'রাখছি…',
  SETPIN_LATER: 'পরে করব',
  PIN_CHANGE_LABEL: 'লগইন PIN (SMS কোড ছাড়া ঢুকতে)',
  PIN_CHANGE_PLACEHOLDER: '৬ সংখ্যার PIN',
  PIN_CHANGE_SUBMIT: 'সেট করুন',
  PIN_CHANGE_SUBMIT_BUSY: '…',
  PIN_CHANGE_DONE: '✓ PIN সেট হয়েছে। এখন নম্বর + PIN দিয়ে যেকোনো ডিভাইসে লগইন করা যাবে।',
};

describe('login texts', () => {
  it("are exactly the system's words, no more and no fewer", () => {
    expect({ ...T }).toEqual(LOGIN_TEXTS);
  });
});
