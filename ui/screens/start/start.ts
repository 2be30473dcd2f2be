// The start page's data and rules: the example groups, the setup checklist's texts and rows,
// the pill and the roadmap. Kept free of React so the rules can be checked as tables.
import type { ApiClient, InboxItem } from '../../backend/api';
import { TEXT_NETWORK_SHORT, isApiError } from '../../backend/errors';
import { latestBrief } from '../../business/inbox';
import { cardForKey } from '../../content/cards';
import type { IconName } from '../../widgets';
import { formatCount } from '../../widgets/locale';

export const START_LABEL = 'START';
export const START_TITLE = 'শুরু';
export const START_TEXT =
  'Orvo কী কী পারে, আপনার কী করা বাকি, আর এরপর কী হবে। উদাহরণে চাপ দিলে কথাটা ডান পাশের ঘরে বসবে।';
export const ALL_DONE = 'সব ঠিক আছে';
export const SAY_TOOLTIP = 'চাপ দিলে কথাটা কমান্ডের ঘরে বসবে';
export const OPEN_TEXT = 'খুলুন';
export const STATUS_LOADING = 'দেখছি…';
export const STATUS_NO_ENDPOINT = 'সার্ভারের কী-গুলোর অবস্থা সার্ভার আপডেট হলে দেখা যাবে।';

/** "বাকি {n}টা" (Bangla digits) while something is left, else the all-done text. */
export function pillText(pending: number): string {
  return pending > 0 ? `বাকি ${formatCount(pending)}টা` : ALL_DONE;
}

export type GroupColour = 'blue' | 'violet' | 'amber' | 'cyan';

export type ExampleItem =
  { kind: 'say'; text: string } | { kind: 'info'; text: string; target: string };

export interface ExampleGroup {
  id: string;
  title: string;
  icon: IconName;
  colour: GroupColour;
  ownerOnly: boolean;
  items: readonly ExampleItem[];
  note?: string;
}

const say = (text: string): ExampleItem => ({ kind: 'say', text });

export const EXAMPLE_GROUPS: readonly ExampleGroup[] = [
  {
    id: 'pc',
    title: 'পিসি চালানো',
    icon: 'monitor',
    colour: 'blue',
    ownerOnly: false,
    items: [
      say('ক্রোম খুলে ইউটিউবে নাশিদ চালাও'),
      say('ডাউনলোডস ফোল্ডারে আজকের পিডিএফ খোঁজো'),
      say('নোটপ্যাড খুলে লেখো: কাল সকাল ১০টায় মিটিং'),
    ],
    note: 'পিসি কন্ট্রোল চালু থাকতে হবে',
  },
  {
    id: 'content',
    title: 'কনটেন্ট',
    icon: 'studio',
    colour: 'violet',
    ownerOnly: true,
    items: [
      say('নতুন ব্র্যান্ড বানাও: রান্নার চ্যানেল, নাম …, আয়ের চ্যানেল, ইউটিউব @…'),
      say('এই ব্র্যান্ডের জন্য ৫টা আইডিয়া দাও'),
      say('ভিডিওটা বানাও আর যাচাই করো'),
      say('ভিডিওটা পোস্ট করো'),
    ],
  },
  {
    id: 'business',
    title: 'ব্যবসা',
    icon: 'business',
    colour: 'amber',
    ownerOnly: true,
    items: [say('নতুন লিড কী আছে?'), say('আজকের সবচেয়ে গরম লিড কোনটা?')],
  },
  {
    id: 'auto',
    title: 'অটোমেশন',
    icon: 'automation',
    colour: 'amber',
    ownerOnly: false,
    items: [say('আজকের অর্ডার রিপোর্ট চালাও')],
  },
  {
    id: 'voice',
    title: 'কণ্ঠ',
    icon: 'mic',
    colour: 'cyan',
    ownerOnly: false,
    items: [
      { kind: 'info', text: 'হাত ছাড়া: "Hey Orvo" বলে ডাকুন, তারপর কাজ বলুন', target: 'devices' },
      {
        kind: 'info',
        text: 'কণ্ঠ শেখান: তখন শুধু আপনার কণ্ঠে সাড়া দেবে',
        target: 'settings:voice',
      },
    ],
  },
];

