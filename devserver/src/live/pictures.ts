// Test mode: what each picture sent into a live conversation was, read from its bytes (the
// encoded type and pixel size from the file header) with its real arrival time, so a test can
// check the pictures a client sends, their size and their pace.

export interface PictureNote {
  conversation: string;
  connection: string;
  /** Real arrival time (ms since 1970). */
  at: number;
  /** The type the client declared. */
  mimeType: string;
  /** The type the bytes are: "jpeg", "png" or "unknown". */
  format: 'jpeg' | 'png' | 'unknown';
  width: number | null;
  height: number | null;
  bytes: number;
}

const MAX_NOTES = 2000;

/** JPEG start-of-frame markers (every coding process; not DHT, JPG or DAC). */
const SOF = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

/** The pixel size of a JPEG from its frame header, or null when the bytes are no JPEG. */
export function jpegSize(buf: Buffer): { width: number; height: number } | null {
  if (buf.length < 4 || buf[0] !== 0xff || buf[1] !== 0xd8) return null;
  let at = 2;
  while (at + 4 <= buf.length) {
    if (buf[at] !== 0xff) return null;
    const marker = buf[at + 1];
    if (marker === 0xff) {
      at += 1; // fill byte
      continue;
    }
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2; // markers without a segment
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return null; // image data before any frame header
    const length = buf.readUInt16BE(at + 2);
    if (length < 2) return null;
    if (SOF.has(marker)) {
      if (at + 9 > buf.length) return null;
      const height = buf.readUInt16BE(at + 5);
      const width = buf.readUInt16BE(at + 7);
      return width > 0 && height > 0 ? { width, height } : null;
    }
    at += 2 + length;
  }
  return null;
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function pngSize(buf: Buffer): { width: number; height: number } | null {
  if (buf.length < 24 || !buf.subarray(0, 8).equals(PNG_SIGNATURE)) return null;
  if (buf.toString('latin1', 12, 16) !== 'IHDR') return null;
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20) };
}

/** What a picture's bytes are. */
export function describePicture(buf: Buffer): Pick<PictureNote, 'format' | 'width' | 'height'> {
  const jpeg = jpegSize(buf);
  if (jpeg) return { format: 'jpeg', ...jpeg };
  const png = pngSize(buf);
  if (png) return { format: 'png', ...png };
  return { format: 'unknown', width: null, height: null };
}

/** The notes of the pictures received, oldest first, bounded. */
export class PictureLog {
  private notes: PictureNote[] = [];

  add(conversation: string, connection: string, mimeType: string, base64: string, at: number) {
    const buf = Buffer.from(base64, 'base64');
    this.notes.push({
      conversation,
      connection,
      at,
      mimeType: mimeType.slice(0, 100),
      ...describePicture(buf),
      bytes: buf.length,
    });
    if (this.notes.length > MAX_NOTES) this.notes.splice(0, this.notes.length - MAX_NOTES);
  }

  list(conversation?: string): PictureNote[] {
    return conversation === undefined
      ? [...this.notes]
      : this.notes.filter((n) => n.conversation === conversation);
  }

  clear(): void {
    this.notes = [];
  }
}
