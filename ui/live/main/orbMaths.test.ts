import { describe, expect, it } from 'vitest';
import { ORB_COLOURS } from './state';
import {
  SPHERE,
  firstFrame,
  orbRadius,
  pixelRatio,
  placePoint,
  pointLook,
  spherePoint,
  stepFrame,
} from './orbMaths';

describe('orb maths', () => {
  it('puts point 0 at the top and point 419 at the bottom of the unit sphere', () => {
    expect(SPHERE).toHaveLength(420);
    expect(spherePoint(0)).toEqual({ x: 0, y: 0, z: 1 });
    const last = spherePoint(419);
    expect(last.z).toBe(-1);
    expect(Math.hypot(last.x, last.y)).toBeCloseTo(0, 12);
    const mid = spherePoint(100);
    expect(Math.hypot(mid.x, mid.y, mid.z)).toBeCloseTo(1, 12);
    expect(Math.atan2(mid.y, mid.x)).toBeCloseTo(
      Math.atan2(Math.sin(239.9963), Math.cos(239.9963)),
      10,
    );
  });

  it('eases colour 8%, loudness 25% toward min(1, 6 × level), and spins by state', () => {
    const f = stepFrame(firstFrame('idle'), 'listening', 0.5);
    const [r0] = ORB_COLOURS.idle;
    const [r1] = ORB_COLOURS.listening;
    expect(f.colour[0]).toBeCloseTo(r0 + 0.08 * (r1 - r0), 10);
    expect(f.level).toBeCloseTo(0.25, 10);
    expect(f.spin).toBeCloseTo(0.011, 10);
    expect(stepFrame(f, 'listening', 0.05).level).toBeCloseTo(0.25 + 0.25 * (0.3 - 0.25), 10);
    expect(stepFrame(firstFrame('thinking'), 'thinking', 0).spin).toBeCloseTo(0.02, 10);
    expect(stepFrame(firstFrame('idle'), 'idle', Number.NaN).level).toBe(0);
  });

  it('sizes the radius from the level and, while thinking, the spin', () => {
    expect(orbRadius(300, { colour: [0, 0, 0], spin: 0, level: 0 }, 'idle')).toBeCloseTo(102);
    expect(orbRadius(300, { colour: [0, 0, 0], spin: 1, level: 1 }, 'idle')).toBeCloseTo(120);
    const spin = Math.PI / 12; // sin(6 × spin) = 1
    expect(orbRadius(300, { colour: [0, 0, 0], spin, level: 0 }, 'thinking')).toBeCloseTo(105);
  });

  it('caps the pixel ratio at 2 and shades points by depth', () => {
    expect([pixelRatio(3), pixelRatio(1.5), pixelRatio(0)]).toEqual([2, 1.5, 1]);
    expect(pointLook(1, 2)).toEqual({ shade: 1, alpha: 1, dot: 3.8 });
    expect(pointLook(0, 1)).toEqual({ shade: 0.55, alpha: 0.25, dot: 0.6 });
    const top = placePoint(spherePoint(0), 0);
    expect(top.y).toBeCloseTo(-Math.cos(0.35), 10);
    expect(top.depth).toBeCloseTo((Math.sin(0.35) + 1) / 2, 10);
  });
});
