import { describe, expect, it } from 'vitest';
import { createPersistence, type ActivityEntry, type HistoryEntry } from './storage';
import { memoryStorage } from './testkit';

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

function setup(entries: Record<string, string> = {}) {
  const storage = memoryStorage(entries);
  return { storage, p: createPersistence(storage) };
}

/** A store whose every access throws, as when storage is disabled or full. */
const brokenStorage = {
  getItem(): string | null {
    throw new Error('denied');
  },
  setItem(): void {
    throw new Error('quota');
  },
  removeItem(): void {
    throw new Error('denied');
  },
};

describe('load with fallback', () => {
  it.each([
    ['absent', undefined],
    ['empty text', ''],
    ['not JSON', '{oops'],
  ])('%s gives the fallback', (_name, stored) => {
    const { p } = setup(stored === undefined ? {} : { k: stored });
    expect(p.load('k', 'fb')).toBe('fb');
  });

  it('parses stored JSON', () => {
    expect(setup({ k: '{"a":[1,2]}' }).p.load('k', null)).toEqual({ a: [1, 2] });
  });

  it('an unavailable store reads as fallbacks and drops writes without throwing', () => {
    const p = createPersistence(brokenStorage);
    expect(p.load('k', 7)).toBe(7);
    expect(() => p.save('k', { a: 1 })).not.toThrow();
    expect(() => p.save('k', null)).not.toThrow();
    expect(p.session.load()).toBeNull();
    expect(p.profile.load()).toEqual({ agentName: 'Orvo', language: 'bn', notes: [] });
    expect(p.history.load('u1')).toEqual([]);
    expect(p.micId.load()).toBe('');
    expect(p.deviceId()).toMatch(UUID_V4);
  });

  it('a store that cannot even be reached (getter throws) behaves the same', () => {
    const p = createPersistence(() => {
      throw new Error('SecurityError');
    });
    expect(p.load('k', 'fb')).toBe('fb');
    expect(() => p.profile.save({ voice: 'Puck' })).not.toThrow();
  });
});

describe('save or remove', () => {
  it('null removes the key; other values are stored as JSON', () => {
    const { storage, p } = setup({ k: '1' });
    p.save('k', { x: 'y' });
    expect(storage.map.get('k')).toBe('{"x":"y"}');
    p.save('k', null);
    expect(storage.map.has('k')).toBe(false);
  });

  it('undefined is not stored as text that cannot be read back', () => {
    const { storage, p } = setup({ k: '1' });
    p.save('k', undefined);
    expect(storage.map.get('k')).toBe('1');
  });
});

describe('session', () => {
  const s = { access_token: 'a', refresh_token: 'r', expires_at: 100, user_id: 'u1' };

  it('round-trips under "ov.session"; saving null removes it and reads as signed out', () => {
    const { storage, p } = setup();
    p.session.save(s);
    expect(JSON.parse(storage.map.get('ov.session')!)).toEqual(s);
    expect(p.session.load()).toEqual(s);
    p.session.save(null);
    expect(storage.map.has('ov.session')).toBe(false);
    expect(p.session.load()).toBeNull();
  });

  it.each(['"text"', '[1]', '42', 'null', '{bad'])('a stored %s is no session', (text) => {
    expect(setup({ 'ov.session': text }).p.session.load()).toBeNull();
  });
});

describe('profile', () => {
  it('yields exactly the default record when absent, as a fresh copy each time', () => {
    const { p } = setup();
    const a = p.profile.load();
    expect(a).toStrictEqual({ agentName: 'Orvo', language: 'bn', notes: [] });
    a.notes!.push('x');
    expect(p.profile.load().notes).toEqual([]);
  });

  it('returns a stored record as stored, not merged with the default', () => {
    const { p } = setup({ 'ov.profile': '{"voice":"Puck"}' });
    expect(p.profile.load()).toStrictEqual({ voice: 'Puck' });
  });

  it('saves the whole record under "ov.profile"', () => {
    const { storage, p } = setup();
    p.profile.save({ agentName: 'Mina', pcControl: true });
    expect(storage.map.get('ov.profile')).toBe('{"agentName":"Mina","pcControl":true}');
  });
});

