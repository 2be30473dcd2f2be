import { describe, expect, it } from 'vitest';
import { normaliseHashtag, platformTexts } from './approval';

describe('hashtags', () => {
  it.each([
    ['cooking tips', '#cooking_tips'],
    ['##food', '#food'],
    ['  #a  b\tc ', '#a_b_c'],
    ['#', ''],
    ['', ''],
    [7, '#7'],
    [null, ''],
  ])('%j → %j', (entry, tag) => {
    expect(normaliseHashtag(entry)).toBe(tag);
  });
});

describe('per-platform texts', () => {
  it.each([
    ['caption first', { caption: ' Cap ' }, 'Hook', 'Topic', 'Cap'],
    ['the hook without caption', {}, ' Hook ', 'Topic', 'Hook'],
    ['the topic without caption and hook', { caption: '  ' }, '', 'Topic', 'Topic'],
    ['hashtags after a blank line', { hashtags: ['a', '#b'] }, 'Hook', 'T', 'Hook\n\n#a #b'],
  ])('%s', (_n, plan, hook, topic, text) => {
    expect(platformTexts({ plan, hook, topic }, ['facebook'])).toEqual({ facebook: { text } });
  });

  it('gives every platform by default, YouTube with the plan title or the topic', () => {
    const texts = platformTexts({ topic: ' Topic ', hook: 'h', plan: {} });
    expect(Object.keys(texts)).toEqual(['facebook', 'instagram', 'tiktok', 'youtube']);
    expect(texts.youtube).toEqual({ title: 'Topic', text: 'h' });
    expect(platformTexts({ topic: 'x', plan: { title: ' T ' } }, ['youtube']).youtube.title).toBe(
      'T',
    );
  });
});
