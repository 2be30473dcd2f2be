// Turning a video plan into an MP4 and a poster: one coloured card per scene with its on-screen
// text burnt in through libass, the brand's logo mark, and sound (each scene's voice line read by
// espeak-ng for voiced plans, else short effects at the cuts).
import { randomBytes } from 'node:crypto';
import {
  mkdirSync,
  readdirSync,
  renameSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { espeakVoice } from '../chat/speech';
import { assDocument, type LogoCorner } from './ass';
import { run } from './proc';
import { isRecord, rec, str, type Rec } from './store';

export type Format = 'short' | 'long';

export interface RenderSettings {
  ffmpeg: string;
  espeak: string;
  fontsDir: string;
  /** The font's own files in that folder: libass then reads only these, not the whole folder. */
  fontFiles: readonly string[];
  font: string;
  size: Record<Format, readonly [number, number]>;
  fps: number;
}

export interface SceneSpec {
  seconds: number;
  text: string;
  voice: string;
  speaker: string;
  sound: string;
}

export const MIN_SCENE_SECONDS = 1;
export const MAX_SCENE_SECONDS = 60;
/** Longest video made, per format. */
export const MAX_TOTAL_SECONDS: Record<Format, number> = { short: 180, long: 1200 };
/** Far above any real plan; keeps one hostile plan from making a huge filter graph. */
export const MAX_SCENES = 100;
const MAX_TEXT_CHARS = 400;
const MAX_VOICE_CHARS = 1500;
export const SCENE_IMAGES_ERROR =
  'The stand-in makes no AI pictures: every scene is a coloured card with its text.';
const SFX_COUNT: Record<string, number> = { off: 0, low: 2, normal: 4, high: 6 };
const RENDER_TIMEOUT_MS = 15 * 60_000;
const SPEAK_TIMEOUT_MS = 30_000;
/** Dark, saturated cards that white text reads well on. */
export const CARD_COLOURS = [
  '1E3A8A',
  '7C2D12',
  '065F46',
  '6B21A8',
  '9F1239',
  '0F766E',
  '92400E',
  '3730A3',
];

const numberOr = (v: unknown, d: number): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : d;
};

/** Scene seconds kept to 1–60 (steps of 0.04 s, one frame at 25 fps) and the total capped. */
export function scenesOf(plan: unknown, format: Format): SceneSpec[] {
  const raw = isRecord(plan) && Array.isArray(plan.scenes) ? plan.scenes : [];
  const out: SceneSpec[] = [];
  let total = 0;
  for (const s of raw.slice(0, MAX_SCENES)) {
    const r = rec(s);
    let seconds = Math.min(MAX_SCENE_SECONDS, Math.max(MIN_SCENE_SECONDS, numberOr(r.seconds, 3)));
    seconds = Math.round(seconds * 100) / 100;
    const room = MAX_TOTAL_SECONDS[format] - total;
    if (room < MIN_SCENE_SECONDS) break;
    seconds = Math.min(seconds, room);
    total += seconds;
    out.push({
      seconds,
      text: str(r.on_screen_text).slice(0, MAX_TEXT_CHARS),
      voice: str(r.voice).trim().slice(0, MAX_VOICE_CHARS),
      speaker: str(r.speaker).trim(),
      sound: str(r.sound),
    });
  }
  return out;
}

export const totalSeconds = (scenes: readonly SceneSpec[]): number =>
  Math.round(scenes.reduce((a, s) => a + s.seconds, 0) * 100) / 100;

/** Voiced: a full_ai brand, or a plan that asks for voice-over. */
export function voiced(brand: Rec, plan: Rec): boolean {
  return str(brand.mode) === 'full_ai' || plan.voiceover === true;
}

/** The speaker's espeak voice: its language from the text, a variant per recurring character. */
export function speakerVoice(brand: Rec, speaker: string, text: string): string {
  const base = espeakVoice(text);
  const cast = Array.isArray(brand.characters) ? brand.characters : [];
  const i = cast.findIndex((c) => isRecord(c) && str(c.name).trim() === speaker && speaker !== '');
  if (i < 0) return base;
  const variants = ['m1', 'f2', 'm3', 'f4', 'm5', 'f1', 'm2', 'f3'];
  return `${base}+${variants[i % variants.length]}`;
}

export interface RenderResult {
  video: string;
  poster: string;
  seconds: number;
  peakKb: number;
}

