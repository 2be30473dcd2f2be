// The whole map computed from one context record: every node with its state and note, the
// edges, the morning summary, the hand-off points and the interrupts. Pure and synchronous,
// so the page can rebuild it whenever any input changes.
import { toBanglaDigits } from '../../widgets/locale';
import { classifyAutomation } from './classify';
import { setupFlag, type MapAutomation, type MapContext } from './context';
import {
  AUTOMATION_AGENT_EN,
  AUTOMATION_AGENT_KEY,
  AUTOMATION_DEFAULT_ROLE,
  DEPARTMENTS,
  FIXED_AGENTS,
  FIXED_EDGES,
  ORCHESTRATOR_ID,
  SERVERS,
  STORES,
  TOOLS,
  type DeptInfo,
  type Edge,
  type FixedAgent,
  type MapPage,
  type NodeState,
  type PlaceInfo,
  type ToolInfo,
} from './tables';

export interface MapAgent extends FixedAgent {
  automationId?: string;
  state: NodeState;
  note: string;
}

export interface MapDepartment extends DeptInfo {
  agents: MapAgent[];
}

export interface MapTool extends ToolInfo {
  state: NodeState;
}

export interface MapPlace extends PlaceInfo {
  state: NodeState;
  note: string;
}

export interface MorningLine {
  label: string;
  value: string;
  /** The label padded to 16 characters, then the value. */
  text: string;
  amber: boolean;
}

export interface HandoffRow {
  id: string;
  text: string;
  count: number;
  /** The count in Bangla digits, or "প্রতিবার" for the row without a count. */
  value: string;
  page: MapPage;
  agent: string | null;
  highlight: boolean;
}

export interface Interrupt {
  id: string;
  text: string;
  agent: string;
  active: boolean;
}

export interface WorkflowMap {
  tools: MapTool[];
  departments: MapDepartment[];
  stores: MapPlace[];
  servers: MapPlace[];
  edges: Edge[];
  morning: MorningLine[];
  handoff: HandoffRow[];
  interrupts: Interrupt[];
  /** Every agent, fixed ones first, in build order. */
  agents: MapAgent[];
}

/** A count in Bangla digits with the Bangladeshi grouping (১২,৩৪,৫৬৭). */
export function bnCount(n: number): string {
  return toBanglaDigits(GROUPED.format(Math.round(n)));
}

// One formatter: making one per call costs more than the whole rest of a map build.
const GROUPED = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 0 });

const AUTOMATION_SOURCE = 'automation:';
const POST_SOURCE = 'post:';
const GEMINI_NEEDED = 'Gemini কী লাগবে';
const PC_OFF_NOTE = 'পিসি কন্ট্রোল বন্ধ';
const PC_QUIET_WORDS = ['অটোমেশন', 'ব্র্যান্ড', 'আইডিয়া', 'কনটেন্ট'];

type StateNote = [NodeState, string];

function postState(ctx: MapContext, platform: string): StateNote {
  const ch = ctx.channels;
  const counts =
    platform === 'facebook'
      ? {
          connected: ch.facebook.connected + ch.instagram.connected,
          errors: ch.facebook.errors + ch.instagram.errors,
        }
      : (ch[platform as keyof typeof ch] ?? { connected: 0, errors: 0 });
  const key = platform === 'facebook' ? 'meta' : platform === 'youtube' ? 'google' : 'tiktok';
  if (counts.errors > 0) return ['warn', bnCount(counts.errors) + 'টায় ত্রুটি'];
  if (counts.connected > 0) return ['on', bnCount(counts.connected) + 'টা যুক্ত'];
  if (setupFlag(ctx.setup, key)) return ['off', 'যুক্ত নয়'];
  return ['warn', 'কী বসানো বাকি'];
}

// Automations by id per context, so a map of many automations stays linear.
const automationIndex = new WeakMap<MapContext, Map<string, MapAutomation>>();

