// The one place where the stage chooses what to show for a page id. A page that is built adds
// one line to PAGES with its own props taken from the context; the rest show a placeholder.
import type { ReactNode } from 'react';
import { EmptyState, Panel } from '../../widgets';
import type { PageContext, PageId } from './pageContract';
import { PAGE_PENDING_TITLE } from './texts';

type PageRender = (ctx: PageContext) => ReactNode;

const PAGES: Partial<Record<PageId, PageRender>> = {};

/** Pages the main screen draws itself (the command page, settings until its tabs exist). */
export type OwnPages = Partial<Record<PageId, ReactNode>>;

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
