// Binds a framework-free page controller to a component: made when the page opens, closed when
// it is left, so a page opened again starts fresh (its error line, its list read anew).
import { useEffect, useState, useSyncExternalStore } from 'react';

export interface PageController<S> {
  get(): S;
  subscribe(listener: () => void): () => void;
  close(): void;
}

const noSubscription = (): (() => void) => () => undefined;

/** The controller and its state, or null before the page has opened. */
export function usePageController<C extends PageController<unknown>>(
  create: () => C,
  start?: (controller: C) => void,
): [ReturnType<C['get']> | null, C | null] {
  const [controller, setController] = useState<C | null>(null);
  useEffect(() => {
    const made = create();
    setController(made);
    start?.(made);
    return () => made.close();
    // Made once per opening of the page; the API client stays the same while a page shows.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const state = useSyncExternalStore(controller ? controller.subscribe : noSubscription, () =>
    controller ? (controller.get() as ReturnType<C['get']>) : null,
  );
  return [state, controller];
}
