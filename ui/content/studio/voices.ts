// Provider voice lists, fetched through the backend once and kept for the rest of the run.
// Every brand editor and the integrations page read the same cache, and each is told when a
// list arrives so a list fetched on one screen shows on the other at once.
import type { Row } from '../../backend/api';
import { str } from '../values';

export interface ProviderVoice {
  id: string;
  name: string;
  language?: string;
  gender?: string;
}

export interface VoiceApi {
  providerVoices(provider: string): Promise<Row[]>;
}

/** Voices of a reply with an id; the name falls back to the id. */
export function voicesOf(rows: readonly unknown[]): ProviderVoice[] {
  const out: ProviderVoice[] = [];
  for (const r of rows) {
    if (typeof r !== 'object' || r === null) continue;
    const row = r as Row;
    const id = str(row.id) || str(row.voice_id);
    if (id === '') continue;
    const v: ProviderVoice = { id, name: str(row.name) || id };
    if (str(row.language) !== '') v.language = str(row.language);
    if (str(row.gender) !== '') v.gender = str(row.gender);
    out.push(v);
  }
  return out;
}

export class VoiceCache {
  private readonly lists = new Map<string, ProviderVoice[]>();
  private readonly pending = new Map<string, Promise<ProviderVoice[]>>();
  private readonly listeners = new Set<() => void>();

  get(provider: string): ProviderVoice[] | undefined {
    return this.lists.get(provider);
  }

  /** Fetches a provider's list (one request at a time per provider) and keeps it. */
  fetch(api: VoiceApi, provider: string): Promise<ProviderVoice[]> {
    const running = this.pending.get(provider);
    if (running) return running;
    const p = api
      .providerVoices(provider)
      .then((rows) => {
        const list = voicesOf(rows);
        this.lists.set(provider, list);
        for (const l of [...this.listeners]) l();
        return list;
      })
      .finally(() => this.pending.delete(provider));
    this.pending.set(provider, p);
    return p;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

/** The run's one cache. */
export const voiceCache = new VoiceCache();
