// Pictures benchmark in Debian's Chromium: main-thread time per camera frame (512 wide, JPEG
// 0.6) and per screen shrink (1920 × 1080 → 1024 × 576), our off-thread way against the old
// Image + toDataURL way on the main thread, and the worst main-thread stall of a call-like page
// (an audio oscillator and a 60 fps animation) running for N seconds without pictures, with our
// pictures every 2 s and with the old way every 2 s. Main-thread time comes from the renderer's
// own task accounting (DevTools Performance.getMetrics TaskDuration). Prints figures; it is not
// a timed test. The same page then runs inside the desktop program (build/host/orvo-agent, or
// ORVO_HOST_BIN, under DISPLAY) with the program's own picture worker; skipped when it is missing.
// Usage: npx tsx scripts/bench/pictures.ts [seconds per call, default 60] [operations, default 30]
import { existsSync, rmSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'esbuild';
import { launchChromium } from '../../ui/e2e/harness/browser';
import { UI_ROOT } from '../../ui/e2e/harness/build';
import { writePicturePage } from '../../ui/e2e/picturePage';
import { serveStatic } from '../../ui/e2e/harness/static';
import { Desktop, HOST_BIN, HostRun, pageReady, type Cdp } from '../../ui/e2e/desktop/harness';

const seconds = Number(process.argv[2] ?? 60);
const operations = Number(process.argv[3] ?? 30);

const PAGE_ENTRY = `
import { createCamera, playInPage } from '../camera/camera';
import { usePictureWorker } from '../camera/jpeg';
// In the desktop program the page's own worker asset is used (its script policy allows no other).
usePictureWorker((window as unknown as { pictureWorkerUrl?: string }).pictureWorkerUrl ?? '/pictureWorker.js');
import { shrinkPicture } from '../live/screen/screenSharing';

type Way = 'ours' | 'old';
const w = window as unknown as Record<string, unknown>;
let desktop = '';
const ready = (async () => {
  const c = new OffscreenCanvas(1920, 1080);
  const ctx = c.getContext('2d')!;
  for (let i = 0; i < 200; i++) {
    ctx.fillStyle = 'hsl(' + ((i * 37) % 360) + ',60%,50%)';
    ctx.fillRect((i * 97) % 1800, (i * 53) % 1000, 120, 80);
    ctx.fillText('Orvo benchmark ' + i, (i * 31) % 1800, (i * 17) % 1060);
  }
  const blob = await c.convertToBlob({ type: 'image/jpeg', quality: 0.8 });
  desktop = await new Promise<string>((r) => {
    const fr = new FileReader();
    fr.onload = () => r(fr.result as string);
    fr.readAsDataURL(blob);
  });
})();

const video = document.createElement('video');
let stream: MediaStream | null = null;
const openCamera = async () => {
  if (stream) return;
  stream = await navigator.mediaDevices.getUserMedia({ video: { width: 640, height: 480 }, audio: false });
  video.muted = true;
  video.srcObject = stream;
  await video.play();
};

// The old way: everything on the main thread.
const oldFrame = () => {
  const c = document.createElement('canvas');
  c.width = 512;
  c.height = 384;
  c.getContext('2d')!.drawImage(video, 0, 0, 512, 384);
  return c.toDataURL('image/jpeg', 0.6);
};
const oldShrink = () =>
  new Promise<string>((resolve) => {
    const img = new Image();
    img.onload = () => {
      const c = document.createElement('canvas');
      c.width = 1024;
      c.height = 576;
      c.getContext('2d')!.drawImage(img, 0, 0, 1024, 576);
      resolve(c.toDataURL('image/jpeg', 0.6));
    };
    img.src = desktop;
  });

let player: Awaited<ReturnType<typeof playInPage>> | null = null;
const ourFrame = async () => {
  if (!player) player = await playInPage(stream!);
  return player.grab(512, 384, 0.6);
};
const ourShrink = () => shrinkPicture(desktop);

w.prepare = async () => {
  await ready;
  await openCamera();
};
w.op = async (kind: 'frame' | 'shrink', way: Way) => {
  const out = kind === 'frame' ? await (way === 'ours' ? ourFrame() : oldFrame()) : await (way === 'ours' ? ourShrink() : oldShrink());
  return typeof out === 'string' ? out.length : 0;
};

// A call-like page: an oscillator on the audio clock and an animation, with a lag monitor.
w.call = async (ms: number, way: Way | 'none') => {
  const ctx = new AudioContext();
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  gain.gain.value = 0.001;
  osc.connect(gain).connect(ctx.destination);
  osc.start();
  let frames = 0;
  let animating = true;
  const el = document.createElement('div');
  document.body.appendChild(el);
  const anim = () => {
    frames++;
    el.style.transform = 'rotate(' + frames + 'deg)';
    if (animating) requestAnimationFrame(anim);
  };
  requestAnimationFrame(anim);
  let worst = 0;
  let last = performance.now();
  const lags: number[] = [];
  const monitor = setInterval(() => {
    const now = performance.now();
    const lag = now - last - 10;
    lags.push(lag);
    if (lag > worst) worst = lag;
    last = now;
  }, 10);
  const timers: ReturnType<typeof setInterval>[] = [];
  if (way !== 'none') {
    timers.push(setInterval(() => void w.op('frame', way), 2000));
    setTimeout(() => timers.push(setInterval(() => void w.op('shrink', way), 2000)), 1000);
  }
  await new Promise((r) => setTimeout(r, ms));
  timers.forEach(clearInterval);
  clearInterval(monitor);
  animating = false;
  osc.stop();
  await ctx.close();
  el.remove();
  lags.sort((a, b) => a - b);
  return { worst, p95: lags[Math.floor(lags.length * 0.95)] ?? 0 };
};
`;

const pct = (xs: number[], p: number): number => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(s.length * p))] ?? 0;
};
const f = (x: number): string => x.toFixed(1);

