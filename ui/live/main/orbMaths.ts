// The orb's numbers: the 420 points on a unit sphere, one frame's easing of colour, spin and
// loudness, the radius, and each point's place and look. The canvas code only draws these.
import { ORB_COLOURS, type AssistantState } from './state';

export const ORB_POINTS = 420;
export const GOLDEN_ANGLE = 2.399963;
export const TILT = 0.35;
export const COLOUR_EASE = 0.08;
export const LEVEL_EASE = 0.25;
export const MAX_PIXEL_RATIO = 2;

export const SPIN_STEP: Readonly<Record<AssistantState, number>> = {
  idle: 0.004,
  thinking: 0.02,
  listening: 0.011,
  speaking: 0.011,
};

export interface SpherePoint {
  x: number;
  y: number;
  z: number;
}

/** Point i: height 1 − 2i/419, on its ring at angle i × the golden angle. */
export function spherePoint(i: number): SpherePoint {
  const z = 1 - (2 * i) / (ORB_POINTS - 1);
  const ring = Math.sqrt(Math.max(0, 1 - z * z));
  const a = i * GOLDEN_ANGLE;
  return { x: ring * Math.cos(a), y: ring * Math.sin(a), z };
}

export const SPHERE: readonly SpherePoint[] = Array.from({ length: ORB_POINTS }, (_, i) =>
  spherePoint(i),
);

export interface OrbFrame {
  colour: [number, number, number];
  spin: number;
  level: number;
}

export const firstFrame = (state: AssistantState): OrbFrame => ({
  colour: [...ORB_COLOURS[state]],
  spin: 0,
  level: 0,
});

/** One display frame's step toward the state's colour and the microphone's loudness. */
export function stepFrame(f: OrbFrame, state: AssistantState, level: number): OrbFrame {
  const target = ORB_COLOURS[state];
  const loud = Number.isFinite(level) ? Math.max(0, level) : 0;
  return {
    colour: [0, 1, 2].map((k) => f.colour[k] + (target[k] - f.colour[k]) * COLOUR_EASE) as [
      number,
      number,
      number,
    ],
    spin: f.spin + SPIN_STEP[state],
    level: f.level + (Math.min(1, 6 * loud) - f.level) * LEVEL_EASE,
  };
}

/** The sphere's radius on a canvas of `size` pixels. */
export function orbRadius(size: number, f: OrbFrame, state: AssistantState): number {
  const wobble = state === 'thinking' ? 0.01 * Math.sin(6 * f.spin) : 0;
  return size * (0.34 + 0.06 * f.level + wobble);
}

export const pixelRatio = (deviceRatio: number): number =>
  Math.min(MAX_PIXEL_RATIO, Number.isFinite(deviceRatio) && deviceRatio > 0 ? deviceRatio : 1);

export interface PlacedPoint {
  /** Offset from the centre in radii. */
  x: number;
  y: number;
  /** 0 at the back, 1 at the front. */
  depth: number;
}

/** Turns a point about the vertical axis by the spin, then tilts it toward the viewer. */
export function placePoint(p: SpherePoint, spin: number): PlacedPoint {
  // The sphere's "vertical" is its z axis; on screen it is y.
  const c = Math.cos(spin);
  const s = Math.sin(spin);
  const x = p.x * c - p.y * s;
  const d0 = p.x * s + p.y * c;
  const ct = Math.cos(TILT);
  const st = Math.sin(TILT);
  const y = p.z * ct - d0 * st;
  const d = p.z * st + d0 * ct;
  return { x, y: -y, depth: (d + 1) / 2 };
}

/** A point's look by its depth: brightness factor, opacity and dot radius in pixels. */
export function pointLook(depth: number, ratio: number) {
  return {
    shade: 0.55 + 0.45 * depth,
    alpha: 0.25 + 0.75 * depth,
    dot: (0.6 + 1.3 * depth) * ratio,
  };
}
