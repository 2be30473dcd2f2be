// Times shown on a Bangla line keep the line Bangla: digits and the AM / PM word alike.
import { describe, expect, it } from 'vitest';
import { AM_BN, PM_BN, formatClock, formatDateTime } from './locale';

const at = (h: number, m: number) => new Date(2026, 11, 14, h, m).getTime();

describe('Bangla times', () => {
  it.each([
    [at(9, 5), AM_BN],
    [at(0, 30), AM_BN],
    [at(12, 5), PM_BN],
    [at(21, 45), PM_BN],
  ])('%s shows its day period in Bangla, with no Latin letter or digit', (ms, period) => {
    for (const text of [formatDateTime(ms), formatClock(ms)]) {
      expect(text).toContain(period);
      expect(text).not.toMatch(/[A-Za-z0-9]/);
    }
  });

  it('keeps the hour and the minute', () => {
    expect(formatClock(at(21, 45))).toMatch(/০৯:৪৫/);
    expect(formatDateTime(at(9, 5))).toMatch(/১৪.*০৯:০৫/);
  });
});