function automationState(ctx: MapContext, id: string): StateNote {
  let index = automationIndex.get(ctx);
  if (!index) {
    index = new Map();
    for (const x of ctx.automations) if (!index.has(x.id)) index.set(x.id, x);
    automationIndex.set(ctx, index);
  }
  const a = index.get(id);
  if (a === undefined) return ['off', 'মুছে গেছে'];
  if (a.name !== '' && ctx.busy.includes(a.name)) return ['busy', 'চলছে'];
  return a.enabled ? ['on', 'n8n · চালু'] : ['off', 'বন্ধ'];
}

const anyChannelConnected = (ctx: MapContext): boolean =>
  Object.values(ctx.channels).some((c) => c.connected > 0);

/** The state and note of an agent by its source. */
export function agentState(ctx: MapContext, source: string): StateNote {
  if (source.startsWith(AUTOMATION_SOURCE))
    return automationState(ctx, source.slice(AUTOMATION_SOURCE.length));
  if (source.startsWith(POST_SOURCE)) return postState(ctx, source.slice(POST_SOURCE.length));
  const gemini = setupFlag(ctx.setup, 'gemini');
  const v = ctx.videos;
  switch (source) {
    case 'trend':
    case 'scheduler':
      return ['soon', 'শীঘ্রই'];
    case 'ideas': {
      if (!gemini) return ['warn', GEMINI_NEEDED];
      if (ctx.brands.length === 0) return ['off', 'ব্র্যান্ড নেই'];
      const note = v.today > 0 ? `আজ ${bnCount(v.today)}টা` : `${bnCount(v.ideas)}টা অপেক্ষায়`;
      return [ctx.busy.includes('আইডিয়া') ? 'busy' : 'on', note];
    }
    case 'manager': {
      const last = ctx.inbox.lastReport;
      return ['on', last ? 'শেষ রিপোর্ট ' + last.slice(5, 10) : 'সার্ভারে ২৪ ঘণ্টা'];
    }
    case 'render':
      if (!setupFlag(ctx.setup, 'render')) return ['warn', 'রেন্ডার সার্ভার বাকি'];
      if (v.making > 0) return ['busy', bnCount(v.making) + 'টা তৈরি হচ্ছে'];
      return ['on', bnCount(v.ready) + 'টা তৈরি'];
    case 'voiceover':
      return setupFlag(ctx.setup, 'voiceover', gemini)
        ? ['on', 'পুরো-AI ব্র্যান্ডে']
        : ['warn', 'কণ্ঠের কী বাকি'];
    case 'drive':
      return setupFlag(ctx.setup, 'drive', false) ? ['on', 'Drive যুক্ত'] : ['off', 'Drive যুক্ত নয়'];
    case 'review':
      if (!gemini) return ['warn', GEMINI_NEEDED];
      if (v.review > 0) return ['busy', bnCount(v.review) + 'টা যাচাই হচ্ছে'];
      return ['on', v.failed > 0 ? bnCount(v.failed) + 'টা হয়নি' : 'প্রস্তুত'];
    case 'smartinbox':
      return ['on', 'ORVO-এ চলে'];
    case 'inbox':
      return ctx.inbox.fresh > 0
        ? ['busy', bnCount(ctx.inbox.fresh) + 'টা নতুন']
        : ['on', bnCount(ctx.inbox.open) + 'টা খোলা'];
    case 'whatsapp':
      if (!ctx.pc) return ['off', PC_OFF_NOTE];
      return [/whatsapp/i.test(ctx.busy) ? 'busy' : 'on', 'পিসি দিয়ে'];
    case 'n8n': {
      const n = ctx.automations.filter((a) => a.enabled).length;
      const state: NodeState = ctx.busy.includes('অটোমেশন') ? 'busy' : n > 0 ? 'on' : 'off';
      return [state, n > 0 ? bnCount(n) + 'টা workflow' : 'workflow নেই'];
    }
    case 'stats':
      if (!anyChannelConnected(ctx)) return ['off', 'চ্যানেল যুক্ত নয়'];
      return ['on', v.views > 0 ? bnCount(v.views) + ' ভিউ' : 'রোজ ৩:১৭'];
    case 'learn':
      if (!gemini) return ['warn', GEMINI_NEEDED];
      return ['on', v.posted < 3 ? 'ডেটা কম (৩+ পোস্ট লাগে)' : 'প্রতি রবিবার'];
    case 'pc':
      if (!ctx.pc) return ['off', 'বন্ধ'];
      return [
        ctx.busy !== '' && !PC_QUIET_WORDS.some((w) => ctx.busy.includes(w)) ? 'busy' : 'on',
        'চালু',
      ];
    case 'screen':
      if (!ctx.pc) return ['off', PC_OFF_NOTE];
      return ctx.live ? ['busy', 'লাইভে দেখছে'] : ['on', 'লাইভ কথায়'];
    case 'camera':
      if (!ctx.camera) return ['off', 'বন্ধ'];
      return [ctx.live ? 'busy' : 'on', 'চালু'];
    case 'live':
      if (ctx.live) return ['busy', 'কথা চলছে'];
      return gemini ? ['on', '⚡ চাপলে'] : ['warn', GEMINI_NEEDED];
    case 'code':
      if (!ctx.pc) return ['off', PC_OFF_NOTE];
      return ctx.codeJobs > 0 ? ['busy', bnCount(ctx.codeJobs) + 'টা কাজ চলছে'] : ['on', 'প্রস্তুত'];
    default:
      return ['off', ''];
  }
}

