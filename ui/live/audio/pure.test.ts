import { describe, expect, it } from 'vitest';
import { EchoGate } from './echoGate';
import { PIECE_BYTES, PieceMaker } from './pieceMaker';
import { resampleTo16k } from './resample';
import { PlaybackScheduler } from './scheduler';
import { floatToPcm16, fromBase64, toInt16, wavFromFloat, wavFromPcm16 } from './wav';

describe('WAV form', () => {
  it.each([
    [-1.5, -32768],
    [-1, -32768],
    [-0.5, -16384],
    [0.5, 16383],
    [1, 32767],
    [2, 32767],
    [-0.00002, 0],
  ])('sample %f becomes %i', (x, v) => {
    expect(toInt16(x)).toBe(v);
  });

  it('writes the 44-byte header and the samples little-endian', () => {
    const wav = wavFromFloat([-1.5, -1, -0.5, 0.5, 1], 16000);
    const view = new DataView(wav.buffer);
    const ascii = (at: number) => String.fromCharCode(...wav.subarray(at, at + 4));
    expect(wav.length).toBe(44 + 10);
    expect([ascii(0), ascii(8), ascii(12), ascii(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data']);
    expect(view.getUint32(4, true)).toBe(36 + 10);
    expect(view.getUint32(16, true)).toBe(16);
    expect(view.getUint16(20, true)).toBe(1);
    expect(view.getUint16(22, true)).toBe(1);
    expect(view.getUint32(24, true)).toBe(16000);
    expect(view.getUint32(28, true)).toBe(32000);
    expect(view.getUint16(32, true)).toBe(2);
    expect(view.getUint16(34, true)).toBe(16);
    expect(view.getUint32(40, true)).toBe(10);
    expect([...wav.subarray(44)]).toEqual([
      0x00, 0x80, 0x00, 0x80, 0x00, 0xc0, 0xff, 0x3f, 0xff, 0x7f,
    ]);
  });

  it('drops an odd last byte of raw PCM', () => {
    const wav = wavFromPcm16(new Uint8Array([1, 2, 3]), 24000);
    expect(wav.length).toBe(46);
    expect(new DataView(wav.buffer).getUint32(40, true)).toBe(2);
    expect(floatToPcm16([0.5]).length).toBe(2);
  });

  it.each([
    ['', []],
    ['AAE=', [0, 1]],
    ['AQID', [1, 2, 3]],
    ['AQI', null],
    ['A?ID', null],
    ['AQ==AQ==', null],
  ])('base64 %j', (text, bytes) => {
    const out = fromBase64(text);
    expect(out === null ? null : [...out]).toEqual(bytes);
  });
});

/** Feeds `seconds` of a ±0.9 alternating signal in 128-frame blocks, as the audio thread does. */
function makePieces(rate: number, seconds: number) {
  const pieces: { pcm: ArrayBuffer; level: number; frame: number }[] = [];
  const maker = new PieceMaker(rate, (pcm, level, frame) => pieces.push({ pcm, level, frame }));
  const total = rate * seconds;
  let k = 0;
  while (k < total) {
    const block = new Float32Array(Math.min(128, total - k));
    const start = k;
    for (let i = 0; i < block.length; i++, k++) block[i] = k % 2 === 0 ? 0.9 : -0.9;
    maker.push(block, start);
  }
  const samples = pieces.flatMap((p) => [...new Int16Array(p.pcm)]);
  return { pieces, samples };
}

describe('microphone piece maker', () => {
  it('at 44100 Hz averages 2 and 3 samples in turn and still gives 640-sample pieces', () => {
    const { pieces, samples } = makePieces(44100, 10);
    // 441000 input samples at a ratio of 441/160 give exactly 160000 outputs.
    expect(pieces.length).toBe(250);
    expect(pieces.every((p) => p.pcm.byteLength === PIECE_BYTES)).toBe(true);
    // A 2-sample mean of the alternating signal is 0, a 3-sample mean ±0.3.
    const kinds = samples.map((v) => (v === 0 ? 2 : Math.abs(v) === toInt16(0.3) ? 3 : -1));
    expect(kinds.includes(-1)).toBe(false);
    const twos = kinds.filter((n) => n === 2).length;
    expect(twos).toBe(39000);
    expect(twos * 2 + (kinds.length - twos) * 3).toBe(441000);
    // Never two short means in a row: the fraction carries across blocks.
    expect(kinds.some((n, i) => n === 2 && kinds[i + 1] === 2)).toBe(false);
  });

  it('at 48000 Hz averages exactly 3 samples and names the frame of each last sample', () => {
    const { pieces, samples } = makePieces(48000, 10);
    expect(pieces.length).toBe(250);
    expect(pieces.slice(0, 3).map((p) => p.frame)).toEqual([1919, 3839, 5759]);
    expect(new Set(samples.map((v) => Math.abs(v)))).toEqual(new Set([toInt16(0.3)]));
  });

  it.each([
    [0.05, 0.4],
    [0.01, 0.08],
    [0.2, 1],
    [0, 0],
  ])('a steady %f gives level %f', (amp, level) => {
    const got: number[] = [];
    const maker = new PieceMaker(48000, (_pcm, l) => got.push(l));
    // 15 blocks of 128 = 1920 samples = one piece at a ratio of 3.
    for (let b = 0; b < 15; b++) maker.push(new Float32Array(128).fill(amp));
    expect(got.length).toBe(1);
    expect(got[0]).toBeCloseTo(level, 6);
  });
});

describe('resampling to 16 kHz', () => {
  it.each([
    [44100, 1000, 362],
    [48000, 4800, 1600],
    [22050, 7, 5],
    [16000, 10, 10],
    [48000, 2, 0],
  ])('%i Hz, %i samples → %i', (rate, n, out) => {
    expect(resampleTo16k(new Float32Array(n).fill(0.5), rate).length).toBe(out);
  });

  it('each output is the mean of the samples it covers', () => {
    const src = Float32Array.from([0, 1, 2, 3, 4, 5, 6, 7, 8]);
    expect([...resampleTo16k(src, 48000)]).toEqual([1, 4, 7]);
    // 44100: windows [0,2) [2,5) [5,8)
    expect([...resampleTo16k(src, 44100)]).toEqual([0.5, 3, 6]);
  });
});

describe('PlaybackScheduler', () => {
  it('places back to back, starts `lead` ahead after a dry queue and grows the lead on drops', () => {
    const s = new PlaybackScheduler();
    expect(s.place(10, 0.04)).toBeCloseTo(10.12);
    expect(s.place(10.01, 0.04)).toBeCloseTo(10.16);
    // Dry in the middle of a turn: a drop.
    expect(s.place(11, 0.04)).toBeCloseTo(11.16);
    expect([s.dropsTotal, s.lead]).toEqual([1, expect.closeTo(0.16)]);
    for (let i = 0; i < 6; i++) s.place(12 + i, 0.04);
    expect(s.lead).toBeCloseTo(0.3);
    expect(s.dropsTotal).toBe(7);
  });

  it.each([
    ['turnEnd', (s: PlaybackScheduler) => s.turnEnd()],
    ['an interruption', (s: PlaybackScheduler) => s.reset()],
  ])('does not count a drop after %s, and keeps the lead', (_name, cut) => {
    const s = new PlaybackScheduler();
    s.place(0, 0.04);
    s.place(5, 0.04);
    cut(s);
    expect(s.place(5.3, 0.04)).toBeCloseTo(5.3 + 0.16);
    expect(s.dropsTotal).toBe(1);
  });

  it('reset forgets the queue end', () => {
    const s = new PlaybackScheduler();
    s.place(0, 5);
    s.reset();
    expect(s.place(1, 0.04)).toBeCloseTo(1.12);
  });

  it('is weak at 3 drops within 20 s', () => {
    const s = new PlaybackScheduler();
    s.place(0, 0.01);
    for (const t of [1, 2, 25]) s.place(t, 0.01);
    expect(s.weak(25)).toBe(false);
    s.place(26, 0.01);
    s.place(27, 0.01);
    expect(s.weak(27)).toBe(true);
    expect(s.weak(46)).toBe(false);
  });
});

describe('EchoGate', () => {
  /** Runs pieces 40 ms apart while the assistant speaks; returns which passed. */
  function run(gate: EchoGate, levels: number[], start: number, speaking = true): boolean[] {
    return levels.map((l, i) => gate.pass(l, speaking, start + i * 40));
  }

  it('keeps a 3-piece cough silent and opens for 1.5 s after 4 loud pieces', () => {
    const gate = new EchoGate();
    expect(run(gate, [0.1, 0.1, 0.1, 0.1], 0)).toEqual([false, false, false, false]);
    expect(run(gate, [0.6, 0.6, 0.6, 0.1], 160)).toEqual([false, false, false, false]);
    expect(run(gate, [0.6, 0.6, 0.6, 0.6], 320)).toEqual([false, false, false, true]);
    // Open until 440 + 1500, quiet or not.
    expect(run(gate, [0.05, 0.05], 1900)).toEqual([true, false]);
  });

  it('raises the threshold with the echo level', () => {
    const gate = new EchoGate();
    run(gate, [0.15, 0.15, 0.15, 0.15], 0);
    // avg ≈ 0.15: the threshold is 0.45, so 0.4 stays muted.
    expect(run(gate, [0.4, 0.4, 0.4, 0.4, 0.4], 160)).toEqual(Array(5).fill(false));
    const fresh = new EchoGate();
    run(fresh, [0.15, 0.15, 0.15, 0.15], 0);
    expect(run(fresh, [0.5, 0.5, 0.5, 0.5], 160)).toEqual([false, false, false, true]);
  });

  it('passes everything 500 ms after the voice stops', () => {
    const gate = new EchoGate();
    gate.pass(0.5, true, 1000);
    expect(gate.pass(0.5, false, 1500)).toBe(false);
    expect(gate.pass(0.5, false, 1540)).toBe(true);
    expect(gate.loud).toBe(0);
  });
});
