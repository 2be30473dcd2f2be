// The context record the map is computed from: counts over the loaded rows and the main
// screen's inputs. Rows come straight from the backend, so every field is read defensively.
import { PLATFORM_IDS, type PlatformId } from '../../backend/approval';

export type SetupMap = Readonly<Record<string, boolean>>;

export interface ChannelCounts {
  connected: number;
  total: number;
  errors: number;
}

export interface VideoCounts {
  ideas: number;
  making: number;
  review: number;
  ready: number;
  posted: number;
  failed: number;
  today: number;
  postedToday: number;
  views: number;
}

export interface InboxCounts {
  open: number;
  fresh: number;
  hot: number;
  reports: number;
  lastReport: string | null;
}

/** The fields of an automation the map reads. */
export interface MapAutomation {
  id: string;
  name: string;
  description: string;
  enabled: boolean;
}

/** The main screen's flags: PC control, camera, live call, coding tasks, action text, notes. */
export interface ScreenFlags {
  pc: boolean;
  camera: boolean;
  live: boolean;
  codeJobs: number;
  busy: string;
  memory: number;
}

export interface MapContext extends ScreenFlags {
  setup: SetupMap | null;
  brands: readonly unknown[];
  channels: Readonly<Record<PlatformId, ChannelCounts>>;
  automations: readonly MapAutomation[];
  videos: VideoCounts;
  inbox: InboxCounts;
}

/** One brand as loaded: its row, its channel rows and its newest video rows. */
export interface LoadedBrand {
  brand: unknown;
  channels: readonly unknown[];
  videos: readonly unknown[];
}

export interface LoadedData {
  setup: SetupMap | null;
  brands: readonly LoadedBrand[];
  inbox: readonly unknown[];
}

/** What the main screen hands the page. */
export interface MapInputs extends ScreenFlags {
  automations: readonly unknown[];
}

export type Fields = Readonly<Record<string, unknown>>;

