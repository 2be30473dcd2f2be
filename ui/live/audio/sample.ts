// One float sample as 16-bit PCM. Kept free of imports: the audio-thread processor uses it.

/** One float sample as a 16-bit value: clamped, scaled asymmetrically, fraction dropped. */
export function toInt16(x: number): number {
  const c = x < -1 ? -1 : x > 1 ? 1 : Number.isNaN(x) ? 0 : x;
  // + 0 turns a negative zero into zero.
  return Math.trunc(c < 0 ? c * 32768 : c * 32767) + 0;
}
