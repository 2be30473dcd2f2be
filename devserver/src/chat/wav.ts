// Checks that uploaded speech is what the front end promises: a RIFF/WAVE file with one PCM
// format chunk (16-bit, mono, 16 kHz) and one data chunk whose sizes fit the file.

export interface WavInfo {
  /** Samples of speech. */
  samples: number;
  /** Length in milliseconds. */
  ms: number;
  /** Where the sample data starts and how long it is, in bytes. */
  dataOffset: number;
  dataBytes: number;
}

export const SPEECH_RATE = 16000;

/** The reason a WAV is refused (English, for the log), or its facts. */
export function checkWav(bytes: Buffer): WavInfo | string {
  if (bytes.length < 44) return 'shorter than a WAV header';
  if (bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE') {
    return 'not a RIFF/WAVE file';
  }
  if (bytes.readUInt32LE(4) + 8 !== bytes.length) return 'RIFF size does not match the file';
  let fmt = false;
  let data: { offset: number; size: number } | null = null;
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('latin1', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    const body = at + 8;
    if (size > bytes.length - body) return `chunk "${id}" runs past the end`;
    if (id === 'fmt ') {
      if (fmt) return 'two format chunks';
      if (size < 16) return 'format chunk too short';
      const format = bytes.readUInt16LE(body);
      const channels = bytes.readUInt16LE(body + 2);
      const rate = bytes.readUInt32LE(body + 4);
      const byteRate = bytes.readUInt32LE(body + 8);
      const align = bytes.readUInt16LE(body + 12);
      const bits = bytes.readUInt16LE(body + 14);
      if (format !== 1) return 'not PCM';
      if (channels !== 1) return 'not mono';
      if (rate !== SPEECH_RATE) return `sample rate ${rate}, not 16000`;
      if (bits !== 16) return `${bits}-bit, not 16-bit`;
      if (align !== 2 || byteRate !== SPEECH_RATE * 2) return 'inconsistent format chunk';
      fmt = true;
    } else if (id === 'data') {
      if (!fmt) return 'data before the format chunk';
      if (data) return 'two data chunks';
      if (size % 2 !== 0) return 'odd data size';
      data = { offset: body, size };
    }
    at = body + size + (size % 2);
  }
  if (!fmt) return 'no format chunk';
  if (!data) return 'no data chunk';
  if (data.size === 0) return 'no samples';
  const samples = data.size / 2;
  return {
    samples,
    ms: Math.round((samples * 1000) / SPEECH_RATE),
    dataOffset: data.offset,
    dataBytes: data.size,
  };
}
