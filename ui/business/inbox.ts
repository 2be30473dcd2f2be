// The owner's business inbox: labels, the WhatsApp and dialler addresses, the model's
// `business_inbox` tool and its text, the daily-brief lookup, and the business page's logic
// (tabs, order, pills, a lead's actions, loading). No React: the chat handler, the start page
// and the page share it.
import type { InboxItem, InboxOptions } from '../backend/api';
import { errorText as failureText, TEXT_NETWORK_SHORT } from '../backend/errors';
import { declareTool, type ToolDeclaration } from '../pc/declarations';
import { firstChars } from '../pc/args';

export const INBOX_STATUS_BN: Readonly<Record<string, string>> = {
  new: 'নতুন',
  seen: 'দেখা হয়েছে',
  contacted: 'যোগাযোগ করেছি',
  won: 'ক্লায়েন্ট হয়েছে',
  lost: 'হয়নি',
  done: 'শেষ',
};

export const SOURCE_BN: Readonly<Record<string, string>> = {
  'orvo-leads': 'ওয়েবসাইট',
  orvoshop: 'OrvoShop',
  facebook: 'Facebook',
  maps: 'Google Maps',
  adlibrary: 'Ad Library',
  whatsapp: 'WhatsApp',
};

export const OPEN_STATUSES: readonly string[] = ['new', 'seen', 'contacted'];

/** Rows come from outside producers: any field may be missing or of another type. */
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const own = (table: Readonly<Record<string, string>>, key: string): string | undefined =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

/** The source's label; an unknown source shows as its own text. */
export const sourceLabel = (source: unknown): string =>
  own(SOURCE_BN, text(source)) ?? text(source);

/** The status's label; an unknown status shows as its own text. */
export const statusLabel = (status: unknown): string =>
  own(INBOX_STATUS_BN, text(status)) ?? text(status);

const WHATSAPP_CHAT = 'https://wa.me/';

/** WhatsApp's click-to-chat address of a Bangladeshi mobile number, or null. */
export function whatsappLink(phone: string | null | undefined): string | null {
  if (!phone) return null;
  let digits = phone.replace(/\D/g, '');
  if (digits.startsWith('01')) digits = '88' + digits;
  return /^8801\d{9}$/.test(digits) ? WHATSAPP_CHAT + digits : null;
}

/**
 * The dialler address: the phone's digits with its leading "+" kept. Spaces, dashes and
 * brackets would make the address invalid for the opener; no digits at all → null.
 */
export function telLink(phone: string | null | undefined): string | null {
  if (!phone) return null;
  const trimmed = phone.trim();
  const digits = trimmed.replace(/\D/g, '');
  if (digits === '') return null;
  return 'tel:' + (trimmed.startsWith('+') ? '+' : '') + digits;
}

export const INBOX_TOOL: ToolDeclaration = declareTool(
  'business_inbox',
  "The owner's business inbox: new leads and shop opportunities found by the automations, with AI scores and next steps. Use when he asks about leads, customers to call, or OrvoShop shops.",
  {
    only_new: {
      type: 'boolean',
      description: 'true (default): only open items; false: every status',
    },
    limit: { type: 'integer', description: 'how many items, 10 by default, at most 30' },
  },
);

