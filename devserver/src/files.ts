// Serving files from a folder (the built front end, release files) without ever leaving it.
import { realpathSync, statSync } from 'node:fs';
import { open } from 'node:fs/promises';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { extname, resolve, sep } from 'node:path';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.gif': 'image/gif',
  '.wasm': 'application/wasm',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.wav': 'audio/wav',
  '.mp3': 'audio/mpeg',
  '.ogg': 'audio/ogg',
  '.mp4': 'video/mp4',
  '.txt': 'text/plain; charset=utf-8',
  '.sig': 'text/plain; charset=utf-8',
  '.minisig': 'text/plain; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
};

export type Resolved =
  { kind: 'file'; path: string; size: number } | { kind: 'refused' } | { kind: 'missing' };

/**
 * Maps a URL path below a folder to a file inside it. Anything that would leave the folder
 * (dot segments, encoded slashes, backslashes, NUL, symbolic links pointing out) is refused.
 */
export function resolveInside(root: string, urlPath: string): Resolved {
  let decoded: string;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return { kind: 'refused' };
  }
  if (decoded.includes('\0') || decoded.includes('\\')) return { kind: 'refused' };
  const segs = decoded.split('/').filter((s) => s !== '');
  if (segs.some((s) => s === '..' || s === '.')) return { kind: 'refused' };
  let realRoot: string;
  try {
    realRoot = realpathSync(resolve(root));
  } catch {
    return { kind: 'missing' };
  }
  const full = resolve(realRoot, ...segs);
  if (full !== realRoot && !full.startsWith(realRoot + sep)) return { kind: 'refused' };
  let real: string;
  try {
    real = realpathSync(full);
  } catch {
    return { kind: 'missing' };
  }
  if (real !== realRoot && !real.startsWith(realRoot + sep)) return { kind: 'refused' };
  try {
    const st = statSync(real);
    if (!st.isFile()) return { kind: 'missing' };
    return { kind: 'file', path: real, size: st.size };
  } catch {
    return { kind: 'missing' };
  }
}

/**
 * Sends a file found by `resolveInside`. The file is opened before any header is written, so
 * one that cannot be read (no permission, gone since it was found) is answered as such instead
 * of failing half-way; a read error after that only ends this response.
 */
export async function sendFile(
  req: IncomingMessage,
  res: ServerResponse,
  file: { path: string },
  cache: string,
): Promise<'sent' | 'forbidden' | 'missing'> {
  let handle;
  try {
    handle = await open(file.path, 'r');
  } catch (e) {
    const code = (e as NodeJS.ErrnoException).code;
    return code === 'EACCES' || code === 'EPERM' ? 'forbidden' : 'missing';
  }
  let size: number;
  try {
    const st = await handle.stat();
    if (!st.isFile()) {
      await handle.close();
      return 'missing';
    }
    size = st.size;
  } catch {
    await handle.close().catch(() => {});
    return 'missing';
  }
  res.writeHead(200, {
    'content-type': TYPES[extname(file.path).toLowerCase()] ?? 'application/octet-stream',
    'content-length': String(size),
    'cache-control': cache,
    'x-content-type-options': 'nosniff',
  });
  if (req.method === 'HEAD') {
    await handle.close();
    res.end();
    return 'sent';
  }
  const stream = handle.createReadStream();
  stream.on('error', () => res.destroy());
  res.on('close', () => stream.destroy());
  stream.pipe(res);
  return 'sent';
}
