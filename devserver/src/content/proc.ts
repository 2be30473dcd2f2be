// Running the media programs (ffmpeg, ffprobe, espeak-ng): always an argument array, never a
// shell, with a time limit, bounded output and a way to stop them when the server closes.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';

export class ProgramMissing extends Error {}

export interface RunOptions {
  cwd?: string;
  /** Written to the program's standard input (texts never travel as arguments). */
  input?: string;
  timeoutMs: number;
  signal?: AbortSignal;
  /** Standard output kept, in bytes; more is an error. */
  maxOutput?: number;
}

export interface RunResult {
  stdout: Buffer;
  /** Peak resident memory of the program in kB, sampled from /proc while it ran (0 if unknown). */
  peakKb: number;
}

const STDERR_KEEP = 4000;

function peakOf(pid: number | undefined): number {
  if (pid === undefined) return 0;
  try {
    const m = /VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

/** Last line of a program's error output, short enough for a record field. */
export function shortError(stderr: string): string {
  const lines = stderr
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '');
  const last = lines[lines.length - 1] ?? '';
  return last.length > 200 ? `${last.slice(0, 199)}…` : last;
}

export function run(program: string, args: readonly string[], o: RunOptions): Promise<RunResult> {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { cwd: o.cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    const out: Buffer[] = [];
    let size = 0;
    let err = '';
    let peakKb = 0;
    let settled = false;
    const finish = (e: Error | null): void => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      clearInterval(sampler);
      o.signal?.removeEventListener('abort', onAbort);
      if (e) reject(e);
      else resolve({ stdout: Buffer.concat(out), peakKb });
    };
    const stop = (why: string): void => {
      child.kill('SIGKILL');
      finish(new Error(why));
    };
    const onAbort = (): void => stop('stopped');
    const timer = setTimeout(() => stop(`${program} took too long`), o.timeoutMs);
    const sampler = setInterval(() => {
      peakKb = Math.max(peakKb, peakOf(child.pid));
    }, 100);
    if (o.signal?.aborted) onAbort();
    o.signal?.addEventListener('abort', onAbort);
    child.on('error', (e: NodeJS.ErrnoException) => {
      finish(e.code === 'ENOENT' ? new ProgramMissing(`${program} is not installed`) : e);
    });
    child.stdout.on('data', (b: Buffer) => {
      size += b.length;
      if (o.maxOutput !== undefined && size > o.maxOutput) {
        stop(`${program} wrote too much`);
        return;
      }
      out.push(b);
    });
    child.stderr.on('data', (b: Buffer) => {
      err = (err + b.toString()).slice(-STDERR_KEEP);
    });
    child.on('close', (code) => {
      if (code === 0) finish(null);
      else finish(new Error(shortError(err) || `${program} failed (${code ?? 'signal'})`));
    });
    child.stdin.on('error', () => undefined);
    child.stdin.end(o.input ?? '', 'utf8');
  });
}
