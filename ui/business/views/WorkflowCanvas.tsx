// The drawn map: tools on top, stores | centre | servers, the department grid, with two SVG
// layers of wires (behind the boxes, and the lit ones above). Every box that a wire reaches
// carries `data-box` so the page can measure it.
import { memo, type CSSProperties } from 'react';
import {
  ENGINES,
  STATE_WORDS,
  textField,
  type MapAgent,
  type MapPlace,
  type NodeState,
  type Wire,
  type WorkflowMap,
} from '../map';
import { brandLine, brandTooltip, firstCharacter, KNOWLEDGE_RULES } from './workflowTexts';

export interface WorkflowCanvasProps {
  map: WorkflowMap;
  brands: readonly unknown[];
  /** Connected channels per brand, in brand order. */
  brandChannels: readonly number[];
  loaded: boolean;
  selected: string | null;
  selectedBrand: string | null;
  select(id: string): void;
  selectBrand(id: string): void;
  addCharacter(): void;
  addAutomation(): void;
}

export const ADD_CHARACTER = 'ক্যারেক্টার যোগ করো';
export const ADD_AUTOMATION = 'অটোমেশন যোগ করো';
export const NO_CHARACTERS = 'এখনো কেউ নেই';
export const ORCHESTRATOR_TEXT = 'আপনার কথা শোনে, ঠিক এজেন্টকে কাজ দেয়, ঝুঁকির কাজে আগে জিজ্ঞেস করে';

export function StateDot({ state, title }: { state: NodeState; title?: string }) {
  return (
    <span
      className={`wf-dot wf-dot-${state}`}
      title={title}
      aria-hidden={title ? undefined : true}
    />
  );
}

export function WireLayer({ wires, className }: { wires: readonly Wire[]; className: string }) {
  return (
    <svg className={`wf-wires ${className}`} aria-hidden="true">
      {wires.map((w) => (
        <path
          key={w.key}
          data-wire={w.key}
          d={w.d}
          stroke={w.colour}
          className={w.flowing ? 'wf-wire wf-flow' : 'wf-wire'}
        />
      ))}
    </svg>
  );
}

function Place({
  place,
  icon,
  selected,
  select,
}: {
  place: MapPlace;
  icon: 'store' | 'server';
  selected: boolean;
  select(id: string): void;
}) {
  return (
    <button
      type="button"
      className={`wf-place${selected ? ' wf-selected' : ''}`}
      data-box={place.id}
      data-state={place.state}
      onClick={() => select(place.id)}
    >
      {icon === 'store' ? (
        <span className="wf-layers" aria-hidden="true">
          ≋
        </span>
      ) : (
        <StateDot state={place.state} title={STATE_WORDS[place.state]} />
      )}
      <span className="wf-place-text">
        <span className="wf-place-name">
          {place.name} <span className="wf-en">{place.en}</span>
        </span>
        <span className="wf-note">{place.note}</span>
      </span>
    </button>
  );
}

function AgentButton({
  agent,
  selected,
  select,
}: {
  agent: MapAgent;
  selected: boolean;
  select(id: string): void;
}) {
  const engine = ENGINES[agent.engine];
  const small = agent.soon ? agent.en : agent.note !== '' ? agent.note : agent.en;
  return (
    <button
      type="button"
      className={`wf-agent${selected ? ' wf-selected' : ''}`}
      data-box={agent.id}
      data-state={agent.state}
      title={agent.role}
      onClick={() => select(agent.id)}
    >
      <span className="wf-glyph" style={{ color: engine.colour }} aria-hidden="true">
        {engine.glyph}
      </span>
      <span className="wf-agent-text">
        <span className="wf-agent-name">{agent.name}</span>
        <span className="wf-note">{small}</span>
      </span>
      {agent.soon ? (
        <span className="wf-soon">{STATE_WORDS.soon}</span>
      ) : (
        <StateDot state={agent.state} title={STATE_WORDS[agent.state]} />
      )}
    </button>
  );
}

