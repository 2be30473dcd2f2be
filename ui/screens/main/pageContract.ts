// What the main screen hands to the pages in its stage. Every page is a component with its own
// props; the main screen builds them from this context, so a page never reaches into the
// screen's state and the screen never knows a page's internals.
import type { ApiClient, Automation } from '../../backend/api';
import type { Profile } from '../../backend/storage';

/** The pages of the rail, in rail order (settings sits apart at the bottom). */
export const PAGE_IDS = [
  'start',
  'command',
  'workflow',
  'content',
  'integrations',
  'manager',
  'business',
  'devices',
  'settings',
] as const;
export type PageId = (typeof PAGE_IDS)[number];

/** Pages only an owner account sees. */
export const OWNER_PAGES: ReadonlySet<PageId> = new Set<PageId>([
  'workflow',
  'content',
  'manager',
  'business',
]);

export type SettingsTab = 'general' | 'voice' | 'account';

/** The actions the main screen offers its pages. */
export interface MainActions {
  /** Puts an example sentence into the console input, focused, caret at the end. */
  say(text: string): void;
  /**
   * A go target: "devices"; "settings:voice" (or "settings:{tab}"); "integrations:{card}";
   * or a page id. Anything else opens the settings page on its voice tab.
   */
  go(target: string): void;
  openPage(page: PageId): void;
  openSettings(tab?: SettingsTab): void;
  /** Opens the integrations page focused on a card (none: no focus). */
  openIntegrations(card?: string): void;
  /** Empties the conversation and its stored copy. */
  clearConversation(): void;
  /** Changes the profile record; the main screen saves it at once. */
  changeProfile(change: Partial<Profile>): void;
  /** Flips a profile switch (`pcControl`, `cameraOn`). */
  toggle(key: 'pcControl' | 'cameraOn'): void;
  /** The automation list changed (added, removed): reload it. */
  automationsChanged(): void;
  signOut(): void;
}

/** Everything a page may read from the main screen. */
export interface PageContext {
  api: ApiClient;
  owner: boolean;
  profile: Profile;
  automations: readonly Automation[];
  /** The settings tab to open when the settings page shows. */
  settingsTab: SettingsTab;
  /** The integrations card to focus, cleared whenever another page is chosen. */
  integrationsCard: string | null;
  /** Whether a live call runs, and the running coding tasks, for the workflow map. */
  liveCall: boolean;
  codeTasks: readonly { task: string; started: number }[];
  actionText: string;
  actions: MainActions;
}
