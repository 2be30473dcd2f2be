// The frame around the stage: the navigation rail and the top bar.
import { greeting } from '../../live/main/state';
import { Icon, Pill } from '../../widgets';
import { OWNER_PAGES, PAGE_IDS, type PageId } from './pageContract';
import {
  BRAND_LABEL,
  LOGO_TOOLTIP,
  ONLINE_PILL,
  PAGE_ICONS,
  PAGE_LABELS,
  PC_CONTROL_PILL,
} from './texts';

/** The rail's pages for this account, in rail order, settings last. */
export function railPages(owner: boolean): PageId[] {
  return PAGE_IDS.filter((p) => owner || !OWNER_PAGES.has(p));
}

export interface RailProps {
  owner: boolean;
  page: PageId;
  onPage(page: PageId): void;
}

export function Rail({ owner, page, onPage }: RailProps) {
  const button = (id: PageId) => (
    <button
      key={id}
      type="button"
      className="rail-btn"
      aria-current={page === id ? 'page' : undefined}
      aria-label={PAGE_LABELS[id]}
      title={PAGE_LABELS[id]}
      data-page={id}
      onClick={() => onPage(id)}
    >
      <Icon name={PAGE_ICONS[id]} size={20} />
      <span className="rail-label">{PAGE_LABELS[id]}</span>
    </button>
  );
  const pages = railPages(owner);
  return (
    <nav className="rail" aria-label="Orvo">
      <div className="rail-logo" title={LOGO_TOOLTIP}>
        <Icon name="spark" size={24} />
      </div>
      {pages.filter((p) => p !== 'settings').map(button)}
      <div className="rail-spacer" />
      {button('settings')}
    </nav>
  );
}

export interface TopBarProps {
  hour: number;
  userName: string;
  pcControl: boolean;
}

export function TopBar({ hour, userName, pcControl }: TopBarProps) {
  return (
    <header className="top-bar">
      <span className="top-greeting" data-testid="greeting">
        {greeting(hour, userName)}
      </span>
      <span className="top-brand">{BRAND_LABEL}</span>
      <span className="top-pills">
        <Pill tone={pcControl ? 'on' : 'plain'} dot lit={pcControl}>
          {PC_CONTROL_PILL}
        </Pill>
        <Pill tone="on" dot lit>
          {ONLINE_PILL}
        </Pill>
      </span>
    </header>
  );
}
