// Linking accounts through the system browser: reading the backend's connect answer, the
// setup notice that sends the owner to the card whose keys are missing, and when a wait for
// a channel or Drive link has its outcome.
import { ApiError } from '../../backend/errors';
import { cardForKey } from '../cards';
import { isRecord, str, type Rec } from '../values';
import { cardById } from './catalogue';

export const STATE_SECRET_NAME = 'CHANNEL_STATE_SECRET';
export const NO_LOGIN_LINK = 'লগইন লিংক পাওয়া যায়নি।';

export type ConnectAnswer =
  | { kind: 'url'; url: string }
  | { kind: 'needs_setup'; missing: string[] }
  | { kind: 'error'; text: string };

const names = (v: unknown): string[] =>
  Array.isArray(v) ? v.filter((n): n is string => typeof n === 'string' && n !== '') : [];

/** A connect reply of any shape: an address, a needs-setup list, its own error, or none. */
export function readConnectReply(reply: unknown): ConnectAnswer {
  const r = isRecord(reply) ? reply : {};
  const url = str(r.url);
  if (/^https?:\/\//i.test(url)) return { kind: 'url', url };
  if (r.error === 'needs_setup') return { kind: 'needs_setup', missing: names(r.missing) };
  const error = str(r.error) || str(r.message);
  return { kind: 'error', text: error !== '' ? error : NO_LOGIN_LINK };
}

/** A failed connect request that means "needs setup", with its list; null for other failures. */
export function needsSetupError(err: unknown): string[] | null {
  if (!(err instanceof ApiError) || err.code !== 'needs_setup') return null;
  return names(err.data.missing);
}

export interface SetupNotice {
  card: string;
  text: string;
}

const platformCard = (platform: string): string =>
  platform === 'youtube' ? 'google_oauth' : platform === 'tiktok' ? 'tiktok' : 'meta';

/**
 * Which card to send the owner to and what to tell him. The state secret is the server's own
 * business and never shown; the first missing name with a card decides, else the platform.
 */
export function setupNotice(missing: readonly string[], platform: string): SetupNotice {
  const shown = missing.filter((n) => n !== STATE_SECRET_NAME);
  const card = cardForKey(shown) ?? platformCard(platform);
  const name = cardById(card)?.name ?? 'অ্যাপের';
  const list = shown.length > 0 ? ` (${shown.join(', ')})` : '';
  return {
    card,
    text: `এটা যুক্ত করার আগে ${name} চাবি বসানো বাকি${list}। ইন্টিগ্রেশন পাতায় একবার বসালেই হবে।`,
  };
}

export interface ChannelMark {
  connected_at: string;
  last_error: string;
}

export const channelMark = (channel: Rec | undefined): ChannelMark => ({
  connected_at: str(channel?.connected_at),
  last_error: str(channel?.last_error),
});

export type ChannelOutcome = { ok: true } | { ok: false; error: string };

/**
 * The outcome of a channel wait from a fresh read: connected with a new `connected_at`, or a
 * new error. An unchanged old error, or an old connection, keeps waiting.
 */
export function channelOutcome(
  before: ChannelMark,
  channel: Rec | undefined,
): ChannelOutcome | null {
  const now = channelMark(channel);
  if (
    channel?.connected === true &&
    now.connected_at !== '' &&
    now.connected_at !== before.connected_at
  ) {
    return { ok: true };
  }
  if (now.last_error !== '' && now.last_error !== before.last_error) {
    return { ok: false, error: now.last_error };
  }
  return null;
}

export interface DriveState {
  ok: boolean;
  note: string;
}

/** The "drive" item of a setup-status reply; no item means not connected. */
export function driveState(setupStatus: unknown): DriveState {
  const items = isRecord(setupStatus) && Array.isArray(setupStatus.items) ? setupStatus.items : [];
  const item = items.find((i): i is Rec => isRecord(i) && i.key === 'drive');
  return { ok: item?.ok === true, note: str(item?.note) };
}
