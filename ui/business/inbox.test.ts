import { describe, expect, it, vi } from 'vitest';
import type { InboxItem, InboxOptions } from '../backend/api';
import { ApiError } from '../backend/errors';
import { createContentChat } from '../content';
import {
  createInboxPage,
  inboxSummary,
  INBOX_TOOL,
  latestBrief,
  leadActions,
  leadMessage,
  pillCounts,
  REFRESH_MS,
  reportText,
  scoreClass,
  scoreOf,
  shownItems,
  sourceLabel,
  telLink,
  whatsappLink,
} from './inbox';
import { inboxItem as item } from './inboxFixture';

describe('addresses', () => {
  it.each([
    ['01712 345678', 'https://wa.me/8801712345678'],
    ['+880-1712-345678', 'https://wa.me/8801712345678'],
    ['1712345678', null],
    ['017123456', null],
    ['', null],
    [null, null],
  ])('whatsappLink(%j) → %j', (phone, link) => {
    expect(whatsappLink(phone)).toBe(link);
  });

  it.each([
    ['+880 1712-345678', 'tel:+8801712345678'],
    [' 01712 345678 ', 'tel:01712345678'],
    ['(02) 955-1234', 'tel:029551234'],
    ['call me', null],
    [null, null],
  ])('telLink(%j) → %j', (phone, link) => {
    expect(telLink(phone)).toBe(link);
  });
});

describe('the model side', () => {
  it('declares business_inbox with optional only_new and limit', () => {
    expect(INBOX_TOOL.function.name).toBe('business_inbox');
    expect(INBOX_TOOL.function.parameters.required).toEqual([]);
    expect(Object.keys(INBOX_TOOL.function.parameters.properties)).toEqual(['only_new', 'limit']);
  });

  it('summarises items, the raw status last', () => {
    expect(inboxSummary([])).toBe('No items in the inbox.');
    const text = inboxSummary([
      item({ title: 'Shop A', next_step: 'call today' }),
      item({
        title: 'B',
        source: 'facebook',
        score: 82,
        name: 'Rahim',
        phone: '017',
        next_step: null,
        reason: 'asked price',
        status: 'contacted',
      }),
      item({ title: 'C', source: 'my-form', score: 5, status: 'seen' }),
    ]);
    expect(text.split('\n')).toEqual([
      '- [?] Shop A (ওয়েবসাইট) — call today [new]',
      '- [82] B (Facebook, Rahim, 017) — asked price [contacted]',
      '- [5] C (my-form) —  [seen]',
    ]);
  });

  it('runs the tool through the content handler: limit 10 by default, 30 at most, all statuses only when asked', async () => {
    const reads: InboxOptions[] = [];
    const inbox = vi.fn((o: InboxOptions) => {
      reads.push(o);
      return Promise.resolve([
        item({ title: 'low', score: 3 }),
        item({ title: 'high', score: 90 }),
      ]);
    });
    const chat = createContentChat({ inbox } as never, { declaration: INBOX_TOOL, inboxSummary });
    expect(chat.declarations).toContain(INBOX_TOOL);
    const out = await chat.run('business_inbox', { limit: 100 });
    await chat.run('business_inbox', {});
    await chat.run('business_inbox', { only_new: false, limit: 0 });
    expect(reads).toEqual([
      { onlyOpen: true, limit: 30 },
      { onlyOpen: true, limit: 10 },
      { onlyOpen: false, limit: 10 },
    ]);
    expect(out.indexOf('high')).toBeLessThan(out.indexOf('low'));
  });
});

describe('latestBrief', () => {
  const brief = (date: string) =>
    item({ kind: 'report', external_id: 'brief-' + date, title: date });
  const items = [
    item({ kind: 'lead', external_id: 'brief-2026-12-15' }),
    brief('2026-12-14'),
    brief('2026-12-15'),
  ];
  it.each([
    ['2026-12-14T19:00:00Z', '2026-12-15'],
    ['2026-12-14T17:59:59Z', '2026-12-14'],
    ['2026-12-15T18:00:00Z', null],
  ])('at %s finds %s', (iso, date) => {
    expect(latestBrief(items, Date.parse(iso))?.title ?? null).toBe(date);
  });
});