export const visibleGroups = (owner: boolean): ExampleGroup[] =>
  EXAMPLE_GROUPS.filter((g) => owner || !g.ownerOnly);

/** Title and what to do, by checklist key. */
export const CHECKLIST_TEXTS: Readonly<Record<string, { title: string; todo: string }>> = {
  gemini: {
    title: 'AI-র চাবি (Gemini)',
    todo: 'ইন্টিগ্রেশন পাতায় Gemini-র চাবি বসান, আর Google-এ বিলিং চালু রাখুন',
  },
  meta: {
    title: 'Facebook / Instagram',
    todo: 'ইন্টিগ্রেশন পাতায় Meta অ্যাপের App ID আর App Secret বসান',
  },
  google: {
    title: 'YouTube + Drive',
    todo: 'ইন্টিগ্রেশন পাতায় Google অ্যাপের Client ID আর Client Secret বসান',
  },
  tiktok: {
    title: 'TikTok',
    todo: 'ইন্টিগ্রেশন পাতায় TikTok অ্যাপের Client key আর Client secret বসান',
  },
  voiceover: {
    title: 'ভিডিওর কণ্ঠ',
    todo: 'ইন্টিগ্রেশন পাতায় ElevenLabs বা Cartesia-র চাবি বসান (ঐচ্ছিক)',
  },
  render: {
    title: 'ভিডিও বানানোর সার্ভার',
    todo: 'orvo-render সার্ভার চালু আর তার কী বসানো থাকতে হবে — গাইড: docs/OWNER_SETUP_BN.md',
  },
  brands: { title: 'অন্তত একটা ব্র্যান্ড', todo: 'Orvo-কে বলুন: "নতুন ব্র্যান্ড বানাও: …"' },
  channels: {
    title: 'অন্তত একটা চ্যানেল যুক্ত',
    todo: 'কনটেন্ট পাতায় ব্র্যান্ডের নিচে "যুক্ত করো" চাপুন',
  },
  drive: {
    title: 'Google Drive (লোগো, ছবি, ফুটেজ)',
    todo: 'ইন্টিগ্রেশন পাতায় "Google Drive যুক্ত করো" চাপুন, তারপর ব্র্যান্ডে Drive ফোল্ডারের লিংক দিন — গাইড: docs/OWNER_SETUP_BN.md',
  },
  voiceprint: { title: 'Orvo আপনার কণ্ঠ চেনে', todo: 'সেটিংস → কণ্ঠ ও মাইক → কণ্ঠ শেখান' },
  pc: { title: 'পিসি কন্ট্রোল চালু', todo: 'ডিভাইস পাতায় "পিসি কন্ট্রোল" চালু করুন' },
};

export const ROADMAP: readonly string[] = [
  'চাবি বসানো — বাম পাশের "ইন্টিগ্রেশন" পাতায় বাকি চাবিগুলো একবার বসান (Coolify-তে বসানো চাবিও চলে)।',
  'চ্যানেল যুক্ত — কনটেন্ট পাতায় প্রতিটা ব্র্যান্ডের Facebook, Instagram, TikTok, YouTube-এ "যুক্ত করো" চাপুন।',
  'ব্র্যান্ড বলে দিন — এরপর Orvo নিজে ভিডিও বানাবে, যাচাই করবে, আপনার "হ্যাঁ" পেলে পোস্ট করবে।',
];
export const ROADMAP_NUMBERS = ['১', '২', '৩'];

/** A backend checklist item as the backend sends it. */
export interface SetupItem {
  key: string | string[];
  ok: boolean;
  note?: string;
}

export interface ChecklistRow {
  /** React key and test handle: the item's key, or its names joined. */
  id: string;
  title: string;
  /** Shown only while the row is not done; absent for keys without a text entry. */
  todo?: string;
  ok: boolean;
  note?: string;
  target?: string;
}

