import { describe, expect, it } from 'vitest';
import { makeApprovalRecord, type ApprovalRecord } from '../backend/approval';
import { findBrand, parsePostTimes, pickApproval, pickByTopicWords } from './match';

describe('parsePostTimes', () => {
  it.each([
    ['১২:৩০ pm, 7.00am, 6:45, 23:45, 12:30', ['07:00', '12:30']],
    ['12:05 am', []],
    ['11:30 pm', ['23:30']],
    ['24:10', []],
    ['9:75', []],
    ['৯:১৫ PM and 7:00 Am', ['07:00', '21:15']],
    ['23:30, 23:31, 07:00, 06:59', ['07:00', '23:30']],
    ['no time here, 7 pm, 19', []],
    ['12:30pm 12:30 PM', ['12:30']],
  ])('%s', (input, expected) => {
    expect(parsePostTimes(input)).toEqual(expected);
  });

  it('gives nothing for input that is not text', () => {
    for (const v of [null, 7, ['12:30'], { t: '12:30' }]) expect(parsePostTimes(v)).toEqual([]);
  });
});

describe('findBrand', () => {
  const brands = [
    { id: 'a', name: 'Cooking Bangla' },
    { id: 'b', name: '  My Channel ' },
    { id: 'c', name: 'my channel' },
  ];
  it.each([
    ['my channel', 'b'],
    ['  MY CHANNEL', 'b'],
    ['cooking bangla', 'a'],
    ['cooking', undefined],
    ['', undefined],
    [42, undefined],
  ])('%s → %s', (name, id) => {
    expect(findBrand(brands, name)?.id).toBe(id);
  });
});

describe('pickByTopicWords', () => {
  // Newest first, as the backend lists videos.
  const videos = [
    { id: 'v4', topic: 'Rice cooker hacks', status: 'idea' },
    { id: 'v3', topic: 'Five minute egg curry', status: 'approved' },
    { id: 'v2', topic: 'Egg curry for students on a budget', status: 'idea' },
    { id: 'v1', topic: 'Street food tour', status: 'approved' },
  ];
  const approved = (v: { status: string }): boolean => v.status === 'approved';

  it.each([
    ['one-letter words take the newest preferred video', 'a b c', 'v3'],
    ['empty topic takes the newest preferred video', '', 'v3'],
    ['most hits wins', 'egg curry budget', 'v2'],
    ['a tie goes to the newest', 'EGG curry', 'v3'],
    ['words are substrings of the topic', 'hack', 'v4'],
    ['words matching nothing give no match', 'football match', undefined],
  ])('%s', (_what, topic, id) => {
    expect(pickByTopicWords(videos, topic, approved)?.id).toBe(id);
  });

  it('falls back to the newest video when none passes the preference', () => {
    const ideas = videos.map((v) => ({ ...v, status: 'idea' }));
    expect(pickByTopicWords(ideas, 'x', approved)?.id).toBe('v4');
    expect(pickByTopicWords([], '', approved)).toBeUndefined();
  });
});

describe('pickApproval', () => {
  const approval = (id: string, topic: string): ApprovalRecord =>
    makeApprovalRecord({ id, topic }, 'Brand', []);
  const one = [approval('9f3c2a77-0000', 'Egg curry')];
  const three = [
    approval('aa11bb22-1', 'Rice cooker hacks'),
    approval('cc33dd44-2', 'Top 12 street foods'),
    approval('ee55ff66-3', 'Street food tour'),
  ];

  it.each([
    ['list number', three, '2', 'cc33dd44-2'],
    ['list number as a JSON number', three, 3, 'ee55ff66-3'],
    ['id 2 on a one-entry list matches nothing', one, '2', undefined],
    ['id 12 on a short list is a topic word', three, '12', 'cc33dd44-2'],
    ['an 8-character id prefix', three, 'EE55FF66', 'ee55ff66-3'],
    ['a 4-character id prefix', one, '9f3c', '9f3c2a77-0000'],
    ['topic words, most hits first', three, 'street food tour', 'ee55ff66-3'],
    ['topic words tie: the earlier entry', three, 'street', 'cc33dd44-2'],
    ['no hit: no fallback to the first entry', three, 'biryani', undefined],
    ['0 is no list number', three, '0', undefined],
    ['nothing to match on', three, null, undefined],
  ])('%s', (_what, list, id, expected) => {
    expect(pickApproval(list, id)?.video_id).toBe(expected);
  });
});
