// Shared by the browser and desktop audio tests: the spoken fake microphone (espeak-ng, padded
// with silence by sox) and the loudness envelope that compares what arrived with the source.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { TEST_SECRET_HEADER } from '../../devserver/src/server';
import { bundleProbePage } from './probeBundle';

/** The test page (audioPage.tsx) as one script talking to a stand-in. */
export const bundleAudioPage = (
  format: 'esm' | 'iife',
  standIn: { url: string; anonKey: string },
) => bundleProbePage('audioPage.tsx', format, standIn);

/** Seconds of silence before the words. */
export const PAD_BEFORE = 1.5;

export interface FakeMicFiles {
  /** The words with silence around them, at the 44.1 kHz the capture runs at. */
  speech: string;
  /** The same resampled to 16 kHz by sox, to compare with what the stand-in received. */
  source16: string;
  /** Twelve seconds of silence. */
  silent: string;
  /** Length of the spoken words alone. */
  speechSeconds: number;
}

export function makeFakeMicFiles(dir: string): FakeMicFiles {
  const raw = join(dir, 'raw.wav');
  const files = {
    speech: join(dir, 'speech.wav'),
    source16: join(dir, 'speech16.wav'),
    silent: join(dir, 'silent.wav'),
  };
  execFileSync('espeak-ng', ['-v', 'en', '-s', '150', '-w', raw, 'hello there']);
  const speechSeconds = Number(execFileSync('soxi', ['-D', raw]).toString());
  execFileSync('sox', [raw, '-r', '44100', files.speech, 'pad', String(PAD_BEFORE), '4']);
  execFileSync('sox', [files.speech, '-r', '16000', files.source16]);
  execFileSync('sox', [
    '-n',
    '-r',
    '44100',
    '-c',
    '1',
    '-b',
    '16',
    files.silent,
    'trim',
    '0',
    '12',
  ]);
  return { ...files, speechSeconds };
}

export /** 16-bit samples of a WAV file's data chunk (after the 44-byte header sox and we write). */
function samplesOf(wav: Buffer): Int16Array {
  const at = wav.indexOf('data') + 8;
  const copy = Buffer.from(wav.subarray(at, at + ((wav.length - at) & ~1)));
  return new Int16Array(copy.buffer, copy.byteOffset, copy.length / 2);
}

/** RMS per 40 ms (640 samples at 16 kHz), starting at `offset` in a looping source. */
export function envelope(s: Int16Array, pieces: number, offset = 0, loop = false): number[] {
  const out: number[] = [];
  for (let k = 0; k < pieces; k++) {
    let sq = 0;
    for (let i = 0; i < 640; i++) {
      let j = offset + k * 640 + i;
      if (loop) j %= s.length;
      const v = j < s.length ? s[j] : 0;
      sq += v * v;
    }
    out.push(Math.sqrt(sq / 640));
  }
  return out;
}

export function correlation(a: number[], b: number[]): number {
  const n = Math.min(a.length, b.length);
  const ma = a.slice(0, n).reduce((x, y) => x + y, 0) / n;
  const mb = b.slice(0, n).reduce((x, y) => x + y, 0) / n;
  let sab = 0;
  let saa = 0;
  let sbb = 0;
  for (let i = 0; i < n; i++) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) ** 2;
    sbb += (b[i] - mb) ** 2;
  }
  return sab / Math.sqrt(saa * sbb || 1);
}

/**
 * The best correlation of the received audio's envelope with the looping source's, over every
 * 10 ms offset into the loop (the capture starts wherever the fake device's loop is).
 */
export function bestEnvelopeMatch(received: Int16Array, source: Int16Array): number {
  const pieces = Math.floor(received.length / 640);
  const recv = envelope(received, pieces);
  let best = -1;
  for (let offset = 0; offset < source.length; offset += 160) {
    best = Math.max(best, correlation(recv, envelope(source, pieces, offset, true)));
  }
  return best;
}

/** Test control, backend functions and sign-in against a stand-in started in this process. */
export function standInCalls(s: { url: string; anonKey: string; testSecret?: string | null }) {
  const control = async <T>(route: string, body: unknown = {}): Promise<T> => {
    const res = await fetch(`${s.url}/__test/${route}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', [TEST_SECRET_HEADER]: s.testSecret ?? '' },
      body: JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`${route}: ${res.status} ${await res.text()}`);
    return (await res.json()) as T;
  };
  const fn = async <T>(name: string, body: unknown): Promise<T> => {
    const res = await fetch(`${s.url}/functions/v1/${name}`, {
      method: 'POST',
      headers: {
        apikey: s.anonKey,
        authorization: `Bearer ${s.anonKey}`,
        'content-type': 'application/json',
      },
      body: JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`${name}: ${res.status}`);
    return (await res.json()) as T;
  };
  /** Signs a phone number in with its SMS code; the access token. */
  const signIn = async (phone: string): Promise<string> => {
    await fn('otp-send', { phone });
    const { code } = await control<{ code: string }>(`sms?phone=${phone}`);
    return (await fn<{ access_token: string }>('otp-verify', { phone, code })).access_token;
  };
  return { control, fn, signIn };
}
