import { describe, expect, it } from 'vitest';
import { makeApprovalRecord } from '../backend/approval';
import { approvalFromInboxItem, approvalSummary, insightsSummary, isTrusted } from './summaries';

describe('approvalSummary', () => {
  const waiting = (
    id: string,
    score: unknown,
    summary: string,
    platforms: string[],
    caption = 'Cap',
  ) =>
    makeApprovalRecord(
      { id, topic: 'Egg curry', plan: { caption }, media: { review: { overall: score, summary } } },
      'Ranna',
      platforms,
    );

  it('says when nothing waits', () => {
    expect(approvalSummary([])).toBe('Nothing is waiting for approval.');
  });

  it('numbers each waiting video with its short id, score, platforms and caption', () => {
    const long = 'ক'.repeat(119) + '😀 tail';
    expect(
      approvalSummary([
        waiting('0123456789ab', 0, 'good pace', ['youtube', 'facebook']),
        waiting('abc', undefined, '', []),
        waiting('ffff0000-1', 91, '', ['tiktok'], long),
      ]).split('\n'),
    ).toEqual([
      '1. [01234567] Ranna: "Egg curry" — AI 0/100 (good pace); will post to youtube, facebook; caption: Cap',
      '2. [abc] Ranna: "Egg curry" — AI ?/100; will post to no connected channel; caption: ',
      `3. [ffff0000] Ranna: "Egg curry" — AI 91/100; will post to tiktok; caption: ${'ক'.repeat(119)}`,
    ]);
  });
});

describe('insightsSummary', () => {
  const base = { videos: 12, views: 3400, at: '2026-12-13T02:00:00.000Z' };
  it.each([
    ['no insights', undefined, 'Ranna: not learned yet (runs every Sunday, or ask to learn now).'],
    [
      'insights that are not an object',
      ['x'],
      'Ranna: not learned yet (runs every Sunday, or ask to learn now).',
    ],
    [
      'a note and no rules, even with works',
      { ...base, note: 'Too few views yet', works: ['hooks'] },
      'Ranna (12 videos, 3400 views, updated 2026-12-13): Too few views yet',
    ],
    [
      'every line',
      {
        ...base,
        note: 'ignored with rules',
        best: { topic: 'Egg curry', views: 2000, url: 'http://yt/1' },
        works: ['fast cuts', 'prices'],
        avoid: ['long intros'],
        rules: ['Open with food', 'Show price'],
        next_topics: [
          { topic: 'Biryani', explore: false },
          { topic: 'Vegan fish', explore: true },
        ],
      },
      'Ranna (12 videos, 3400 views, updated 2026-12-13)\n' +
        '  best: "Egg curry" 2000 views http://yt/1\n' +
        '  works: fast cuts; prices\n' +
        '  avoid: long intros\n' +
        '  rules: Open with food; Show price\n' +
        '  next topics: Biryani; Vegan fish (new)',
    ],
    [
      'only lines with content',
      { ...base, best: { topic: 'Dal', views: 5 }, works: [], rules: ['One'] },
      'Ranna (12 videos, 3400 views, updated 2026-12-13)\n  best: "Dal" 5 views\n  rules: One',
    ],
  ])('%s', (_what, insights, text) => {
    expect(insightsSummary({ name: 'Ranna', insights })).toBe(text);
  });
});

describe('isTrusted', () => {
  it.each([
    ['auto is always trusted', { autopilot: 'auto' }, true],
    ['approve without trusted_at', { autopilot: 'approve' }, false],
    [
      'trusted_at without trust_since',
      { autopilot: 'approve', trusted_at: '2026-12-01T00:00:00Z' },
      true,
    ],
    [
      'trusted_at after trust_since',
      {
        autopilot: 'approve',
        trusted_at: '2026-12-02T00:00:00Z',
        trust_since: '2026-12-01T00:00:00Z',
      },
      true,
    ],
    [
      'trusted_at equal to trust_since',
      {
        autopilot: 'approve',
        trusted_at: '2026-12-01T00:00:00Z',
        trust_since: '2026-12-01T00:00:00.000+00:00',
      },
      true,
    ],
    [
      'trust_since later: reset, not trusted',
      {
        autopilot: 'approve',
        trusted_at: '2026-12-01T00:00:00Z',
        trust_since: '2026-12-05T00:00:00Z',
      },
      false,
    ],
    [
      'after resetTrust',
      { autopilot: 'approve', trusted_at: null, trust_since: '2026-12-05T00:00:00Z' },
      false,
    ],
    [
      'compared as times, not as text',
      {
        autopilot: 'approve',
        trusted_at: '2026-12-01T05:00:00+06:00',
        trust_since: '2026-12-01T00:00:00Z',
      },
      false,
    ],
  ])('%s', (_what, brand, trusted) => {
    expect(isTrusted(brand)).toBe(trusted);
  });
});

describe('approvalFromInboxItem', () => {
  it('reads the approval an item of kind approval carries, with defaults', () => {
    expect(
      approvalFromInboxItem({
        kind: 'approval',
        data: {
          video_id: 'v1',
          topic: 'Egg',
          score: 77,
          platforms: 'youtube',
          texts: { youtube: { title: 'T', text: 'x' }, bad: 3 },
        },
      }),
    ).toEqual({
      video_id: 'v1',
      brand_id: '',
      brand: '',
      topic: 'Egg',
      hook: '',
      title: 'Egg',
      video_url: null,
      thumb_url: null,
      seconds: null,
      score: 77,
      summary: '',
      platforms: [],
      texts: { youtube: { title: 'T', text: 'x' } },
    });
  });

  it.each([
    [{ kind: 'lead', data: { video_id: 'v1' } }],
    [{ kind: 'approval', data: { video_id: 5 } }],
    [{ kind: 'approval', data: null }],
    [{ kind: 'approval' }],
    [null],
    ['approval'],
  ])('gives nothing for %j', (item) => {
    expect(approvalFromInboxItem(item)).toBeNull();
  });
});
