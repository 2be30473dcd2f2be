// Drawing and JPEG encoding of pictures without stalling the page that carries a live call:
// pictures are decoded and scaled with createImageBitmap and encoded with the canvas's
// asynchronous blob encoder; the data URL is made by the platform's reader, not by hand.

export const JPEG_PREFIX = 'data:image/jpeg;base64,';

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

/**
 * A Base64 data URL's picture, decoded off the main thread. (The page's policy does not let
 * fetch read data: URLs, so the bytes are unpacked here; atob is cheap at these sizes.)
 */
export async function decodePicture(dataUrl: string): Promise<ImageBitmap> {
  const m = DATA_URL_RE.exec(dataUrl);
  if (!m) throw new Error('not a picture');
  const bin = atob(m[2]);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return createImageBitmap(new Blob([bytes], { type: m[1] }));
}

/** Scales and encodes a decoded picture; the scaling itself happens in the decoder. */
export async function encodeScaled(
  bitmap: ImageBitmap,
  width: number,
  height: number,
  quality: number,
): Promise<string | null> {
  const scaled = await createImageBitmap(bitmap, {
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
