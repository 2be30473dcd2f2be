// Render benchmark: from the render request to `media.status` "ready" for a 6-scene 30 s short
// (full-AI brand: each scene's line read by espeak-ng) and a 20-scene 8-minute long (effects at
// the cuts), beside a bare ffmpeg encode of a colour source of the same length, size and rate in
// the same run. Figures: wall time, CPU time (this process and its children: the stand-in runs
// in-process) and ffmpeg's peak memory. Prints figures; it is not a timed test.
// Usage: npx tsx scripts/bench/render.ts [runs, default 1]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { createContentPlugin } from '../../devserver/src/content/index';
import { ENCODE_ARGS } from '../../devserver/src/content/render';
import { startHarness } from '../../devserver/test/harness';

const runs = Math.max(1, Number(process.argv[2] ?? 1));
const TICK = 100; // clock ticks per second on Linux

/** CPU seconds of this process and its waited-for children so far. */
function cpuSeconds(): number {
  const f = readFileSync('/proc/self/stat', 'utf8').split(') ')[1].split(' ');
  // utime, stime, cutime, cstime are fields 14–17 (1-based), 12–15 after the name.
  return (Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14])) / TICK;
}

const scenes = (n: number, seconds: number, voiced: boolean) =>
  Array.from({ length: n }, (_, i) => ({
    seconds,
    visual: '',
    on_screen_text: i === 0 ? 'ডিম ভুনার সহজ কৌশল' : `ধাপ ${i}: পেঁয়াজ কুচি আর মশলা`,
    voice: voiced ? `এটা হলো ধাপ ${i}, মন দিয়ে দেখুন।` : '',
    sound: i % 2 ? 'whoosh' : 'pop',
  }));

interface Case {
  name: string;
  format: 'short' | 'long';
  mode: string;
  scenes: ReturnType<typeof scenes>;
  seconds: number;
  size: string;
}

const CASES: Case[] = [
  {
    name: 'short 6×5 s',
    format: 'short',
    mode: 'full_ai',
    scenes: scenes(6, 5, true),
    seconds: 30,
    size: '540x960',
  },
  {
    name: 'long 20×24 s',
    format: 'long',
    mode: 'human_touch',
    scenes: scenes(20, 24, false),
    seconds: 480,
    size: '960x540',
  },
];

async function main(): Promise<void> {
  const h = await startHarness({ plugins: [createContentPlugin()] });
  const dir = mkdtempSync(join(tmpdir(), 'orvo-bench-render-'));
  try {
    const s = await h.signIn('01711999001');
    const call = async (path: string, body?: unknown, method?: string) => {
      const r = await h.call(path, {
        body,
        token: s.access_token,
        method,
        headers: { prefer: 'return=representation' },
      });
      if (r.status >= 300) throw new Error(`${path}: ${r.status} ${r.text}`);
      return r.json as Record<string, unknown>[] & Record<string, unknown>;
    };
    console.log(
      `load average at start: ${loadavg()
        .map((l) => l.toFixed(2))
        .join(' ')}`,
    );
    for (const c of CASES) {
      const [brand] = await call('/rest/v1/content_brands', {
        name: 'Bench',
        mode: c.mode,
        asset_rules: { sfx: 'normal' },
      });
      for (let run = 0; run < runs; run++) {
        const [video] = await call('/rest/v1/content_videos', {
          brand_id: brand.id,
          topic: 'bench',
          hook: 'থামুন!',
          format: c.format,
          plan: { scenes: c.scenes },
        });
        const cpu0 = cpuSeconds();
        const t0 = performance.now();
        await call('/functions/v1/content-render', { video_id: video.id, autofix: false });
        const settled = await call('/__test/content-settle', {});
        const wall = (performance.now() - t0) / 1000;
        const cpu = cpuSeconds() - cpu0;
        const [row] = await call(`/rest/v1/content_videos?id=eq.${String(video.id)}&select=media`);
        const media = row.media as Record<string, unknown>;
        if (media.status !== 'ready') throw new Error(`render failed: ${String(media.error)}`);
        const jobs = settled.jobs as { video_id: string; ms: number; peak_kb: number }[];
        const job = jobs.find((j) => j.video_id === video.id);
        console.log(
          `${c.name} (${c.size}): ready in ${wall.toFixed(1)} s wall, ${cpu.toFixed(1)} s CPU; ffmpeg ${((job?.ms ?? 0) / 1000).toFixed(1)} s, peak ${((job?.peak_kb ?? 0) / 1024).toFixed(0)} MB`,
        );
        // The bare encode: a colour source of the same length, size and rate, same codecs.
        const out = join(dir, 'bare.mp4');
        const cpuB = cpuSeconds();
        const tB = performance.now();
        const bare = spawnSync(
          '/usr/bin/time',
          [
            '-f',
            '%M',
            'ffmpeg',
            '-nostdin',
            '-v',
            'error',
            '-y',
            '-f',
            'lavfi',
            '-i',
            `color=c=0x1E3A8A:s=${c.size}:r=25:d=${c.seconds}`,
            '-f',
            'lavfi',
            '-i',
            'anullsrc=r=44100:cl=mono',
            '-t',
            String(c.seconds),
            ...ENCODE_ARGS,
            '-movflags',
            '+faststart',
            out,
          ],
          { encoding: 'utf8' },
        );
        const wallB = (performance.now() - tB) / 1000;
        const peakKb = Number(bare.stderr.trim().split('\n').at(-1));
        console.log(
          `  bare ffmpeg encode: ${wallB.toFixed(1)} s wall, ${(cpuSeconds() - cpuB).toFixed(1)} s CPU, peak ${(peakKb / 1024).toFixed(0)} MB`,
        );
      }
    }
    console.log(
      `load average at end: ${loadavg()
        .map((l) => l.toFixed(2))
        .join(' ')}`,
    );
  } finally {
    await h.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

void main();
