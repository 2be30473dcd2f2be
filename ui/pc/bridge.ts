// The one way every model's PC tool call reaches the host. It refuses to work in a plain
// browser, gets the app's own window out of the way of screen work, reports failures for
// diagnosis, remembers started code tasks and carries out the composite `whatsapp_send`.
import { argsObject, argText, firstChars } from './args';
import { isPcTool } from './declarations';
import { askScreen, type ScreenAnswer } from './screen';
import { failureText, realClock, type Clock, type PcBackend, type PcHost } from './types';
import { whatsAppSend } from './whatsapp';

export const WEB_MODE_REFUSAL = 'PC control works only in the installed app';
export const CODE_TASKS_EVENT = 'code-tasks';

/** Tools that look at or act on the screen, so the app's window must not cover it. */
export const SCREEN_MINIMISING_TOOLS: ReadonlySet<string> = new Set([
  'screenshot',
  'click',
  'scroll',
  'focus_window',
  'type_text',
  'press_keys',
  'whatsapp_send',
]);

// Lets the window manager finish the minimise animation before a screen picture is taken.
const MINIMISE_SETTLE_MS = 450;

export interface CodeTask {
  id: string;
  /** The first 80 characters of the job. */
  task: string;
  /** When the bridge saw it start, milliseconds since 1970. */
  started: number;
}

export interface PcBridgeDeps {
  host: PcHost;
  backend: PcBackend;
  clock?: Clock;
  /** Where `code-tasks` is announced; the page's window by default. */
  events?: Pick<EventTarget, 'dispatchEvent'>;
}

export interface PcBridge {
  runPcTool(name: string, args: unknown): Promise<string>;
  minimiseForPcWork(): Promise<void>;
  raiseForQuestion(): Promise<() => Promise<void>>;
  restoreAfterPcWork(): Promise<void>;
  takeScreenPicture(): Promise<string>;
  askScreen(picture: string, question: string): Promise<ScreenAnswer>;
  /** The started code tasks, oldest first. */
  codeTasks(): CodeTask[];
  /** Drops a finished or vanished code task. */
  forgetCodeTask(id: string): void;
  /** The bridge minimised the window itself and has not restored it yet. */
  isMinimisedForPc(): boolean;
}

const STARTED_ID_RE = /started id (\d+)/;
const ignore = (): undefined => undefined;

/** Runs `fn`, swallowing a throw or a rejection. */
async function quietly(fn: () => unknown): Promise<void> {
  try {
    await fn();
  } catch {
    // window operations are best effort
  }
}

export function createPcBridge(deps: PcBridgeDeps): PcBridge {
  const { host, backend } = deps;
  const clock = deps.clock ?? realClock;
  const events = deps.events ?? (typeof window === 'undefined' ? undefined : window);
  const tasks = new Map<string, { task: string; started: number }>();
  let minimisedForPc = false;

  // A diagnostic must never delay or change a tool's outcome.
  const report = (kind: string, data: Record<string, unknown>): void => {
    try {
      const p = backend.diag(kind, data);
      if (p && typeof (p as Promise<unknown>).then === 'function') {
        (p as Promise<unknown>).then(ignore, ignore);
      }
    } catch {
      // ignored
    }
  };

  const announce = (): void => {
    try {
      events?.dispatchEvent(new Event(CODE_TASKS_EVENT));
    } catch {
      // a listener's failure is not the tool's
    }
  };

  const hostTool = async (name: string, args: unknown): Promise<string> => {
    const r = await host.pcTool(name, args);
    return typeof r === 'string' ? r : String(r ?? '');
  };

  const minimiseForPcWork = async (): Promise<void> => {
    let minimised: boolean;
    try {
      minimised = (await host.isMinimized()) === true;
    } catch {
      minimised = true;
    }
    if (minimised) return;
    await quietly(() => host.minimize());
    minimisedForPc = true;
    await clock.sleep(MINIMISE_SETTLE_MS);
  };

  const raiseForQuestion = async (): Promise<() => Promise<void>> => {
    const nothing = async (): Promise<void> => {};
    if (!minimisedForPc) return nothing;
    try {
      await host.unminimize();
      await quietly(() => host.setAlwaysOnTop(true));
      await host.setFocus();
    } catch {
      return nothing;
    }
    return async () => {
      await quietly(() => host.setAlwaysOnTop(false));
      await quietly(() => host.minimize());
    };
  };

  const restoreAfterPcWork = async (): Promise<void> => {
    if (!minimisedForPc) return;
    minimisedForPc = false;
    await quietly(() => host.unminimize());
    await quietly(() => host.setFocus());
  };

  const takeScreenPicture = async (): Promise<string> => {
    if (!host.isInstalledApp()) throw new Error(WEB_MODE_REFUSAL);
    return hostTool('screenshot', {});
  };

  const rememberCodeTask = (args: unknown, result: string): void => {
    const m = STARTED_ID_RE.exec(result);
    if (!m) return;
    tasks.set(m[1], { task: firstChars(argText(args, 'task'), 80), started: clock.now() });
    announce();
  };

  const runWhatsApp = async (args: unknown): Promise<string> => {
    const trace: string[] = [];
    try {
      const text = await whatsAppSend(
        {
          tool: hostTool,
          ask: (picture, question) => askScreen(backend, picture, question),
          sleep: (ms) => clock.sleep(ms),
        },
        argText(args, 'to'),
        argText(args, 'text'),
        trace,
      );
      report('report', { tool: 'whatsapp_send', ok: true, trace });
      return text;
    } catch (err) {
      const message = failureText(err);
      report('error', { tool: 'whatsapp_send', error: firstChars(message, 300), trace });
      throw new Error(message);
    }
  };

  const runPcTool = async (name: string, args: unknown): Promise<string> => {
    if (!host.isInstalledApp()) throw new Error(WEB_MODE_REFUSAL);
    // Only the PC tools the models are offered; the host's other tools are for this module.
    if (!isPcTool(name)) throw new Error(`unknown action ${name}`);
    if (SCREEN_MINIMISING_TOOLS.has(name)) await minimiseForPcWork();
    if (name === 'whatsapp_send') return runWhatsApp(args);
    let result: string;
    try {
      result = await hostTool(name, args);
    } catch (err) {
      const message = failureText(err);
      report('error', {
        tool: name,
        error: firstChars(message, 300),
        args: Object.keys(argsObject(args)),
      });
      throw new Error(message);
    }
    if (name === 'code_task') rememberCodeTask(args, result);
    return result;
  };

  return {
    runPcTool,
    minimiseForPcWork,
    raiseForQuestion,
    restoreAfterPcWork,
    takeScreenPicture,
    askScreen: (picture, question) => askScreen(backend, picture, question),
    codeTasks: () => [...tasks].map(([id, t]) => ({ id, ...t })),
    forgetCodeTask: (id) => {
      if (tasks.delete(id)) announce();
    },
    isMinimisedForPc: () => minimisedForPc,
  };
}