/** A page to measure: evaluates an expression (promises awaited), reads its task time. */
interface Target {
  eval<T>(expression: string): Promise<T>;
  taskSeconds(): Promise<number>;
}

const taskDuration = (r: unknown): number =>
  (r as { metrics: { name: string; value: number }[] }).metrics.find(
    (m) => m.name === 'TaskDuration',
  )?.value ?? 0;

async function measure(where: string, t: Target): Promise<void> {
  await t.eval('window.prepare()');
  console.log(`Pictures in ${where} (${operations} operations each; main-thread ms per operation)`);
  for (const kind of ['frame', 'shrink'] as const) {
    for (const way of ['ours', 'old'] as const) {
      const ms: number[] = [];
      for (let i = 0; i < operations + 3; i++) {
        const before = await t.taskSeconds();
        await t.eval(`window.op('${kind}', '${way}')`);
        // Let the encoder's reply and the reader finish inside the window measured.
        await t.eval('new Promise((r) => setTimeout(r, 30))');
        const spent = ((await t.taskSeconds()) - before) * 1000;
        if (i >= 3) ms.push(spent);
      }
      const name = kind === 'frame' ? 'camera frame 512×384' : 'screen shrink 1920×1080→1024×576';
      const label = way === 'ours' ? 'ours (picture worker)' : 'Image + toDataURL';
      console.log(
        `  ${name.padEnd(34)} ${label.padEnd(27)} median ${f(pct(ms, 0.5))}  p95 ${f(pct(ms, 0.95))}`,
      );
    }
  }
  console.log(`Worst main-thread stall of a ${seconds} s call (oscillator + animation), ms`);
  for (const way of ['none', 'ours', 'old'] as const) {
    const r = await t.eval<{ worst: number; p95: number }>(
      `window.call(${seconds * 1000}, '${way}')`,
    );
    const label = {
      none: 'without pictures',
      ours: 'camera + screen, ours',
      old: 'camera + screen, Image + toDataURL',
    }[way];
    console.log(`  ${label.padEnd(36)} worst ${f(r.worst)}  p95 lag ${f(r.p95)}`);
  }
}

