// While the assistant's voice plays through speakers, its echo in the microphone must not reach
// the model; the owner can still break in by speaking clearly louder than the echo for 160 ms.

export class EchoGate {
  readonly floor = 0.2;
  readonly factor = 3;
  readonly tailMs = 500;
  readonly holdMs = 1500;
  readonly need = 4;
  avg = 0;
  loud = 0;
  openUntil = 0;
  lastSpoke = -Infinity;

  /** Whether a piece of this level may be sent as recorded. */
  pass(level: number, speaking: boolean, now: number): boolean {
    if (speaking) this.lastSpoke = now;
    if (now - this.lastSpoke > this.tailMs) {
      this.loud = 0;
      return true;
    }
    if (now < this.openUntil) return true;
    const threshold = Math.max(this.floor, this.avg * this.factor);
    if (level > threshold) {
      this.loud++;
      if (this.loud >= this.need) {
        this.openUntil = now + this.holdMs;
        this.loud = 0;
        return true;
      }
    } else {
      this.loud = 0;
      this.avg = this.avg === 0 ? level : this.avg * 0.92 + level * 0.08;
    }
    return false;
  }
}
