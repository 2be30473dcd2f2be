// Fakes for the session tests: a socket the test plays the server side of, and a manual clock.
import type { LiveClock, LiveSocket } from './liveSession';

export class FakeSocket implements LiveSocket {
  readyState = 0;
  bufferedAmount = 0;
  binaryType: BinaryType = 'blob';
  onopen: ((ev: Event) => void) | null = null;
  onmessage: ((ev: MessageEvent) => void) | null = null;
  onerror: ((ev: Event) => void) | null = null;
  onclose: ((ev: CloseEvent) => void) | null = null;
  readonly sent: string[] = [];
  closedWith: number | undefined;

  constructor(readonly url: string) {}

  send(data: string): void {
    if (this.readyState !== 1) throw new Error('socket not open');
    this.sent.push(data);
  }

  close(code?: number): void {
    this.closedWith = code;
    this.readyState = 3;
  }

  // Server side.
  open(): void {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }

  /** Delivers a server message as JSON text. */
  message(msg: object): void {
    this.frame(JSON.stringify(msg));
  }

  /** Delivers a raw frame (text or bytes). */
  frame(data: unknown): void {
    this.onmessage?.({ data } as MessageEvent);
  }

  ready(): void {
    this.message({ setupComplete: {} });
  }

  drop(code?: number, reason = ''): void {
    this.readyState = 3;
    this.onclose?.({ code, reason } as CloseEvent);
  }

  /** The parsed messages this socket sent. */
  get messages(): Record<string, unknown>[] {
    return this.sent.map((s) => JSON.parse(s) as Record<string, unknown>);
  }

  /** The `setup` member of the first message. */
  get setup(): Record<string, unknown> {
    return (this.messages[0] as { setup: Record<string, unknown> }).setup;
  }

  get token(): string {
    return new URL(this.url).searchParams.get('access_token') ?? '';
  }

  get detached(): boolean {
    return !this.onopen && !this.onmessage && !this.onerror && !this.onclose;
  }
}

export class FakeClock implements LiveClock {
  private nextId = 1;
  private readonly timers = new Map<number, { fn: () => void; ms: number; due: number }>();

  constructor(public t = 1_700_000_000_000) {}

  now(): number {
    return this.t;
  }

  setInterval(fn: () => void, ms: number): unknown {
    const id = this.nextId++;
    this.timers.set(id, { fn, ms, due: this.t + ms });
    return id;
  }

  clearInterval(id: unknown): void {
    this.timers.delete(id as number);
  }

  get pending(): number {
    return this.timers.size;
  }

  /** Moves time forward, running every interval that falls due on the way, in order. */
  advance(ms: number): void {
    const target = this.t + ms;
    for (;;) {
      let next: { fn: () => void; ms: number; due: number } | undefined;
      for (const timer of this.timers.values())
        if (timer.due <= target && (!next || timer.due < next.due)) next = timer;
      if (!next) break;
      this.t = next.due;
      next.due += next.ms;
      next.fn();
    }
    this.t = target;
  }
}

/** Lets pending promise callbacks (token replies) run. */
export function flush(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
