import { describe, expect, it } from 'vitest';
import { fitWidth, headerSize } from './jpeg';

const jpeg = (segments: number[][], w: number, h: number, sof = 0xc0) =>
  Uint8Array.from([
    0xff,
    0xd8,
    ...segments.flat(),
    0xff,
    sof,
    0x00,
    0x11,
    0x08,
    h >> 8,
    h & 255,
    w >> 8,
    w & 255,
    3,
    1,
    0x22,
    0,
    2,
    0x11,
    1,
    3,
    0x11,
    1,
  ]);
const app0 = [0xff, 0xe0, 0x00, 0x06, 0x4a, 0x46, 0x49, 0x46];
const dht = [0xff, 0xc4, 0x00, 0x04, 0x00, 0x00];

describe('picture sizes', () => {
  it.each([
    ['a baseline JPEG after APP0', jpeg([app0], 1920, 1080), { width: 1920, height: 1080 }],
    [
      'a progressive JPEG after a Huffman table',
      jpeg([app0, dht], 1280, 720, 0xc2),
      { width: 1280, height: 720 },
    ],
    ['fill bytes before a marker', jpeg([[0xff], app0], 640, 480), { width: 640, height: 480 }],
    [
      'a PNG',
      Uint8Array.from([
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 7, 128,
        0, 0, 4, 56,
      ]),
      { width: 1920, height: 1080 },
    ],
    ['text', new TextEncoder().encode('not a picture at all'), null],
    ['a JPEG cut short', jpeg([app0], 10, 10).slice(0, 12), null],
  ])('%s', (_, bytes, size) => {
    expect(headerSize(bytes)).toEqual(size);
  });

  it.each([
    [1920, 1080, 1024, { width: 1024, height: 576 }],
    [640, 480, 512, { width: 512, height: 384 }],
    [640, 480, 1280, { width: 640, height: 480 }],
    [3000, 1, 1024, { width: 1024, height: 1 }],
  ])('%i × %i within %i wide is %o', (w, h, limit, out) => {
    expect(fitWidth(w, h, limit)).toEqual(out);
  });
});
