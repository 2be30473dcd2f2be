// Speech as the backend takes it: 16-bit mono PCM in a WAV file, passed around as base64.
import { toBase64 } from '../session/protocol';
import { toInt16 } from './sample';

export { toInt16 };

export const SPEECH_RATE = 16000;
const HEADER_BYTES = 44;

/** Float samples as 16-bit little-endian PCM bytes. */
export function floatToPcm16(samples: ArrayLike<number>): Uint8Array {
  const out = new Uint8Array(samples.length * 2);
  const view = new DataView(out.buffer);
  for (let i = 0; i < samples.length; i++) view.setInt16(i * 2, toInt16(samples[i]), true);
  return out;
}

/** A WAV file around 16-bit mono PCM bytes (an odd last byte is left out). */
export function wavFromPcm16(pcm: Uint8Array, rate: number): Uint8Array {
  const data = pcm.length - (pcm.length % 2);
  const out = new Uint8Array(HEADER_BYTES + data);
  const view = new DataView(out.buffer);
  const text = (at: number, s: string) => {
    for (let i = 0; i < s.length; i++) out[at + i] = s.charCodeAt(i);
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + data, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, data, true);
  out.set(pcm.subarray(0, data), HEADER_BYTES);
  return out;
}

/** A WAV file of float samples. */
export function wavFromFloat(samples: ArrayLike<number>, rate: number): Uint8Array {
  return wavFromPcm16(floatToPcm16(samples), rate);
}

export function wavBase64(wav: Uint8Array): string {
  return toBase64(wav);
}

/**
 * Standard base64 to bytes; null for text that is not base64 (wrong letters or length), so a
 * bad piece can be skipped instead of thrown.
 */
export function fromBase64(text: string): Uint8Array | null {
  if (typeof text !== 'string' || text.length % 4 !== 0) return null;
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  try {
    const bin = atob(text);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}
