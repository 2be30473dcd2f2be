// The command page's orb on a canvas, drawn every display frame from the assistant's state and
// the microphone level; under reduced motion one still frame per state.
import { useEffect, useRef } from 'react';
import { drawOrb } from '../../live/main/orbDraw';
import { firstFrame, pixelRatio, stepFrame, type OrbFrame } from '../../live/main/orbMaths';
import type { AssistantState } from '../../live/main/state';
import { usePrefersReducedMotion } from '../../widgets';

export interface OrbCanvasProps {
  state: AssistantState;
  level: number;
  /** Side in CSS pixels. */
  size?: number;
}

export function OrbCanvas({ state, level, size = 150 }: OrbCanvasProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const reduced = usePrefersReducedMotion();
  const latest = useRef({ state, level });
  latest.current = { state, level };

  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const ratio = pixelRatio(window.devicePixelRatio);
    const px = Math.round(size * ratio);
    el.width = px;
    el.height = px;
    if (reduced) {
      drawOrb(ctx, px, ratio, firstFrame(state), state);
      return;
    }
    let frame: OrbFrame = firstFrame(latest.current.state);
    let handle = 0;
    const tick = (): void => {
      const now = latest.current;
      frame = stepFrame(frame, now.state, now.level);
      drawOrb(ctx, px, ratio, frame, now.state);
      handle = requestAnimationFrame(tick);
    };
    handle = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(handle);
    // The running loop reads state and level from the ref; only a still frame redraws on them.
  }, [reduced, size, reduced ? state : null]); // eslint-disable-line react-hooks/exhaustive-deps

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
