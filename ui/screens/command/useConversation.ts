// The one hook through which views read the conversation store.
import { useCallback, useRef, useSyncExternalStore } from 'react';
import type { ConversationState, ConversationStore } from '../../live/conversation/store';

/** Whether two states differ in nothing but the microphone level. */
export function onlyLevelChanged(a: ConversationState, b: ConversationState): boolean {
  if (a === b) return true;
  for (const key of Object.keys(b) as (keyof ConversationState)[]) {
    if (key !== 'level' && a[key] !== b[key]) return false;
  }
  return true;
}

/**
 * The store's state for a view. The microphone level changes with every piece of a call's audio
 * (tens of times a second) and only the orb draws it, reading it from the store on its own
 * frames (`levelSource`); a change of the level alone re-renders no view.
 */
export function useConversationState(store: ConversationStore): ConversationState {
  const shown = useRef<ConversationState | null>(null);
  const snapshot = useCallback(() => {
    const now = store.get();
    const before = shown.current;
    if (before !== null && onlyLevelChanged(before, now)) return before;
    shown.current = now;
    return now;
  }, [store]);
  return useSyncExternalStore(store.subscribe, snapshot, snapshot);
}

/** The microphone level as a source of its own, for a view that draws it on its own frames. */
export const levelSource = (store: ConversationStore) => ({
  get: (): number => store.get().level,
  subscribe: store.subscribe,
});
