// Fakes shared by the bridge tests: a host that records every call in one log, a vision
// backend answering by the kind of question, and a clock whose waits are logged, not slept.
import type { ChatOptions, Clock, PcBackend, PcHost, VisionMessage } from './types';

export type ToolResponder = (name: string, args: unknown) => string | Error;

export interface FakeWorld {
  log: string[];
  host: PcHost;
  backend: PcBackend & {
    diags: [string, Record<string, unknown>][];
    asked: { messages: VisionMessage[]; options?: ChatOptions }[];
  };
  clock: Clock;
  state: { minimised: boolean | Error; installed: boolean; now: number };
}

export interface FakeOptions {
  tool?: ToolResponder;
  vision?: (question: string) => string | Error;
  diag?: 'ok' | 'throws' | 'rejects';
  windowFails?: readonly string[];
}

export function fakeWorld(o: FakeOptions = {}): FakeWorld {
  const log: string[] = [];
  const state: FakeWorld['state'] = { minimised: false, installed: true, now: 1_700_000_000_000 };
  const windowOp =
    (name: string, effect?: () => void) =>
    async (...a: unknown[]): Promise<null> => {
      log.push(a.length ? `${name} ${String(a[0])}` : name);
      if (o.windowFails?.includes(name)) throw new Error(`${name} failed`);
      effect?.();
      return null;
    };
  const host: PcHost = {
    isInstalledApp: () => state.installed,
    pcTool: async (name, args) => {
      log.push(`${name} ${JSON.stringify(args)}`);
      const r = o.tool
        ? o.tool(name, args)
        : name === 'screenshot'
          ? 'data:image/jpeg;base64,AAA'
          : 'done';
      if (r instanceof Error) throw r.message; // the host rejects with plain text
      return r;
    },
    isMinimized: async () => {
      log.push('isMinimized');
      if (state.minimised instanceof Error) throw state.minimised;
      return state.minimised;
    },
    minimize: windowOp('minimize', () => (state.minimised = true)),
    unminimize: windowOp('unminimize', () => (state.minimised = false)),
    setAlwaysOnTop: windowOp('setAlwaysOnTop'),
    setFocus: windowOp('setFocus'),
  };
  const diags: [string, Record<string, unknown>][] = [];
  const asked: FakeWorld['backend']['asked'] = [];
  const backend: FakeWorld['backend'] = {
    diags,
    asked,
    chat: async (messages, options) => {
      asked.push({ messages, options });
      const part = messages[0].content[0];
      const question = part.type === 'text' ? part.text : '';
      const r = o.vision ? o.vision(question) : '{}';
      if (r instanceof Error) throw r;
      return { text: r };
    },
    diag: (kind, data) => {
      diags.push([kind, data]);
      if (o.diag === 'throws') throw new Error('diag down');
      if (o.diag === 'rejects') return Promise.reject(new Error('diag down'));
      return Promise.resolve();
    },
  };
  const clock: Clock = {
    now: () => state.now,
    sleep: async (ms) => {
      log.push(`wait ${ms}`);
    },
  };
  return { log, host, backend, clock, state };
}
