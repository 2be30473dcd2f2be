// The one place where the stage chooses what to show for a page id. A page that is built adds
// one line to PAGES with its own props taken from the context; the rest show a placeholder.
// Every page is its own chunk: the signed-in screen opens on the command page, so the others
// load after it takes input (preloadPages) and never stand between the start and the input.
import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';
import { EmptyState, Panel } from '../../widgets';
import type { PageContext, PageId } from './pageContract';
import { PAGE_PENDING_TITLE } from './texts';

/** A page drawn by a function of the context, as a component of it. */
const stage =
  (draw: (ctx: PageContext) => ReactNode): ComponentType<{ ctx: PageContext }> =>
  ({ ctx }) =>
    draw(ctx);

type PageModule = () => Promise<{ default: ComponentType<{ ctx: PageContext }> }>;

const MODULES: Partial<Record<PageId, PageModule>> = {
  start: () => import('../start/stage').then((m) => ({ default: stage(m.startStage) })),
  settings: () => import('../settings/stage').then((m) => ({ default: stage(m.settingsStage) })),
  devices: () => import('../devices/stage').then((m) => ({ default: stage(m.devicesStage) })),
  content: () => import('./pageStages').then((m) => ({ default: m.ContentStage })),
  integrations: () => import('./pageStages').then((m) => ({ default: m.IntegrationsStage })),
  business: () => import('./pageStages').then((m) => ({ default: m.BusinessStage })),
  manager: () => import('./pageStages').then((m) => ({ default: m.ManagerStage })),
  workflow: () => import('./pageStages').then((m) => ({ default: m.WorkflowStage })),
};

const PAGES: Partial<Record<PageId, ComponentType<{ ctx: PageContext }>>> = Object.fromEntries(
  Object.entries(MODULES).map(([id, load]) => [id, lazy(load)]),
);

/** Fetches every page's code in the background, so a later page opens without a wait. */
export function preloadPages(): void {
  for (const load of Object.values(MODULES)) void load().catch(() => undefined);
}

/** Pages the main screen draws itself (the command page, settings until its tabs exist). */
export type OwnPages = Partial<Record<PageId, ReactNode>>;

/** Built pages draw their own page head; the stage heads only the placeholders. */
export const pageHasHead = (page: PageId): boolean => PAGES[page] !== undefined;

export function stagePage(page: PageId, ctx: PageContext, own: OwnPages): ReactNode {
  const Page = PAGES[page];
  if (Page)
    return (
      <Suspense fallback={<div className="stage-loading" aria-busy="true" />}>
        <Page ctx={ctx} />
      </Suspense>
    );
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