/** The same page inside the desktop program, evaluated over DevTools into its own page. */
async function measureHost(y4m: string): Promise<void> {
  if (!existsSync(HOST_BIN)) {
    console.log(`Desktop program not measured: ${HOST_BIN} is missing`);
    return;
  }
  const bundled = await build({
    bundle: true,
    format: 'iife',
    target: 'es2022',
    logLevel: 'warning',
    write: false,
    stdin: {
      contents: PAGE_ENTRY,
      resolveDir: resolve(UI_ROOT, 'e2e'),
      loader: 'ts',
      sourcefile: 'page.ts',
    },
  });
  const desktop = new Desktop();
  await desktop.start();
  const run = new HostRun();
  let page: Cdp | null = null;
  try {
    await run.start([], {
      QTWEBENGINE_CHROMIUM_FLAGS: [
        '--disable-gpu',
        '--disable-background-networking',
        '--use-fake-device-for-media-stream',
        `--use-file-for-fake-video-capture=${y4m}`,
        '--autoplay-policy=no-user-gesture-required',
      ].join(' '),
    });
    const cdp = await run.page();
    page = cdp;
    await pageReady(cdp);
    // The program's own picture worker, named in its front end.
    await cdp.send('Page.enable');
    const tree = (await cdp.send('Page.getResourceTree')) as {
      frameTree: { frame: { id: string }; resources: { url: string; type: string }[] };
    };
    let workerPath: string | undefined;
    for (const r of tree.frameTree.resources.filter((x) => x.type === 'Script')) {
      const { content } = (await cdp.send('Page.getResourceContent', {
        frameId: tree.frameTree.frame.id,
        url: r.url,
      })) as { content: string };
      workerPath ??= /assets\/pictureWorker-[\w-]+\.js/.exec(content)?.[0];
    }
    if (!workerPath) throw new Error('the program has no picture worker asset');
    await cdp.eval(`window.pictureWorkerUrl = '/${workerPath}'`);
    await cdp.eval(bundled.outputFiles[0].text);
    await cdp.send('Performance.enable');
    await measure('the desktop program', {
      eval: (e) => cdp.eval(e),
      taskSeconds: async () => taskDuration(await cdp.send('Performance.getMetrics')),
    });
  } finally {
    page?.close();
    await run.kill();
    rmSync(run.home, { recursive: true, force: true });
    await desktop.stop();
  }
}

async function main(): Promise<void> {
  const dir = await mkdtemp(join(tmpdir(), 'orvo-bench-pictures-'));
  const y4m = join(dir, 'cam.y4m');
  const frame = Buffer.concat([
    Buffer.from('FRAME\n', 'latin1'),
    Buffer.alloc(640 * 480, 120),
    Buffer.alloc(640 * 240, 128),
  ]);
  await writeFile(
    y4m,
    Buffer.concat([Buffer.from('YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg\n'), frame]),
  );
  await writePicturePage(dir, PAGE_ENTRY);
  const site = await serveStatic(dir);
  const browser = await launchChromium([
    `--use-file-for-fake-video-capture=${y4m}`,
    '--autoplay-policy=no-user-gesture-required',
  ]);
  try {
    const page = await browser.newPage();
    await page.goto(site.url + '/');
    await page.waitForFunction(() => 'prepare' in window);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    await measure('Chromium', {
      eval: (e) => page.evaluate(e),
      taskSeconds: async () => taskDuration(await cdp.send('Performance.getMetrics')),
    });
  } finally {
    await browser.close();
    await site.close();
  }
  try {
    await measureHost(y4m);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

await main();
