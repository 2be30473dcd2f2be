// Runs inside the real program's page (bundled by pcBridgeBundle.ts, injected over DevTools):
// the front end's PC tool bridge on the host's real facilities, with a thin wrapper that records
// every window call and holds each host tool until the test has looked at the screen.
import { appPcHost, createPcBridge, type PcBackend, type PcHost } from '../../../pc';

export interface HostStep {
  op: 'isMinimized' | 'minimize' | 'unminimize' | 'setAlwaysOnTop' | 'setFocus' | 'pcTool';
  /** isMinimized: the answer; setAlwaysOnTop: the flag; pcTool: the tool name. */
  value?: unknown;
  /** pcTool: whether the host reported the window minimised as the tool was about to run. */
  minimisedAtStart?: boolean;
}

export interface Outcome {
  ok: boolean;
  text: string;
}

export interface PcBridgeProbe {
  steps: HostStep[];
  diags: { kind: string; data: Record<string, unknown> }[];
  /** The tool held before reaching the host, or null. */
  held(): string | null;
  release(): void;
  /** Starts a tool through the bridge; the outcome is fetched with `outcome(id)`. */
  start(name: string, args: unknown): number;
  outcome(id: number): Promise<Outcome>;
  minimisedForPc(): boolean;
  restore(): Promise<void>;
  raise(): Promise<void>;
  lower(): Promise<void>;
}

declare global {
  interface Window {
    __testPcBridge?: PcBridgeProbe;
  }
}

const steps: HostStep[] = [];
const diags: PcBridgeProbe['diags'] = [];
let held: { name: string; release: () => void } | null = null;

const recorded =
  <A extends unknown[], R>(op: HostStep['op'], fn: (...a: A) => Promise<R>) =>
  async (...a: A): Promise<R> => {
    const r = await fn(...a);
    steps.push(op === 'isMinimized' ? { op, value: r } : a.length ? { op, value: a[0] } : { op });
    return r;
  };

const host: PcHost = {
  isInstalledApp: appPcHost.isInstalledApp,
  isMinimized: recorded('isMinimized', appPcHost.isMinimized),
  minimize: recorded('minimize', appPcHost.minimize),
  unminimize: recorded('unminimize', appPcHost.unminimize),
  setAlwaysOnTop: recorded('setAlwaysOnTop', appPcHost.setAlwaysOnTop),
  setFocus: recorded('setFocus', appPcHost.setFocus),
  async pcTool(name, args) {
    const minimisedAtStart = await appPcHost.isMinimized();
    steps.push({ op: 'pcTool', value: name, minimisedAtStart });
    await new Promise<void>((release) => {
      held = { name, release };
    });
    held = null;
    return appPcHost.pcTool(name, args);
  },
};

const backend: PcBackend = {
  chat: () => Promise.reject(new Error('no chat gateway in this test')),
  diag: (kind, data) => {
    diags.push({ kind, data });
  },
};

const bridge = createPcBridge({ host, backend });
const outcomes: Promise<Outcome>[] = [];
let restoreAfterQuestion: (() => Promise<void>) | null = null;

window.__testPcBridge = {
  steps,
  diags,
  held: () => held?.name ?? null,
  release: () => held?.release(),
  start(name, args) {
    outcomes.push(
      bridge.runPcTool(name, args).then(
        (text) => ({ ok: true, text }),
        (err: unknown) => ({ ok: false, text: err instanceof Error ? err.message : String(err) }),
      ),
    );
    return outcomes.length - 1;
  },
  outcome: (id) => outcomes[id],
  minimisedForPc: () => bridge.isMinimisedForPc(),
  restore: () => bridge.restoreAfterPcWork(),
  async raise() {
    restoreAfterQuestion = await bridge.raiseForQuestion();
  },
  async lower() {
    await restoreAfterQuestion?.();
    restoreAfterQuestion = null;
  },
};