/** A score as a number; a missing or unreadable score is null. */
export function scoreOf(item: { score?: unknown }): number | null {
  const s = item.score;
  if (typeof s === 'number') return Number.isFinite(s) ? s : null;
  if (typeof s === 'string' && s.trim() !== '') {
    const n = Number(s);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

export const NO_INBOX_ITEMS = 'No items in the inbox.';

/** The items as lines for the model. */
export function inboxSummary(items: readonly InboxItem[]): string {
  if (items.length === 0) return NO_INBOX_ITEMS;
  return items
    .map((item) => {
      const score = scoreOf(item);
      const who = [sourceLabel(item.source), text(item.name), text(item.phone)].filter(
        (part) => part !== '',
      );
      const hint = text(item.next_step) || text(item.reason);
      return `- [${score ?? '?'}] ${text(item.title)} (${who.join(', ')}) — ${hint} [${text(item.status)}]`;
    })
    .join('\n');
}

/** Bangladesh is six hours ahead of UTC all year. */
export const DHAKA_OFFSET_MS = 21_600_000;

/** "brief-" + the date in Bangladesh at `now`. */
export function briefId(now: number): string {
  return 'brief-' + new Date(now + DHAKA_OFFSET_MS).toISOString().slice(0, 10);
}

/** Today's daily brief (by Bangladesh's date), or null. */
export function latestBrief(items: readonly InboxItem[], now: number): InboxItem | null {
  const id = briefId(now);
  return items.find((i) => i.kind === 'report' && i.external_id === id) ?? null;
}

// ---- the business page ------------------------------------------------------------------------

export type ScoreClass = 'hot' | 'warm' | 'cold';

export function scoreClass(score: number | null): ScoreClass | null {
  if (score === null) return null;
  if (score >= 70) return 'hot';
  if (score >= 40) return 'warm';
  return 'cold';
}

export type InboxTab = 'open' | 'won' | 'all';

export const INBOX_TABS: readonly { id: InboxTab; label: string }[] = [
  { id: 'open', label: 'চলমান' },
  { id: 'won', label: 'ক্লায়েন্ট হয়েছে' },
  { id: 'all', label: 'সব' },
];

export const PAGE_LIMIT = 150;
export const REFRESH_MS = 60_000;

/** The read of one tab. */
export const tabRead = (tab: InboxTab): Required<InboxOptions> => ({
  onlyOpen: tab === 'open',
  limit: PAGE_LIMIT,
});

/** Sort keys: approvals, then new items, then the higher score. */
const rank = (item: InboxItem): [number, number, number] => [
  item.kind === 'approval' ? 0 : 1,
  item.status === 'new' ? 0 : 1,
  -(scoreOf(item) ?? 0),
];

/** The list a tab shows; ties keep the server's order (newest first). */
export function shownItems(items: readonly InboxItem[], tab: InboxTab): InboxItem[] {
  const kept = tab === 'won' ? items.filter((i) => i.status === 'won') : [...items];
  const keys = new Map(kept.map((i) => [i, rank(i)]));
  return kept.sort((a, b) => {
    const ka = keys.get(a)!;
    const kb = keys.get(b)!;
    return ka[0] - kb[0] || ka[1] - kb[1] || ka[2] - kb[2];
  });
}

export interface PillCounts {
  fresh: number;
  hot: number;
  approvals: number;
}

export function pillCounts(items: readonly InboxItem[]): PillCounts {
  const fresh = items.filter((i) => i.status === 'new');
  return {
    fresh: fresh.length,
    hot: fresh.filter((i) => (scoreOf(i) ?? 0) >= 70).length,
    approvals: fresh.filter((i) => i.kind === 'approval').length,
  };
}

export type LeadActionId = 'call' | 'whatsapp' | 'won' | 'lost';

export interface LeadAction {
  id: LeadActionId;
  label: string;
  /** The address to open first, for the call and WhatsApp. */
  url?: string;
  /** The status it sets afterwards; none leaves the status as it is. */
  status?: string;
}

export const CALL_LABEL = 'কল';
export const WHATSAPP_LABEL = 'WhatsApp';
export const WON_LABEL = '✓ ক্লায়েন্ট';
export const LOST_LABEL = 'বাদ';
export const READ_LABEL = '✓ পড়েছি';

/** A lead's action column. Reaching out marks only a new lead "contacted". */
export function leadActions(item: InboxItem): LeadAction[] {
  const actions: LeadAction[] = [];
  const reached = item.status === 'new' ? 'contacted' : undefined;
  const tel = telLink(text(item.phone));
  if (tel) actions.push({ id: 'call', label: CALL_LABEL, url: tel, status: reached });
  const wa = whatsappLink(text(item.phone));
  if (wa) actions.push({ id: 'whatsapp', label: WHATSAPP_LABEL, url: wa, status: reached });
  if (item.status !== 'won') actions.push({ id: 'won', label: WON_LABEL, status: 'won' });
  if (item.status !== 'won' && item.status !== 'lost') {
    actions.push({ id: 'lost', label: LOST_LABEL, status: 'lost' });
  }
  return actions;
}

const dataOf = (item: InboxItem): Record<string, unknown> =>
  item.data !== null && typeof item.data === 'object' && !Array.isArray(item.data) ? item.data : {};

/** A report's body: `data.text` when it is text, else the reason. */
export function reportText(item: InboxItem): string {
  const body = dataOf(item).text;
  return typeof body === 'string' ? body : text(item.reason);
}

export const MESSAGE_LIMIT = 240;

/** The lead's own message, cut, or null when it has none. */
export function leadMessage(item: InboxItem): string | null {
  const m = dataOf(item).message;
  return typeof m === 'string' && m.trim() !== '' ? firstChars(m, MESSAGE_LIMIT) : null;
}

/** Name, phone and email, those present. */
export function contactLine(item: InboxItem): string {
  return [item.name, item.phone, item.email]
    .map(text)
    .filter((t) => t.trim() !== '')
    .join(' · ');
}

/** Milliseconds of an ISO time, or null when it cannot be read. */
export function timeOf(iso: unknown): number | null {
  const ms = typeof iso === 'string' ? Date.parse(iso) : NaN;
  return Number.isFinite(ms) ? ms : null;
}

/** A failed read or change: the API error's message, else the short network text. */
export const errorText = (err: unknown): string => failureText(err, TEXT_NETWORK_SHORT);

// ---- loading -----------------------------------------------------------------------------------

export type InboxPageApi = {
  inbox(options: InboxOptions): Promise<InboxItem[]>;
  setInboxStatus(id: string, status: string): Promise<void>;
};

export interface InboxPageState {
  tab: InboxTab;
  /** The last list read, or null before the first answer. */
  items: InboxItem[] | null;
  error: string;
}

export interface InboxPage {
  get(): InboxPageState;
  subscribe(listener: () => void): () => void;
  /** Starts the first read and the refresh. */
  open(): void;
  setTab(tab: InboxTab): void;
  reload(): Promise<void>;
  setStatus(id: string, status: string): Promise<void>;
  /** Runs a lead action: opens its address first (a refusal shows the error line), then sets its status. */
  act(item: InboxItem, action: LeadAction, open: (url: string) => unknown): Promise<void>;
  /** Stops the refresh; answers still on their way are dropped. */
  close(): void;
}

export interface InboxPageDeps {
  api: InboxPageApi;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
}

/**
 * The page's state. Reads may overlap (a tab change during a refresh): only the answer of the
 * newest read is taken, so a late answer for an earlier tab never replaces a newer list. The
 * error line stays for the life of the page, as the owner may not have seen it yet.
 */
export function createInboxPage(deps: InboxPageDeps): InboxPage {
  const { api } = deps;
  const every = deps.setInterval ?? ((fn: () => void, ms: number) => setInterval(fn, ms));
  const stop =
    deps.clearInterval ?? ((h: unknown) => clearInterval(h as ReturnType<typeof setInterval>));
  const listeners = new Set<() => void>();
  let state: InboxPageState = { tab: 'open', items: null, error: '' };
  let latest = 0;
  let timer: unknown = null;
  let closed = false;

  const set = (patch: Partial<InboxPageState>): void => {
    if (closed) return;
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };

  const reload = async (): Promise<void> => {
    const ask = ++latest;
    const tab = state.tab;
    try {
      const items = await api.inbox(tabRead(tab));
      if (ask === latest) set({ items: Array.isArray(items) ? items : [] });
    } catch (err) {
      if (ask === latest) set({ error: errorText(err) });
    }
  };

  const setStatus = async (id: string, status: string): Promise<void> => {
    try {
      await api.setInboxStatus(id, status);
    } catch (err) {
      set({ error: errorText(err) });
      return;
    }
    await reload();
  };

  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    open() {
      if (timer !== null || closed) return;
      timer = every(() => void reload(), REFRESH_MS);
      void reload();
    },
    setTab(tab) {
      if (tab === state.tab) return;
      set({ tab });
      void reload();
    },
    reload,
    setStatus,
    async act(item, action, open) {
      if (action.url) {
        try {
          await open(action.url);
        } catch (err) {
          // The host's opener rejects with its own text; anything else is the fixed line.
          set({ error: typeof err === 'string' && err !== '' ? err : errorText(err) });
          return;
        }
      }
      if (action.status) await setStatus(item.id, action.status);
    },
    close() {
      closed = true;
      latest++;
      if (timer !== null) stop(timer);
      timer = null;
      listeners.clear();
    },
  };
}
