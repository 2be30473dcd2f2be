// Small fakes for tests of code built on the API client and the local store: an in-memory
// key-value store and a scripted fetch that records every request.
import type { FetchLike } from './api';
import type { KeyValueStore } from './storage';

export interface MemoryStorage extends KeyValueStore {
  readonly map: Map<string, string>;
}

export function memoryStorage(entries: Record<string, string> = {}): MemoryStorage {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, String(v)),
    removeItem: (k) => void map.delete(k),
  };
}

export interface RecordedRequest {
  url: string;
  /** The path with its query, after the base URL. */
  path: string;
  method: string;
  headers: Record<string, string>;
  /** The parsed JSON body, or undefined when none was sent. */
  body: unknown;
}

/** A reply: a status with a JSON value (or raw text), or a thrown transport failure. */
export type FakeReply = { status?: number; json?: unknown; text?: string } | Error;

export interface FakeFetch {
  fetch: FetchLike;
  requests: RecordedRequest[];
}

/**
 * A fetch whose answers come from `handler` (called with each request). Without a reply
 * the answer is 200 with an empty body.
 */
export function fakeFetch(
  base: string,
  handler: (req: RecordedRequest) => FakeReply | undefined | Promise<FakeReply | undefined> = () =>
    undefined,
): FakeFetch {
  const requests: RecordedRequest[] = [];
  const fetch: FetchLike = async (url, init) => {
    const headers = { ...(init.headers as Record<string, string>) };
    const req: RecordedRequest = {
      url,
      path: url.startsWith(base) ? url.slice(base.length) : url,
      method: init.method ?? 'GET',
      headers,
      body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
    };
    requests.push(req);
    const reply = await handler(req);
    if (reply instanceof Error) throw reply;
    const status = reply?.status ?? 200;
    const text = reply?.text ?? (reply && 'json' in reply ? JSON.stringify(reply.json) : '');
    return new Response(status === 204 ? null : text, { status });
  };
  return { fetch, requests };
}
