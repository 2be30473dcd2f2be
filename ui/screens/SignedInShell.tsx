// The signed-in frame: the navigation rail and a stage. The full main screen replaces the
// stage's contents page by page; until then the pages say they are on their way, and the
// settings page already carries the account controls (PIN change and sign-out).
import { useState, type ReactNode } from 'react';
import { Button, EmptyState, Icon, PageHead, Panel, type IconName } from '../widgets';
import { PinChange } from './login/PinChange';
import { MicPicker } from './MicPicker';
import { VersionLine } from '../update';

export const SIGN_OUT_TEXT = 'লগআউট';
export const LOGO_TOOLTIP = 'Orvo Agent';
export const PAGE_PENDING_TITLE = 'এই পাতা তৈরি হচ্ছে';

export type ShellPageId = 'start' | 'command' | 'integrations' | 'devices' | 'settings';

interface RailItem {
  id: ShellPageId;
  label: string;
  icon: IconName;
}

// Owner-only pages join the rail once the main screen reads the owner flag.
const RAIL: readonly RailItem[] = [
  { id: 'start', label: 'শুরু', icon: 'dashboard' },
  { id: 'command', label: 'কমান্ড', icon: 'assistant' },
  { id: 'integrations', label: 'ইন্টিগ্রেশন', icon: 'plug' },
  { id: 'devices', label: 'ডিভাইস', icon: 'devices' },
];
const SETTINGS: RailItem = { id: 'settings', label: 'সেটিংস', icon: 'settings' };

export interface SignedInShellProps {
  api: { setPin(pin: string): Promise<unknown> };
  onSignOut: () => void;
  /** The command page's console, once the conversation runs. */
  command?: ReactNode;
}

export function SignedInShell({ api, onSignOut, command }: SignedInShellProps) {
  const [page, setPage] = useState<ShellPageId>('command');
  const railButton = (item: RailItem) => (
    <button
      key={item.id}
      type="button"
      className="rail-btn"
      aria-current={page === item.id ? 'page' : undefined}
      onClick={() => setPage(item.id)}
    >
      <Icon name={item.icon} size={20} />
      <span>{item.label}</span>
    </button>
  );
  const current = [...RAIL, SETTINGS].find((i) => i.id === page) ?? SETTINGS;

  return (
    <div className="shell" data-testid="signed-in">
      <nav className="rail" aria-label="Orvo">
        <div className="rail-logo" title={LOGO_TOOLTIP}>
          <Icon name="spark" size={24} />
        </div>
        {RAIL.map(railButton)}
        <div className="rail-spacer" />
        {railButton(SETTINGS)}
      </nav>
      <main className="stage">
        <PageHead label={current.id.toUpperCase()} title={current.label} />
        {page === 'settings' ? (
          <div className="stack">
            <Panel title="MICROPHONE" subtitle="মাইক" icon="mic">
              <MicPicker />
            </Panel>
            <Panel title="LOGIN" subtitle="PIN" icon="lock">
              <PinChange api={api} />
            </Panel>
            <Panel title="APP" subtitle="অ্যাকাউন্ট" icon="user">
              <VersionLine />
              <Button variant="danger" icon="logout" onClick={onSignOut}>
                {SIGN_OUT_TEXT}
              </Button>
            </Panel>
          </div>
        ) : page === 'command' && command ? (
          command
        ) : (
          <Panel>
            <EmptyState title={PAGE_PENDING_TITLE} />
          </Panel>
        )}
      </main>
    </div>
  );
}
