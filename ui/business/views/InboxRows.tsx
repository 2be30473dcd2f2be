// One row of the business inbox per kind: a lead with its action column, a report, and an
// approval whose body the content studio supplies. Texts from producers render as text only.
import type { ReactNode } from 'react';
import type { InboxItem } from '../../backend/api';
import type { ApprovalRecord } from '../../backend/approval';
import { approvalFromInboxItem } from '../../content/summaries';
import { Badge, Button, Icon, formatDateTime, type BadgeTone } from '../../widgets';
import {
  contactLine,
  leadActions,
  leadMessage,
  READ_LABEL,
  reportText,
  scoreClass,
  scoreOf,
  sourceLabel,
  statusLabel,
  timeOf,
  type LeadAction,
} from '../inbox';

export const REPORT_BADGE = 'রিপোর্ট';
export const NEW_BADGE = 'নতুন';
export const APPROVAL_TITLE = 'অনুমোদনের অপেক্ষায়';
export const APPROVAL_BADGE = 'কনটেন্ট';

/** The studio's card over an approval; `done` reloads the list. */
export type ApprovalCardSlot = (record: ApprovalRecord, done: () => void) => ReactNode;

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

function when(item: InboxItem): string {
  const ms = timeOf(item.created_at);
  return ms === null ? '' : formatDateTime(ms);
}

function NextStep({ item }: { item: InboxItem }) {
  const next = text(item.next_step);
  if (next.trim() === '') return null;
  return (
    <div className="inbox-next">
      <Icon name="spark" size={14} />
      <span>{next}</span>
    </div>
  );
}

const statusTone = (status: string): BadgeTone =>
  status === 'won' ? 'good' : status === 'new' ? 'warn' : 'neutral';

export function LeadRow({ item, act }: { item: InboxItem; act: (action: LeadAction) => void }) {
  const score = scoreOf(item);
  const contact = contactLine(item);
  const date = when(item);
  const reason = text(item.reason);
  const message = leadMessage(item);
  const dim = item.status === 'lost' || item.status === 'done';
  return (
    <div className={dim ? 'inbox-row lead dim' : 'inbox-row lead'} data-id={item.id}>
      <div className={`score-box ${scoreClass(score) ?? ''}`}>{score ?? '–'}</div>
      <div className="inbox-main">
        <div className="inbox-head">
          <span className="inbox-title">{text(item.title)}</span>
          <Badge>{sourceLabel(item.source)}</Badge>
          <Badge tone={statusTone(item.status)}>{statusLabel(item.status)}</Badge>
        </div>
        <div className="inbox-meta">{[contact, date].filter((t) => t !== '').join(' · ')}</div>
        <NextStep item={item} />
        {reason.trim() !== '' && <div className="inbox-reason">{reason}</div>}
        {message !== null && <div className="inbox-message">“{message}”</div>}
      </div>
      <div className="inbox-actions">
        {leadActions(item).map((a) => (
          <Button
            key={a.id}
            variant={a.id === 'won' ? 'primary' : a.id === 'lost' ? 'quiet' : 'ghost'}
            icon={a.id === 'call' ? 'phone' : undefined}
            onClick={() => act(a)}
          >
            {a.label}
          </Button>
        ))}
      </div>
    </div>
  );
}

export function ReportRow({ item, markRead }: { item: InboxItem; markRead: () => void }) {
  const body = reportText(item);
  return (
    <div className="inbox-row report" data-id={item.id}>
      <div className="score-box report">
        <Icon name="chart" size={20} />
      </div>
      <div className="inbox-main">
        <div className="inbox-head">
          <span className="inbox-title">{text(item.title)}</span>
          <Badge tone="violet">{REPORT_BADGE}</Badge>
          {item.status === 'new' && <Badge tone="warn">{NEW_BADGE}</Badge>}
        </div>
        <div className="inbox-meta">{when(item)}</div>
        {body !== '' && <div className="inbox-text">{body}</div>}
        <NextStep item={item} />
      </div>
      {item.status !== 'done' && (
        <div className="inbox-actions">
          <Button onClick={markRead}>{READ_LABEL}</Button>
        </div>
      )}
    </div>
  );
}

/** An approval, or nothing when the item carries none or it is done. */
export function ApprovalRow({
  item,
  card,
  done,
}: {
  item: InboxItem;
  card?: ApprovalCardSlot;
  done: () => void;
}) {
  const record = approvalFromInboxItem(item);
  if (record === null || item.status === 'done') return null;
  return (
    <div className="inbox-row approval" data-id={item.id}>
      <div className="score-box approval">
        <Icon name="studio" size={20} />
      </div>
      <div className="inbox-main">
        <div className="inbox-head">
          <span className="inbox-title">{APPROVAL_TITLE}</span>
          <Badge tone="warn">{APPROVAL_BADGE}</Badge>
        </div>
        {card ? (
          card(record, done)
        ) : (
          <div className="inbox-meta">
            {[record.brand, record.title].filter((t) => t !== '').join(' · ')}
          </div>
        )}
      </div>
    </div>
  );
}
