// Shared set-up of the content tests: a stand-in with the chat gateway (offline) and the content
// plugin, a signed-in owner with a brand, and ffprobe/ffmpeg readers for the files made.
import { execFile } from 'node:child_process';
import { createChatPlugin } from '../src/chat/index';
import { createContentPlugin, type ContentOptions } from '../src/content/index';
import { type Harness, list, obj, startHarness } from './harness';

export interface Owner {
  h: Harness;
  phone: string;
  token: string;
  userId: string;
  rest(path: string, init?: { method?: string; body?: unknown; prefer?: string }): Promise<unknown>;
  fn(name: string, body: unknown): Promise<{ status: number; json: Record<string, unknown> }>;
  brand(fields?: Record<string, unknown>): Promise<string>;
  video(
    brandId: string,
    plan: Record<string, unknown>,
    extra?: Record<string, unknown>,
  ): Promise<string>;
  getVideo(id: string): Promise<Record<string, unknown>>;
  settle(): Promise<Record<string, unknown>>;
  clock(body: Record<string, unknown>): Promise<void>;
}

let phones = 0;

/** With `at`, the stand-in's clock stands still at that instant from before the sign-in. */
export async function startOwner(options: ContentOptions = {}, at?: number): Promise<Owner> {
  const h = await startHarness({
    plugins: [
      createChatPlugin({ upstream: null }),
      createContentPlugin({ pollMs: 50, ...options }),
    ],
  });
  if (at !== undefined) {
    const r = await h.call('/__test/clock', { body: { set_ms: at, freeze: true } });
    if (r.status !== 200) throw new Error(`clock ${r.status}`);
  }
  return ownerOn(h);
}

/** Signs in (again, after the clock moved past a token's life, with the same phone). */
export async function ownerOn(h: Harness, phone?: string): Promise<Owner> {
  const number = phone ?? `0171100${String(1000 + phones++).slice(-4)}`;
  const s = await h.signIn(number);
  const token = s.access_token;
  const rest = async (
    path: string,
    init: { method?: string; body?: unknown; prefer?: string } = {},
  ): Promise<unknown> => {
    const r = await h.call(`/rest/v1/${path}`, {
      method: init.method,
      body: init.body,
      token,
      headers: { prefer: init.prefer ?? 'return=representation' },
    });
    if (r.status >= 300) throw new Error(`${path}: ${r.status} ${r.text}`);
    return r.json;
  };
  const o: Owner = {
    h,
    phone: number,
    token,
    userId: s.user_id,
    rest,
    fn: async (name, body) => {
      const r = await h.call(`/functions/v1/${name}`, { body, token });
      return { status: r.status, json: (r.json ?? {}) as Record<string, unknown> };
    },
    brand: async (fields = {}) => {
      const rows = list(
        await rest('content_brands', { body: { name: 'রান্নাঘর', niche: 'রান্না', ...fields } }),
      );
      return String(rows[0].id);
    },
    video: async (brandId, plan, extra = {}) => {
      const { media, ...fields } = extra;
      const rows = list(
        await rest('content_videos', {
          body: {
            brand_id: brandId,
            topic: 'ডিমের কারি',
            hook: 'থামুন!',
            format: 'short',
            plan,
            ...fields,
          },
        }),
      );
      const id = String(rows[0].id);
      // Only the server writes media: a fixture that starts rendered sets it in the database.
      if (media !== undefined) setMedia(h, id, media);
      return id;
    },
    getVideo: async (id) => list(await rest(`content_videos?id=eq.${id}&select=*`))[0],
    settle: async () => {
      const r = await h.call('/__test/content-settle', { body: {} });
      if (r.status !== 200) throw new Error(`settle ${r.status} ${r.text}`);
      return obj(r.json);
    },
    clock: async (body) => {
      const r = await h.call('/__test/clock', { body });
      if (r.status !== 200) throw new Error(`clock ${r.status} ${r.text}`);
    },
  };
  return o;
}

