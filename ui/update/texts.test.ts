// The update banner's and the version line's words, written out as the system gives them.
import { describe, expect, it } from 'vitest';
import {
  CHECK_UPDATE_EVENT,
  INSTALL_FAILED_TEXT,
  UP_TO_DATE_EVENT,
  UPDATE_FAILED_EVENT,
} from './engine';
import {
  bannerTitle,
  downloadingText,
  INSTALL_NOW_TEXT,
  INSTALLING_TEXT,
  LATER_TEXT,
} from './UpdateBanner';
import {
  CHECK_BUTTON_TEXT,
  CHECK_FAILED_TEXT,
  SEARCHING_TEXT,
  UP_TO_DATE_TEXT,
  VERSION_PREFIX,
  VERSION_UNKNOWN,
} from './VersionLine';

describe('update texts', () => {
  it.each([
    ['banner title', bannerTitle('0.1.59'), '🎉 নতুন ভার্সন 0.1.59 এসেছে'],
    ['install button', INSTALL_NOW_TEXT, 'এখনই আপডেট করুন'],
    ['later', LATER_TEXT, 'পরে'],
    ['downloading', downloadingText(42), 'নামানো হচ্ছে… 42%'],
    ['installing', INSTALLING_TEXT, 'বসানো হচ্ছে, অ্যাপ আবার খুলবে…'],
    ['install failed', INSTALL_FAILED_TEXT, 'আপডেট করা যায়নি, ইন্টারনেট দেখে আবার চেষ্টা করুন।'],
    ['version prefix', VERSION_PREFIX, 'ভার্সন '],
    ['version not yet known', VERSION_UNKNOWN, '…'],
    ['check button', CHECK_BUTTON_TEXT, 'আপডেট খুঁজুন'],
    ['searching', SEARCHING_TEXT, 'খোঁজা হচ্ছে…'],
    ['up to date', UP_TO_DATE_TEXT, 'আপনি সর্বশেষ ভার্সন ব্যবহার করছেন।'],
    ['check failed', CHECK_FAILED_TEXT, 'আপডেট খোঁজা যায়নি, ইন্টারনেট দেখুন।'],
    ['check event', CHECK_UPDATE_EVENT, 'ov:check-update'],
    ['up-to-date event', UP_TO_DATE_EVENT, 'ov:up-to-date'],
    ['failed event', UPDATE_FAILED_EVENT, 'ov:update-failed'],
  ])('%s', (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});
