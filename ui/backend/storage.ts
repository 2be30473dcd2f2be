// Everything the front end keeps between runs lives in the web view's local key-value store.
// Reads never throw: an unavailable store or text that is not JSON gives the caller's
// fallback. Writes never throw either: a full or missing store drops the write silently,
// because losing a setting must not break the screen that changed it.
//
// Exports:
//   KEY_* / STORAGE_KEYS / historyKey / activityKey   every key the program uses
//   KeyValueStore                                     the subset of `Storage` we need
//   createPersistence(storage?)                       all stores over one key-value store
//   persistence                                       the stores over window.localStorage
//   DEFAULT_PROFILE / defaultProfile()                the profile used when none is stored
//   HISTORY_LIMIT / ACTIVITY_LIMIT / MANAGER_TURNS_LIMIT
//   Session, Profile, HistoryEntry, ActivityEntry, ActivityKind, ManagerTurn   record types

export const KEY_SESSION = 'ov.session';
export const KEY_PROFILE = 'ov.profile';
export const KEY_HISTORY_PREFIX = 'ov.history.';
export const KEY_ACTIVITY_PREFIX = 'ov.activity.';
export const KEY_DEVICE_ID = 'ov.deviceId';
export const KEY_MIC_ID = 'ov.micId';
export const KEY_CAM_ID = 'ov.camId';
export const KEY_VOICEPRINT = 'ov.voiceprint';
export const KEY_MANAGER_TURNS = 'ov.manager.turns';

/** Every fixed key, and the prefixes of the per-account keys. */
export const STORAGE_KEYS = {
  session: KEY_SESSION,
  profile: KEY_PROFILE,
  historyPrefix: KEY_HISTORY_PREFIX,
  activityPrefix: KEY_ACTIVITY_PREFIX,
  deviceId: KEY_DEVICE_ID,
  micId: KEY_MIC_ID,
  camId: KEY_CAM_ID,
  voiceprint: KEY_VOICEPRINT,
  managerTurns: KEY_MANAGER_TURNS,
} as const;

export const historyKey = (userId: string): string => KEY_HISTORY_PREFIX + userId;
export const activityKey = (userId: string): string => KEY_ACTIVITY_PREFIX + userId;

export const HISTORY_LIMIT = 200;
export const ACTIVITY_LIMIT = 60;
export const MANAGER_TURNS_LIMIT = 30;

export interface Session {
  access_token: string;
  refresh_token: string;
  /** Unix time in seconds at which the access token runs out. */
  expires_at: number;
  user_id: string;
}

export type ReplyLanguage = 'bn' | 'en' | 'auto';

/** The owner's settings. Every field is optional; readers apply their own defaults. */
export interface Profile {
  agentName?: string;
  userName?: string;
  language?: 'bn' | 'en';
  replyLanguage?: ReplyLanguage;
  notes?: string[];
  voice?: string;
  pcControl?: boolean;
  cameraOn?: boolean;
  autostart?: boolean;
  headphones?: boolean;
  liveConversation?: boolean;
  speakReplies?: boolean;
  liveScreen?: boolean;
  confirmClicks?: boolean;
  simpleMode?: number;
}

export const DEFAULT_PROFILE: Readonly<Profile> = Object.freeze({
  agentName: 'Orvo',
  language: 'bn',
  notes: [],
});

/** A fresh copy of the default record, safe for the caller to change. */
export function defaultProfile(): Profile {
  return { agentName: 'Orvo', language: 'bn', notes: [] };
}

export interface HistoryEntry {
  role: 'user' | 'assistant';
  content: string;
}

export type ActivityKind = 'chat' | 'pc' | 'auto' | 'content' | 'phone' | 'voice' | 'system';

export interface ActivityEntry {
  /** Milliseconds since the Unix epoch. */
  t: number;
  kind: ActivityKind;
  text: string;
}

export interface ManagerTurn {
  q: string;
  a: string;
  /** Milliseconds since the Unix epoch when the answer arrived. */
  at: number;
}

/** The part of the web platform's `Storage` that persistence needs. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface SessionStore {
  load(): Session | null;
  save(session: Session | null): void;
}

export interface Persistence {
  /** The parsed JSON under `key`; absent, empty or unreadable text gives `fallback`. */
  load<T>(key: string, fallback: T): T;
  /** Stores `value` as JSON; null removes the key. Failures are ignored. */
  save(key: string, value: unknown): void;
  session: SessionStore;
  profile: { load(): Profile; save(profile: Profile): void };
  history: {
    load(userId: string): HistoryEntry[];
    save(userId: string, entries: readonly HistoryEntry[]): void;
    clear(userId: string): void;
  };
  activity: {
    load(userId: string): ActivityEntry[];
    save(userId: string, entries: readonly ActivityEntry[]): void;
  };
  /** This PC's id, made (UUID v4) and stored on first use. */
  deviceId(): string;
  micId: RawChoice;
  camId: RawChoice;
  /** The stored voiceprint record, or null. Nothing in the program writes it. */
  voiceprint(): Record<string, unknown> | null;
  managerTurns: {
    load(): ManagerTurn[];
    save(turns: readonly ManagerTurn[]): void;
  };
}

