// Places the model's audio pieces on the audio clock (seconds). After the queue runs dry a piece
// starts `lead` ahead of now; running dry in the middle of a turn is a drop and raises the lead.

export class PlaybackScheduler {
  readonly minLead = 0.12;
  readonly maxLead = 0.3;
  lead = this.minLead;
  end = 0;
  inTurn = false;
  drops: number[] = [];
  dropsTotal = 0;

  /** The start time of a piece of `duration` seconds arriving at audio-clock `now`. */
  place(now: number, duration: number): number {
    let start = this.end;
    if (start < now + 0.005) {
      if (this.inTurn) {
        this.drops.push(now);
        this.dropsTotal++;
        this.lead = Math.min(this.maxLead, this.lead + 0.04);
      }
      start = now + this.lead;
    }
    this.inTurn = true;
    this.end = start + duration;
    return start;
  }

  /** The model's turn ended (or paused for tools): the next dry queue is not a drop. */
  turnEnd(): void {
    this.inTurn = false;
  }

  /** Everything playing was stopped; the lead stays. */
  reset(): void {
    this.end = 0;
    this.inTurn = false;
  }

  /** Whether `count` or more drops happened in the last `windowS` seconds. */
  weak(now: number, count = 3, windowS = 20): boolean {
    this.drops = this.drops.filter((t) => now - t <= windowS);
    return this.drops.length >= count;
  }
}