export function isRecord(v: unknown): v is Fields {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function field(row: unknown, key: string): unknown {
  return isRecord(row) ? row[key] : undefined;
}

export function textField(row: unknown, key: string): string {
  const v = field(row, key);
  return typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
}

/** A finite number, also from its text form; anything else is 0. */
export function numberOf(v: unknown): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

const list = (v: unknown): readonly unknown[] => (Array.isArray(v) ? v : []);

/** The entries of a list, or the values of a map (posts and metrics are keyed by platform). */
const entries = (v: unknown): readonly unknown[] =>
  Array.isArray(v) ? v : isRecord(v) ? Object.values(v) : [];

/** The setup map of a `setupStatus` reply (`items` → {key: ok}); none when it has no items. */
export function setupMapFrom(reply: unknown): SetupMap | null {
  const items = field(reply, 'items');
  if (!Array.isArray(items)) return null;
  const map: Record<string, boolean> = {};
  for (const item of items) {
    const key = field(item, 'key');
    const ok = field(item, 'ok');
    if (typeof key === 'string' && typeof ok === 'boolean') map[key] = ok;
  }
  return map;
}

/** A setup flag: the default with no setup map or when the key is absent. */
export function setupFlag(setup: SetupMap | null, key: string, fallback = true): boolean {
  if (setup === null || !Object.prototype.hasOwnProperty.call(setup, key)) return fallback;
  return setup[key];
}

/** The UTC calendar date of a time, or null when it is not a time the Date range holds. */
export function utcDate(v: unknown): string | null {
  if (typeof v !== 'string' && typeof v !== 'number') return null;
  const d = new Date(typeof v === 'number' ? v : Date.parse(v));
  // A number past ±8.64e15 ms is finite but no date: toISOString would throw.
  return Number.isNaN(d.getTime()) ? null : d.toISOString().slice(0, 10);
}

export function automationsFrom(rows: readonly unknown[]): MapAutomation[] {
  return list(rows)
    .filter(isRecord)
    .map((a) => ({
      id: textField(a, 'id'),
      name: textField(a, 'name'),
      description: textField(a, 'description'),
      enabled: a.enabled === true,
    }));
}

const OPEN_STATUSES = new Set(['new', 'seen', 'contacted']);
export const HOT_SCORE = 70;
export const VIDEO_LIMIT = 50;
export const INBOX_LIMIT = 100;

function countVideos(brands: readonly LoadedBrand[], today: string): VideoCounts {
  const c: VideoCounts = {
    ideas: 0,
    making: 0,
    review: 0,
    ready: 0,
    posted: 0,
    failed: 0,
    today: 0,
    postedToday: 0,
    views: 0,
  };
  for (const b of brands) {
    for (const v of list(b.videos).slice(0, VIDEO_LIMIT)) {
      if (!isRecord(v)) continue;
      const status = textField(v, 'status');
      if (status === 'idea') c.ideas++;
      else if (status === 'making') c.making++;
      else if (status === 'review') c.review++;
      else if (status === 'ready') c.ready++;
      else if (status === 'posted') c.posted++;
      else if (status === 'failed') c.failed++;
      if (status !== 'making' && field(v.media, 'status') === 'rendering') c.making++;
      if (utcDate(v.created_at) === today) c.today++;
      if (entries(v.posts).some((p) => utcDate(field(p, 'at')) === today)) c.postedToday++;
      for (const m of entries(v.metrics)) c.views += numberOf(field(m, 'views'));
    }
  }
  return c;
}

function countInbox(items: readonly unknown[]): InboxCounts {
  const c: InboxCounts = { open: 0, fresh: 0, hot: 0, reports: 0, lastReport: null };
  for (const item of list(items).slice(0, INBOX_LIMIT)) {
    if (!isRecord(item)) continue;
    if (item.kind === 'report') {
      c.reports++;
      if (c.lastReport === null) c.lastReport = textField(item, 'created_at');
      continue;
    }
    const status = textField(item, 'status');
    if (!OPEN_STATUSES.has(status)) continue;
    c.open++;
    if (status !== 'new') continue;
    c.fresh++;
    if (numberOf(item.score) >= HOT_SCORE) c.hot++;
  }
  return c;
}

const isPlatform = (p: string): p is PlatformId => (PLATFORM_IDS as readonly string[]).includes(p);

function countChannels(brands: readonly LoadedBrand[]): Record<PlatformId, ChannelCounts> {
  const counts = {} as Record<PlatformId, ChannelCounts>;
  for (const p of PLATFORM_IDS) counts[p] = { connected: 0, total: 0, errors: 0 };
  for (const b of brands) {
    for (const ch of list(b.channels)) {
      const platform = textField(ch, 'platform');
      // Other platforms' rows are not part of any rule.
      if (!isPlatform(platform)) continue;
      const c = counts[platform];
      c.total++;
      if (field(ch, 'connected') === true) c.connected++;
      const err = field(ch, 'last_error');
      if (err !== undefined && err !== null && err !== '' && err !== false) c.errors++;
    }
  }
  return counts;
}

/** The context record of the loaded data and the page's inputs at time `now` (ms). */
export function makeContext(data: LoadedData, inputs: MapInputs, now: number): MapContext {
  const today = new Date(now).toISOString().slice(0, 10);
  const brands = list(data.brands).filter((b): b is LoadedBrand => isRecord(b) && 'brand' in b);
  return {
    setup: data.setup,
    brands: brands.map((b) => b.brand),
    channels: countChannels(brands),
    automations: automationsFrom(inputs.automations),
    videos: countVideos(brands, today),
    inbox: countInbox(data.inbox),
    pc: inputs.pc === true,
    camera: inputs.camera === true,
    live: inputs.live === true,
    codeJobs: Math.max(0, numberOf(inputs.codeJobs)),
    busy: typeof inputs.busy === 'string' ? inputs.busy : '',
    memory: Math.max(0, numberOf(inputs.memory)),
  };
}
