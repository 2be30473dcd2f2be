// Drawing and JPEG encoding of pictures without stalling the page that carries a live call:
// pictures are decoded and scaled with createImageBitmap and encoded with the canvas's
// asynchronous blob encoder; the data URL is made by the platform's reader, not by hand.

export const JPEG_PREFIX = 'data:image/jpeg;base64,';

// ---- the picture worker (its own asset); the in-page way below stands in when it fails ----

let workerUrl: URL | string | null = null;
let worker: Worker | null | 'broken' = null;
let jobs = 0;
const WORKER_PATIENCE_MS = 5000;
const pending = new Map<number, (url: string | null | undefined) => void>();

/** Where the picture worker is served, for pages not built by the app's bundler. */
export function usePictureWorker(url: URL | string): void {
  workerUrl = url;
}

function pictureWorker(): Worker | null {
  if (worker === 'broken') return null;
  if (worker) return worker;
  try {
    worker = workerUrl
      ? new Worker(workerUrl, { type: 'module' })
      : new Worker(new URL('./pictureWorker.ts', import.meta.url), { type: 'module' });
  } catch {
    worker = 'broken';
    return null;
  }
  worker.onmessage = (
    e: MessageEvent<{ id: number; url: string | null; error: string | null }>,
  ) => {
    const done = pending.get(e.data.id);
    pending.delete(e.data.id);
    // A picture the worker could not read gets the in-page try as well.
    done?.(e.data.error ? undefined : e.data.url);
  };
  worker.onerror = () => {
    worker = 'broken';
    for (const done of pending.values()) done(undefined);
    pending.clear();
  };
  return worker;
}

/** The JPEG from the worker; undefined when the worker is not available. */
function inWorker(
  source: Blob | ImageBitmap | VideoFrame,
  width: number,
  height: number,
  quality: number,
): Promise<string | null | undefined> {
  const w = typeof Worker === 'undefined' ? null : pictureWorker();
  if (!w) return Promise.resolve(undefined);
  const id = ++jobs;
  return new Promise((resolve) => {
    // A worker that never answers (a script the view would not load without saying so) must
    // not hold a picture forever: it is given up and the page does the work from then on.
    const timer = setTimeout(() => {
      if (!pending.delete(id)) return;
      worker = 'broken';
      resolve(undefined);
    }, WORKER_PATIENCE_MS);
    pending.set(id, (url) => {
      clearTimeout(timer);
      resolve(url);
    });
    w.postMessage({ id, source, width, height, quality }, source instanceof Blob ? [] : [source]);
  });
}

/** A video frame scaled and encoded as JPEG, in the worker when it is there. */
export async function encodeFrame(
  video: HTMLVideoElement,
  width: number,
  height: number,
  quality: number,
): Promise<string | null> {
  if (typeof Worker === 'undefined' || !pictureWorker() || typeof OffscreenCanvas === 'undefined') {
    return drawJpeg(video, width, height, quality);
  }
  // The frame as it is (a VideoFrame holds it without copying) goes to the worker whole: on
  // the page, drawing a camera frame converts and scales it on the main thread, tens of
  // milliseconds in a software-drawn view, in the middle of a call.
  if (typeof VideoFrame === 'function') {
    let frame: VideoFrame | null = null;
    try {
      frame = new VideoFrame(video);
    } catch {
      frame = null;
    }
    if (frame) {
      try {
        const url = await inWorker(frame, width, height, quality);
        if (url !== undefined) return url;
      } finally {
        frame.close();
      }
    }
  }
  // Drawing the small frame is cheap; the encoding, the costly part, goes to the worker.
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext('2d');
  if (!ctx) return drawJpeg(video, width, height, quality);
  ctx.drawImage(video, 0, 0, width, height);
  const url = await inWorker(canvas.transferToImageBitmap(), width, height, quality);
  return url !== undefined ? url : drawJpeg(video, width, height, quality);
}

/** Width limit applied with the proportional height, to the nearest pixel. */
export function fitWidth(
  width: number,
  height: number,
  limit: number,
): { width: number; height: number } {
  const w = Math.min(limit, width);
  return { width: w, height: Math.max(1, Math.round((w * height) / width)) };
}