describe('page logic', () => {
  it.each([
    [100, 'hot'],
    [70, 'hot'],
    [69, 'warm'],
    [40, 'warm'],
    [39, 'cold'],
    [0, 'cold'],
    [null, null],
  ])('score %j is %j', (score, cls) => {
    expect(scoreClass(score)).toBe(cls);
  });

  it.each([
    [55, 55],
    ['72', 72],
    ['hot', null],
    ['', null],
    [NaN, null],
    [undefined, null],
    [{}, null],
  ])('reads score %j as %j', (score, n) => {
    expect(scoreOf({ score })).toBe(n);
  });

  it('sorts approvals, then new, then score; otherwise keeps the server order', () => {
    const items = [
      item({ id: 'contacted90', status: 'contacted', score: 90 }),
      item({ id: 'new10', score: 10 }),
      item({ id: 'new95', score: 95 }),
      item({ id: 'newNoScore' }),
      item({ id: 'newZero', score: 0 }),
      item({ id: 'approval', kind: 'approval' }),
      item({ id: 'won50', status: 'won', score: 50 }),
    ];
    expect(shownItems(items, 'all').map((i) => i.id)).toEqual([
      'approval',
      'new95',
      'new10',
      'newNoScore',
      'newZero',
      'contacted90',
      'won50',
    ]);
    expect(shownItems(items, 'won').map((i) => i.id)).toEqual(['won50']);
    expect(items[0].id).toBe('contacted90');
  });

  it('counts the pills over new items', () => {
    expect(
      pillCounts([
        item({ score: 70 }),
        item({ score: 69 }),
        item({ score: 99, status: 'seen' }),
        item({ kind: 'approval' }),
        item({ kind: 'approval', status: 'done' }),
      ]),
    ).toEqual({ fresh: 3, hot: 1, approvals: 1 });
  });

  it.each([
    [
      { status: 'new', phone: '01712 345678' },
      'call:contacted whatsapp:contacted won:won lost:lost',
    ],
    [{ status: 'seen', phone: '01712 345678' }, 'call: whatsapp: won:won lost:lost'],
    [{ status: 'new', phone: '+1 555 0100' }, 'call:contacted won:won lost:lost'],
    [{ status: 'lost', phone: null }, 'won:won'],
    [{ status: 'won', phone: '01712345678' }, 'call: whatsapp:'],
  ])('actions of %j', (over, actions) => {
    const got = leadActions(item(over)).map((a) => `${a.id}:${a.status ?? ''}`);
    expect(got.join(' ')).toBe(actions);
  });

  it('reads a row of odd shape without failing', () => {
    const odd = item({ data: ['x'] as never, reason: 'r', score: 'n/a' as never });
    expect(reportText(odd)).toBe('r');
    expect(leadMessage(odd)).toBeNull();
    expect(reportText(item({ data: { text: 'body\nline' }, reason: 'r' }))).toBe('body\nline');
    expect(leadMessage(item({ data: { message: '   ' } }))).toBeNull();
    const long = 'ক'.repeat(239) + '😀' + 'tail';
    expect(leadMessage(item({ data: { message: long } }))).toBe('ক'.repeat(239));
    expect(sourceLabel('toString')).toBe('toString');
    expect(inboxSummary([item({ title: undefined as never, status: undefined as never })])).toBe(
      '- [?]  (ওয়েবসাইট) —  []',
    );
  });
});