function logoOf(brand: Rec): { text: string; corner: LogoCorner; opacity: number } {
  const rules = rec(brand.asset_rules);
  const corner = ['tl', 'tr', 'bl', 'br', 'off'].includes(str(rules.logo))
    ? (str(rules.logo) as LogoCorner)
    : 'tr';
  const opacity = Math.min(1, Math.max(0.2, numberOr(rules.logo_opacity, 0.85)));
  const text = [...str(brand.name).trim()].slice(0, 16).join('');
  return { text, corner, opacity };
}

const fixed = (n: number): string => n.toFixed(3);

/** The filter graph and inputs for one render. */
function graph(
  scenes: readonly SceneSpec[],
  voices: readonly (string | null)[],
  sfxCount: number,
  s: RenderSettings,
  format: Format,
): { inputs: string[]; filter: string } {
  const [w, h] = s.size[format];
  const total = totalSeconds(scenes);
  const inputs: string[] = [];
  const parts: string[] = [];
  scenes.forEach((sc, i) => {
    const colour = CARD_COLOURS[i % CARD_COLOURS.length];
    parts.push(`color=c=0x${colour}:s=${w}x${h}:r=${s.fps}:d=${fixed(sc.seconds)}[v${i}]`);
  });
  parts.push(
    `${scenes.map((_, i) => `[v${i}]`).join('')}concat=n=${scenes.length}:v=1:a=0,format=yuv420p,ass=subs.ass:fontsdir=${s.fontFiles.length > 0 ? 'fonts' : s.fontsDir}[vout]`,
  );
  if (voices.some((v) => v !== null)) {
    scenes.forEach((sc, i) => {
      const file = voices[i];
      if (file) {
        inputs.push('-i', file);
        const k = inputs.length / 2 - 1;
        parts.push(
          `[${k}:a]aresample=44100,aformat=sample_fmts=fltp:channel_layouts=mono,apad,atrim=0:${fixed(sc.seconds)},asetpts=PTS-STARTPTS[a${i}]`,
        );
      } else {
        parts.push(`anullsrc=r=44100:cl=mono,atrim=0:${fixed(sc.seconds)}[a${i}]`);
      }
    });
    parts.push(
      `${scenes.map((_, i) => `[a${i}]`).join('')}concat=n=${scenes.length}:v=0:a=1[aout]`,
    );
  } else {
    const cuts: { at: number; kind: string }[] = [];
    let at = 0;
    scenes.forEach((sc, i) => {
      if (i > 0 && cuts.length < sfxCount) cuts.push({ at, kind: sc.sound });
      at += sc.seconds;
    });
    const base = `anullsrc=r=44100:cl=mono,atrim=0:${fixed(total)}`;
    if (cuts.length === 0) {
      parts.push(`${base}[aout]`);
    } else {
      parts.push(`${base}[base]`);
      cuts.forEach((c, j) => {
        const ms = Math.round(c.at * 1000);
        const effect = /pop|ding|click/i.test(c.kind)
          ? 'sine=f=660:d=0.15:r=44100,volume=0.6,afade=t=out:st=0.03:d=0.12'
          : 'anoisesrc=d=0.4:c=pink:r=44100:a=0.5,afade=t=in:d=0.1,afade=t=out:st=0.1:d=0.3';
        parts.push(`${effect},adelay=${ms}:all=1[s${j}]`);
      });
      parts.push(
        `[base]${cuts.map((_, j) => `[s${j}]`).join('')}amix=inputs=${cuts.length + 1}:duration=first:normalize=0[aout]`,
      );
    }
  }
  return { inputs, filter: parts.join(';') };
}

/** Seconds of speech in a WAV written by espeak-ng (from its header and size). */
export function wavSeconds(bytes: Buffer): number {
  if (bytes.length < 44 || bytes.toString('latin1', 0, 4) !== 'RIFF') return 0;
  const rate = bytes.readUInt32LE(24);
  const channels = bytes.readUInt16LE(22) || 1;
  const bits = bytes.readUInt16LE(34) || 16;
  if (rate <= 0) return 0;
  return (bytes.length - 44) / (rate * channels * (bits / 8));
}

/** Reads one line with espeak-ng into a WAV file (the text on standard input). */
export async function speakTo(
  s: RenderSettings,
  voice: string,
  text: string,
  cwd: string,
  file: string,
  signal?: AbortSignal,
): Promise<void> {
  await run(s.espeak, ['-v', voice, '-w', file, '--stdin'], {
    cwd,
    input: text,
    timeoutMs: SPEAK_TIMEOUT_MS,
    signal,
  });
}

