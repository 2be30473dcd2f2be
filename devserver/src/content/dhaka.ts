// Bangladesh time (UTC+6 all year: no daylight saving since 2009) for post times, log days and
// the Sunday learning.
const OFFSET_MS = 6 * 3600_000;
const DAY_MS = 24 * 3600_000;

export const dhakaDay = (ms: number): string => new Date(ms + OFFSET_MS).toISOString().slice(0, 10);

/** 0 = Sunday. */
export const dhakaWeekday = (ms: number): number => new Date(ms + OFFSET_MS).getUTCDay();

/** The instant of a Dhaka day (YYYY-MM-DD) and time (HH:MM). */
export function dhakaInstant(day: string, time: string): number {
  return Date.parse(`${day}T${time}:00.000Z`) - OFFSET_MS;
}

const TIME_RE = /^([01]\d|2[0-3]):[0-5]\d$/;

/** The times of day a platform posts at: the latest `perDay` of its valid list. */
export function postTimes(list: unknown, fallback: readonly string[], perDay: number): string[] {
  const given = Array.isArray(list)
    ? list.filter((t): t is string => typeof t === 'string' && TIME_RE.test(t))
    : [];
  const times = [...new Set(given.length > 0 ? given : fallback)].sort();
  return perDay <= 0 ? [] : times.slice(-perDay);
}

/** The first post time after `after` that is not taken; null without times. */
export function nextSlot(
  times: readonly string[],
  after: number,
  taken: ReadonlySet<number>,
): number | null {
  if (times.length === 0) return null;
  for (let d = 0; d < 400; d++) {
    const day = dhakaDay(after + d * DAY_MS);
    for (const t of times) {
      const at = dhakaInstant(day, t);
      if (at > after && !taken.has(at)) return at;
    }
  }
  return null;
}
