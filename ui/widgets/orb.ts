// Orb sizing, kept apart from the drawing so it can be checked without a browser.

export type OrbState = 'idle' | 'thinking' | 'listening' | 'speaking';

/** While listening the orb grows with the loudness, by at most a third of its size. */
export function orbScale(state: OrbState, level: number, reducedMotion: boolean): number {
  if (state !== 'listening' || reducedMotion) return 1;
  const loud = Number.isFinite(level) && level > 0 ? level : 0;
  return 1 + Math.min(0.35, 4 * loud);
}