describe('history and activity', () => {
  const history = (n: number): HistoryEntry[] =>
    Array.from({ length: n }, (_, i) => ({ role: 'user', content: String(i + 1) }));
  const activity = (n: number): ActivityEntry[] =>
    Array.from({ length: n }, (_, i) => ({ t: 1000 - i, kind: 'chat', text: String(i + 1) }));

  it('a history of 201 entries stores entries 2..201 under the account key', () => {
    const { storage, p } = setup();
    p.history.save('u1', history(201));
    const stored = JSON.parse(storage.map.get('ov.history.u1')!) as HistoryEntry[];
    expect(stored).toHaveLength(200);
    expect(stored[0].content).toBe('2');
    expect(stored[199].content).toBe('201');
    expect(p.history.load('u1')).toEqual(stored);
  });

  it('an activity list of 61 entries (newest first) stores the first 60', () => {
    const { storage, p } = setup();
    p.activity.save('u1', activity(61));
    const stored = JSON.parse(storage.map.get('ov.activity.u1')!) as ActivityEntry[];
    expect(stored.map((e) => e.text)).toEqual(activity(60).map((e) => e.text));
  });

  it('keeps accounts apart and clears only the history', () => {
    const { storage, p } = setup();
    p.history.save('u1', history(2));
    p.history.save('u2', history(1));
    p.activity.save('u1', activity(1));
    p.history.clear('u1');
    expect(p.history.load('u1')).toEqual([]);
    expect(p.history.load('u2')).toHaveLength(1);
    expect(storage.map.has('ov.activity.u1')).toBe(true);
  });

  it('drops stored activity entries no screen can show and keeps the rest in order', () => {
    const good = (t: number, text: string) => ({ t, kind: 'pc', text });
    const broken: [string, unknown][] = [
      ['a time past the Date range', good(1e16, 'far')],
      ['a time before it', good(-1e16, 'early')],
      ['a time as text', { t: 'yesterday', kind: 'pc', text: 'x' }],
      ['no time', { kind: 'pc', text: 'x' }],
      ['a null time', { t: null, kind: 'pc', text: 'x' }],
      ['a text that is an object', { t: 5, kind: 'pc', text: { a: 1 } }],
      ['no text', { t: 5, kind: 'pc' }],
      ['null', null],
      ['a number', 7],
      ['a list', [1, 2]],
    ];
    const stored = [good(3, 'a'), ...broken.map(([, e]) => e), good(8.64e15, 'edge'), good(0, 'z')];
    const { p } = setup({ 'ov.activity.u1': JSON.stringify(stored) });
    expect(p.activity.load('u1')).toEqual([good(3, 'a'), good(8.64e15, 'edge'), good(0, 'z')]);
  });

  it.each([
    ['corrupt text', '[{"role":'],
    ['a non-list value', '{"role":"user"}'],
  ])('%s reads as an empty history or activity', (_name, text) => {
    const { p } = setup({ 'ov.history.u1': text, 'ov.activity.u1': text });
    expect(p.history.load('u1')).toEqual([]);
    expect(p.activity.load('u1')).toEqual([]);
  });
});

