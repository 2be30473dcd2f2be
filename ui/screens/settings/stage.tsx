// The settings page as the main screen's stage shows it, built from the page context.
import type { PageContext } from '../main/pageContract';
import { SettingsPage } from './SettingsPage';

export const settingsStage = (ctx: PageContext) => (
  <SettingsPage
    api={ctx.api}
    profile={ctx.profile}
    changeProfile={ctx.actions.changeProfile}
    tab={ctx.settingsTab}
    owner={ctx.owner}
    clearConversation={ctx.actions.clearConversation}
    signOut={ctx.actions.signOut}
    openIntegrations={ctx.actions.openIntegrations}
  />
);
