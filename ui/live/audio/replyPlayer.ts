// Plays whole synthesized replies. One shared context, resumed on any pointer or key press,
// because a page may only start audio after a gesture; a reply the context cannot decode is
// played by a media element instead.
import { fromBase64 } from './wav';

export interface ReplyPlayerDeps {
  createContext(): AudioContext;
  createAudioElement(): HTMLAudioElement;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  /** Where gestures are listened for (the window). */
  target: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;
}

interface Playback {
  /** Ends the playback and completes its `play`. */
  stop(): void;
}

export class ReplyPlayer {
  private ctx: AudioContext | null = null;
  private current: Playback | null = null;
  private readonly wake = () => {
    const ctx = this.ctx;
    if (ctx && ctx.state !== 'running' && ctx.state !== 'closed') ctx.resume().catch(() => {});
  };

  constructor(private readonly deps: ReplyPlayerDeps) {
    deps.target.addEventListener('pointerdown', this.wake, true);
    deps.target.addEventListener('keydown', this.wake, true);
  }

  /** Plays one reply; completes when it ends, fails to play, or is stopped. */
  play(base64: string, type = 'audio/wav'): Promise<void> {
    this.stop();
    return new Promise<void>((resolve) => {
      let done = false;
      let halt = () => {};
      const playback: Playback = {
        stop: () => {
          if (done) return;
          done = true;
          halt();
          if (this.current === playback) this.current = null;
          resolve();
        },
      };
      this.current = playback;
      const bytes = fromBase64(base64) ?? new Uint8Array(0);
      const live = () => !done;

      const fallback = () => {
        if (!live()) return;
        let url = '';
        let el: HTMLAudioElement;
        try {
          url = this.deps.createObjectURL(new Blob([bytes], { type }));
          el = this.deps.createAudioElement();
        } catch {
          if (url) this.deps.revokeObjectURL(url);
          return playback.stop();
        }
        const release = () => {
          el.onended = null;
          el.onerror = null;
          this.deps.revokeObjectURL(url);
        };
        halt = () => {
          release();
          try {
            el.pause();
          } catch {
            // Never started.
          }
        };
        el.onended = () => playback.stop();
        el.onerror = () => playback.stop();
        el.src = url;
        el.play().catch(() => playback.stop());
      };

      const direct = async () => {
        const ctx = this.context();
        if (ctx.state !== 'running') ctx.resume().catch(() => {});
        // decodeAudioData takes ownership of the buffer it is given.
        const buffer = await ctx.decodeAudioData(bytes.slice().buffer);
        if (!live()) return;
        const src = ctx.createBufferSource();
        src.buffer = buffer;
        src.connect(ctx.destination);
        src.onended = () => playback.stop();
        halt = () => {
          src.onended = null;
          try {
            src.stop();
          } catch {
            // Already ended.
          }
        };
        src.start();
      };

      direct().catch(fallback);
    });
  }

  /** Ends the current reply at once; its `play` completes. */
  stop(): void {
    this.current?.stop();
  }

  /** Stops playing and stops listening for gestures. */
  dispose(): void {
    this.stop();
    this.deps.target.removeEventListener('pointerdown', this.wake, true);
    this.deps.target.removeEventListener('keydown', this.wake, true);
    this.ctx?.close().catch(() => {});
    this.ctx = null;
  }

  private context(): AudioContext {
    if (!this.ctx || this.ctx.state === 'closed') this.ctx = this.deps.createContext();
    return this.ctx;
  }
}