function toolState(ctx: MapContext, id: string): NodeState {
  const anyEnabled = ctx.automations.some((a) => a.enabled);
  switch (id) {
    case 'facebook':
    case 'instagram':
    case 'tiktok':
    case 'youtube': {
      const c = ctx.channels[id];
      return c.errors > 0 ? 'warn' : c.connected > 0 ? 'on' : 'off';
    }
    case 'whatsapp':
      return ctx.pc ? 'on' : 'off';
    case 'gemini':
      return !setupFlag(ctx.setup, 'gemini') ? 'warn' : ctx.live ? 'busy' : 'on';
    case 'claude':
      return ctx.codeJobs > 0 ? 'busy' : ctx.pc ? 'on' : 'off';
    case 'chatgpt':
      return 'soon';
    case 'n8n':
      return anyEnabled ? 'on' : 'off';
    case 'drive':
      return setupFlag(ctx.setup, 'drive', false) ? 'on' : 'off';
    default:
      return 'off';
  }
}

function storeState(ctx: MapContext, id: string): StateNote {
  const v = ctx.videos;
  switch (id) {
    case 'store:memory':
      return ['on', bnCount(ctx.memory) + 'টা কথা মনে'];
    case 'store:brands':
      return [ctx.brands.length > 0 ? 'on' : 'off', bnCount(ctx.brands.length) + 'টা ব্র্যান্ড'];
    case 'store:videos':
      return [
        v.making > 0 || v.review > 0 ? 'busy' : 'on',
        bnCount(v.ideas + v.making + v.review + v.ready + v.posted) + 'টা ভিডিও',
      ];
    case 'store:leads':
      return [ctx.inbox.fresh > 0 ? 'busy' : 'on', bnCount(ctx.inbox.open) + 'টা খোলা'];
    default:
      return ['off', ''];
  }
}

function serverState(ctx: MapContext, id: string): StateNote {
  switch (id) {
    case 'server:orvo':
      return ['on', 'অনলাইন'];
    case 'server:render':
      if (!setupFlag(ctx.setup, 'render')) return ['warn', 'চালু বা কী বাকি'];
      return ctx.videos.making > 0 ? ['busy', 'রেন্ডার চলছে'] : ['on', 'প্রস্তুত'];
    case 'server:n8n': {
      const n = ctx.automations.length;
      return [n > 0 ? 'on' : 'off', bnCount(n) + 'টা workflow'];
    }
    case 'server:manager':
      return ['on', 'সকাল ৭:৩০ রিপোর্ট'];
    default:
      return ['off', ''];
  }
}

