// The details panel of the workflow page: what the selected node is and does, who hands it
// work and whom it hands work to, and what can be done from here (switches, shortcuts, an
// automation test, the character editor).
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { Brand, RunAutomationReply } from '../../backend/api';
import type { StudioApi } from '../../content/studio/api';
import { BrandEditor } from '../../content/views/BrandEditor';
import { PLATFORMS } from '../../content/vocab';
import { Button, SwitchRow } from '../../widgets';
import {
  DEPARTMENTS,
  ENGINES,
  ORCHESTRATOR_ID,
  PAGE_BUTTONS,
  STATE_WORDS,
  field,
  nodeName,
  nodeNeighbours,
  textField,
  type LoadedBrand,
  type MapPage,
  type NodeState,
  type WorkflowMap,
} from '../map';
import { StateDot } from './WorkflowCanvas';
import * as T from './workflowTexts';

export type Selection =
  { kind: 'node'; id: string } | { kind: 'brand'; id: string } | { kind: 'new' };

export type WorkflowDetailsApi = StudioApi & {
  runAutomation(id: string, input?: unknown): Promise<RunAutomationReply>;
};

export interface WorkflowDetailsProps {
  api: WorkflowDetailsApi;
  map: WorkflowMap;
  selection: Selection;
  brands: readonly LoadedBrand[];
  pcControl: boolean;
  cameraOn: boolean;
  setSwitch(key: 'pcControl' | 'cameraOn', on: boolean): void;
  select(id: string): void;
  goPage(page: MapPage): void;
  close(): void;
  /** Reload the data; after a new brand is saved, select it. */
  brandSaved(id: string, created: boolean): void;
  brandDeleted(): void;
}

function StateChip({ state, children }: { state: NodeState; children: ReactNode }) {
  return (
    <span className={`wf-chip wf-chip-${state}`}>
      <StateDot state={state} />
      {children}
    </span>
  );
}

function Row({ label, value }: { label: string; value: string }) {
  return (
    <div className="wf-row">
      <span className="wf-row-label">{label}</span>
      <span className="wf-row-value">{value}</span>
    </div>
  );
}

function Heading({ name, label }: { name: string; label: string }) {
  return (
    <h2 className="wf-details-heading">
      {name} <span className="wf-en">{label}</span>
    </h2>
  );
}

function Neighbours({
  map,
  id,
  select,
}: {
  map: WorkflowMap;
  id: string;
  select(id: string): void;
}) {
  const n = nodeNeighbours(map.edges, id);
  const chips = (ids: string[]) =>
    ids.length === 0 ? (
      <span className="wf-note">{T.NO_NEIGHBOURS}</span>
    ) : (
      ids.map((other) => (
        <button
          type="button"
          key={other}
          className="wf-chip wf-chip-link"
          data-node={other}
          onClick={() => select(other)}
        >
          {nodeName(map, other)}
        </button>
      ))
    );
  return (
    <>
      <div className="wf-section-label">{T.INPUT_TITLE}</div>
      <div className="wf-chips" data-chips="input">
        {chips(n.inputs)}
      </div>
      <div className="wf-section-label">{T.OUTPUT_TITLE}</div>
      <div className="wf-chips" data-chips="output">
        {chips(n.outputs)}
      </div>
    </>
  );
}

/** The automation test; mounted per selection, so its message goes with the selection. */
function AutomationTest({ api, automationId }: { api: WorkflowDetailsApi; automationId: string }) {
  const [running, setRunning] = useState(false);
  const [message, setMessage] = useState('');
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const run = async () => {
    setRunning(true);
    setMessage('');
    let text: string;
    try {
      text = T.testReplyText(await api.runAutomation(automationId, { test: true }));
    } catch {
      text = T.TEST_ERROR;
    }
    if (!alive.current) return;
    setRunning(false);
    setMessage(text);
  };
  return (
    <div className="wf-test">
      <Button variant="primary" disabled={running} onClick={() => void run()}>
        {running ? T.TEST_RUNNING : T.TEST_RUN}
      </Button>
      {message !== '' && (
        <div className="wf-test-message" role="status">
          {message}
        </div>
      )}
    </div>
  );
}

