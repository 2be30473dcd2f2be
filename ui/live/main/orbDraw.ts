// Draws one orb frame on a 2D canvas: the glow, then the sphere's points back to front.
import type { AssistantState } from './state';
import { SPHERE, orbRadius, placePoint, pointLook, type OrbFrame } from './orbMaths';

export type OrbContext = Pick<
  CanvasRenderingContext2D,
  'clearRect' | 'createRadialGradient' | 'fillRect' | 'beginPath' | 'arc' | 'fill'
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
  const placed = SPHERE.map((p) => placePoint(p, f.spin)).sort((a, b) => a.depth - b.depth);
  for (const p of placed) {
    const look = pointLook(p.depth, ratio);
    ctx.fillStyle = `rgba(${Math.round(red * look.shade)},${Math.round(green * look.shade)},${Math.round(blue * look.shade)},${look.alpha.toFixed(3)})`;
    ctx.beginPath();
    ctx.arc(c + p.x * r, c + p.y * r, look.dot, 0, 2 * Math.PI);
    ctx.fill();
  }
}
