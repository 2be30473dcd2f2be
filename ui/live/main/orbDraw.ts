// Draws one orb frame on a 2D canvas: the glow, then the sphere's points back to front. Points
// are grouped into a few depth bands, each filled as one path in one colour: a band is narrower
// than a visible step in shade, and 420 separate fills would cost several milliseconds a frame.
import type { AssistantState } from './state';
import { SPHERE, orbRadius, placePoint, pointLook, type OrbFrame } from './orbMaths';

export const DEPTH_BANDS = 16;

export type OrbContext = Pick<
  CanvasRenderingContext2D,
  'clearRect' | 'createRadialGradient' | 'fillRect' | 'beginPath' | 'arc' | 'fill' | 'moveTo'
> & { fillStyle: CanvasRenderingContext2D['fillStyle'] };

/** `px` is the canvas's side in device pixels, `ratio` the pixel ratio it was made with. */
export function drawOrb(
  ctx: OrbContext,
  px: number,
  ratio: number,
  f: OrbFrame,
  state: AssistantState,
): void {
  const c = px / 2;
  const r = orbRadius(px, f, state);
  const [red, green, blue] = f.colour.map((v) => Math.round(v));
  ctx.clearRect(0, 0, px, px);
  const glow = ctx.createRadialGradient(c, c, 0, c, c, 1.5 * r);
  glow.addColorStop(0, `rgba(${red},${green},${blue},0.22)`);
  glow.addColorStop(1, `rgba(${red},${green},${blue},0)`);
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, px, px);
  const bands: number[][] = Array.from({ length: DEPTH_BANDS }, () => []);
  for (const p of SPHERE) {
    const q = placePoint(p, f.spin);
    const band = Math.min(DEPTH_BANDS - 1, Math.floor(q.depth * DEPTH_BANDS));
    bands[band].push(c + q.x * r, c + q.y * r, pointLook(q.depth, ratio).dot);
  }
  for (let b = 0; b < DEPTH_BANDS; b++) {
    const pts = bands[b];
    if (pts.length === 0) continue;
    const look = pointLook((b + 0.5) / DEPTH_BANDS, ratio);
    ctx.fillStyle = `rgba(${Math.round(red * look.shade)},${Math.round(green * look.shade)},${Math.round(blue * look.shade)},${look.alpha.toFixed(3)})`;
    ctx.beginPath();
    for (let i = 0; i < pts.length; i += 3) {
      ctx.moveTo(pts[i] + pts[i + 2], pts[i + 1]);
      ctx.arc(pts[i], pts[i + 1], pts[i + 2], 0, 2 * Math.PI);
    }
    ctx.fill();
  }
}
