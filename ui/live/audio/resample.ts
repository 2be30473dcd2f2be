// Box-filter resampling to 16 kHz for the recorder: each output sample is the mean of the source
// samples it covers. Integer index maths keeps rates such as 44100 exact.
import { SPEECH_RATE } from './wav';

export function resampleTo16k(samples: Float32Array, rate: number): Float32Array {
  if (rate === SPEECH_RATE) return samples;
  if (!(rate > 0)) throw new Error('sample rate must be positive');
  const n = samples.length;
  const outLength = Math.floor((n * SPEECH_RATE) / rate);
  const out = new Float32Array(outLength);
  for (let i = 0; i < outLength; i++) {
    const from = Math.floor((i * rate) / SPEECH_RATE);
    const to = Math.min(n, Math.floor(((i + 1) * rate) / SPEECH_RATE));
    let sum = 0;
    for (let k = from; k < to; k++) sum += samples[k];
    out[i] = to > from ? sum / (to - from) : 0;
  }
  return out;
}
