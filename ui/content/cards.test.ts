import { describe, expect, it } from 'vitest';
import { cardForKey } from './cards';

describe('cardForKey', () => {
  it.each([
    ['gemini', 'gemini'],
    ['google', 'google_oauth'],
    ['voiceover', 'elevenlabs'],
    ['drive', 'drive'],
    ['GOOGLE_CLIENT_SECRET', 'google_oauth'],
    ['TIKTOK_CLIENT_KEY', 'tiktok'],
    ['HIGGSFIELD_API_KEY', 'higgsfield'],
    [['META_APP_ID', 'META_APP_SECRET'], 'meta'],
    // the first name with a card decides, names without one are skipped
    [['CHANNEL_STATE_SECRET', 'TIKTOK_CLIENT_KEY', 'META_APP_ID'], 'tiktok'],
    [['ANTHROPIC_API_KEY', 'OPENAI_API_KEY'], 'anthropic'],
  ])('%j → %s', (key, card) => {
    expect(cardForKey(key)).toBe(card);
  });

  it.each([
    ['render'],
    ['brands'],
    ['Gemini'],
    ['constructor'],
    ['__proto__'],
    [[]],
    [['CHANNEL_STATE_SECRET']],
    [null],
    [42],
    [[7, { key: 'meta' }]],
  ])('%j has no card', (key) => {
    expect(cardForKey(key)).toBeNull();
  });
});
