// The one place where the stage chooses what to show for a page id. A page that is built adds
// one line to PAGES with its own props taken from the context; the rest show a placeholder.
import type { ReactNode } from 'react';
import { EmptyState, Panel } from '../../widgets';
import { openUrl } from '../../host/opener';
import { answerSpeaker } from '../../business/views/speakAnswer';
import { ApprovalCard } from '../../content/views/ApprovalCard';
import { BusinessPage } from '../BusinessPage';
import { ContentStudioPage } from '../ContentStudioPage';
import { IntegrationsPage } from '../IntegrationsPage';
import { ManagerPage } from '../ManagerPage';
import { WorkflowPage } from '../WorkflowPage';
import { devicesStage } from '../devices/stage';
import { settingsStage } from '../settings/stage';
import { startStage } from '../start/stage';
import type { PageContext, PageId } from './pageContract';
import { PAGE_PENDING_TITLE } from './texts';

type PageRender = (ctx: PageContext) => ReactNode;

const openInBrowser = (url: string): void => void openUrl(url).catch(() => undefined);

const PAGES: Partial<Record<PageId, PageRender>> = {
  start: startStage,
  settings: settingsStage,
  devices: devicesStage,
  content: (ctx) => (
    <ContentStudioPage
      api={ctx.api}
      openUrl={openInBrowser}
      openIntegrations={(card) => ctx.actions.openIntegrations(card)}
    />
  ),
  integrations: (ctx) => (
    <IntegrationsPage
      api={ctx.api}
      owner={ctx.owner}
      automations={ctx.automations}
      onAutomationsChanged={ctx.actions.automationsChanged}
      openUrl={openInBrowser}
      focus={ctx.integrationsCard}
    />
  ),
  business: (ctx) => (
    <BusinessPage
      api={ctx.api}
      openUrl={openUrl}
      approvalCard={(approval, done) => (
        <ApprovalCard api={ctx.api} approval={approval} onDone={done} openUrl={openInBrowser} />
      )}
    />
  ),
  manager: (ctx) => <ManagerPage api={ctx.api} speak={answerSpeaker(ctx.api, ctx.profile.voice)} />,
  workflow: (ctx) => (
    <WorkflowPage
      api={ctx.api}
      automations={ctx.automations}
      pcControl={ctx.profile.pcControl === true}
      cameraOn={ctx.profile.cameraOn === true}
      liveCall={ctx.liveCall}
      codeTasks={ctx.codeTasks.length}
      actionText={ctx.actionText}
      notes={Array.isArray(ctx.profile.notes) ? ctx.profile.notes.length : 0}
      go={ctx.actions.go}
      toggle={ctx.actions.toggle}
    />
  ),
};

/** Pages the main screen draws itself (the command page, settings until its tabs exist). */
export type OwnPages = Partial<Record<PageId, ReactNode>>;

/** Built pages draw their own page head; the stage heads only the placeholders. */
export const pageHasHead = (page: PageId): boolean => PAGES[page] !== undefined;

export function stagePage(page: PageId, ctx: PageContext, own: OwnPages): ReactNode {
  const render = PAGES[page];
  if (render) return render(ctx);
  if (own[page] !== undefined) return own[page];
  return <PagePlaceholder />;
}

export function PagePlaceholder() {
  return (
    <Panel>
      <EmptyState title={PAGE_PENDING_TITLE} />
    </Panel>
  );
}
