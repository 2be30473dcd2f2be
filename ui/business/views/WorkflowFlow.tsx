// Moves the dashes of the flowing wires. One page timer steps a CSS custom property on the wire
// layers a few times a second: a CSS animation, even a stepped one, has the engine service it on
// every frame, which costs a steady share of a core while the page just sits there. Paused while
// the system asks for reduced motion or the page is hidden; stopped when nothing flows.
import { useEffect, type RefObject } from 'react';

export const FLOW_STEP_MS = 300;
/** One dash and one gap (the wires' `stroke-dasharray: 6 6`). */
export const FLOW_PERIOD = 12;
export const FLOW_STEPS = 4;
export const FLOW_PROPERTY = '--wf-dash';

/** The offset after `step` steps: the dashes run along the wire, from its start to its end. */
export function flowOffset(step: number): string {
  return `${-((step % FLOW_STEPS) * FLOW_PERIOD) / FLOW_STEPS}px`;
}

/** Steps the dash offset of every `.wf-wires` layer inside `root` while `active`. */
export function useFlowingDashes(root: RefObject<HTMLElement | null>, active: boolean): void {
  useEffect(() => {
    const el = root.current;
    if (!active || !el) return;
    const motion =
      typeof window.matchMedia === 'function'
        ? window.matchMedia('(prefers-reduced-motion: reduce)')
        : null;
    let step = 0;
    let timer: ReturnType<typeof setInterval> | undefined;
    const tick = () => {
      step = (step + 1) % FLOW_STEPS;
      const offset = flowOffset(step);
      for (const layer of el.querySelectorAll<SVGElement>('.wf-wires'))
        layer.style.setProperty(FLOW_PROPERTY, offset);
    };
    const update = () => {
      const run = motion?.matches !== true && document.visibilityState !== 'hidden';
      if (run && timer === undefined) timer = setInterval(tick, FLOW_STEP_MS);
      if (!run && timer !== undefined) {
        clearInterval(timer);
        timer = undefined;
      }
    };
    update();
    motion?.addEventListener('change', update);
    document.addEventListener('visibilitychange', update);
    return () => {
      motion?.removeEventListener('change', update);
      document.removeEventListener('visibilitychange', update);
      clearInterval(timer);
    };
  }, [root, active]);
}
