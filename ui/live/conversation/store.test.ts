import { describe, expect, it } from 'vitest';
import { createPersistence } from '../../backend/storage';
import { memoryStorage } from '../../backend/testkit';
import { createConversationStore } from './store';

function make() {
  const storage = memoryStorage();
  const persistence = createPersistence(storage);
  let t = 0;
  const store = createConversationStore({ persistence, userId: 'u1', now: () => ++t });
  return {
    store,
    persistence,
    reopen: () => createConversationStore({ persistence, userId: 'u1' }),
  };
}

describe('conversation store', () => {
  it('saves history, activity and profile so a reopened screen sees them', () => {
    const { store, reopen } = make();
    for (let i = 0; i < 205; i++) store.addHistory(i % 2 ? 'assistant' : 'user', `m${i}`);
    for (let i = 0; i < 65; i++) store.log('pc', `a${i}` + 'x'.repeat(200));
    store.setProfile({ agentName: 'Mira' });
    const again = reopen().get();
    expect(again.history).toHaveLength(200);
    expect(again.history[0].content).toBe('m5');
    expect(again.activity).toHaveLength(60);
    expect(again.activity[0].text.startsWith('a64')).toBe(true);
    expect(again.activity[0].text).toHaveLength(160);
    expect(again.profile.agentName).toBe('Mira');
  });

  it('shows one question at a time: a second one waits for the first instead of answering it', async () => {
    const { store } = make();
    const first = store.askApproval('one');
    const second = store.askApproval('two');
    expect(store.get().approval?.label).toBe('one');
    store.get().approval!.answer(true);
    expect(await first).toBe(true);
    expect(store.get().approval?.label).toBe('two');
    store.closeApprovals();
    expect(await second).toBe(false);
    expect(store.get().approval).toBeNull();
  });

  it('a late answer of an old question leaves the new one open', async () => {
    const { store } = make();
    const first = store.askApproval('one');
    const stale = store.get().approval!;
    store.closeApprovals();
    expect(await first).toBe(false);
    const second = store.askApproval('two');
    stale.answer(true);
    expect(store.get().approval?.label).toBe('two');
    store.closeApprovals();
    expect(await second).toBe(false);
  });

  it('tells its listeners about every change and survives a failing one', () => {
    const { store } = make();
    const seen: string[] = [];
    store.subscribe(() => {
      throw new Error('view broke');
    });
    const off = store.subscribe(() => seen.push(store.get().notice));
    store.set({ notice: 'a' });
    off();
    store.set({ notice: 'b' });
    expect(seen).toEqual(['a']);
  });

  it('clearing removes the stored history and activity', () => {
    const { store, reopen } = make();
    store.addHistory('user', 'x');
    store.log('chat', 'y');
    store.clearHistory();
    store.clearActivity();
    expect(reopen().get()).toMatchObject({ history: [], activity: [] });
  });
});
