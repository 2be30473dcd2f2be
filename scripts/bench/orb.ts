// Orb benchmark in Debian's Chromium: the time to step and draw one frame of the command page's
// orb (150 units at pixel ratio 2, so a 300-pixel canvas), over 600 frames, with the canvas read
// back after each frame so the drawing is really done. Prints median and p95; not a timed test.
// Usage: npx tsx scripts/bench/orb.ts [frames, default 600]
import { build } from 'esbuild';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../../ui/e2e/harness/browser';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const frames = Number(process.argv[2] ?? 600);

const ENTRY = `
import { drawOrb } from './live/main/orbDraw';
import { firstFrame, stepFrame } from './live/main/orbMaths';
const STATES = ['idle', 'thinking', 'listening', 'speaking'];
window.runOrb = (frames) => {
  const ratio = 2;
  const px = 150 * ratio;
  const canvas = document.createElement('canvas');
  canvas.width = px;
  canvas.height = px;
  document.body.append(canvas);
  const ctx = canvas.getContext('2d');
  let f = firstFrame('idle');
  const times = [];
  for (let i = 0; i < frames; i++) {
    const state = STATES[Math.floor(i / 150) % 4];
    const t0 = performance.now();
    f = stepFrame(f, state, 0.3 * Math.abs(Math.sin(i / 10)));
    drawOrb(ctx, px, ratio, f, state);
    ctx.getImageData(0, 0, 1, 1);
    times.push(performance.now() - t0);
  }
  return times;
};
`;

const q = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(p * s.length))];
};

async function main() {
  const out = await build({
    stdin: { contents: ENTRY, resolveDir: join(root, 'ui'), loader: 'ts' },
    bundle: true,
    format: 'iife',
    write: false,
    target: 'es2022',
    logLevel: 'silent',
  });
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.setContent('<!doctype html><body></body>');
    await page.addScriptTag({ content: out.outputFiles[0].text });
    // A warm-up run, then the measured one.
    await page.evaluate(
      (n) => (window as unknown as { runOrb(n: number): number[] }).runOrb(n),
      60,
    );
    const times = await page.evaluate(
      (n) => (window as unknown as { runOrb(n: number): number[] }).runOrb(n),
      frames,
    );
    console.log(
      `orb frame (150 units, ratio 2, ${frames} frames): median ${q(times, 0.5).toFixed(3)} ms, p95 ${q(times, 0.95).toFixed(3)} ms, worst ${Math.max(...times).toFixed(3)} ms`,
    );
  } finally {
    await browser.close();
  }
}

void main();
