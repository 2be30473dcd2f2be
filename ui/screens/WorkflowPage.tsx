// The workflow page: the whole system as one map. The map is rebuilt from the loaded data and
// the main screen's inputs when either changes; the wires are routed over the boxes as laid
// out, measured again whenever the canvas or a box changes size.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import {
  boxOf,
  buildMap,
  buildWires,
  field,
  headerPill,
  makeContext,
  type Box,
  type BoxMap,
  type LoadedData,
  type MapPage,
  type WorkflowDataApi,
} from '../business/map';
import { WorkflowBottom } from '../business/views/WorkflowBottom';
import {
  ADD_AUTOMATION,
  ADD_CHARACTER,
  WireLayer,
  WorkflowCanvas,
} from '../business/views/WorkflowCanvas';
import {
  WorkflowDetails,
  type Selection,
  type WorkflowDetailsApi,
} from '../business/views/WorkflowDetails';
import { useFlowingDashes } from '../business/views/WorkflowFlow';
import { useWorkflowData } from '../business/views/useWorkflowData';
import * as T from '../business/views/workflowTexts';
import '../business/views/workflow.css';
import { Button, PageHead, Pill } from '../widgets';

export type WorkflowPageApi = WorkflowDataApi & WorkflowDetailsApi;

export interface WorkflowPageProps {
  api: WorkflowPageApi;
  automations: readonly unknown[];
  pcControl: boolean;
  cameraOn: boolean;
  liveCall: boolean;
  codeTasks: number;
  actionText: string;
  notes: number;
  /** The main screen's go action (a page id or "integrations:{card}", "settings:{tab}"). */
  go(target: string): void;
  /** Flips a profile switch. */
  toggle(key: 'pcControl' | 'cameraOn'): void;
  now?: () => number;
}

/** Below this page width the details panel floats over the canvas. */
export const FLOAT_PANEL_BELOW = 1060;
export const FLOAT_PANEL_MAX = 340;
/** Below this width the columns stack. */
export const STACK_BELOW = 720;

const EMPTY: LoadedData = { setup: null, brands: [], inbox: [] };

/** What the page's width decides; kept instead of the width, so most width changes render nothing. */
interface PageLayout {
  floating: boolean;
  stacked: boolean;
  /** The floating panel's width. */
  panelWidth: number;
}

const UNMEASURED: PageLayout = { floating: false, stacked: false, panelWidth: FLOAT_PANEL_MAX };

export function pageLayout(width: number): PageLayout {
  if (width <= 0) return UNMEASURED;
  return {
    floating: width < FLOAT_PANEL_BELOW,
    stacked: width < STACK_BELOW,
    panelWidth: Math.min(FLOAT_PANEL_MAX, Math.max(0, width - 16)),
  };
}

const sameLayout = (a: PageLayout, b: PageLayout) =>
  a.floating === b.floating && a.stacked === b.stacked && a.panelWidth === b.panelWidth;

function sameBoxes(a: BoxMap, b: BoxMap): boolean {
  const keys = Object.keys(b);
  if (keys.length !== Object.keys(a).length) return false;
  return keys.every((k) => {
    const x = a[k];
    const y = b[k];
    if (!x || !y) return x === y;
    return x.left === y.left && x.top === y.top && x.right === y.right && x.bottom === y.bottom;
  });
}

/** The top of the visible area, relative to `el` (the nearest scrolling ancestor's top). */
function visibleTop(el: HTMLElement): number {
  let parent = el.parentElement;
  while (parent) {
    const overflow = getComputedStyle(parent).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && parent.scrollHeight > parent.clientHeight)
      break;
    parent = parent.parentElement;
  }
  const top = parent ? parent.getBoundingClientRect().top : 0;
  return Math.max(0, top - el.getBoundingClientRect().top);
}

