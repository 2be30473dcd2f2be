// Turns the capture context's blocks into 40 ms pieces of 16 kHz speech. Shared by the audio
// thread's processor and the tests, so both run the same arithmetic.
import { toInt16 } from './sample';

export const PIECE_SAMPLES = 640;
export const PIECE_BYTES = PIECE_SAMPLES * 2;
const TARGET_RATE = 16000;
/** Rounding slack for the position counter: 441/160 is not exact in binary. */
const EPSILON = 1e-9;

/** `frame`: the capture context's frame number of the piece's last input sample. */
export type PieceSink = (pcm: ArrayBuffer, level: number, frame: number) => void;

export class PieceMaker {
  private readonly ratio: number;
  private pos = 0;
  private sum = 0;
  private count = 0;
  private squares = 0;
  private squareCount = 0;
  private buf = new ArrayBuffer(PIECE_BYTES);
  private view = new DataView(this.buf);
  private filled = 0;

  constructor(
    rate: number,
    private readonly emit: PieceSink,
  ) {
    if (!(rate >= TARGET_RATE)) throw new Error('capture rate below 16 kHz: ' + rate);
    this.ratio = rate / TARGET_RATE;
  }

  /**
   * Takes one block of samples starting at context frame `startFrame`; a fractional ratio
   * carries over to the next block.
   */
  push(block: Float32Array, startFrame = 0): void {
    for (let i = 0; i < block.length; i++) {
      const x = block[i];
      this.sum += x;
      this.count++;
      this.squares += x * x;
      this.squareCount++;
      this.pos++;
      if (this.pos < this.ratio - EPSILON) continue;
      this.pos -= this.ratio;
      this.view.setInt16(this.filled * 2, toInt16(this.sum / this.count), true);
      this.sum = 0;
      this.count = 0;
      if (++this.filled === PIECE_SAMPLES) this.flush(startFrame + i);
    }
  }

  private flush(frame: number): void {
    const level = Math.min(1, 8 * Math.sqrt(this.squares / this.squareCount));
    const full = this.buf;
    this.buf = new ArrayBuffer(PIECE_BYTES);
    this.view = new DataView(this.buf);
    this.filled = 0;
    this.squares = 0;
    this.squareCount = 0;
    this.emit(full, level, frame);
  }
}
