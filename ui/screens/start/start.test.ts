import { describe, expect, it } from 'vitest';
import type { InboxItem } from '../../backend/api';
import { ApiError, TEXT_NETWORK_SHORT } from '../../backend/errors';
import {
  ALL_DONE,
  CHECKLIST_TEXTS,
  checklistRows,
  pendingCount,
  pillText,
  readBrief,
  readChecklist,
  setupItems,
  visibleGroups,
} from './start';

const local = { voiceprint: false, pc: false };

describe('checklist rows', () => {
  it('maps each backend item to its texts and integrations card, then the two local rows', () => {
    const rows = checklistRows(
      setupItems({
        items: [
          { key: 'gemini', ok: false, note: 'GEMINI_API_KEY' },
          { key: ['META_APP_ID', 'META_APP_SECRET'], ok: false },
          { key: 'render', ok: false },
          { key: 'NEW_THING', ok: false, note: 'n' },
          { key: 'google', ok: true },
        ],
      }),
      local,
    );
    expect(rows).toEqual([
      {
        id: 'gemini',
        title: CHECKLIST_TEXTS.gemini.title,
        todo: CHECKLIST_TEXTS.gemini.todo,
        ok: false,
        note: 'GEMINI_API_KEY',
        target: 'integrations:gemini',
      },
      // a list of names has no text entry, but its first name with a card gives the card
      {
        id: 'META_APP_ID, META_APP_SECRET',
        title: 'META_APP_ID, META_APP_SECRET',
        ok: false,
        target: 'integrations:meta',
      },
      // texts but no card: no target, so no open button
      {
        id: 'render',
        title: CHECKLIST_TEXTS.render.title,
        todo: CHECKLIST_TEXTS.render.todo,
        ok: false,
      },
      // neither texts nor card: the key is the title, no to-do
      { id: 'NEW_THING', title: 'NEW_THING', ok: false, note: 'n' },
      {
        id: 'google',
        title: CHECKLIST_TEXTS.google.title,
        todo: CHECKLIST_TEXTS.google.todo,
        ok: true,
        target: 'integrations:google_oauth',
      },
      {
        id: 'voiceprint',
        title: 'Orvo আপনার কণ্ঠ চেনে',
        todo: 'সেটিংস → কণ্ঠ ও মাইক → কণ্ঠ শেখান',
        ok: false,
        target: 'settings:voice',
      },
      {
        id: 'pc',
        title: 'পিসি কন্ট্রোল চালু',
        todo: 'ডিভাইস পাতায় "পিসি কন্ট্রোল" চালু করুন',
        ok: false,
        target: 'devices',
      },
    ]);
    expect(pendingCount(rows)).toBe(6);
  });

  it.each([
    ['no reply', null],
    ['items not a list', { items: 'x' }],
    ['no items', {}],
    ['a list as the reply', [{ key: 'gemini', ok: true }]],
  ])('a reply with %s gives no backend rows', (_, reply) => {
    expect(setupItems(reply)).toEqual([]);
  });

  it('drops entries without a usable key and reads ok as done only when it is true', () => {
    expect(
      setupItems({
        items: [
          null,
          'gemini',
          { ok: true },
          { key: '', ok: true },
          { key: [], ok: true },
          { key: ['A', 3], ok: true },
          { key: 7, ok: true },
          { key: 'meta', ok: 'yes', note: 5 },
          { key: 'tiktok', ok: true, note: 'ঠিক' },
        ],
      }),
    ).toEqual([
      { key: 'meta', ok: false },
      { key: 'tiktok', ok: true, note: 'ঠিক' },
    ]);
  });

  it.each([
    [{ voiceprint: false, pc: false }, 2, 'বাকি ২টা'],
    [{ voiceprint: true, pc: false }, 1, 'বাকি ১টা'],
    [{ voiceprint: true, pc: true }, 0, ALL_DONE],
  ])('the local rows alone (%j) leave %i to do: "%s"', (facts, n, pill) => {
    const rows = checklistRows([], facts);
    expect(rows.map((r) => r.id)).toEqual(['voiceprint', 'pc']);
    expect(pendingCount(rows)).toBe(n);
    expect(pillText(pendingCount(rows))).toBe(pill);
  });
});

describe('example groups', () => {
  it('owners see all five groups; other accounts only pc, auto and voice', () => {
    expect(visibleGroups(true).map((g) => g.id)).toEqual([
      'pc',
      'content',
      'business',
      'auto',
      'voice',
    ]);
    expect(visibleGroups(false).map((g) => g.id)).toEqual(['pc', 'auto', 'voice']);
  });
});

describe('readChecklist', () => {
  const api = (result: unknown | Error) => ({
    setupStatus: () => (result instanceof Error ? Promise.reject(result) : Promise.resolve(result)),
  });
  it.each([
    [
      'items',
      { items: [{ key: 'gemini', ok: true }] },
      { state: 'ready', items: [{ key: 'gemini', ok: true }] },
    ],
    ['a wrong shape', { items: { key: 'x' } }, { state: 'ready', items: [] }],
    ['404', new ApiError(404, 'not_found', 'nope'), { state: 'missing' }],
    [
      'another API error',
      new ApiError(500, 'error', 'সার্ভার ভেঙেছে'),
      { state: 'failed', text: 'সার্ভার ভেঙেছে' },
    ],
    [
      'a network failure',
      new TypeError('Failed to fetch'),
      { state: 'failed', text: TEXT_NETWORK_SHORT },
    ],
  ])('%s', async (_, result, expected) => {
    expect(await readChecklist(api(result))).toEqual(expected);
  });
});

describe('readBrief', () => {
  const report = (date: string, extra: Partial<InboxItem> = {}): InboxItem => ({
    id: date,
    kind: 'report',
    source: 'n8n',
    external_id: 'brief-' + date,
    title: 'ব্রিফ ' + date,
    status: 'new',
    created_at: date + 'T01:00:00Z',
    ...extra,
  });
  const api = (items: InboxItem[] | Error) => ({
    inbox: (o?: { limit?: number }) => {
      expect(o).toEqual({ limit: 40 });
      return items instanceof Error ? Promise.reject(items) : Promise.resolve(items);
    },
  });

  it("at 19:00 UTC picks the next day's brief (Bangladesh is already there)", async () => {
    const items = [
      report('2026-03-05', { data: { text: 'কাল\nপরশু' }, next_step: 'ফোন করুন' }),
      report('2026-03-04', { data: { text: 'আগের দিন' } }),
    ];
    const at = (iso: string) => () => Date.parse(iso);
    expect(await readBrief(api(items), at('2026-03-04T19:00:00Z'))).toEqual({
      title: 'ব্রিফ 2026-03-05',
      text: 'কাল\nপরশু',
      next: 'ফোন করুন',
    });
    expect((await readBrief(api(items), at('2026-03-04T17:59:00Z')))?.text).toBe('আগের দিন');
  });

  it('uses the reason when the data has no text, and gives nothing on failure or no brief', async () => {
    const now = () => Date.parse('2026-03-05T06:00:00Z');
    const brief = report('2026-03-05', { data: { text: 5 } as never, reason: 'কারণ' });
    expect(await readBrief(api([brief]), now)).toMatchObject({ text: 'কারণ', next: '' });
    expect(await readBrief(api([report('2026-03-04')]), now)).toBeNull();
    expect(await readBrief(api(new Error('down')), now)).toBeNull();
  });
});
