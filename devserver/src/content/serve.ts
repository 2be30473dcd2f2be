// Rendered files with byte ranges, so players can seek and browsers can stream.
import { open } from 'node:fs/promises';
import type { IncomingMessage, ServerResponse } from 'node:http';

/** The one byte range asked for; 'all' without (or with an unusable) header; null if outside. */
export function parseRange(
  header: string | undefined,
  size: number,
): { start: number; end: number } | 'all' | null {
  if (!header) return 'all';
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  // Several ranges or other units: the whole file is a valid answer.
  if (!m || (m[1] === '' && m[2] === '')) return 'all';
  if (m[1] === '') {
    const n = Number(m[2]);
    if (n === 0 || size === 0) return null;
    return { start: Math.max(0, size - n), end: size - 1 };
  }
  const start = Number(m[1]);
  const end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  if (start >= size || end < start) return null;
  return { start, end };
}

export async function sendRanged(
  req: IncomingMessage,
  res: ServerResponse,
  path: string,
  type: string,
): Promise<boolean> {
  let handle;
  try {
    handle = await open(path, 'r');
  } catch {
    return false;
  }
  const size = (await handle.stat()).size;
  const range = parseRange(req.headers.range, size);
  const common = {
    'content-type': type,
    'accept-ranges': 'bytes',
    'cache-control': 'public, max-age=31536000, immutable',
    'x-content-type-options': 'nosniff',
  };
  if (range === null) {
    await handle.close();
    res.writeHead(416, { ...common, 'content-range': `bytes */${size}` });
    res.end();
    return true;
  }
  const { start, end } = range === 'all' ? { start: 0, end: size - 1 } : range;
  const length = size === 0 ? 0 : end - start + 1;
  res.writeHead(range === 'all' ? 200 : 206, {
    ...common,
    'content-length': String(length),
    ...(range === 'all' ? {} : { 'content-range': `bytes ${start}-${end}/${size}` }),
  });
  if (req.method === 'HEAD' || length === 0) {
    await handle.close();
    res.end();
    return true;
  }
  const stream = handle.createReadStream({ start, end });
  stream.on('error', () => res.destroy());
  res.on('close', () => stream.destroy());
  stream.pipe(res);
  return true;
}
