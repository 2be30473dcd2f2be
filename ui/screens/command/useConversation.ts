// The one hook through which views read the conversation store.
import { useSyncExternalStore } from 'react';
import type { ConversationState, ConversationStore } from '../../live/conversation/store';

export function useConversationState(store: ConversationStore): ConversationState {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
