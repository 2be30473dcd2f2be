import { describe, expect, it } from 'vitest';
import type { ApiClient } from '../../backend/api';
import { createContentChat } from '../../content';
import { missingConversationParts } from './session';

// Nothing is asked of the backend while the parts are put together.
const untouchedApi = new Proxy({} as ApiClient, {
  get: (_t, key) => {
    throw new Error(`backend touched at start: ${String(key)}`);
  },
});

describe('the start-up check of the conversation parts', () => {
  it('finds every content tool and the instruction of this build', () => {
    const missing = missingConversationParts(createContentChat(untouchedApi)) ?? '';
    expect(missing).not.toMatch(/content_|instruction/);
  });

  it('names a dropped declaration and an empty instruction', () => {
    const full = createContentChat(untouchedApi);
    const missing = missingConversationParts({
      ...full,
      declarations: full.declarations.filter((d) => d.function.name !== 'content_list'),
      instruction: ' ',
    });
    expect(missing).toContain('content_list');
    expect(missing).toContain('the content instruction was not given');
  });
});
