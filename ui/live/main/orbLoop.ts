// The orb's frame loop, the same in the orb worker and on the page: each display frame steps the
// orb towards the assistant's state and the microphone level and draws it; under reduced motion
// one still frame per state.
import { drawOrb, type OrbContext } from './orbDraw';
import { firstFrame, stepFrame, type OrbFrame } from './orbMaths';
import type { AssistantState } from './state';

export interface OrbLoopDeps {
  frame(fn: () => void): number;
  cancelFrame(id: number): void;
}

export interface OrbStart {
  /** Canvas side in device pixels, and the pixel ratio it was made with. */
  px: number;
  ratio: number;
  state: AssistantState;
  level: number;
  reduced: boolean;
}

export interface OrbLoop {
  setState(state: AssistantState): void;
  setLevel(level: number): void;
  stop(): void;
}

export function startOrbLoop(ctx: OrbContext, start: OrbStart, deps: OrbLoopDeps): OrbLoop {
  const { px, ratio, reduced } = start;
  let state = start.state;
  let level = start.level;
  let frame: OrbFrame = firstFrame(state);
  let handle = 0;
  let stopped = false;
  if (reduced) {
    drawOrb(ctx, px, ratio, frame, state);
  } else {
    const tick = (): void => {
      if (stopped) return;
      frame = stepFrame(frame, state, level);
      drawOrb(ctx, px, ratio, frame, state);
      handle = deps.frame(tick);
    };
    handle = deps.frame(tick);
  }
  return {
    setState(next) {
      if (stopped || next === state) return;
      state = next;
      if (reduced) drawOrb(ctx, px, ratio, firstFrame(state), state);
    },
    setLevel(next) {
      level = next;
    },
    stop() {
      if (stopped) return;
      stopped = true;
      deps.cancelFrame(handle);
    },
  };
}

/** Messages from the page to the orb worker. */
export type OrbMessage =
  | ({ kind: 'start'; canvas?: OffscreenCanvas } & OrbStart)
  | { kind: 'state'; state: AssistantState }
  | { kind: 'level'; level: number }
  | { kind: 'stop' };