/** The files of one font family in a folder (Noto Sans Bengali: NotoSansBengali-*.ttf). */
export function fontFilesOf(dir: string, family: string): string[] {
  const stem = family.replace(/\s+/g, '');
  try {
    return readdirSync(dir).filter((f) => f.startsWith(`${stem}-`) && /\.(ttf|otf)$/.test(f));
  } catch {
    return [];
  }
}

/** The codecs and quality of every render (the benchmark encodes its baseline the same way). */
export const ENCODE_ARGS: readonly string[] = [
  '-c:v',
  'libx264',
  '-preset',
  'veryfast',
  '-crf',
  '26',
  '-pix_fmt',
  'yuv420p',
  '-c:a',
  'aac',
  '-b:a',
  '96k',
];

/** Random file names, so nothing from a plan ever names a file. */
export const randomName = (): string => randomBytes(16).toString('hex');

/**
 * Renders into `outDir`; returns the names of the video and poster made there. The work folder
 * is removed whatever happens.
 */
export async function renderVideo(
  s: RenderSettings,
  job: { brand: Rec; plan: Rec; format: Format; scenes: readonly SceneSpec[] },
  workRoot: string,
  outDir: string,
  signal?: AbortSignal,
): Promise<RenderResult> {
  if (!/^[A-Za-z0-9/._-]+$/.test(s.fontsDir)) throw new Error('the fonts folder name is unusual');
  const work = join(workRoot, randomName());
  mkdirSync(work, { recursive: true });
  mkdirSync(outDir, { recursive: true });
  try {
    if (s.fontFiles.length > 0) {
      mkdirSync(join(work, 'fonts'));
      for (const f of s.fontFiles) symlinkSync(join(s.fontsDir, f), join(work, 'fonts', f));
    }
    const [w, h] = s.size[job.format];
    const scenes = job.scenes;
    let at = 0;
    const cards = scenes.map((sc) => {
      const card = { start: at, end: at + sc.seconds, text: sc.text };
      at += sc.seconds;
      return card;
    });
    writeFileSync(
      join(work, 'subs.ass'),
      assDocument({ width: w, height: h, cards, logo: logoOf(job.brand), font: s.font }),
    );
    const voices: (string | null)[] = scenes.map(() => null);
    if (voiced(job.brand, job.plan)) {
      for (let i = 0; i < scenes.length; i++) {
        if (scenes[i].voice === '') continue;
        const file = `voice-${i}.wav`;
        await speakTo(
          s,
          speakerVoice(job.brand, scenes[i].speaker, scenes[i].voice),
          scenes[i].voice,
          work,
          file,
          signal,
        );
        voices[i] = file;
      }
    }
    const sfx = SFX_COUNT[str(rec(job.brand.asset_rules).sfx)] ?? SFX_COUNT.normal;
    const g = graph(scenes, voices, sfx, s, job.format);
    const total = totalSeconds(scenes);
    const common = ['-nostdin', '-hide_banner', '-loglevel', 'error', '-y'];
    const encoded = await run(
      s.ffmpeg,
      [
        ...common,
        ...g.inputs,
        '-filter_complex',
        g.filter,
        '-map',
        '[vout]',
        '-map',
        '[aout]',
        ...ENCODE_ARGS,
        '-r',
        String(s.fps),
        '-ar',
        '44100',
        '-t',
        fixed(total),
        '-movflags',
        '+faststart',
        'out.mp4',
      ],
      { cwd: work, timeoutMs: RENDER_TIMEOUT_MS, signal },
    );
    const posterAt = Math.min(scenes[0].seconds / 2, 1);
    const poster = await run(
      s.ffmpeg,
      [
        ...common,
        '-ss',
        fixed(posterAt),
        '-i',
        'out.mp4',
        '-frames:v',
        '1',
        '-q:v',
        '4',
        'poster.jpg',
      ],
      { cwd: work, timeoutMs: 60_000, signal },
    );
    if (statSync(join(work, 'out.mp4')).size === 0) throw new Error('ffmpeg made an empty file');
    const name = randomName();
    const video = `${name}.mp4`;
    const posterName = `${name}.jpg`;
    renameSync(join(work, 'out.mp4'), join(outDir, video));
    renameSync(join(work, 'poster.jpg'), join(outDir, posterName));
    return {
      video,
      poster: posterName,
      seconds: total,
      peakKb: Math.max(encoded.peakKb, poster.peakKb),
    };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