/** Every agent in one shape (spreading rows of different shapes is slow with many agents). */
function withState(
  a: FixedAgent & { automationId?: string },
  state: NodeState,
  note: string,
): MapAgent {
  return {
    id: a.id,
    name: a.name,
    en: a.en,
    dept: a.dept,
    engine: a.engine,
    source: a.source,
    page: a.page,
    toggle: a.toggle,
    soon: a.soon,
    role: a.role,
    key: a.key,
    automationId: a.automationId,
    state,
    note,
  };
}

function automationAgent(a: MapAutomation): FixedAgent & { automationId: string } {
  return {
    id: 'auto-' + a.id,
    name: a.name,
    en: AUTOMATION_AGENT_EN,
    dept: classifyAutomation(a.name, a.description),
    engine: 'n8n',
    source: AUTOMATION_SOURCE + a.id,
    page: 'automation',
    automationId: a.id,
    role: a.description !== '' ? a.description : AUTOMATION_DEFAULT_ROLE,
    key: AUTOMATION_AGENT_KEY,
  };
}

function handoffRows(ctx: MapContext): HandoffRow[] {
  const falseFlags = ctx.setup ? Object.values(ctx.setup).filter((ok) => !ok).length : 0;
  const rows: [string, string, number | null, MapPage, string | null][] = [
    ['post', "তৈরি ভিডিও পোস্টের 'হ্যাঁ'", ctx.videos.ready, 'content', 'review'],
    ['ideas', 'আইডিয়া বাছাই', ctx.videos.ideas, 'content', 'idea'],
    ['leads', 'নতুন লিডে যোগাযোগ', ctx.inbox.fresh, 'business', 'inbox'],
    ['setup', 'কী বা অ্যাকাউন্ট বসানো বাকি', falseFlags, 'start', null],
    ['pc', 'পিসিতে ঝুঁকির কাজের অনুমতি', null, 'devices', 'pc'],
  ];
  return rows.map(([id, text, count, page, agent]) => ({
    id,
    text,
    count: count ?? 0,
    value: count === null ? 'প্রতিবার' : bnCount(count),
    page,
    agent,
    highlight: (count ?? 0) > 0,
  }));
}

function interrupts(ctx: MapContext): Interrupt[] {
  const channelErrors = Object.values(ctx.channels).reduce((n, c) => n + c.errors, 0);
  return [
    { id: 'hot', text: 'গরম লিড এসেছে', agent: 'inbox', active: ctx.inbox.hot > 0 },
    { id: 'person', text: 'কাস্টমার মানুষের সাথে কথা চায়', agent: 'smartinbox', active: false },
    {
      id: 'review',
      text: 'ভিডিও যাচাইয়ে আটকে গেছে',
      agent: 'review',
      active: ctx.videos.failed > 0,
    },
    {
      id: 'channel',
      text: 'চ্যানেলের সংযোগ ছুটে গেছে',
      agent: 'post-meta',
      active: channelErrors > 0,
    },
    {
      id: 'key',
      text: 'AI কী বা ক্রেডিট শেষ',
      agent: 'idea',
      active: !setupFlag(ctx.setup, 'gemini'),
    },
    { id: 'stranger', text: 'ক্যামেরায় অচেনা কেউ', agent: 'camera', active: false },
  ];
}

export const MORNING_LABEL_WIDTH = 16;

function morningLines(ctx: MapContext, waiting: number): MorningLine[] {
  const v = ctx.videos;
  const rows: [string, string, boolean][] = [
    ['ideas written', bnCount(v.today), false],
    ['videos ready', bnCount(v.ready), false],
    ['posted today', bnCount(v.postedToday), false],
    ['views (30d)', bnCount(v.views), false],
    ['new leads', bnCount(ctx.inbox.fresh), false],
    ['waiting on you', bnCount(waiting), waiting > 0],
    ['morning-report', '৭:৩০', false],
  ];
  return rows.map(([label, value, amber]) => ({
    label,
    value,
    text: label.padEnd(MORNING_LABEL_WIDTH, ' ') + value,
    amber,
  }));
}

