import { describe, expect, it, vi } from 'vitest';
import { startOrbLoop } from './orbLoop';
import { orbDrawerFor } from './orbDrawer';
import type { OrbContext } from './orbDraw';

/** A 2D context that counts the frames drawn (each starts with clearRect). */
function countingContext() {
  const frames: string[] = [];
  const ctx = {
    clearRect: () => frames.push('frame'),
    createRadialGradient: () => ({ addColorStop: () => undefined }),
    fillRect: () => undefined,
    beginPath: () => undefined,
    arc: () => undefined,
    fill: () => undefined,
    moveTo: () => undefined,
    fillStyle: '',
  } as unknown as OrbContext;
  return { ctx, frames };
}

function manualFrames() {
  let next: (() => void) | null = null;
  return {
    deps: {
      frame: (fn: () => void) => {
        next = fn;
        return 1;
      },
      cancelFrame: vi.fn(() => {
        next = null;
      }),
    },
    run(n: number) {
      for (let i = 0; i < n && next; i++) {
        const fn = next;
        next = null;
        fn();
      }
    },
  };
}

const START = { px: 150, ratio: 1, state: 'idle' as const, level: 0 };

describe('orb loop', () => {
  it('draws every frame while moving, and nothing after stop', () => {
    const { ctx, frames } = countingContext();
    const clock = manualFrames();
    const loop = startOrbLoop(ctx, { ...START, reduced: false }, clock.deps);
    clock.run(5);
    expect(frames.length).toBe(5);
    loop.stop();
    clock.run(5);
    expect(frames.length).toBe(5);
    expect(clock.deps.cancelFrame).toHaveBeenCalledTimes(1);
  });

  it('under reduced motion draws one still frame per state and asks for no frames', () => {
    const { ctx, frames } = countingContext();
    const clock = manualFrames();
    const frame = vi.spyOn(clock.deps, 'frame');
    const loop = startOrbLoop(ctx, { ...START, reduced: true }, clock.deps);
    expect(frames.length).toBe(1);
    loop.setState('idle');
    expect(frames.length).toBe(1);
    loop.setState('listening');
    loop.setLevel(0.8);
    expect(frames.length).toBe(2);
    expect(frame).not.toHaveBeenCalled();
  });
});

describe('orb drawer', () => {
  function fakeCanvas(connected: { value: boolean }) {
    const offscreen = { offscreen: true };
    return {
      el: {
        transferControlToOffscreen: vi.fn(() => offscreen),
        get isConnected() {
          return connected.value;
        },
      } as unknown as HTMLCanvasElement,
      offscreen,
    };
  }

  it('hands the canvas to the worker once, sends changes, and ends the worker when the canvas is gone', async () => {
    const connected = { value: true };
    const { el, offscreen } = fakeCanvas(connected);
    const worker = { postMessage: vi.fn(), terminate: vi.fn() };
    const drawer = orbDrawerFor(el, () => worker as unknown as Worker);
    expect(orbDrawerFor(el)).toBe(drawer);
    drawer.start({ ...START, reduced: false });
    drawer.setLevel(0.5);
    drawer.stop();
    // Drawn again by a new render: the same canvas, no second hand-over.
    drawer.start({ ...START, px: 300, ratio: 2, reduced: false });
    await new Promise((r) => setTimeout(r, 0));
    expect(worker.terminate).not.toHaveBeenCalled();
    drawer.setState('speaking');
    connected.value = false;
    drawer.stop();
    await new Promise((r) => setTimeout(r, 0));
    expect(worker.terminate).toHaveBeenCalledTimes(1);

    const sent = worker.postMessage.mock.calls.map(([m, transfer]) => ({ m, transfer }));
    expect(sent.map(({ m }) => (m as { kind: string }).kind)).toEqual([
      'start',
      'level',
      'stop',
      'start',
      'state',
      'stop',
    ]);
    expect(sent[0].m).toMatchObject({ canvas: offscreen, px: 150 });
    expect(sent[0].transfer).toEqual([offscreen]);
    expect(sent[3].m).not.toHaveProperty('canvas');
    expect(sent[3].m).toMatchObject({ px: 300, ratio: 2 });
    expect(el.transferControlToOffscreen).toHaveBeenCalledTimes(1);
  });

  it('keeps the canvas on the page when the worker cannot start', () => {
    const { el } = fakeCanvas({ value: true });
    const getContext = vi.fn(() => null);
    Object.assign(el, { getContext });
    orbDrawerFor(el, () => {
      throw new Error('no workers here');
    });
    expect(el.transferControlToOffscreen).not.toHaveBeenCalled();
    expect(getContext).toHaveBeenCalledWith('2d');
  });
});