type Canvas2D = OffscreenCanvas | HTMLCanvasElement;

function makeCanvas(width: number, height: number): Canvas2D {
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(width, height);
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  return c;
}

function toJpegBlob(canvas: Canvas2D, quality: number): Promise<Blob | null> {
  if ('convertToBlob' in canvas) {
    return canvas.convertToBlob({ type: 'image/jpeg', quality }).catch(() => null);
  }
  return new Promise((resolve) => {
    try {
      canvas.toBlob((b) => resolve(b), 'image/jpeg', quality);
    } catch {
      resolve(null);
    }
  });
}

function blobDataUrl(blob: Blob): Promise<string | null> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
    reader.onerror = () => resolve(null);
    reader.readAsDataURL(blob);
  });
}

/**
 * Draws `source` at the given size and encodes it as a JPEG data URL; null when the
 * encoder yields nothing.
 */
export async function drawJpeg(
  source: CanvasImageSource,
  width: number,
  height: number,
  quality: number,
): Promise<string | null> {
  const canvas = makeCanvas(width, height);
  const ctx = canvas.getContext('2d') as
    OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
  if (!ctx) return null;
  ctx.drawImage(source, 0, 0, width, height);
  const blob = await toJpegBlob(canvas, quality);
  if (!blob || blob.size === 0) return null;
  const url = await blobDataUrl(blob);
  return url && url.startsWith(JPEG_PREFIX) && url.length > JPEG_PREFIX.length ? url : null;
}

const DATA_URL_RE = /^data:([^;,]+);base64,(.*)$/s;

/** The pixel size written in a JPEG or PNG header, or null when it cannot be read there. */
export function headerSize(b: Uint8Array): { width: number; height: number } | null {
  const be16 = (i: number) => (b[i] << 8) | b[i + 1];
  if (b.length >= 24 && b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47) {
    const be32 = (i: number) =>
      ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]) >>> 0;
    return { width: be32(16), height: be32(20) };
  }
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return null;
  let i = 2;
  while (i + 9 < b.length) {
    if (b[i] !== 0xff) return null;
    const marker = b[i + 1];
    if (marker === 0xff) {
      i++;
      continue;
    }
    // Start-of-frame markers (not DHT, JPG or DAC) carry the size.
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return { width: be16(i + 7), height: be16(i + 5) };
    }
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2;
      continue;
    }
    i += 2 + be16(i + 2);
  }
  return null;
}

export interface PackedPicture {
  blob: Blob;
  width: number;
  height: number;
  close(): void;
}

/**
 * A Base64 data URL's picture and its size. The size is read from the header, so a picture
 * that needs no shrinking is never decoded; otherwise the platform decodes it off the main
 * thread. (The page's policy does not let fetch read data: URLs, so the bytes are unpacked
 * here; atob is cheap at these sizes.)
 */
export async function decodePicture(dataUrl: string): Promise<PackedPicture> {
  const m = DATA_URL_RE.exec(dataUrl);
  if (!m) throw new Error('not a picture');
  const bin = atob(m[2]);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  const blob = new Blob([bytes], { type: m[1] });
  let size = headerSize(bytes);
  if (!size || size.width <= 0 || size.height <= 0) {
    const bmp = await createImageBitmap(blob);
    size = { width: bmp.width, height: bmp.height };
    bmp.close();
  }
  return { blob, ...size, close: () => undefined };
}

/** Decodes, scales (both in the platform's decoder, off the main thread) and encodes. */
export async function encodeScaled(
  picture: PackedPicture,
  width: number,
  height: number,
  quality: number,
): Promise<string | null> {
  const viaWorker = await inWorker(picture.blob, width, height, quality);
  if (viaWorker !== undefined) return viaWorker;
  const scaled = await createImageBitmap(picture.blob, {
    resizeWidth: width,
    resizeHeight: height,
    resizeQuality: 'medium',
  });
  try {
    return await drawJpeg(scaled, width, height, quality);
  } finally {
    scaled.close();
  }
}