function NodeDetails(props: WorkflowDetailsProps & { id: string }) {
  const { map, id, select } = props;
  if (id === ORCHESTRATOR_ID) {
    return (
      <>
        <Heading name="Orvo" label="ORCHESTRATOR" />
        <p className="wf-text">{T.ORVO_TEXT}</p>
        <Row label={T.ROW_ENGINE} value={T.ORVO_ENGINES} />
      </>
    );
  }
  const agent = map.agents.find((a) => a.id === id);
  const place = [...map.stores, ...map.servers].find((p) => p.id === id);
  if (!agent && !place) return <p className="wf-text">{T.GONE_TEXT}</p>;
  const page = agent ? agent.page : place ? place.page : null;
  const toggleKey =
    agent?.toggle === 'pc' ? 'pcControl' : agent?.toggle === 'camera' ? 'cameraOn' : null;
  return (
    <>
      {agent && (
        <>
          <Heading name={agent.name} label={agent.en} />
          <div className="wf-chips">
            <StateChip state={agent.state}>{STATE_WORDS[agent.state]}</StateChip>
            <span className="wf-note">{DEPARTMENTS.find((d) => d.id === agent.dept)?.name}</span>
          </div>
          <p className="wf-text">{agent.role}</p>
          <Row label={T.ROW_ENGINE} value={ENGINES[agent.engine].label} />
          <Row label={T.ROW_NEEDS} value={agent.key} />
          {agent.note !== '' && !agent.soon && <Row label={T.ROW_NOW} value={agent.note} />}
        </>
      )}
      {place && (
        <>
          <Heading name={place.name} label={place.en} />
          <div className="wf-chips">
            <StateChip
              state={place.state}
            >{`${STATE_WORDS[place.state]} · ${place.note}`}</StateChip>
          </div>
        </>
      )}
      <Neighbours map={map} id={id} select={select} />
      {toggleKey && (
        <SwitchRow
          label={toggleKey === 'pcControl' ? T.SWITCH_PC : T.SWITCH_CAMERA}
          hint={T.SWITCH_HINT}
          on={toggleKey === 'pcControl' ? props.pcControl : props.cameraOn}
          change={(on) => props.setSwitch(toggleKey, on)}
        />
      )}
      {page && (
        <Button variant="ghost" onClick={() => props.goPage(page)}>
          {PAGE_BUTTONS[page]}
        </Button>
      )}
      {agent?.automationId !== undefined && (
        <AutomationTest api={props.api} automationId={agent.automationId} />
      )}
    </>
  );
}

function BrandDetails(props: WorkflowDetailsProps & { id: string }) {
  const loaded = props.brands.find((b) => textField(b.brand, 'id') === props.id);
  if (!loaded) return <p className="wf-text">{T.BRAND_LOADING}</p>;
  const brand = loaded.brand;
  const rules = T.learnedRules(brand);
  return (
    <>
      <Heading name={textField(brand, 'name') || '?'} label={T.BRAND_LABEL} />
      <p className="wf-note">{T.brandSummary(brand)}</p>
      {textField(brand, 'character') !== '' && (
        <p className="wf-text wf-pre">{textField(brand, 'character')}</p>
      )}
      <div className="wf-chips">
        {PLATFORMS.map((p) => {
          const ch = loaded.channels.find((c) => field(c, 'platform') === p.id);
          const connected = field(ch, 'connected') === true;
          const error = textField(ch, 'last_error') !== '';
          const tone = connected ? 'on' : error ? 'bad' : 'plain';
          return (
            <span key={p.id} className={`wf-chip wf-chip-${tone}`} data-platform={p.id}>
              {`${p.label} ${connected ? '✓' : '—'}`}
            </span>
          );
        })}
      </div>
      {rules.length > 0 && (
        <>
          <div className="wf-section-label">{T.LEARNED_TITLE}</div>
          <ul className="wf-rules">
            {rules.map((r, i) => (
              <li key={i}>{r}</li>
            ))}
          </ul>
        </>
      )}
      <BrandEditor
        api={props.api}
        brand={brand as Brand}
        onSaved={(id, created) => props.brandSaved(id, created)}
        onDeleted={() => props.brandDeleted()}
      />
      <Button variant="ghost" onClick={() => props.goPage('content')}>
        {T.TO_STUDIO}
      </Button>
    </>
  );
}

export function WorkflowDetails(props: WorkflowDetailsProps) {
  const { selection } = props;
  return (
    <>
      <div className="wf-details-head">
        <span className="wf-box-label">
          {T.DETAILS_LABEL} · {T.DETAILS_TITLE}
        </span>
        <button
          type="button"
          className="wf-close"
          title={T.CLOSE_TIP}
          aria-label={T.CLOSE_TIP}
          onClick={props.close}
        >
          ×
        </button>
      </div>
      {selection.kind === 'node' && <NodeDetails {...props} id={selection.id} />}
      {selection.kind === 'brand' && <BrandDetails {...props} id={selection.id} />}
      {selection.kind === 'new' && (
        <>
          <p className="wf-text">{T.NEW_CHARACTER_TEXT}</p>
          <BrandEditor
            api={props.api}
            brand="new"
            onSaved={(id, created) => props.brandSaved(id, created)}
            onDeleted={() => props.brandDeleted()}
          />
        </>
      )}
    </>
  );
}