/** The boxes; memoised, so a new routing of the wires redraws only the wire layers. */
export const WorkflowCanvas = memo(function WorkflowCanvas(props: WorkflowCanvasProps) {
  const { map, brands, brandChannels, loaded, selected, selectedBrand, select } = props;
  const autoCount = map.agents.filter((a) => a.automationId !== undefined).length;
  const memory = map.stores.find((s) => s.id === 'store:memory');
  return (
    <>
      <div className="wf-tools">
        {map.tools.map((t) => (
          <span
            key={t.id}
            className={`wf-tool${t.state === 'off' || t.state === 'soon' ? ' wf-dim' : ''}`}
            data-box={'tool:' + t.id}
            data-state={t.state}
            title={`${t.name}: ${STATE_WORDS[t.state]}`}
          >
            <span className="wf-glyph" style={{ color: t.colour }} aria-hidden="true">
              {t.glyph}
            </span>
            {t.name}
            <StateDot state={t.state} />
          </span>
        ))}
      </div>
      <div className="wf-middle">
        <div className="wf-column" data-box="column:stores">
          <div className="wf-column-label">DATA · ডেটা</div>
          {map.stores.map((s) => (
            <Place key={s.id} place={s} icon="store" selected={selected === s.id} select={select} />
          ))}
        </div>
        <div className="wf-centre-column" data-box="column:centre">
          <div className="wf-centre-row">
            <div className="wf-box wf-characters" data-box="characters">
              <div className="wf-box-label">
                CHARACTERS · ক্যারেক্টার <span className="wf-count">{brands.length}</span>
              </div>
              {brands.map((b, i) => {
                const id = textField(b, 'id');
                return (
                  <button
                    type="button"
                    key={id !== '' ? id : i}
                    className={`wf-brand${selectedBrand !== null && selectedBrand === id ? ' wf-selected' : ''}`}
                    title={brandTooltip(b)}
                    onClick={() => id !== '' && props.selectBrand(id)}
                  >
                    <span className="wf-avatar" aria-hidden="true">
                      {firstCharacter(b)}
                    </span>
                    <span className="wf-brand-text">
                      <span className="wf-brand-name">{textField(b, 'name') || '?'}</span>
                      <span className="wf-note">{brandLine(b, brandChannels[i] ?? 0)}</span>
                    </span>
                  </button>
                );
              })}
              {loaded && brands.length === 0 && <div className="wf-note">{NO_CHARACTERS}</div>}
              <button type="button" className="wf-add" onClick={props.addCharacter}>
                + {ADD_CHARACTER}
              </button>
            </div>
            <button
              type="button"
              className={`wf-box wf-orvo${selected === 'orvo' ? ' wf-selected' : ''}`}
              data-box="orvo"
              onClick={() => select('orvo')}
            >
              <span className="wf-box-label">ORCHESTRATOR</span>
              <span className="wf-orvo-title">Orvo</span>
              <span className="wf-orvo-engines">
                {(['gemini', 'claude', 'n8n', 'local'] as const).map((e) => (
                  <span key={e} title={ENGINES[e].label} style={{ color: ENGINES[e].colour }}>
                    {ENGINES[e].glyph}
                  </span>
                ))}
              </span>
              <span className="wf-orvo-text">{ORCHESTRATOR_TEXT}</span>
            </button>
            <div className="wf-box wf-knowledge" data-box="knowledge">
              <div className="wf-box-label">KNOWLEDGE · যা জানে</div>
              <code className="wf-code">{`/brands ${brands.length}  /automations ${autoCount}`}</code>
              <code className="wf-code">{`/memory ${memory?.note ?? ''}`}</code>
              <code className="wf-code">{KNOWLEDGE_RULES}</code>
            </div>
          </div>
          <div className="wf-depts">
            {map.departments.map((d) => (
              <section
                key={d.id}
                className={`wf-dept${d.agents.some((a) => a.state === 'busy') ? ' wf-glow' : ''}`}
                data-box={'dept:' + d.id}
                style={{ '--dept': d.colour } as CSSProperties}
              >
                <header className="wf-dept-head">
                  <span className="wf-dept-name">{d.name}</span>
                  <span className="wf-en">{d.en}</span>
                  <span className="wf-en">{`${d.agents.length} agents`}</span>
                </header>
                {d.agents.map((a) => (
                  <AgentButton key={a.id} agent={a} selected={selected === a.id} select={select} />
                ))}
                {d.id === 'automation' && (
                  <button type="button" className="wf-add" onClick={props.addAutomation}>
                    + {ADD_AUTOMATION}
                  </button>
                )}
              </section>
            ))}
          </div>
        </div>
        <div className="wf-column" data-box="column:servers">
          <div className="wf-column-label">SERVERS · সার্ভার</div>
          {map.servers.map((s) => (
            <Place
              key={s.id}
              place={s}
              icon="server"
              selected={selected === s.id}
              select={select}
            />
          ))}
        </div>
      </div>
    </>
  );
});