describe('the page state', () => {
  const deferred = <T>() => {
    let resolve!: (v: T) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<T>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  };

  const setup = () => {
    const reads: { options: InboxOptions; answer: ReturnType<typeof deferred<InboxItem[]>> }[] = [];
    const api = {
      inbox: vi.fn((options: InboxOptions) => {
        const answer = deferred<InboxItem[]>();
        reads.push({ options, answer });
        return answer.promise;
      }),
      setInboxStatus: vi.fn(() => Promise.resolve()),
    };
    let tick: (() => void) | null = null;
    const clearInterval = vi.fn();
    const page = createInboxPage({
      api,
      setInterval: (fn, ms) => {
        expect(ms).toBe(REFRESH_MS);
        tick = fn;
        return 7;
      },
      clearInterval,
    });
    const flush = () => new Promise((r) => setTimeout(r, 0));
    return { api, reads, page, tick: () => tick?.(), clearInterval, flush };
  };

  it('drops a late answer for an earlier tab', async () => {
    const { reads, page, flush } = setup();
    page.open();
    page.setTab('won');
    expect(reads.map((r) => r.options)).toEqual([
      { onlyOpen: true, limit: 150 },
      { onlyOpen: false, limit: 150 },
    ]);
    reads[1].answer.resolve([item({ id: 'won', status: 'won' })]);
    await flush();
    reads[0].answer.resolve([item({ id: 'stale' })]);
    await flush();
    expect(page.get().items?.map((i) => i.id)).toEqual(['won']);
  });

  it('keeps the list on a failed read and the error line after the next good one', async () => {
    const { reads, page, tick, flush } = setup();
    page.open();
    expect(page.get().items).toBeNull();
    reads[0].answer.resolve([item({ id: 'a' })]);
    await flush();
    tick();
    reads[1].answer.reject(new ApiError(500, 'error', 'সার্ভার বন্ধ'));
    await flush();
    expect(page.get()).toMatchObject({ items: [{ id: 'a' }], error: 'সার্ভার বন্ধ' });
    tick();
    reads[2].answer.resolve([item({ id: 'b' })]);
    await flush();
    expect(page.get()).toMatchObject({ items: [{ id: 'b' }], error: 'সার্ভার বন্ধ' });
    tick();
    reads[3].answer.reject(new TypeError('Failed to fetch'));
    await flush();
    expect(page.get().error).toBe('নেটওয়ার্কে সমস্যা।');
  });

  it('reloads after a status change; a failed change leaves the list and shows the error', async () => {
    const { api, reads, page, flush } = setup();
    page.open();
    reads[0].answer.resolve([item({ id: 'a' })]);
    await flush();
    const done = page.setStatus('a', 'won');
    await flush();
    expect(api.setInboxStatus).toHaveBeenCalledWith('a', 'won');
    reads[1].answer.resolve([item({ id: 'a', status: 'won' })]);
    await done;
    expect(page.get().items?.[0].status).toBe('won');
    api.setInboxStatus.mockRejectedValueOnce(new ApiError(403, 'error', 'অনুমতি নেই'));
    await page.setStatus('a', 'lost');
    expect(reads).toHaveLength(2);
    expect(page.get()).toMatchObject({ items: [{ status: 'won' }], error: 'অনুমতি নেই' });
  });

  it('opens a lead address, then marks only a new lead contacted; a refused address changes nothing', async () => {
    const { api, page } = setup();
    const opened: string[] = [];
    const open = (url: string) => {
      opened.push(url);
      return Promise.resolve();
    };
    const seen = item({ id: 's', status: 'seen', phone: '01712345678' });
    const fresh = item({ id: 'n', status: 'new', phone: '01712345678' });
    await page.act(seen, leadActions(seen)[0], open);
    expect(api.setInboxStatus).not.toHaveBeenCalled();
    const acting = page.act(fresh, leadActions(fresh)[1], open);
    await new Promise((r) => setTimeout(r, 0));
    expect(opened).toEqual(['tel:01712345678', 'https://wa.me/8801712345678']);
    expect(api.setInboxStatus).toHaveBeenCalledWith('n', 'contacted');
    void acting;
    await page.act(fresh, leadActions(fresh)[0], () => Promise.reject('this link is not allowed'));
    expect(api.setInboxStatus).toHaveBeenCalledTimes(1);
    expect(page.get().error).toBe('this link is not allowed');
  });

  it('stops the refresh when closed and ignores answers after that', async () => {
    const { reads, page, clearInterval, flush } = setup();
    page.open();
    page.close();
    expect(clearInterval).toHaveBeenCalledWith(7);
    reads[0].answer.resolve([item({ id: 'late' })]);
    await flush();
    expect(page.get().items).toBeNull();
  });
});
