// Test mode keeps each conversation's microphone audio, so that browser tests can compare what
// arrived with what the fake microphone played. Bounded: the oldest pieces go first.

/** About five minutes of 16 kHz speech per conversation. */
export const MAX_MIC_BYTES_PER_CONVERSATION = 16000 * 2 * 300;
/** Conversations whose audio is kept; the least recently fed is forgotten first. */
export const MAX_MIC_CONVERSATIONS = 20;
export const MIC_RATE = 16000;

export interface MicPiece {
  /** Real time of arrival (ms since 1970). */
  at: number;
  bytes: number;
  mimeType: string;
}

interface Kept {
  pieces: MicPiece[];
  data: Buffer[];
  total: number;
}

/** A 44-byte WAV header for 16-bit mono PCM. */
export function wavHeader(dataBytes: number, rate: number): Buffer {
  const h = Buffer.alloc(44);
  h.write('RIFF', 0, 'ascii');
  h.writeUInt32LE(36 + dataBytes, 4);
  h.write('WAVE', 8, 'ascii');
  h.write('fmt ', 12, 'ascii');
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(1, 22);
  h.writeUInt32LE(rate, 24);
  h.writeUInt32LE(rate * 2, 28);
  h.writeUInt16LE(2, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36, 'ascii');
  h.writeUInt32LE(dataBytes, 40);
  return h;
}

export class MicAudioStore {
  private readonly kept = new Map<string, Kept>();

  constructor(
    private readonly maxBytes = MAX_MIC_BYTES_PER_CONVERSATION,
    private readonly maxConversations = MAX_MIC_CONVERSATIONS,
  ) {}

  /** Keeps one received piece (base64 as sent). */
  add(conversation: string, base64: string, mimeType: string, at: number): void {
    const data = Buffer.from(base64, 'base64');
    let k = this.kept.get(conversation);
    if (k) {
      // Most recently fed last, so the first entry is the one to forget.
      this.kept.delete(conversation);
    } else {
      k = { pieces: [], data: [], total: 0 };
    }
    this.kept.set(conversation, k);
    k.pieces.push({ at, bytes: data.length, mimeType });
    k.data.push(data);
    k.total += data.length;
    while (k.total > this.maxBytes && k.data.length > 0) {
      k.total -= k.data.shift()!.length;
      k.pieces.shift();
    }
    while (this.kept.size > this.maxConversations) {
      this.kept.delete(this.kept.keys().next().value as string);
    }
  }

  /** The newest conversation with audio. */
  latest(): string | undefined {
    let last: string | undefined;
    for (const id of this.kept.keys()) last = id;
    return last;
  }

  /** The kept audio as one 16 kHz WAV (pieces joined as received) and the list of pieces. */
  read(conversation: string): { wav: Buffer; pieces: MicPiece[] } | undefined {
    const k = this.kept.get(conversation);
    if (!k) return undefined;
    const pcm = Buffer.concat(k.data);
    return { wav: Buffer.concat([wavHeader(pcm.length, MIC_RATE), pcm]), pieces: [...k.pieces] };
  }

  forget(conversation: string): void {
    this.kept.delete(conversation);
  }

  clear(): void {
    this.kept.clear();
  }
}
