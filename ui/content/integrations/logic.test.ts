import { describe, expect, it } from 'vitest';
import { ApiError } from '../../backend/errors';
import { CARDS, cardById } from './catalogue';
import {
  channelMark,
  channelOutcome,
  driveState,
  needsSetupError,
  readConnectReply,
  setupNotice,
} from './connect';
import {
  cardState,
  chipText,
  fieldStatus,
  groupCards,
  hasAppKey,
  keyValues,
  pillText,
  providerKeys,
  searchCards,
  visibleCards,
} from './state';

const card = (id: string) => {
  const c = cardById(id);
  if (!c) throw new Error(id);
  return c;
};

const keys = {
  gemini: { set: true, source: 'server' },
  elevenlabs: { set: true, source: 'app', last4: 'x9Q2' },
  meta: {
    set: true,
    source: 'app',
    fields: { app_id: { set: true, source: 'app', last4: '1234' }, app_secret: { set: false } },
  },
};

describe('card states', () => {
  const facts = { keys, driveOk: false, automations: 2 };
  it.each([
    ['gemini', 'server'],
    ['elevenlabs', 'connected'],
    ['meta', 'connected'],
    ['tiktok', 'missing'],
    ['drive', 'missing'],
    ['n8n', 'connected'],
    ['lead_webhook', 'server'],
  ])('%s is %s', (id, state) => {
    expect(cardState(card(id), facts)).toBe(state);
  });

  it('n8n chip counts workflows; the pill counts visible cards', () => {
    expect(chipText(card('n8n'), 'connected', 2)).toBe('২টা workflow ✓');
    expect(chipText(card('n8n'), 'missing', 0)).toBe('যুক্ত নয়');
    expect(pillText(12, 5)).toBe('১২টার মধ্যে ৫টা যুক্ত');
    expect(visibleCards(false).map((c) => c.id)).toEqual(['n8n']);
    expect(visibleCards(true)).toHaveLength(12);
  });
});

describe('key form', () => {
  it('sends only non-blank fields, trimmed (one field of two)', () => {
    expect(keyValues({ app_id: ' 9876 ', app_secret: '   ' })).toEqual({ app_id: '9876' });
    expect(keyValues({ api_key: '' })).toEqual({});
  });

  it('labels each field of a several-field card by its own status', () => {
    const meta = providerKeys(keys, 'meta');
    expect(fieldStatus(card('meta'), meta, 'app_id')).toBe('সেভ করা …1234');
    expect(fieldStatus(card('meta'), meta, 'app_secret')).toBe('');
    expect(fieldStatus(card('gemini'), providerKeys(keys, 'gemini'), 'api_key')).toBe(
      'সার্ভারে আছে',
    );
  });

  it('deleting needs an app key; a server-only key cannot be deleted', () => {
    expect(hasAppKey(providerKeys(keys, 'gemini'))).toBe(false);
    expect(hasAppKey(providerKeys(keys, 'elevenlabs'))).toBe(true);
    expect(hasAppKey(providerKeys(keys, 'meta'))).toBe(true);
    expect(hasAppKey(providerKeys({ gemini: 'junk' }, 'gemini'))).toBe(false);
  });
});

describe('search', () => {
  const ids = (q: string) => searchCards(CARDS, q).map((c) => c.id);
  it.each([
    ['youtube ভয়েস', []],
    ['youtube', ['google_oauth']],
    ['  YouTube   ', ['google_oauth']],
    ['ভয়েস', ['elevenlabs', 'cartesia']],
    ['', CARDS.map((c) => c.id)],
  ])('"%s"', (q, want) => {
    expect(ids(q)).toEqual(want);
  });

  it('matches the category title and drops empty categories', () => {
    const groups = groupCards(searchCards(CARDS, 'শীঘ্রই'));
    expect(groups.map((g) => [g.category.id, g.cards.map((c) => c.id)])).toEqual([
      ['video', ['higgsfield']],
    ]);
  });
});

describe('connecting', () => {
  it.each([
    [
      { url: 'https://provider/authorize?x=1' },
      { kind: 'url', url: 'https://provider/authorize?x=1' },
    ],
    [
      { error: 'needs_setup', missing: ['META_APP_ID', 7] },
      { kind: 'needs_setup', missing: ['META_APP_ID'] },
    ],
    [{ error: 'token exchange failed' }, { kind: 'error', text: 'token exchange failed' }],
    [{ url: 'javascript:alert(1)' }, { kind: 'error', text: 'লগইন লিংক পাওয়া যায়নি।' }],
    [null, { kind: 'error', text: 'লগইন লিংক পাওয়া যায়নি।' }],
    [['x'], { kind: 'error', text: 'লগইন লিংক পাওয়া যায়নি।' }],
  ])('reply %j', (reply, want) => {
    expect(readConnectReply(reply)).toEqual(want);
  });

  it('a failed request with code needs_setup carries its list', () => {
    expect(
      needsSetupError(new ApiError(400, 'needs_setup', 'm', { missing: ['GOOGLE_CLIENT_ID'] })),
    ).toEqual(['GOOGLE_CLIENT_ID']);
    expect(needsSetupError(new ApiError(400, 'other', 'm'))).toBeNull();
    expect(needsSetupError(new Error('x'))).toBeNull();
  });

  it.each([
    [
      ['CHANNEL_STATE_SECRET', 'TIKTOK_CLIENT_KEY'],
      'facebook',
      'tiktok',
      ' (TIKTOK_CLIENT_KEY)',
      'TikTok',
    ],
    [['CHANNEL_STATE_SECRET'], 'youtube', 'google_oauth', '', 'Google (YouTube + Drive)'],
    [['SOMETHING_ELSE'], 'instagram', 'meta', ' (SOMETHING_ELSE)', 'Meta (Facebook + Instagram)'],
    [[], 'tiktok', 'tiktok', '', 'TikTok'],
  ])('setup notice for %j on %s → %s', (missing, platform, cardId, list, name) => {
    expect(setupNotice(missing, platform)).toEqual({
      card: cardId,
      text: `এটা যুক্ত করার আগে ${name} চাবি বসানো বাকি${list}। ইন্টিগ্রেশন পাতায় একবার বসালেই হবে।`,
    });
  });

  it('a reconnect succeeds only on a new connected_at; an old error keeps waiting', () => {
    const before = channelMark({ connected: true, connected_at: 't1', last_error: 'old' });
    expect(
      channelOutcome(before, { connected: true, connected_at: 't1', last_error: 'old' }),
    ).toBeNull();
    expect(channelOutcome(before, { connected: true, connected_at: 't2' })).toEqual({ ok: true });
    expect(channelOutcome(before, { connected: false, last_error: 'denied' })).toEqual({
      ok: false,
      error: 'denied',
    });
    expect(channelOutcome(channelMark(undefined), undefined)).toBeNull();
  });

  it('drive state from the setup status', () => {
    expect(driveState({ items: [{ key: 'drive', ok: true, note: 'me@x' }] })).toEqual({
      ok: true,
      note: 'me@x',
    });
    expect(driveState({ items: [{ key: 'gemini', ok: true }] })).toEqual({ ok: false, note: '' });
    expect(driveState('nope')).toEqual({ ok: false, note: '' });
  });
});
