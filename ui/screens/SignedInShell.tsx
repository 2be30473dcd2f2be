// The bare signed-in frame, for a root started without the main screen (tests of the root and
// the login flow): the rail and a stage with the settings basics, nothing running behind it.
import { useState } from 'react';
import { EmptyState, PageHead, Panel } from '../widgets';
import { Rail } from './main/Frame';
import type { PageId } from './main/pageContract';
import { SettingsBasics } from './main/SettingsBasics';
import { PAGE_LABELS, PAGE_PENDING_TITLE } from './main/texts';

export { SIGN_OUT_TEXT } from './main/SettingsBasics';
export { LOGO_TOOLTIP, PAGE_PENDING_TITLE } from './main/texts';

export interface SignedInShellProps {
  api: { setPin(pin: string): Promise<unknown> };
  onSignOut: () => void;
}

export function SignedInShell({ api, onSignOut }: SignedInShellProps) {
  const [page, setPage] = useState<PageId>('command');
  return (
    <div className="shell" data-testid="signed-in">
      <Rail owner={false} page={page} onPage={setPage} />
      <main className="stage">
        <PageHead label={page.toUpperCase()} title={PAGE_LABELS[page]} />
        {page === 'settings' ? (
          <SettingsBasics api={api} signOut={onSignOut} />
        ) : (
          <Panel>
            <EmptyState title={PAGE_PENDING_TITLE} />
          </Panel>
        )}
      </main>
    </div>
  );
}
