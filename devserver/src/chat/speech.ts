// Speech synthesis with espeak-ng. The text reaches the program only on its standard input,
// never as an argument, so no text can pass itself off as an option.
import { spawn } from 'node:child_process';

export const ESPEAK = process.env.ORVO_ESPEAK ?? 'espeak-ng';
const SPEAK_TIMEOUT_MS = 30_000;
const MAX_WAV_BYTES = 32 * 1024 * 1024;

export class SpeechUnavailable extends Error {}

/** Bengali script → the Bangla voice; anything else English. */
export function espeakVoice(text: string): string {
  return /[\u0980-\u09FF]/.test(text) ? 'bn' : 'en';
}

/** A WAV of `text` spoken by espeak-ng. */
export function synthesize(text: string, program: string = ESPEAK): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const child = spawn(program, ['--stdin', '--stdout', '-v', espeakVoice(text)], {
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    const out: Buffer[] = [];
    let size = 0;
    let err = '';
    let settled = false;
    const finish = (e: Error | null, wav?: Buffer): void => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (e) reject(e);
      else resolve(wav!);
    };
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      finish(new Error('espeak-ng took too long'));
    }, SPEAK_TIMEOUT_MS);
    child.on('error', (e: NodeJS.ErrnoException) => {
      finish(e.code === 'ENOENT' ? new SpeechUnavailable(`${program} is not installed`) : e);
    });
    child.stdout.on('data', (b: Buffer) => {
      size += b.length;
      if (size > MAX_WAV_BYTES) {
        child.kill('SIGKILL');
        finish(new Error('espeak-ng output too large'));
        return;
      }
      out.push(b);
    });
    child.stderr.on('data', (b: Buffer) => {
      if (err.length < 2000) err += b.toString();
    });
    child.on('close', (code) => {
      const wav = Buffer.concat(out);
      if (code === 0 && wav.length > 44) finish(null, wav);
      else finish(new Error(`espeak-ng failed (${code ?? 'signal'}): ${err.trim()}`));
    });
    child.stdin.on('error', () => undefined);
    child.stdin.end(text, 'utf8');
  });
}
