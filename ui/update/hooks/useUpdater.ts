// React access to the update engine: starts it for as long as the component that owns it is
// mounted and re-renders on every state change.
import { useEffect, useState, useSyncExternalStore } from 'react';
import type { UpdateEngine, UpdateState } from './engine';
import { createHostUpdateEngine } from './hostUpdateEngine';

export function useUpdater(engine?: UpdateEngine): { state: UpdateState; engine: UpdateEngine } {
  const [own] = useState<UpdateEngine | null>(() => (engine ? null : createHostUpdateEngine()));
  const active = engine ?? (own as UpdateEngine);
  useEffect(() => active.start(), [active]);
  const state = useSyncExternalStore(active.subscribe, active.getState, active.getState);
  return { state, engine: active };
}
