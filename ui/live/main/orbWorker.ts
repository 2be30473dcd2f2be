// Draws the command page's orb away from the page's main thread: the canvas is handed over once
// (transferControlToOffscreen) and its frames go from here straight to the compositor, so a
// frame of the orb never stands in the way of the call's audio and the page's own work.
/// <reference lib="webworker" />
import { startOrbLoop, type OrbLoop, type OrbMessage } from './orbLoop';

const scope = self as unknown as DedicatedWorkerGlobalScope;
let canvas: OffscreenCanvas | null = null;
let loop: OrbLoop | null = null;

// Workers without display frames of their own step on a 60 Hz timer.
const frames =
  typeof scope.requestAnimationFrame === 'function'
    ? {
        frame: (fn: () => void) => scope.requestAnimationFrame(fn),
        cancelFrame: (id: number) => scope.cancelAnimationFrame(id),
      }
    : {
        frame: (fn: () => void) => scope.setTimeout(fn, 1000 / 60),
        cancelFrame: (id: number) => scope.clearTimeout(id),
      };

scope.onmessage = (e: MessageEvent<OrbMessage>) => {
  const m = e.data;
  switch (m.kind) {
    case 'start': {
      if (m.canvas) canvas = m.canvas;
      loop?.stop();
      loop = null;
      if (!canvas) return;
      canvas.width = m.px;
      canvas.height = m.px;
      const ctx = canvas.getContext('2d');
      if (ctx) loop = startOrbLoop(ctx, m, frames);
      return;
    }
    case 'state':
      loop?.setState(m.state);
      return;
    case 'level':
      loop?.setLevel(m.level);
      return;
    case 'stop':
      loop?.stop();
      loop = null;
      return;
  }
};
