// A test page for the picture code: the given entry bundled with esbuild, the picture worker
// beside it at /pictureWorker.js, and an index.html that loads the entry.
import { writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { build } from 'esbuild';
import { UI_ROOT } from './harness/build';

export async function writePicturePage(dir: string, entry: string): Promise<void> {
  const common = { bundle: true, format: 'esm', target: 'es2022', logLevel: 'warning' } as const;
  await build({
    ...common,
    stdin: {
      contents: entry,
      resolveDir: resolve(UI_ROOT, 'e2e'),
      loader: 'ts',
      sourcefile: 'page.ts',
    },
    outfile: join(dir, 'page.js'),
  });
  await build({
    ...common,
    entryPoints: [resolve(UI_ROOT, 'camera/pictureWorker.ts')],
    outfile: join(dir, 'pictureWorker.js'),
  });
  await writeFile(
    join(dir, 'index.html'),
    '<!doctype html><html><head><meta charset="utf-8"><script type="module" src="/page.js"></script></head><body></body></html>',
  );
}
