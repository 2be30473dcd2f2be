// The only place that touches window.__ORVO__. Without it the page runs in "web" mode:
// PC control and the host facilities are not available.
import type { HostCommandName, HostCommands, HostEvents, OrvoHostBridge } from './contract';

declare global {
  interface Window {
    __ORVO__?: OrvoHostBridge;
  }
}

export type RunMode = 'app' | 'web';

/** Raised by host calls in web mode. */
export class NoHostError extends Error {
  constructor(command: string) {
    super(`host facility ${command} needs the installed app`);
    this.name = 'NoHostError';
  }
}

function bridge(): OrvoHostBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const b = window.__ORVO__;
  return b && typeof b.invoke === 'function' && typeof b.listen === 'function' ? b : undefined;
}

export function runMode(): RunMode {
  return bridge() ? 'app' : 'web';
}

export function isInstalledApp(): boolean {
  return runMode() === 'app';
}

/**
 * Sends one command to the host. Rejections from the host are strings; they are turned into
 * Error objects whose message is that string, so callers can show `err.message` as it is.
 */
export async function invoke<C extends HostCommandName>(
  command: C,
  args: HostCommands[C]['args'],
): Promise<HostCommands[C]['result']> {
  const b = bridge();
  if (!b) throw new NoHostError(command);
  try {
    return (await b.invoke(command, args as Record<string, unknown>)) as HostCommands[C]['result'];
  } catch (err) {
    throw err instanceof Error ? err : new Error(String(err));
  }
}

/** Subscribes to a host event; in web mode nothing ever arrives. */
export function listen<E extends keyof HostEvents>(
  event: E,
  handler: (payload: HostEvents[E]) => void,
): () => void {
  const b = bridge();
  if (!b) return () => {};
  return b.listen(event, (p) => handler(p as HostEvents[E]));
}