/** A device id kept as raw text; "" means the system default. */
export interface RawChoice {
  load(): string;
  save(id: string): void;
}

export interface PersistenceOptions {
  /** Makes device ids; a random UUID v4 by default. */
  uuid?: () => string;
}

const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * An activity entry the screens can show: a time the Date range holds (formatting any other
 * throws) and a text. One bad entry would otherwise break the activity panel at every start.
 */
const isActivityEntry = (v: unknown): v is ActivityEntry =>
  isRecord(v) &&
  typeof v.t === 'number' &&
  !Number.isNaN(new Date(v.t).getTime()) &&
  typeof v.text === 'string';

/** Lower-case UUID v4 from the platform, with a getRandomValues fallback for older views. */
export function randomUuid(): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID().toLowerCase();
  const b = new Uint8Array(16);
  if (c && typeof c.getRandomValues === 'function') c.getRandomValues(b);
  else for (let i = 0; i < 16; i++) b[i] = Math.floor(Math.random() * 256);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

// Reading window.localStorage itself can throw (storage disabled), so it is looked up on
// every access and any failure counts as "no store".
function windowStorage(): KeyValueStore {
  return window.localStorage;
}

export function createPersistence(
  storage: KeyValueStore | (() => KeyValueStore) = windowStorage,
  options: PersistenceOptions = {},
): Persistence {
  const store = typeof storage === 'function' ? storage : () => storage;
  const uuid = options.uuid ?? randomUuid;
  let madeDeviceId: string | null = null;

  function readText(key: string): string | null {
    try {
      return store().getItem(key);
    } catch {
      return null;
    }
  }
  function writeText(key: string, text: string | null): void {
    try {
      if (text === null) store().removeItem(key);
      else store().setItem(key, text);
    } catch {
      // full or unavailable: the write is dropped on purpose
    }
  }

  function load<T>(key: string, fallback: T): T {
    const text = readText(key);
    if (text === null || text === '') return fallback;
    try {
      return JSON.parse(text) as T;
    } catch {
      return fallback;
    }
  }
  function save(key: string, value: unknown): void {
    if (value === null) {
      writeText(key, null);
      return;
    }
    let text: string;
    try {
      text = JSON.stringify(value);
    } catch {
      return;
    }
    // undefined (and functions) have no JSON text; storing "undefined" would break the next read
    if (text === undefined) return;
    writeText(key, text);
  }

  // Lists are rewritten whole; a stored value that is not a list reads as empty so the
  // screens never iterate over something else.
  const loadList = <T>(key: string): T[] => {
    const v = load<unknown>(key, []);
    return Array.isArray(v) ? (v as T[]) : [];
  };

  const rawChoice = (key: string): RawChoice => ({
    load: () => readText(key) ?? '',
    save: (id: string) => writeText(key, id === '' ? null : id),
  });

  return {
    load,
    save,
    session: {
      load: () => {
        const v = load<unknown>(KEY_SESSION, null);
        return isRecord(v) ? (v as unknown as Session) : null;
      },
      save: (session) => save(KEY_SESSION, session),
    },
    profile: {
      // A stored record is returned as stored, not merged with the default.
      load: () => {
        const v = load<unknown>(KEY_PROFILE, null);
        return isRecord(v) ? (v as Profile) : defaultProfile();
      },
      save: (profile) => save(KEY_PROFILE, profile),
    },
    history: {
      load: (userId) => loadList<HistoryEntry>(historyKey(userId)),
      save: (userId, entries) => save(historyKey(userId), entries.slice(-HISTORY_LIMIT)),
      clear: (userId) => writeText(historyKey(userId), null),
    },
    activity: {
      load: (userId) => loadList<unknown>(activityKey(userId)).filter(isActivityEntry),
      save: (userId, entries) => save(activityKey(userId), entries.slice(0, ACTIVITY_LIMIT)),
    },
    deviceId: () => {
      const stored = load<unknown>(KEY_DEVICE_ID, null);
      if (typeof stored === 'string' && stored !== '') return stored;
      // One id per run even when it cannot be stored (the phone poller and the heartbeat must
      // agree); a new one is made at the next start then.
      madeDeviceId ??= uuid();
      save(KEY_DEVICE_ID, madeDeviceId);
      return madeDeviceId;
    },
    micId: rawChoice(KEY_MIC_ID),
    camId: rawChoice(KEY_CAM_ID),
    voiceprint: () => {
      const v = load<unknown>(KEY_VOICEPRINT, null);
      return isRecord(v) ? v : null;
    },
    managerTurns: {
      load: () => loadList<ManagerTurn>(KEY_MANAGER_TURNS),
      save: (turns) => save(KEY_MANAGER_TURNS, turns.slice(-MANAGER_TURNS_LIMIT)),
    },
  };
}

/** The stores over the web view's own local storage. */
export const persistence: Persistence = createPersistence();
