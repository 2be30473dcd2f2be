// React access to the update state: re-renders on every change. Mounting or unmounting a
// screen never starts or stops the checks; the program starts them once (see appUpdater).
import { useSyncExternalStore } from 'react';
import type { UpdateEngine, UpdateState } from '../engine';
import { appUpdater } from '../hostUpdateEngine';

export function useUpdater(engine: UpdateEngine = appUpdater()): {
  state: UpdateState;
  engine: UpdateEngine;
} {
  const state = useSyncExternalStore(engine.subscribe, engine.getState, engine.getState);
  return { state, engine };
}
