// The short rising signal that marks a live call's start and other moments worth a sound.

/** The short rising signal; never fails. */
export function chime(
  createContext: () => AudioContext,
  setTimer: (fn: () => void, ms: number) => unknown,
): void {
  try {
    const ctx = createContext();
    try {
      const t = ctx.currentTime;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.frequency.setValueAtTime(660, t);
      osc.frequency.linearRampToValueAtTime(990, t + 0.15);
      gain.gain.setValueAtTime(0.15, t);
      gain.gain.exponentialRampToValueAtTime(0.001, t + 0.3);
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.start(t);
      osc.stop(t + 0.3);
    } finally {
      setTimer(() => {
        ctx.close().catch(() => {});
      }, 500);
    }
  } catch {
    // A chime is never worth an error.
  }
}