export function WorkflowPage(props: WorkflowPageProps) {
  const { api, go, toggle } = props;
  const now = props.now ?? Date.now;
  const { data, notice, reload } = useWorkflowData(api);
  const loaded = data ?? EMPTY;

  const ctx = useMemo(
    () =>
      makeContext(
        loaded,
        {
          automations: props.automations,
          pc: props.pcControl,
          camera: props.cameraOn,
          live: props.liveCall,
          codeJobs: props.codeTasks,
          busy: props.actionText,
          memory: props.notes,
        },
        now(),
      ),
    // The clock only decides "today"; it is read whenever the data or an input changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [
      loaded,
      props.automations,
      props.pcControl,
      props.cameraOn,
      props.liveCall,
      props.codeTasks,
      props.actionText,
      props.notes,
    ],
  );
  const map = useMemo(() => buildMap(ctx), [ctx]);
  const brandChannels = useMemo(
    () => loaded.brands.map((b) => b.channels.filter((c) => field(c, 'connected') === true).length),
    [loaded],
  );

  const [selection, setSelection] = useState<Selection | null>(null);
  const [panelTop, setPanelTop] = useState(0);
  const [layout, setLayout] = useState(UNMEASURED);
  const [boxes, setBoxes] = useState<BoxMap>({});
  const pageRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLDivElement>(null);

  const choose = useCallback((next: Selection | null) => {
    setSelection(next);
    if (next && pageRef.current) setPanelTop(visibleTop(pageRef.current));
  }, []);
  const select = useCallback((id: string) => choose({ kind: 'node', id }), [choose]);
  const selectBrand = useCallback((id: string) => choose({ kind: 'brand', id }), [choose]);
  const addCharacter = useCallback(() => choose({ kind: 'new' }), [choose]);
  const goPage = useCallback((page: MapPage) => go(T.goTarget(page)), [go]);

  const addAutomation = useCallback(() => goPage('automation'), [goPage]);
  const brandRows = useMemo(() => loaded.brands.map((b) => b.brand), [loaded]);

  const measure = useCallback(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const origin = canvas.getBoundingClientRect();
    const next: Record<string, Box | null> = {};
    for (const el of canvas.querySelectorAll<HTMLElement>('[data-box]')) {
      const r = el.getBoundingClientRect();
      next[el.dataset.box ?? ''] = boxOf(
        r.left - origin.left,
        r.top - origin.top,
        r.width,
        r.height,
      );
    }
    setBoxes((prev) => (sameBoxes(prev, next) ? prev : next));
  }, []);

  // The page's own width decides the layout (the stage is narrower than the window). Observer
  // updates are committed at once, inside the observer's callback: the frame being drawn then
  // already has the new layout and wires, rather than one frame later.
  useLayoutEffect(() => {
    const page = pageRef.current;
    if (!page || typeof ResizeObserver === 'undefined') return;
    const update = () => {
      const next = pageLayout(page.clientWidth);
      setLayout((prev) => (sameLayout(prev, next) ? prev : next));
    };
    const ro = new ResizeObserver(() => flushSync(update));
    ro.observe(page);
    update();
    return () => ro.disconnect();
  }, []);

  // Measure after layout, then on any size change of the canvas or a box; the observed set
  // follows the drawn boxes, which change with the map and the brand count.
  const brandCount = loaded.brands.length;
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => flushSync(measure));
    ro.observe(canvas);
    for (const el of canvas.querySelectorAll('[data-box]')) ro.observe(el);
    return () => ro.disconnect();
  }, [measure, map, brandCount]);

  // Escape closes the details panel, unless a dialog above the page takes the key for itself.
  const panelOpen = selection !== null;
  useEffect(() => {
    if (!panelOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      if (document.querySelector('[role="dialog"], [aria-modal="true"]')) return;
      choose(null);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [panelOpen, choose]);

  const selectedNode = selection?.kind === 'node' ? selection.id : null;
  const [backWires, litWires] = useMemo(() => {
    const wires = buildWires(map, boxes, selectedNode);
    return [wires.filter((w) => !w.lit), wires.filter((w) => w.lit)];
  }, [map, boxes, selectedNode]);
  useFlowingDashes(canvasRef, backWires.some((w) => w.flowing) || litWires.some((w) => w.flowing));

  const { floating, stacked } = layout;
  const selectionKey =
    selection === null
      ? ''
      : selection.kind === 'new'
        ? 'new'
        : `${selection.kind}:${selection.id}`;

  const setSwitch = (key: 'pcControl' | 'cameraOn', on: boolean) => {
    const current = key === 'pcControl' ? props.pcControl : props.cameraOn;
    if (current !== on) toggle(key);
  };

  return (
    <div
      ref={pageRef}
      className={`wf-page${floating ? ' wf-floating' : ''}${stacked ? ' wf-stacked' : ''}`}
    >
      <PageHead
        label={T.WORKFLOW_LABEL}
        title={T.WORKFLOW_TITLE}
        text={T.WORKFLOW_TEXT}
        right={
          <div className="wf-head-right">
            <Pill tone="on" dot lit>
              {headerPill(map)}
            </Pill>
            <Button variant="ghost" onClick={() => choose({ kind: 'new' })}>
              {ADD_CHARACTER}
            </Button>
            <Button variant="ghost" onClick={() => goPage('automation')}>
              {ADD_AUTOMATION}
            </Button>
          </div>
        }
      />
      {notice && (
        <div className="wf-notice" role="status">
          {T.LOAD_NOTICE}
        </div>
      )}
      <div className={selection ? 'wf-body wf-with-panel' : 'wf-body'}>
        <div ref={canvasRef} className="wf-canvas">
          <WireLayer wires={backWires} className="wf-wires-back" />
          <WorkflowCanvas
            map={map}
            brands={brandRows}
            brandChannels={brandChannels}
            loaded={data !== null}
            selected={selectedNode}
            selectedBrand={selection?.kind === 'brand' ? selection.id : null}
            select={select}
            selectBrand={selectBrand}
            addCharacter={addCharacter}
            addAutomation={addAutomation}
          />
          <WireLayer wires={litWires} className="wf-wires-lit" />
        </div>
        {selection && (
          <aside
            className="wf-details panel"
            style={floating ? { top: panelTop, width: layout.panelWidth } : undefined}
          >
            <WorkflowDetails
              key={selectionKey}
              api={api}
              map={map}
              selection={selection}
              brands={loaded.brands}
              pcControl={props.pcControl}
              cameraOn={props.cameraOn}
              setSwitch={setSwitch}
              select={select}
              goPage={goPage}
              close={() => choose(null)}
              brandSaved={(id, created) => {
                if (created) choose({ kind: 'brand', id });
                void reload();
              }}
              brandDeleted={() => {
                choose(null);
                void reload();
              }}
            />
          </aside>
        )}
      </div>
      <WorkflowBottom map={map} select={select} goPage={goPage} />
    </div>
  );
}
