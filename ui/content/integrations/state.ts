// The integrations page's rules: each card's state from the key status, the Drive state and
// the automation count; the progress pill; the search; and what the key form sends.
import { isRecord, str, type Rec } from '../values';
import { CARDS, CATEGORIES, type Category, type IntegrationCard } from './catalogue';
import { toBanglaDigits } from '../../widgets/locale';

export type CardState = 'connected' | 'server' | 'missing';

export const STATE_LABELS: Readonly<Record<CardState, string>> = {
  connected: 'যুক্ত ✓',
  server: 'সার্ভারে বসানো',
  missing: 'যুক্ত নয়',
};

export interface KeyState {
  set: boolean;
  source: 'server' | 'app' | '';
  last4: string;
}

export interface ProviderKeys extends KeyState {
  fields: Record<string, KeyState>;
}

function keyStateOf(v: unknown): KeyState {
  const r = isRecord(v) ? v : {};
  const source = r.source === 'server' || r.source === 'app' ? r.source : '';
  return { set: r.set === true, source, last4: str(r.last4) };
}

/** A provider's status from the key-status map; an unknown provider counts as not set. */
export function providerKeys(status: Rec, provider: string): ProviderKeys {
  const r = isRecord(status[provider]) ? (status[provider] as Rec) : {};
  const fields: Record<string, KeyState> = {};
  if (isRecord(r.fields)) {
    for (const [id, f] of Object.entries(r.fields)) fields[id] = keyStateOf(f);
  }
  return { ...keyStateOf(r), fields };
}

export interface PageFacts {
  keys: Rec;
  driveOk: boolean;
  automations: number;
}

export function cardState(card: IntegrationCard, facts: PageFacts): CardState {
  if (card.id === 'lead_webhook') return 'server';
  if (card.id === 'drive') return facts.driveOk ? 'connected' : 'missing';
  if (card.id === 'n8n') return facts.automations > 0 ? 'connected' : 'missing';
  if (!card.provider) return 'missing';
  const k = providerKeys(facts.keys, card.provider);
  if (!k.set) return 'missing';
  return k.source === 'app' ? 'connected' : 'server';
}

/** The state chip's text; a connected n8n card counts its workflows. */
export function chipText(card: IntegrationCard, state: CardState, automations: number): string {
  if (card.id === 'n8n' && state === 'connected') {
    return `${toBanglaDigits(String(automations))}টা workflow ✓`;
  }
  return STATE_LABELS[state];
}

export function pillText(total: number, done: number): string {
  return `${toBanglaDigits(String(total))}টার মধ্যে ${toBanglaDigits(String(done))}টা যুক্ত`;
}

/** The cards an account sees: all for the owner, only n8n for anyone else. */
export const visibleCards = (owner: boolean): readonly IntegrationCard[] =>
  owner ? CARDS : CARDS.filter((c) => c.id === 'n8n');

function searchText(card: IntegrationCard): string {
  const category = CATEGORIES.find((c) => c.id === card.category)?.title ?? '';
  return [card.name, card.use, card.keywords, category, card.console].join(' ').toLowerCase();
}

/** Cards that hold every word of the query. */
export function searchCards(cards: readonly IntegrationCard[], query: string): IntegrationCard[] {
  const words = query
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w !== '');
  return cards.filter((c) => {
    const text = searchText(c);
    return words.every((w) => text.includes(w));
  });
}

/** Categories in order, each with its remaining cards; empty categories are left out. */
export function groupCards(
  cards: readonly IntegrationCard[],
): { category: Category; cards: IntegrationCard[] }[] {
  return CATEGORIES.map((category) => ({
    category,
    cards: cards.filter((c) => c.category === category.id),
  })).filter((g) => g.cards.length > 0);
}

export const noMatchText = (query: string): string => `"${query}" নামে কিছু পাওয়া যায়নি।`;

// ---- key form ----

/** The non-blank inputs, trimmed; nothing when every input is blank. */
export function keyValues(inputs: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [id, v] of Object.entries(inputs)) if (v.trim() !== '') out[id] = v.trim();
  return out;
}

/** The label after a field: "সেভ করা …{last4}" for an app key, "সার্ভারে আছে" for a server key. */
export function fieldStatus(card: IntegrationCard, keys: ProviderKeys, fieldId: string): string {
  const k = card.fields.length > 1 ? keys.fields[fieldId] : keys;
  if (!k?.set) return '';
  return k.source === 'app' ? `সেভ করা …${k.last4}` : 'সার্ভারে আছে';
}

/** Deleting is for keys saved from the app; a server key cannot be removed here. */
export function hasAppKey(keys: ProviderKeys): boolean {
  if (keys.set && keys.source === 'app') return true;
  return Object.values(keys.fields).some((f) => f.set && f.source === 'app');
}

/** Whether any key of the provider is set (testing and voice lists need one). */
export function anyKeySet(keys: ProviderKeys): boolean {
  return keys.set || Object.values(keys.fields).some((f) => f.set);
}

export const KEYS_SAVED = 'সেভ হয়েছে ✓ (আর দেখা যাবে না, শুধু শেষ ৪ অক্ষর)। এবার "পরীক্ষা করো" চাপুন।';
export const KEYS_DELETED = 'মুছে ফেলা হয়েছে';
export const KEYS_MISSING_OP = 'সার্ভার আপডেট হলে কাজ করবে।';
export const KEYS_STATUS_404 =
  'সার্ভার আপডেট হলে এখান থেকে চাবি বসানো যাবে (এখন Coolify-তে বসানো চাবিগুলোই চলছে)।';
