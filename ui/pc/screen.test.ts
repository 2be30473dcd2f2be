import { describe, expect, it } from 'vitest';
import { askScreen, parseScreenAnswer } from './screen';
import { fakeWorld } from './fakes.test-support';

describe('screen answer', () => {
  it.each<[string, Record<string, unknown>]>([
    ['{"open": true, "name": "Rahim"}', { open: true, name: 'Rahim' }],
    ['Sure! {"x": 10, "y": 20} hope it helps', { x: 10, y: 20 }],
    ['```json\n{"sent": false, "seen": "{a} list"}\n```', { sent: false, seen: '{a} list' }],
    ['no json here', {}],
    ['{not json}', {}],
    ['} backwards {', {}],
    ['[1, 2]', {}],
    ['', {}],
  ])('%j', (reply, answer) => {
    expect(parseScreenAnswer(reply)).toEqual(answer);
  });

  it('asks the fast model with the picture and a JSON-only request', async () => {
    const w = fakeWorld({ vision: () => 'x {"found": true} y' });
    expect(await askScreen(w.backend, 'data:image/jpeg;base64,QQ', 'Where?')).toEqual({
      found: true,
    });
    expect(w.backend.asked).toEqual([
      {
        messages: [
          {
            role: 'user',
            content: [
              { type: 'text', text: 'Where?\nAnswer with JSON only, no other text.' },
              { type: 'image_url', image_url: { url: 'data:image/jpeg;base64,QQ' } },
            ],
          },
        ],
        options: { model: 'orvo-fast', feature: 'pc_control', maxTokens: 200 },
      },
    ]);
  });

  it('passes a failing chat call on', async () => {
    const w = fakeWorld({ vision: () => new Error('gateway down') });
    await expect(askScreen(w.backend, 'data:', 'q')).rejects.toThrow('gateway down');
  });
});
