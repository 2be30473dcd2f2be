// The open steps of the main screen: the profile rule for the camera and the stored lists read
// with their shape checked, so a damaged copy shows as an empty list, never a blank screen.
import type {
  ActivityEntry,
  ActivityKind,
  HistoryEntry,
  Persistence,
  Profile,
} from '../../backend/storage';

/**
 * The camera starts on for a profile that has not been through this screen yet (`simpleMode`
 * not 1); after that the owner's own choice stands.
 */
export function openedProfile(stored: Profile): Profile {
  const cameraOn = stored.simpleMode !== 1 ? true : stored.cameraOn;
  return { ...stored, cameraOn, simpleMode: 1 };
}

const KINDS: ReadonlySet<string> = new Set<ActivityKind>([
  'chat',
  'pc',
  'auto',
  'content',
  'phone',
  'voice',
  'system',
]);

const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

export function isHistoryEntry(v: unknown): v is HistoryEntry {
  return (
    isRecord(v) && (v.role === 'user' || v.role === 'assistant') && typeof v.content === 'string'
  );
}

export function isActivityEntry(v: unknown): v is ActivityEntry {
  return (
    isRecord(v) &&
    typeof v.t === 'number' &&
    Number.isFinite(v.t) &&
    typeof v.kind === 'string' &&
    KINDS.has(v.kind) &&
    typeof v.text === 'string'
  );
}

/** Keeps only the entries of the right shape; anything but a list reads as empty. */
export function checkedList<T>(v: unknown, ok: (e: unknown) => e is T): T[] {
  return Array.isArray(v) ? v.filter(ok) : [];
}

/**
 * The persistence the screen's store reads through: history and activity are shape-checked on
 * load, and the profile comes with the open rule applied (and saved back, so a second open
 * sees `simpleMode` 1).
 */
export function openingPersistence(base: Persistence): Persistence {
  return {
    ...base,
    profile: {
      ...base.profile,
      load: () => {
        const profile = openedProfile(base.profile.load());
        base.profile.save(profile);
        return profile;
      },
    },
    history: {
      ...base.history,
      load: (userId) => checkedList(base.history.load(userId), isHistoryEntry),
    },
    activity: {
      ...base.activity,
      load: (userId) => checkedList(base.activity.load(userId), isActivityEntry),
    },
  };
}
