// The fixed Bangla texts of failures, written out as the system gives them.
import { describe, expect, it } from 'vitest';
import { MANAGER_FAILED, MANAGER_STILL_RUNNING } from './api';
import * as E from './errors';

describe('failure texts', () => {
  it.each([
    ['signed out', E.TEXT_SIGNED_OUT, 'আগে লগইন করুন'],
    ['session expired', E.TEXT_SESSION_EXPIRED, 'আবার লগইন করুন'],
    ['refresh failed', E.TEXT_REFRESH_FAILED, 'সার্ভারে সমস্যা। একটু পর আবার চেষ্টা করুন।'],
    ['generic', E.TEXT_GENERIC_ERROR, 'কিছু একটা ভুল হয়েছে'],
    [
      'network (login, main screen)',
      E.TEXT_NETWORK,
      'নেটওয়ার্কে সমস্যা। ইন্টারনেট দেখে আবার চেষ্টা করুন।',
    ],
    ['network (content screens)', E.TEXT_NETWORK_RETRY, 'নেটওয়ার্কে সমস্যা। আবার চেষ্টা করুন।'],
    ['network (inbox, manager)', E.TEXT_NETWORK_SHORT, 'নেটওয়ার্কে সমস্যা।'],
    [
      'manager still working',
      MANAGER_STILL_RUNNING,
      'ম্যানেজার এখনো কাজ করছে; একটু পরে আবার জিজ্ঞেস করুন।',
    ],
    [
      'manager failed',
      MANAGER_FAILED,
      'ম্যানেজার এই মুহূর্তে উত্তর দিতে পারেনি। একটু পরে আবার চেষ্টা করুন।',
    ],
  ])('%s', (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});