/** The whole map of one context record. */
export function buildMap(ctx: MapContext): WorkflowMap {
  const autos = ctx.automations.map(automationAgent);
  const agents: MapAgent[] = [];
  for (const a of [...FIXED_AGENTS, ...autos]) {
    const [state, note] = agentState(ctx, a.source);
    agents.push(withState(a, state, note));
  }
  const departments = DEPARTMENTS.map((d) => ({
    ...d,
    agents: agents.filter((a) => a.dept === d.id),
  })).filter((d) => d.agents.length > 0);
  const edges: Edge[] = FIXED_EDGES.map((e) => ({ ...e }));
  for (const a of autos) {
    edges.push({ from: 'server:n8n', to: a.id }, { from: ORCHESTRATOR_ID, to: a.id });
    if (a.dept === 'leads') edges.push({ from: a.id, to: 'inbox' });
    if (a.dept === 'analytics') edges.push({ from: a.id, to: 'report' });
  }
  const place =
    (rule: (c: MapContext, id: string) => StateNote) =>
    (p: PlaceInfo): MapPlace => {
      const [state, note] = rule(ctx, p.id);
      return { ...p, state, note };
    };
  const handoff = handoffRows(ctx);
  return {
    tools: TOOLS.map((t) => ({ ...t, state: toolState(ctx, t.id) })),
    departments,
    stores: STORES.map(place(storeState)),
    servers: SERVERS.map(place(serverState)),
    edges,
    morning: morningLines(
      ctx,
      handoff.reduce((n, r) => n + r.count, 0),
    ),
    handoff,
    interrupts: interrupts(ctx),
    agents,
  };
}

/** The state of every agent, store and server, and of the orchestrator. */
export function nodeStates(map: WorkflowMap): Map<string, NodeState> {
  const states = new Map<string, NodeState>();
  for (const n of [...map.agents, ...map.stores, ...map.servers]) states.set(n.id, n.state);
  states.set(ORCHESTRATOR_ID, map.agents.some((a) => a.state === 'busy') ? 'busy' : 'on');
  return states;
}

/** Indexes of the edges that flow: a busy end, neither end soon or off, never the orchestrator. */
export function flowingEdges(map: WorkflowMap): number[] {
  const states = nodeStates(map);
  const out: number[] = [];
  map.edges.forEach((e, i) => {
    if (e.from === ORCHESTRATOR_ID || e.to === ORCHESTRATOR_ID) return;
    const a = states.get(e.from);
    const b = states.get(e.to);
    if (a === undefined || b === undefined) return;
    if (a !== 'busy' && b !== 'busy') return;
    if ([a, b].some((s) => s === 'soon' || s === 'off')) return;
    out.push(i);
  });
  return out;
}

export interface Neighbours {
  inputs: string[];
  outputs: string[];
  /** Indexes of the edges that added an input or an output. */
  edges: number[];
}

export function nodeNeighbours(edges: readonly Edge[], id: string): Neighbours {
  const result: Neighbours = { inputs: [], outputs: [], edges: [] };
  edges.forEach((e, i) => {
    if (e.to === id && !result.inputs.includes(e.from)) {
      result.inputs.push(e.from);
      result.edges.push(i);
    } else if (e.from === id && !result.outputs.includes(e.to)) {
      result.outputs.push(e.to);
      result.edges.push(i);
    }
  });
  return result;
}

export function nodeName(map: WorkflowMap, id: string): string {
  if (id === ORCHESTRATOR_ID) return 'Orvo';
  const found =
    map.agents.find((a) => a.id === id) ??
    map.stores.find((s) => s.id === id) ??
    map.servers.find((s) => s.id === id);
  return found ? found.name : id;
}

/** The header pill: busy agents, else agents on or busy out of all. */
export function headerPill(map: WorkflowMap): string {
  const busy = map.agents.filter((a) => a.state === 'busy').length;
  if (busy > 0) return `${busy}টা কাজ করছে`;
  const on = map.agents.filter((a) => a.state === 'on').length;
  return `${on}/${map.agents.length} চালু`;
}
