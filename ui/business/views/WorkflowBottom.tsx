// The bottom row of the workflow page: the morning summary, the hand-off points and the
// interrupts that stop the loop.
import { memo } from 'react';
import { nodeName, type HandoffRow, type MapPage, type WorkflowMap } from '../map';
import * as T from './workflowTexts';

export interface WorkflowBottomProps {
  map: WorkflowMap;
  select(id: string): void;
  goPage(page: MapPage): void;
}

export const WorkflowBottom = memo(function WorkflowBottom({
  map,
  select,
  goPage,
}: WorkflowBottomProps) {
  const openRow = (row: HandoffRow) => (row.agent !== null ? select(row.agent) : goPage(row.page));
  return (
    <div className="wf-bottom">
      <section className="wf-box wf-terminal">
        <div className="wf-box-label">{T.MORNING_TITLE}</div>
        <pre className="wf-code wf-morning">
          <span className="wf-prompt">{T.MORNING_PROMPT}</span>
          {map.morning.map((line) => (
            <span key={line.label} className={line.amber ? 'wf-amber' : undefined}>
              {'\n' + line.text}
            </span>
          ))}
        </pre>
      </section>
      <section className="wf-box">
        <div className="wf-box-label">{T.HANDOFF_TITLE}</div>
        {map.handoff.map((row) => (
          <button
            type="button"
            key={row.id}
            className={`wf-handoff${row.highlight ? ' wf-highlight' : ''}`}
            data-handoff={row.id}
            onClick={() => openRow(row)}
          >
            <span>{row.text}</span>
            <span className="wf-handoff-count">{row.value}</span>
          </button>
        ))}
      </section>
      <section className="wf-box">
        <div className="wf-box-label">{T.INTERRUPTS_TITLE}</div>
        {map.interrupts.map((i) => (
          <button
            type="button"
            key={i.id}
            className="wf-interrupt"
            data-interrupt={i.id}
            onClick={() => select(i.agent)}
          >
            <span
              className={`wf-dot ${i.active ? 'wf-dot-warn' : 'wf-dot-off'}`}
              aria-hidden="true"
            />
            <span>{i.text}</span>
            <span className="wf-note">{'→ ' + nodeName(map, i.agent)}</span>
          </button>
        ))}
      </section>
    </div>
  );
});
