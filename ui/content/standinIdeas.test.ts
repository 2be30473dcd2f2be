// The stand-in's offline responder answers the real idea prompt in the shape it asks for, so the
// idea loop works end to end without a model.
import { describe, expect, it } from 'vitest';
import { offlineIdeas } from '../../devserver/src/chat/offlineIdeas';
import type { GatewayRequest } from '../../devserver/src/chat/gateway';
import { offlineAnswer } from '../../devserver/src/chat/offline';
import { buildIdeaPrompt, parseIdeas } from './ideas';

const request = (messages: { role: string; content: unknown }[]): GatewayRequest => ({
  model: 'orvo-fast',
  feature: 'chat',
  messages,
  tools: undefined,
  max_tokens: 4096,
});

const answer = (brand: Record<string, unknown>, recent: string[], n: number) => {
  const text = offlineIdeas(request(buildIdeaPrompt(brand, recent, n)));
  if (text === null) throw new Error('the idea prompt was not recognised');
  return { text, ideas: parseIdeas(text) };
};

describe('offline idea answers', () => {
  it('gives the number asked for, from the niche, none of them a recent topic', () => {
    const first = answer({ name: 'Ranna', niche: 'রান্না', mode: 'human_touch' }, [], 2);
    expect(first.ideas).toHaveLength(2);
    const recent = first.ideas.map((i) => i.topic);
    const next = answer({ name: 'Ranna', niche: 'রান্না', mode: 'human_touch' }, recent, 10);
    expect(next.ideas).toHaveLength(10);
    for (const i of next.ideas) {
      expect(i.topic).toContain('রান্না');
      expect(recent).not.toContain(i.topic);
      expect(i.voiceover).toBeUndefined();
      expect(i.scenes[0]).not.toHaveProperty('speaker');
    }
    expect(new Set(next.ideas.map((i) => i.topic)).size).toBe(10);
  });

  it('follows the dialog and voice-over shape', () => {
    const brand = {
      name: 'Mama Golpo',
      mode: 'full_ai',
      characters: [{ name: 'Mama' }, { name: 'Baba' }],
    };
    const { ideas } = answer(brand, [], 1);
    expect(ideas).toHaveLength(1);
    expect(ideas[0].voiceover).toBe(true);
    expect(ideas[0].scenes.map((s) => s.speaker)).toEqual([
      'Mama',
      'Baba',
      'Mama',
      'Baba',
      'Mama',
      'Baba',
    ]);
    expect(ideas[0].scenes[0].cast).toEqual(['Baba']);
  });

  const BENGALI = /[\u0980-\u09ff]/u;
  it.each([
    // brand, the language the scene notes are in, whether the picture prompt is English
    [{ name: 'R', niche: 'রান্না', footage_source: 'drive' }, 'bn', false],
    [{ name: 'R', niche: 'রান্না', footage_source: 'ai' }, 'bn', true],
    [{ name: 'C', niche: 'cooking', language: 'en', footage_source: 'drive' }, 'en', false],
  ])('%j writes its lines in one language with one digit style', (brand, language, prompt) => {
    const { ideas } = answer(brand, [], 10);
    for (const idea of ideas) {
      // Topics past the eighth angle carry a part number, in the line's own digits.
      expect(idea.topic).not.toMatch(language === 'bn' ? /[0-9]/ : BENGALI);
      for (const s of idea.scenes.slice(1)) {
        for (const line of [s.on_screen_text, s.voice]) {
          expect(line).toMatch(language === 'bn' ? BENGALI : /^[\x20-\x7e]+$/);
          expect(line).not.toMatch(language === 'bn' ? /[0-9]/ : BENGALI);
        }
        if (prompt) expect(s.visual).toMatch(/^[\x20-\x7e]+$/);
        else expect(BENGALI.test(s.visual)).toBe(language === 'bn');
        if (!prompt && language === 'bn') expect(s.visual).not.toMatch(/[A-Za-z0-9]/);
      }
    }
  });

  it('is what the offline responder answers to the idea prompt', () => {
    const reply = offlineAnswer(
      request(buildIdeaPrompt({ name: 'x', niche: 'ঘুরে বেড়ানো' }, [], 2)),
      () => 'c1',
    );
    expect(reply.tool_calls).toBeUndefined();
    expect(parseIdeas(reply.content).map((i) => i.topic)).toHaveLength(2);
  });

  it('leaves every other request to the rest of the responder', () => {
    expect(offlineIdeas(request([{ role: 'user', content: 'open notepad' }]))).toBeNull();
    const [system] = buildIdeaPrompt({ name: 'x' }, [], 2);
    const cut = String(system.content).replace(/Reply with JSON only.*$/s, '');
    expect(offlineIdeas(request([{ role: 'system', content: cut }]))).toBeNull();
  });
});