const keyName = (key: string | string[]): string => (Array.isArray(key) ? key.join(', ') : key);

/** One backend row, given the integrations card its key names as its target. */
export function backendRow(item: SetupItem): ChecklistRow {
  const id = keyName(item.key);
  const texts = typeof item.key === 'string' ? CHECKLIST_TEXTS[item.key] : undefined;
  const card = cardForKey(item.key);
  const row: ChecklistRow = { id, title: texts?.title ?? id, ok: item.ok };
  if (texts) row.todo = texts.todo;
  if (item.note) row.note = item.note;
  if (card) row.target = 'integrations:' + card;
  return row;
}

/**
 * The backend's items as the page can use them: anything that is not a list gives none, and
 * entries without a usable key are dropped (a text or a list of texts; `ok` must be true to
 * count as done).
 */
export function setupItems(reply: unknown): SetupItem[] {
  const items = (reply as { items?: unknown } | null)?.items;
  if (!Array.isArray(items)) return [];
  const out: SetupItem[] = [];
  for (const raw of items) {
    if (typeof raw !== 'object' || raw === null) continue;
    const r = raw as Record<string, unknown>;
    const key = r.key;
    const usable =
      (typeof key === 'string' && key !== '') ||
      (Array.isArray(key) && key.length > 0 && key.every((k) => typeof k === 'string'));
    if (!usable) continue;
    const item: SetupItem = { key: key as string | string[], ok: r.ok === true };
    if (typeof r.note === 'string' && r.note !== '') item.note = r.note;
    out.push(item);
  }
  return out;
}

export interface LocalFacts {
  /** A voiceprint record is stored. */
  voiceprint: boolean;
  /** The profile's PC control is on. */
  pc: boolean;
}

function localRow(key: 'voiceprint' | 'pc', ok: boolean, target: string): ChecklistRow {
  const { title, todo } = CHECKLIST_TEXTS[key];
  return { id: key, title, todo, ok, target };
}

/** The rows in order: the backend's, then the two local ones. */
export function checklistRows(items: readonly SetupItem[], local: LocalFacts): ChecklistRow[] {
  return [
    ...items.map(backendRow),
    localRow('voiceprint', local.voiceprint, 'settings:voice'),
    localRow('pc', local.pc, 'devices'),
  ];
}

export const pendingCount = (rows: readonly ChecklistRow[]): number =>
  rows.filter((r) => !r.ok).length;

/** How reading the checklist went. */
export type ChecklistStatus =
  | { state: 'loading' }
  | { state: 'ready'; items: SetupItem[] }
  | { state: 'missing' }
  | { state: 'failed'; text: string };

/** Reads the setup checklist once; never throws. */
export async function readChecklist(api: Pick<ApiClient, 'setupStatus'>): Promise<ChecklistStatus> {
  try {
    return { state: 'ready', items: setupItems(await api.setupStatus()) };
  } catch (err) {
    if (isApiError(err)) {
      return err.status === 404 ? { state: 'missing' } : { state: 'failed', text: err.message };
    }
    return { state: 'failed', text: TEXT_NETWORK_SHORT };
  }
}

export const BRIEF_LIMIT = 40;

export interface Brief {
  title: string;
  text: string;
  next: string;
}

/** Today's brief from the newest inbox items, or null (also when the read fails). */
export async function readBrief(
  api: Pick<ApiClient, 'inbox'>,
  now: () => number = Date.now,
): Promise<Brief | null> {
  let items: InboxItem[];
  try {
    items = await api.inbox({ limit: BRIEF_LIMIT });
  } catch {
    return null;
  }
  const brief = latestBrief(Array.isArray(items) ? items : [], now());
  if (!brief) return null;
  const data = brief.data as { text?: unknown } | null | undefined;
  const text = typeof data?.text === 'string' ? data.text : (brief.reason ?? '');
  return {
    title: typeof brief.title === 'string' ? brief.title : '',
    text: typeof text === 'string' ? text : '',
    next: typeof brief.next_step === 'string' ? brief.next_step : '',
  };
}
