// The command page's orb on a canvas, drawn every display frame from the assistant's state and
// the microphone level (in the orb worker where the page can hand the canvas over); under
// reduced motion one still frame per state.
import { useEffect, useRef } from 'react';
import { orbDrawerFor, type OrbDrawer } from '../../live/main/orbDrawer';
import { pixelRatio } from '../../live/main/orbMaths';
import type { AssistantState } from '../../live/main/state';
import { usePrefersReducedMotion } from '../../widgets';

/** The microphone level, read when it changes (far more often than the page renders). */
export interface OrbLevel {
  get(): number;
  subscribe(listener: () => void): () => void;
}

export interface OrbCanvasProps {
  state: AssistantState;
  level: OrbLevel;
  /** Side in CSS pixels. */
  size?: number;
}

export function OrbCanvas({ state, level, size = 150 }: OrbCanvasProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const reduced = usePrefersReducedMotion();
  const stateNow = useRef(state);
  stateNow.current = state;
  const drawer = useRef<OrbDrawer | null>(null);

  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    const d = orbDrawerFor(el);
    const ratio = pixelRatio(window.devicePixelRatio);
    let last = level.get();
    d.start({ px: Math.round(size * ratio), ratio, state: stateNow.current, level: last, reduced });
    drawer.current = d;
    const off = reduced
      ? () => undefined
      : level.subscribe(() => {
          const now = level.get();
          if (now === last) return;
          last = now;
          d.setLevel(now);
        });
    return () => {
      off();
      d.stop();
      drawer.current = null;
    };
  }, [reduced, size, level]);

  useEffect(() => {
    drawer.current?.setState(state);
  }, [state]);

  return (
    <canvas
      ref={canvas}
      className="orb-canvas"
      data-testid="orb"
      data-state={state}
      aria-hidden="true"
      style={{ width: size, height: size }}
    />
  );
}
