// Where a page's "go" target leads: a page, a settings tab, or integrations at a card.
import { PAGE_IDS, type PageId, type SettingsTab } from './pageContract';

export type GoPlace =
  | { page: 'settings'; tab: SettingsTab }
  | { page: 'integrations'; card: string | null }
  | { page: Exclude<PageId, 'settings' | 'integrations'> };

const TABS: readonly SettingsTab[] = ['general', 'voice', 'account'];

export function goPlace(target: string): GoPlace {
  const colon = target.indexOf(':');
  const head = colon < 0 ? target : target.slice(0, colon);
  const rest = colon < 0 ? null : target.slice(colon + 1);
  if (head === 'settings') {
    if (rest === null) return { page: 'settings', tab: 'general' };
    return { page: 'settings', tab: TABS.find((t) => t === rest) ?? 'voice' };
  }
  if (head === 'integrations') return { page: 'integrations', card: rest || null };
  if (rest === null && (PAGE_IDS as readonly string[]).includes(head)) {
    return { page: head as Exclude<PageId, 'settings' | 'integrations'> };
  }
  return { page: 'settings', tab: 'voice' };
}