describe('device id', () => {
  it('is made once as a UUID v4, stored with its JSON quotes, and then kept', () => {
    let n = 0;
    const storage = memoryStorage();
    const p = createPersistence(storage, {
      uuid: () => `0000000${++n}-0000-4000-8000-000000000000`,
    });
    const id = p.deviceId();
    expect(storage.map.get('ov.deviceId')).toBe(`"${id}"`);
    // sign-out and another account's session do not touch it
    p.session.save({ access_token: 'a', refresh_token: 'r', expires_at: 1, user_id: 'u1' });
    p.session.save(null);
    p.session.save({ access_token: 'b', refresh_token: 'r', expires_at: 1, user_id: 'u2' });
    expect(p.deviceId()).toBe(id);
    expect(createPersistence(storage).deviceId()).toBe(id);
    expect(n).toBe(1);
  });

  it('the default maker gives lower-case UUID v4 text', () => {
    expect(setup().p.deviceId()).toMatch(UUID_V4);
  });

  it.each([
    ['empty text', ''],
    ['an empty JSON string', '""'],
    ['not JSON', 'abc'],
  ])('a stored %s is replaced by a new id', (_name, text) => {
    const { storage, p } = setup({ 'ov.deviceId': text });
    const id = p.deviceId();
    expect(id).toMatch(UUID_V4);
    expect(storage.map.get('ov.deviceId')).toBe(JSON.stringify(id));
  });
});

describe('device id without a writable store', () => {
  const readOnly = {
    ...memoryStorage(),
    setItem(): void {
      throw new Error('quota');
    },
  };
  it.each([
    ['a store that fails every access', brokenStorage],
    ['a store that reads but cannot be written', readOnly],
  ])('%s: one id for the whole run, a new one at the next start', (_name, storage) => {
    let n = 0;
    const uuid = () => `0000000${++n}-0000-4000-8000-000000000000`;
    const run = createPersistence(storage, { uuid });
    const first = run.deviceId();
    expect(run.deviceId()).toBe(first);
    expect(run.deviceId()).toBe(first);
    expect(n).toBe(1);
    expect(createPersistence(storage, { uuid }).deviceId()).not.toBe(first);
  });

  it('an id made while the store was full is stored once it takes writes again', () => {
    const storage = memoryStorage();
    let full = true;
    const flaky = {
      ...storage,
      setItem: (k: string, v: string) => {
        if (full) throw new Error('quota');
        storage.setItem(k, v);
      },
    };
    const p = createPersistence(flaky, { uuid: () => '00000001-0000-4000-8000-000000000000' });
    const id = p.deviceId();
    full = false;
    expect(p.deviceId()).toBe(id);
    expect(storage.map.get('ov.deviceId')).toBe(JSON.stringify(id));
  });
});

describe('microphone and camera choices (raw text)', () => {
  it.each([
    ['ov.micId', 'micId'],
    ['ov.camId', 'camId'],
  ] as const)('%s is stored without quotes and removed by the empty choice', (key, field) => {
    const { storage, p } = setup();
    p[field].save('dev-1');
    expect(storage.map.get(key)).toBe('dev-1');
    expect(p[field].load()).toBe('dev-1');
    p[field].save('');
    expect(storage.map.has(key)).toBe(false);
    expect(p[field].load()).toBe('');
  });
});

describe('voiceprint and manager turns', () => {
  it('a voiceprint is read when present as a record, else none', () => {
    expect(setup().p.voiceprint()).toBeNull();
    expect(setup({ 'ov.voiceprint': '{"v":1}' }).p.voiceprint()).toEqual({ v: 1 });
    expect(setup({ 'ov.voiceprint': 'x' }).p.voiceprint()).toBeNull();
  });

  it('keeps the last 30 manager turns', () => {
    const { storage, p } = setup();
    const turns = Array.from({ length: 31 }, (_, i) => ({ q: `q${i}`, a: 'a', at: i }));
    p.managerTurns.save(turns);
    const stored = JSON.parse(storage.map.get('ov.manager.turns')!) as { q: string }[];
    expect(stored).toHaveLength(30);
    expect(stored[0].q).toBe('q1');
    expect(p.managerTurns.load()).toEqual(stored);
    expect(setup({ 'ov.manager.turns': 'nope' }).p.managerTurns.load()).toEqual([]);
  });
});
