// The business page: the owner's leads, reports and content approvals, sorted and counted, with
// the actions that reach a lead. The state lives in the inbox module's page controller.
import {
  ApprovalRow,
  LeadRow,
  ReportRow,
  type ApprovalCardSlot,
} from '../business/views/InboxRows';
import { usePageController } from '../business/views/usePageController';
import '../business/views/business.css';
import {
  createInboxPage,
  INBOX_TABS,
  pillCounts,
  shownItems,
  type InboxPageApi,
  type InboxPageDeps,
} from '../business/inbox';
import { ComingSoonCard, EmptyState, PageHead, Panel, Pill, SubTabs } from '../widgets';

export const BUSINESS_LABEL = 'BUSINESS';
export const BUSINESS_TITLE = 'ব্যবসা';
export const BUSINESS_TEXT =
  'n8n যে লিড আর দোকানের সুযোগ খুঁজে পায়, AI নম্বর দিয়ে এখানে সাজিয়ে রাখে। Orvo-কে জিজ্ঞেস করলেও বলবে।';
export const PILL_NEW = 'নতুন ';
export const PILL_HOT = 'গরম ';
export const PILL_APPROVALS = 'অনুমোদনের অপেক্ষায় ';
export const LOADING = 'লোড হচ্ছে…';
export const EMPTY_TITLE = 'এখনো কোনো লিড নেই';
export const EMPTY_TEXT =
  'n8n-এর লিড workflow চালু হলে ওয়েবসাইটের ফর্ম আর OrvoShop থেকে নিজে থেকে এখানে আসবে।';
export const MORE_SOURCES_TITLE = 'আরও লিডের উৎস';
export const MORE_SOURCES = [
  'Facebook পেজের মেসেজ ও কমেন্ট, Lead Ads ফর্ম',
  'Meta Ad Library: যারা বিজ্ঞাপন চালায়',
  'Google Maps: ওয়েবসাইট নেই এমন ব্যবসা',
  'নিজে থেকে SMS/WhatsApp ফলো-আপ',
];

export interface BusinessPageProps {
  api: InboxPageApi;
  /** The host's URL opener (dialler, WhatsApp, post links). */
  openUrl: (url: string) => unknown;
  /** The content studio's approval card, once it is part of the program. */
  approvalCard?: ApprovalCardSlot;
  /** Timers of the refresh; the page's own by default. */
  timers?: Pick<InboxPageDeps, 'setInterval' | 'clearInterval'>;
}

export function BusinessPage({ api, openUrl, approvalCard, timers }: BusinessPageProps) {
  const [state, page] = usePageController(
    () => createInboxPage({ api, ...timers }),
    (p) => p.open(),
  );
  const items = state?.items ?? null;
  const counts = pillCounts(items ?? []);
  // The "won" tab filters the read list: with no won lead it is empty though the read is not.
  const shown = items === null ? null : shownItems(items, state?.tab ?? 'open');
  const reload = () => void page?.reload();

  return (
    <div className="stack business-page">
      <PageHead
        label={BUSINESS_LABEL}
        title={BUSINESS_TITLE}
        text={BUSINESS_TEXT}
        right={
          <div className="page-pills">
            <Pill tone="on" dot lit>
              {PILL_NEW + counts.fresh}
            </Pill>
            <Pill tone="bad" dot>
              {PILL_HOT + counts.hot}
            </Pill>
            {counts.approvals > 0 && (
              <Pill tone="warn" dot>
                {PILL_APPROVALS + counts.approvals}
              </Pill>
            )}
          </div>
        }
      />
      <SubTabs
        items={INBOX_TABS}
        current={state?.tab ?? 'open'}
        onSelect={(tab) => page?.setTab(tab)}
      />
      {state?.error ? (
        <p className="page-error" role="alert">
          {state.error}
        </p>
      ) : null}
      <Panel title="INBOX" subtitle="লিড ও সুযোগ" tone="amber" icon="business">
        {shown === null ? (
          <div className="inbox-loading">{LOADING}</div>
        ) : shown.length === 0 ? (
          <EmptyState icon="business" title={EMPTY_TITLE} text={EMPTY_TEXT} />
        ) : (
          <div className="inbox-list">
            {shown.map((item) =>
              item.kind === 'report' ? (
                <ReportRow
                  key={item.id}
                  item={item}
                  markRead={() => void page?.setStatus(item.id, 'done')}
                />
              ) : item.kind === 'approval' ? (
                <ApprovalRow key={item.id} item={item} card={approvalCard} done={reload} />
              ) : (
                <LeadRow
                  key={item.id}
                  item={item}
                  act={(action) => void page?.act(item, action, openUrl)}
                />
              ),
            )}
          </div>
        )}
      </Panel>
      <ComingSoonCard title={MORE_SOURCES_TITLE} points={MORE_SOURCES} />
    </div>
  );
}