/** Writes a video's media as the server would (REST refuses it). */
export function setMedia(h: Harness, videoId: string, media: unknown): void {
  h.server.ctx.db
    .prepare('UPDATE content_videos SET media = ? WHERE id = ?')
    .run(JSON.stringify(media), videoId);
}

/** A scene of a plan. */
export const scene = (
  seconds: number,
  text: string,
  voice = '',
  sound = '',
): Record<string, unknown> => ({
  seconds,
  visual: '',
  on_screen_text: text,
  voice,
  sound,
});

/** The local path of a rendered file's URL. */
export async function download(h: Harness, url: string, to: string): Promise<void> {
  const { writeFileSync } = await import('node:fs');
  const r = await fetch(url.replace(/^http:\/\/127\.0\.0\.1:\d+/, h.base));
  if (r.status !== 200) throw new Error(`GET ${url}: ${r.status}`);
  writeFileSync(to, Buffer.from(await r.arrayBuffer()));
}

export interface Probe {
  duration: number;
  video?: { codec: string; width: number; height: number };
  audio?: { codec: string };
}

/** Runs a program without blocking the in-process server; resolves with its output. */
export function exec(
  program: string,
  args: string[],
  cwd?: string,
): Promise<{ stdout: Buffer; stderr: string }> {
  return new Promise((resolve) => {
    execFile(
      program,
      args,
      { cwd, encoding: 'buffer', maxBuffer: 1 << 24 },
      (_e, stdout, stderr) => {
        resolve({ stdout, stderr: stderr.toString('utf8') });
      },
    );
  });
}

export async function probe(file: string): Promise<Probe> {
  const r = await exec('ffprobe', [
    '-v',
    'error',
    '-show_entries',
    'stream=codec_type,codec_name,width,height:format=duration',
    '-of',
    'json',
    file,
  ]);
  const j = JSON.parse(r.stdout.toString('utf8')) as {
    streams: { codec_type: string; codec_name: string; width?: number; height?: number }[];
    format: { duration: string };
  };
  const v = j.streams.find((s) => s.codec_type === 'video');
  const a = j.streams.find((s) => s.codec_type === 'audio');
  return {
    duration: Number(j.format.duration),
    video: v ? { codec: v.codec_name, width: v.width ?? 0, height: v.height ?? 0 } : undefined,
    audio: a ? { codec: a.codec_name } : undefined,
  };
}

/** RGB of one pixel of the frame at `t` seconds. */
export async function pixel(
  file: string,
  t: number,
  x: number,
  y: number,
): Promise<[number, number, number]> {
  const r = await exec('ffmpeg', [
    '-v',
    'error',
    '-ss',
    String(t),
    '-i',
    file,
    '-frames:v',
    '1',
    '-vf',
    `crop=2:2:${x}:${y}`,
    '-f',
    'rawvideo',
    '-pix_fmt',
    'rgb24',
    '-',
  ]);
  const b = r.stdout;
  return [b[0], b[1], b[2]];
}

/** Loudest sample between `from` and `from + dur` seconds, in dB (about -91 for silence). */
export async function maxVolume(file: string, from: number, dur: number): Promise<number> {
  const r = await exec('ffmpeg', [
    '-hide_banner',
    '-ss',
    String(from),
    '-t',
    String(dur),
    '-i',
    file,
    '-vn',
    '-af',
    'volumedetect',
    '-f',
    'null',
    '-',
  ]);
  const m = /max_volume:\s*(-?[\d.]+|-inf) dB/.exec(r.stderr);
  if (!m) throw new Error(`no volume for ${file}: ${r.stderr.slice(-300)}`);
  return m[1] === '-inf' ? -Infinity : Number(m[1]);
}

export const hexRgb = (hex: string): [number, number, number] => [
  parseInt(hex.slice(0, 2), 16),
  parseInt(hex.slice(2, 4), 16),
  parseInt(hex.slice(4, 6), 16),
];
