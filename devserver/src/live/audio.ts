// Model voice for the stand-in: a soft tone as 16-bit little-endian mono PCM at 24 kHz, cut into
// the pieces the real service streams.

export const VOICE_RATE = 24000;
export const VOICE_MIME = 'audio/pcm;rate=24000';

/** Base64 pieces of `ms` milliseconds of tone, each `pieceMs` long (the last may be shorter). */
export function tonePieces(ms: number, pieceMs = 40, freq = 440): string[] {
  const total = Math.max(0, Math.round((ms * VOICE_RATE) / 1000));
  const per = Math.max(1, Math.round((pieceMs * VOICE_RATE) / 1000));
  const pieces: string[] = [];
  for (let start = 0; start < total; start += per) {
    const n = Math.min(per, total - start);
    const buf = Buffer.alloc(n * 2);
    for (let i = 0; i < n; i++) {
      const t = (start + i) / VOICE_RATE;
      buf.writeInt16LE(Math.round(Math.sin(2 * Math.PI * freq * t) * 0.2 * 32767), i * 2);
    }
    pieces.push(buf.toString('base64'));
  }
  return pieces;
}
