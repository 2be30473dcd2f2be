// Who draws the orb on a canvas element: the orb worker when the page can hand a canvas over to
// one, else the page itself. One drawer per element for its whole life (a canvas is handed over
// only once), started again whenever its size, motion or level source changes.
import { startOrbLoop, type OrbLoop, type OrbMessage, type OrbStart } from './orbLoop';
import type { AssistantState } from './state';

export interface OrbDrawer {
  start(start: OrbStart): void;
  setState(state: AssistantState): void;
  setLevel(level: number): void;
  stop(): void;
}

const drawers = new WeakMap<HTMLCanvasElement, OrbDrawer>();

function orbWorker(): Worker {
  return new Worker(new URL('./orbWorker.ts', import.meta.url), { type: 'module' });
}

function workerDrawer(el: HTMLCanvasElement, makeWorker: () => Worker): OrbDrawer | null {
  if (typeof el.transferControlToOffscreen !== 'function') return null;
  let worker: Worker;
  let canvas: OffscreenCanvas;
  try {
    // The worker first: a canvas handed over cannot be drawn by the page any more.
    worker = makeWorker();
    try {
      canvas = el.transferControlToOffscreen();
    } catch (err) {
      worker.terminate();
      throw err;
    }
  } catch {
    return null;
  }
  let handed = false;
  const post = (m: OrbMessage, transfer: Transferable[] = []) => worker.postMessage(m, transfer);
  return {
    start(s) {
      if (handed) post({ kind: 'start', ...s });
      else post({ kind: 'start', canvas, ...s }, [canvas]);
      handed = true;
    },
    setState: (state) => post({ kind: 'state', state }),
    setLevel: (level) => post({ kind: 'level', level }),
    stop() {
      post({ kind: 'stop' });
      // Gone from the page for good (not just drawn again by a new render): end the worker.
      setTimeout(() => {
        if (el.isConnected) return;
        worker.terminate();
        drawers.delete(el);
      }, 0);
    },
  };
}

function pageDrawer(el: HTMLCanvasElement): OrbDrawer {
  const ctx = el.getContext('2d');
  let loop: OrbLoop | null = null;
  return {
    start(s) {
      loop?.stop();
      loop = null;
      if (!ctx) return;
      el.width = s.px;
      el.height = s.px;
      loop = startOrbLoop(ctx, s, {
        frame: (fn) => requestAnimationFrame(fn),
        cancelFrame: (id) => cancelAnimationFrame(id),
      });
    },
    setState: (state) => loop?.setState(state),
    setLevel: (level) => loop?.setLevel(level),
    stop() {
      loop?.stop();
      loop = null;
    },
  };
}

export function orbDrawerFor(el: HTMLCanvasElement, makeWorker = orbWorker): OrbDrawer {
  let drawer = drawers.get(el);
  if (!drawer) {
    drawer = workerDrawer(el, makeWorker) ?? pageDrawer(el);
    drawers.set(el, drawer);
  }
  return drawer;
}
