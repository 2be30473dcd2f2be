// What the PC tool bridge needs from the outside, as small interfaces so tests can pass fakes.
import type { ChatPart } from '../backend/chat';

/** The host facilities the bridge uses: `pc_tool` and control of the app's own window. */
export interface PcHost {
  /** The host's bridge object is present (the installed app, not a plain browser). */
  isInstalledApp(): boolean;
  /** Runs one host tool; resolves with its text, rejects with its failure text. */
  pcTool(name: string, args: unknown): Promise<unknown>;
  isMinimized(): Promise<boolean>;
  minimize(): Promise<unknown>;
  unminimize(): Promise<unknown>;
  setAlwaysOnTop(on: boolean): Promise<unknown>;
  setFocus(): Promise<unknown>;
}

export interface VisionMessage {
  role: 'user';
  content: ChatPart[];
}

export interface ChatOptions {
  model?: string;
  feature?: string;
  maxTokens?: number;
}

/** The backend calls the bridge makes: the chat gateway and diagnostics. */
export interface PcBackend {
  chat(messages: VisionMessage[], options?: ChatOptions): Promise<{ text: string }>;
  /** Diagnostics; may fail in any way, which the bridge ignores. */
  diag(kind: string, data: Record<string, unknown>): unknown;
}

export interface Clock {
  now(): number;
  sleep(ms: number): Promise<void>;
}

export const realClock: Clock = {
  now: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

/** Turns whatever a failed call threw into its message text. */
export function failureText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return typeof err === 'string' ? err : String(err);
}
