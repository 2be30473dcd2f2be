import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { PictureLog, describePicture } from '../src/live/pictures';

const dir = mkdtempSync(join(tmpdir(), 'orvo-pictures-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

/** A real picture of `w` × `h` encoded by ffmpeg with extra options. */
function encoded(name: string, w: number, h: number, extra: string[] = []): Buffer {
  const out = join(dir, name);
  execFileSync('ffmpeg', [
    ...['-v', 'error', '-y', '-f', 'lavfi', '-i', `testsrc=size=${w}x${h}:rate=1`],
    ...['-frames:v', '1', ...extra, out],
  ]);
  return readFileSync(out);
}

/** `jpeg` with a 300-byte APP1 segment right after its start mark. */
function withApp1(jpeg: Buffer): Buffer {
  const app1 = Buffer.alloc(304, 0x41);
  app1.writeUInt16BE(0xffe1, 0);
  app1.writeUInt16BE(302, 2);
  return Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]);
}

/** `jpeg` with its baseline frame header marked progressive (the header's layout is the same). */
function progressive(jpeg: Buffer): Buffer {
  const copy = Buffer.from(jpeg);
  const at = copy.indexOf(Buffer.from([0xff, 0xc0]));
  copy[at + 1] = 0xc2;
  return copy;
}

describe('what a received picture is', () => {
  const jpeg = encoded('base.jpg', 1024, 576);
  const size1024 = { format: 'jpeg', width: 1024, height: 576 };
  it.each([
    ['a baseline JPEG', jpeg, size1024],
    ['a JPEG with a long segment before its frame header', withApp1(jpeg), size1024],
    ['a progressive frame header', progressive(jpeg), size1024],
    ['a PNG', encoded('p.png', 640, 480), { format: 'png', width: 640, height: 480 }],
    ['a JPEG cut before its frame header', jpeg.subarray(0, 12), { format: 'unknown' }],
    ['text', Buffer.from('not a picture at all'), { format: 'unknown' }],
    ['nothing', Buffer.alloc(0), { format: 'unknown' }],
  ])('%s', (_what, bytes, want) => {
    expect(describePicture(bytes)).toMatchObject(want);
  });

  it('keeps each picture with its conversation, declared type, size and arrival time', () => {
    const log = new PictureLog();
    log.add('c1', 'k1', 'image/jpeg', jpeg.toString('base64'), 1000);
    log.add('c2', 'k2', 'image/png', 'bm90IGEgcGljdHVyZQ==', 3000);
    expect(log.list('c1')).toEqual([
      {
        conversation: 'c1',
        connection: 'k1',
        at: 1000,
        mimeType: 'image/jpeg',
        format: 'jpeg',
        width: 1024,
        height: 576,
        bytes: jpeg.length,
      },
    ]);
    expect(log.list().map((n) => [n.conversation, n.format, n.width])).toEqual([
      ['c1', 'jpeg', 1024],
      ['c2', 'unknown', null],
    ]);
    log.clear();
    expect(log.list()).toEqual([]);
  });
});
