// Picking things out of what the owner said: post times typed into the brand editor, a brand
// by name, a video by topic words, a waiting approval by number, short id or topic words.
import type { ApprovalRecord } from '../backend/approval';
import type { Rec } from './values';

const BANGLA_ZERO = 0x09e6;
const TIME_PIECE = /(\d{1,2})[:.](\d{2})\s*(am|pm)?/gi;
const EARLIEST_POST = 7 * 60;
const LATEST_POST = 23 * 60 + 30;

const two = (n: number): string => String(n).padStart(2, '0');

/** Times of day in free text ("১২:৩০ pm, 7.00am") as sorted "HH:MM" between 07:00 and 23:30. */
export function parsePostTimes(input: unknown): string[] {
  if (typeof input !== 'string') return [];
  const ascii = input.replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - BANGLA_ZERO));
  const times = new Set<string>();
  for (const m of ascii.matchAll(TIME_PIECE)) {
    let hour = Number(m[1]);
    const minute = Number(m[2]);
    const half = m[3]?.toLowerCase();
    if (half === 'pm' && hour < 12) hour += 12;
    if (half === 'am' && hour === 12) hour = 0;
    if (hour >= 24 || minute >= 60) continue;
    const at = hour * 60 + minute;
    if (at < EARLIEST_POST || at > LATEST_POST) continue;
    times.add(`${two(hour)}:${two(minute)}`);
  }
  return [...times].sort();
}

const key = (v: unknown): string => (typeof v === 'string' ? v.trim().toLowerCase() : '');

/** The first brand whose name matches, ignoring case and surrounding white space. */
export function findBrand<B extends Rec>(brands: readonly B[], name: unknown): B | undefined {
  const wanted = key(name);
  if (wanted === '') return undefined;
  return brands.find((b) => key(b.name) === wanted);
}

/** Lower-cased words of two or more characters. */
function topicWords(topic: unknown): string[] {
  if (typeof topic !== 'string') return [];
  return topic
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => [...w].length >= 2);
}

/** The entry with the most word hits in its topic; the earliest in the list on a tie. */
function bestByWords<T>(
  list: readonly T[],
  words: string[],
  topicOf: (t: T) => unknown,
): T | undefined {
  let best: T | undefined;
  let bestHits = 0;
  for (const item of list) {
    const topic = key(topicOf(item));
    const hits = words.filter((w) => topic.includes(w)).length;
    if (hits > bestHits) {
      best = item;
      bestHits = hits;
    }
  }
  return best;
}

/**
 * One video of a newest-first list by topic words. Without usable words: the newest video that
 * passes `prefer`, else the newest of all.
 */
export function pickByTopicWords<V extends Rec>(
  videos: readonly V[],
  topic: unknown,
  prefer: (video: V) => boolean,
): V | undefined {
  const words = topicWords(topic);
  if (words.length > 0) return bestByWords(videos, words, (v) => v.topic);
  return videos.find(prefer) ?? videos[0];
}

/**
 * One approval of the oldest-first approvals list: a list number (1 or 2 digits), a video id
 * prefix of four or more characters, or topic words. Nothing matching gives nothing.
 */
export function pickApproval(
  list: readonly ApprovalRecord[],
  id: unknown,
): ApprovalRecord | undefined {
  const wanted = typeof id === 'number' ? String(id) : key(id);
  if (/^[0-9]{1,2}$/.test(wanted)) {
    const n = Number(wanted);
    if (n >= 1 && n <= list.length) return list[n - 1];
  }
  if ([...wanted].length >= 4) {
    const byId = list.find((a) => a.video_id.toLowerCase().startsWith(wanted));
    if (byId) return byId;
  }
  const words = topicWords(wanted);
  return words.length > 0 ? bestByWords(list, words, (a) => a.topic) : undefined;
}
