// Seeding the content studio through the stand-in's REST tables, shared by the browser test and
// the test in the real program: an owner's REST calls and a short plan that renders quickly.
import type { StandIn } from './harness';

export type Row = Record<string, unknown>;

/** REST calls to the stand-in's tables as the signed-in owner (rows come back). */
export type Rest = (path: string, init?: { method?: string; body?: unknown }) => Promise<Row[]>;

export function ownerRest(standIn: StandIn, token: string): Rest {
  return async (path, init = {}) => {
    const res = await fetch(`${standIn.url}/rest/v1/${path}`, {
      method: init.method ?? (init.body === undefined ? 'GET' : 'POST'),
      headers: {
        apikey: standIn.anonKey,
        authorization: `Bearer ${token}`,
        'content-type': 'application/json',
        prefer: 'return=representation',
      },
      body: init.body === undefined ? undefined : JSON.stringify(init.body),
    });
    const text = await res.text();
    // Thrown rather than asserted: benchmarks outside Vitest import this too.
    if (res.status >= 300) throw new Error(`REST ${path}: ${res.status} ${text}`);
    return text ? (JSON.parse(text) as Row[]) : [];
  };
}

/** Two short scenes, one with a sound: a plan the stand-in renders in a few seconds. */
export const SHORT_PLAN = {
  title: 'ডিম ভুনা',
  caption: 'সহজ ডিম ভুনা',
  hashtags: ['রান্না'],
  scenes: [
    { seconds: 3, on_screen_text: 'ডিম ভুনা', voice: '', sound: '', visual: '' },
    { seconds: 3, on_screen_text: 'পেঁয়াজ কুচি', voice: '', sound: 'whoosh', visual: '' },
  ],
};
