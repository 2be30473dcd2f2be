// What the live stand-in reads from setup messages and how it frames what it sends.
import { isRecord } from '../jwt';
import { VOICE_MIME, tonePieces } from './audio';

export const LIVE_PATH =
  '/ws/google.ai.generativelanguage.v1alpha.GenerativeService.BidiGenerateContentConstrained';

export type SetupLevel = 'full' | 'standard' | 'bare';
export const SETUP_LEVELS: readonly SetupLevel[] = ['full', 'standard', 'bare'];

/**
 * Tells how rich a setup is from its markers: no resumption or compression is "bare"; thinking
 * or transcription language hints are "full"; anything between is "standard". A full setup
 * that carries neither marker (an older model with the language "auto") reads as "standard".
 */
export function setupLevel(setup: Record<string, unknown>): SetupLevel {
  if (!('sessionResumption' in setup) && !('contextWindowCompression' in setup)) return 'bare';
  const gen = isRecord(setup.generationConfig) ? setup.generationConfig : {};
  const input = isRecord(setup.inputAudioTranscription) ? setup.inputAudioTranscription : {};
  if ('thinkingConfig' in gen || Array.isArray(input.languageCodes)) return 'full';
  return 'standard';
}

/** The resumption handle a setup asks for; "" for a fresh session. */
export function setupHandle(setup: Record<string, unknown>): string {
  const r = setup.sessionResumption;
  return isRecord(r) && typeof r.handle === 'string' ? r.handle : '';
}

export interface ScriptCall {
  id?: string;
  name: string;
  args?: Record<string, unknown>;
}

/** One scripted step; each becomes zero or more server messages (or an action on the socket). */
export type ScriptStep =
  | { type: 'heard'; text: string }
  | { type: 'said'; text: string }
  | {
      type: 'audio';
      ms?: number;
      pieceMs?: number;
      freq?: number;
      /** Stream the pieces at real-time pace instead of all at once; later steps wait. */
      pace?: boolean;
      /** With `pace`: a pause of `gapMs` in the middle of the turn, `gapAtMs` into it. */
      gapAtMs?: number;
      gapMs?: number;
    }
  | { type: 'wait'; ms: number }
  | { type: 'turn_done' }
  | { type: 'interrupted' }
  | { type: 'tool_call'; calls: ScriptCall[] }
  | { type: 'tool_cancel'; ids: string[] }
  | { type: 'go_away'; timeLeft?: string; closeAfter?: boolean }
  | { type: 'resume'; handle?: string }
  | { type: 'error'; message: string }
  | { type: 'raw'; message: unknown }
  | { type: 'drop'; code?: number; reason?: string };

const STEP_TYPES = new Set([
  'heard',
  'said',
  'audio',
  'wait',
  'turn_done',
  'interrupted',
  'tool_call',
  'tool_cancel',
  'go_away',
  'resume',
  'error',
  'raw',
  'drop',
]);

/** Checks a script from a test; returns an error text for the first bad step. */
export function checkScript(
  steps: unknown,
): { steps: (ScriptStep & { binary?: boolean })[] } | { error: string } {
  if (!Array.isArray(steps) || steps.length === 0)
    return { error: 'steps must be a non-empty list' };
  for (const [i, step] of steps.entries()) {
    if (!isRecord(step) || typeof step.type !== 'string' || !STEP_TYPES.has(step.type)) {
      return { error: `step ${i}: unknown type` };
    }
    const bad = (what: string) => ({ error: `step ${i} (${String(step.type)}): ${what}` });
    switch (step.type) {
      case 'heard':
      case 'said':
        if (typeof step.text !== 'string') return bad('text must be a text');
        break;
      case 'error':
        if (typeof step.message !== 'string') return bad('message must be a text');
        break;
      case 'wait':
        if (!(typeof step.ms === 'number' && step.ms >= 0 && step.ms <= 60_000))
          return bad('ms out of range');
        break;
      case 'audio':
        if (step.pace !== undefined && typeof step.pace !== 'boolean')
          return bad('pace must be true or false');
        for (const k of ['gapAtMs', 'gapMs'])
          if (
            step[k] !== undefined &&
            !(typeof step[k] === 'number' && step[k] >= 0 && step[k] <= 60_000)
          )
            return bad(`${k} out of range`);
        for (const k of ['ms', 'pieceMs', 'freq'])
          if (
            step[k] !== undefined &&
            !(typeof step[k] === 'number' && step[k] > 0 && step[k] <= 60_000)
          )
            return bad(`${k} out of range`);
        break;
      case 'tool_call':
        if (
          !Array.isArray(step.calls) ||
          step.calls.some((c) => !isRecord(c) || typeof c.name !== 'string')
        )
          return bad('calls must be a list of {id, name, args}');
        break;
      case 'tool_cancel':
        if (!Array.isArray(step.ids) || step.ids.some((id) => typeof id !== 'string'))
          return bad('ids must be texts');
        break;
      case 'go_away':
        if (
          step.timeLeft !== undefined &&
          (typeof step.timeLeft !== 'string' || !/^\d+(\.\d+)?s$/.test(step.timeLeft))
        )
          return bad('timeLeft must look like "5s"');
        break;
      case 'resume':
        if (step.handle !== undefined && (typeof step.handle !== 'string' || step.handle === ''))
          return bad('handle must be a text');
        break;
      case 'drop':
        if (step.code !== undefined && !validCloseCode(step.code))
          return bad('code is not a close code a server may send');
        if (step.reason !== undefined && typeof step.reason !== 'string')
          return bad('reason must be a text');
        break;
    }
  }
  return { steps: steps as (ScriptStep & { binary?: boolean })[] };
}

/** Close codes a server may put in a close frame (what `ws` accepts). */
export function validCloseCode(code: unknown): code is number {
  if (typeof code !== 'number' || !Number.isInteger(code)) return false;
  return (
    (code >= 1000 && code <= 1014 && code !== 1004 && code !== 1005 && code !== 1006) ||
    (code >= 3000 && code <= 4999)
  );
}

let callCounter = 0;

/** The server messages of one step (`drop`, `go_away`'s close and `resume` are handled by the caller). */
export function stepMessages(step: ScriptStep, handle: string): unknown[] {
  switch (step.type) {
    case 'heard':
      return [{ serverContent: { inputTranscription: { text: step.text } } }];
    case 'said':
      return [{ serverContent: { outputTranscription: { text: step.text } } }];
    case 'audio':
      return tonePieces(step.ms ?? 400, step.pieceMs, step.freq).map((data) => ({
        serverContent: { modelTurn: { parts: [{ inlineData: { mimeType: VOICE_MIME, data } }] } },
      }));
    case 'turn_done':
      return [{ serverContent: { turnComplete: true } }];
    case 'interrupted':
      return [{ serverContent: { interrupted: true } }];
    case 'tool_call':
      return [
        {
          toolCall: {
            functionCalls: step.calls.map((c) => ({
              id: c.id ?? `call-${++callCounter}`,
              name: c.name,
              args: c.args ?? {},
            })),
          },
        },
      ];
    case 'tool_cancel':
      return [{ toolCallCancellation: { ids: step.ids } }];
    case 'go_away':
      return [{ goAway: { timeLeft: step.timeLeft ?? '0s' } }];
    case 'resume':
      return [{ sessionResumptionUpdate: { newHandle: handle, resumable: true } }];
    case 'error':
      return [{ error: { code: 400, message: step.message, status: 'INVALID_ARGUMENT' } }];
    case 'raw':
      return [step.message];
    case 'drop':
    case 'wait':
      return [];
  }
}
