// Scales and encodes pictures away from the page's main thread, so a picture never stalls the
// page that carries a live call. One message per picture: {id, source (Blob, ImageBitmap or
// VideoFrame), width, height, quality} → {id, url} (a JPEG data URL, or null when encoding gave
// nothing).
/// <reference lib="webworker" />

interface Job {
  id: number;
  source: Blob | ImageBitmap | VideoFrame;
  width: number;
  height: number;
  quality: number;
}

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = async (e: MessageEvent<Job>) => {
  const { id, source, width, height, quality } = e.data;
  let url: string | null = null;
  let error: string | null = null;
  try {
    const bmp = await createImageBitmap(source, {
      resizeWidth: width,
      resizeHeight: height,
      resizeQuality: 'medium',
    });
    if (!(source instanceof Blob)) source.close();
    const canvas = new OffscreenCanvas(width, height);
    canvas.getContext('2d')?.drawImage(bmp, 0, 0, width, height);
    bmp.close();
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality });
    if (blob.size > 0) url = new FileReaderSync().readAsDataURL(blob);
  } catch (err) {
    error = err instanceof Error ? err.message : String(err);
  }
  scope.postMessage({ id, url, error });
};
