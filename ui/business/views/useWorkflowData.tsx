// Loads the workflow map's data when the page opens and every 60 s while it shows. A failed
// brand list keeps the last data and raises the notice; an answer that arrives after a newer
// one has been applied is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { loadWorkflowData, type LoadedData, type WorkflowDataApi } from '../map';

export const REFRESH_MS = 60_000;

export interface WorkflowData {
  data: LoadedData | null;
  notice: boolean;
  reload(): Promise<void>;
}

export function useWorkflowData(api: WorkflowDataApi): WorkflowData {
  const [state, setState] = useState<{ data: LoadedData | null; notice: boolean }>({
    data: null,
    notice: false,
  });
  const started = useRef(0);
  const applied = useRef(0);
  const alive = useRef(true);

  const reload = useCallback(async () => {
    const mine = ++started.current;
    let next: LoadedData | null = null;
    try {
      next = await loadWorkflowData(api);
    } catch {
      next = null;
    }
    if (!alive.current || mine < applied.current) return;
    applied.current = mine;
    setState((s) => (next ? { data: next, notice: false } : { ...s, notice: true }));
  }, [api]);

  useEffect(() => {
    alive.current = true;
    void reload();
    const timer = setInterval(() => void reload(), REFRESH_MS);
    return () => {
      alive.current = false;
      clearInterval(timer);
    };
  }, [reload]);

  return { ...state, reload };
}
