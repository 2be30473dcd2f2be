// The business and content pages as the main screen's stage shows them, built from the page
// context (one chunk, loaded after the command page).
import { openUrl } from '../../host/opener';
import { answerSpeaker } from '../../business/views/speakAnswer';
import { ApprovalCard } from '../../content/views/ApprovalCard';
import { BusinessPage } from '../BusinessPage';
import { ContentStudioPage } from '../ContentStudioPage';
import { IntegrationsPage } from '../IntegrationsPage';
import { ManagerPage } from '../ManagerPage';
import { WorkflowPage } from '../WorkflowPage';
import type { PageContext } from './pageContract';

const openInBrowser = (url: string): void => void openUrl(url).catch(() => undefined);

export const ContentStage = ({ ctx }: { ctx: PageContext }) => (
  <ContentStudioPage
    api={ctx.api}
    openUrl={openInBrowser}
    openIntegrations={(card) => ctx.actions.openIntegrations(card)}
  />
);

export const IntegrationsStage = ({ ctx }: { ctx: PageContext }) => (
  <IntegrationsPage
    api={ctx.api}
    owner={ctx.owner}
    automations={ctx.automations}
    onAutomationsChanged={ctx.actions.automationsChanged}
    openUrl={openInBrowser}
    focus={ctx.integrationsCard}
  />
);

export const BusinessStage = ({ ctx }: { ctx: PageContext }) => (
  <BusinessPage
    api={ctx.api}
    openUrl={openUrl}
    approvalCard={(approval, done) => (
      <ApprovalCard api={ctx.api} approval={approval} onDone={done} openUrl={openInBrowser} />
    )}
  />
);

export const ManagerStage = ({ ctx }: { ctx: PageContext }) => (
  <ManagerPage api={ctx.api} speak={answerSpeaker(ctx.api, ctx.profile.voice)} />
);

export const WorkflowStage = ({ ctx }: { ctx: PageContext }) => (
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
);
