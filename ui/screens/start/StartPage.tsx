// The start page: what Orvo can do (examples that fill the console), what the owner still has
// to set up, today's brief and what comes next. The checklist and the brief are read once per
// opening; nothing refreshes while the page shows.
import { useEffect, useState, type CSSProperties } from 'react';
import type { ApiClient } from '../../backend/api';
import { Icon, PageHead, Panel, Pill } from '../../widgets';
import {
  OPEN_TEXT,
  ROADMAP,
  ROADMAP_NUMBERS,
  SAY_TOOLTIP,
  START_LABEL,
  START_TEXT,
  START_TITLE,
  STATUS_LOADING,
  STATUS_NO_ENDPOINT,
  checklistRows,
  pendingCount,
  pillText,
  readBrief,
  readChecklist,
  visibleGroups,
  type Brief,
  type ChecklistRow,
  type ChecklistStatus,
  type ExampleGroup,
} from './start';
import '../settings/pages.css';
import './start.css';

export interface StartPageProps {
  api: Pick<ApiClient, 'setupStatus' | 'inbox'>;
  owner: boolean;
  /** A voiceprint record is stored. */
  voiceprint: boolean;
  /** The profile's PC control is on. */
  pc: boolean;
  say(text: string): void;
  go(target: string): void;
  now?: () => number;
}

export function StartPage({ api, owner, voiceprint, pc, say, go, now }: StartPageProps) {
  const [status, setStatus] = useState<ChecklistStatus>(() =>
    owner ? { state: 'loading' } : { state: 'ready', items: [] },
  );
  const [brief, setBrief] = useState<Brief | null>(null);

  useEffect(() => {
    if (!owner) return;
    let live = true;
    setStatus({ state: 'loading' });
    // Both reads start together; each lands on its own.
    void readChecklist(api).then((s) => live && setStatus(s));
    void readBrief(api, now).then((b) => live && setBrief(b));
    return () => {
      live = false;
    };
  }, [api, owner, now]);

  const rows = checklistRows(status.state === 'ready' ? status.items : [], { voiceprint, pc });
  const pending = pendingCount(rows);

  return (
    <div className="start-page stack">
      <PageHead
        label={START_LABEL}
        title={START_TITLE}
        text={START_TEXT}
        right={
          <Pill tone={pending > 0 ? 'warn' : 'on'} dot lit={pending === 0}>
            {pillText(pending)}
          </Pill>
        }
      />
      {brief && (
        <Panel title="TODAY" subtitle={brief.title} icon="calendar" tone="violet">
          <p className="start-brief">{brief.text}</p>
          {brief.next && (
            <p className="start-brief-next">
              <Icon name="spark" size={14} />
              <span>{brief.next}</span>
            </p>
          )}
        </Panel>
      )}
      <div className="page-cols">
        <Panel title="CAPABILITIES" subtitle="Orvo কী পারে" icon="spark">
          <div className="start-groups">
            {visibleGroups(owner).map((g) => (
              <GroupCard key={g.id} group={g} say={say} go={go} />
            ))}
          </div>
        </Panel>
        <div className="stack">
          <Panel title="CHECKLIST" subtitle="আপনার করণীয়" icon="check" tone="amber">
            {owner && <StatusLine status={status} />}
            <ul className="start-checklist">
              {rows.map((r) => (
                <CheckRow key={r.id} row={r} go={go} />
              ))}
            </ul>
          </Panel>
          <Panel title="ROADMAP" subtitle="এরপর কী" icon="flag" tone="violet">
            <ol className="start-roadmap">
              {ROADMAP.map((line, i) => (
                <li key={i}>
                  <span className="start-roadmap-no">{ROADMAP_NUMBERS[i]}</span>
                  <span>{line}</span>
                </li>
              ))}
            </ol>
          </Panel>
        </div>
      </div>
    </div>
  );
}

function GroupCard({
  group,
  say,
  go,
}: {
  group: ExampleGroup;
  say: (text: string) => void;
  go: (target: string) => void;
}) {
  return (
    <div
      className="start-group"
      data-group={group.id}
      style={{ '--tint': `var(--${group.colour})` } as CSSProperties}
    >
      <div className="start-group-head">
        <Icon name={group.icon} size={16} />
        <span>{group.title}</span>
      </div>
      {group.items.map((item) =>
        item.kind === 'say' ? (
          <button
            key={item.text}
            type="button"
            className="start-example"
            title={SAY_TOOLTIP}
            onClick={() => say(item.text)}
          >
            <span>“{item.text}”</span>
            <Icon name="send" size={14} />
          </button>
        ) : (
          <button
            key={item.text}
            type="button"
            className="start-example"
            onClick={() => go(item.target)}
          >
            <span>{item.text}</span>
            <Icon name="chevron" size={14} />
          </button>
        ),
      )}
      {group.note && <p className="start-group-note">{group.note}</p>}
    </div>
  );
}

function StatusLine({ status }: { status: ChecklistStatus }) {
  switch (status.state) {
    case 'loading':
      return <p className="start-status">{STATUS_LOADING}</p>;
    case 'missing':
      return <p className="start-status">{STATUS_NO_ENDPOINT}</p>;
    case 'failed':
      return (
        <p className="start-status form-error" role="alert">
          {status.text}
        </p>
      );
    default:
      return null;
  }
}

function CheckRow({ row, go }: { row: ChecklistRow; go: (target: string) => void }) {
  const target = !row.ok ? row.target : undefined;
  return (
    <li className={row.ok ? 'start-row done' : 'start-row'} data-key={row.id}>
      <span className="start-mark" aria-hidden="true">
        {row.ok ? '✓' : '○'}
      </span>
      <div className="start-row-text">
        <strong>{row.title}</strong>
        {!row.ok && row.todo && <span className="start-todo">{row.todo}</span>}
        {row.note && <span className="start-note">{row.note}</span>}
      </div>
      {target && (
        <button type="button" className="btn btn-quiet start-open" onClick={() => go(target)}>
          {OPEN_TEXT}
          <Icon name="chevron" size={14} />
        </button>
      )}
    </li>
  );
}
