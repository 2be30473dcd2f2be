// The step-by-step tool loop behind typed and spoken requests, a live call's screen tasks and
// phone requests: ask the gateway, run the tools it asks for (after the owner's yes where the
// approval rule wants one), hand the results back, and stop when it answers in words.
import type { ChatMessage, ChatPart, ToolCall, ToolDeclaration } from '../../backend/chat';
import { argsObject, firstChars, valueText, type ToolArgs } from '../../pc/args';
import { failureText } from '../../pc/types';
import { actionLabel } from '../vocab/labels';
import { needsApproval } from '../vocab/approval';

export const DEFAULT_MAX_PASSES = 15;
export const TOOL_OUTPUT_LIMIT = 12000;

export const DONE_WITHOUT_WORDS = 'কাজটা করেছি।';
/** The answer when steps were taken and none of them succeeded (failed or refused). */
export const NOTHING_SUCCEEDED = 'কাজটা করা যায়নি: কোনো ধাপ সফল হয়নি।';
/** Added to the answer when the loop stopped at its pass limit with tool calls left unrun. */
export const PASS_LIMIT_REACHED = 'কাজটা শেষ হয়নি: ধাপের সীমা পেরিয়ে গেছে।';
export const USER_SAID_NO = 'The user said no. Do not try this again; ask what they want instead.';
export const PICTURE_FOLLOWS = 'Screenshot taken; the picture follows in the next message.';
export const EARLIER_PICTURE = '(an earlier screenshot was here)';
export const PICTURE_INTRO = 'The screenshot you asked for:';
export const NOT_A_PICTURE = 'the screenshot is not a valid picture';

/** What a tool the model was not offered for this request answers; nothing runs. */
export const unknownTool = (name: string): string => `unknown action ${name}`;

/**
 * Thrown by `exec` or `confirm` to end the whole loop (the page or the request went away);
 * the loop passes it on instead of telling the model "failed: …".
 */
export class AgentCancelled extends Error {
  constructor(message = 'cancelled') {
    super(message);
    this.name = 'AgentCancelled';
  }
}

export function isAgentCancelled(err: unknown): err is AgentCancelled {
  return err instanceof AgentCancelled;
}

export interface AgentStep {
  name: string;
  args: ToolArgs;
  label: string;
  ok: boolean;
  output: string;
}

export interface AgentResult {
  text: string;
  steps: AgentStep[];
  /**
   * Nothing was achieved: steps were taken and none succeeded, or the pass limit cut the work
   * short. The text then says so.
   */
  failed: boolean;
}

export interface AgentLoopOptions {
  /** One gateway round: the messages so far → the assistant's message. */
  chat(messages: ChatMessage[]): Promise<ChatMessage>;
  /**
   * The declarations `chat` offers the model. A call of any other name is answered as an
   * unknown tool and never reaches `exec`: a model cannot run what this request did not offer.
   */
  offered: readonly ToolDeclaration[];
  /** Runs one tool; resolves with its text or a picture data URL, rejects on failure. */
  exec(name: string, args: ToolArgs): Promise<unknown>;
  /** The owner's answer for a call the approval rule asks about; no `confirm` means no. */
  confirm?(label: string, name: string, args: ToolArgs): Promise<boolean>;
  onAction?(label: string): void;
  onStep?(step: AgentStep): void;
  /** The owner's `confirmClicks` setting. */
  strict?: boolean;
}

const PICTURE_PREFIX = 'data:image/';
// A picture as the gateway accepts it: a Base64 data URL of an image type.
const PICTURE_RE = /^data:image\/[a-z0-9.+-]+;base64,[A-Za-z0-9+/]+={0,2}$/i;

/** A tool result that claims to be a picture (it starts like one). */
export const looksLikePicture = (text: string): boolean => text.startsWith(PICTURE_PREFIX);

/** A picture data URL the gateway accepts: an image type and valid Base64. */
export const isValidPicture = (text: string): boolean => PICTURE_RE.test(text);

/** The arguments of a call: JSON text of an object, anything else counts as no arguments. */
export function parseToolArguments(raw: unknown): ToolArgs {
  if (typeof raw !== 'string' || raw.trim() === '') return argsObject(raw);
  try {
    return argsObject(JSON.parse(raw));
  } catch {
    return {};
  }
}

function contentText(content: unknown): string {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content
    .map((p: unknown) =>
      p && typeof p === 'object' && (p as { type?: unknown }).type === 'text'
        ? valueText((p as { text?: unknown }).text)
        : '',
    )
    .join('');
}

interface CallInPass {
  id: string;
  name: string;
  args: ToolArgs;
  raw: ToolCall;
}

/** The usable tool calls of an answer; a call without an id gets one so its result can answer it. */
function toolCallsOf(answer: ChatMessage, pass: number): CallInPass[] {
  const list: unknown = answer.tool_calls;
  if (!Array.isArray(list)) return [];
  return list.map((c: unknown, i) => {
    const rec = argsObject(c);
    const fn = argsObject(rec.function);
    const id = typeof rec.id === 'string' && rec.id !== '' ? rec.id : `call_${pass}_${i}`;
    const name = typeof fn.name === 'string' ? fn.name : '';
    const argText = typeof fn.arguments === 'string' ? fn.arguments : valueText(fn.arguments);
    return {
      id,
      name,
      args: parseToolArguments(fn.arguments),
      raw: { id, type: 'function', function: { name, arguments: argText } },
    };
  });
}

function asMessage(answer: unknown): ChatMessage {
  const rec = argsObject(answer);
  return {
    role: 'assistant',
    content: (rec.content as ChatMessage['content']) ?? null,
    tool_calls: rec.tool_calls as ToolCall[] | undefined,
  };
}

/** The owner's answer; a broken dialog counts as no, a cancellation ends the loop. */
async function askOwner(
  options: AgentLoopOptions,
  label: string,
  call: CallInPass,
): Promise<boolean> {
  if (!options.confirm) return false;
  try {
    return (await options.confirm(label, call.name, call.args)) === true;
  } catch (err) {
    if (isAgentCancelled(err)) throw err;
    return false;
  }
}

export async function runAgentLoop(
  initial: readonly ChatMessage[],
  options: AgentLoopOptions,
  maxPasses: number = DEFAULT_MAX_PASSES,
): Promise<AgentResult> {
  const messages: ChatMessage[] = initial.map((m) => ({ ...m }));
  const steps: AgentStep[] = [];
  const strict = options.strict === true;
  const offered = new Set(options.offered.map((d) => d?.function?.name));

  for (let pass = 0; pass <= maxPasses; pass++) {
    const answer = asMessage(await options.chat(messages.map((m) => ({ ...m }))));
    const calls = toolCallsOf(answer, pass);
    if (calls.length === 0 || pass === maxPasses) {
      const words = contentText(answer.content).trim();
      if (calls.length > 0) {
        return {
          text: words ? `${words}\n\n${PASS_LIMIT_REACHED}` : PASS_LIMIT_REACHED,
          steps,
          failed: true,
        };
      }
      const nothingSucceeded = steps.length > 0 && !steps.some((s) => s.ok);
      const text =
        words ||
        (steps.length === 0 ? '' : nothingSucceeded ? NOTHING_SUCCEEDED : DONE_WITHOUT_WORDS);
      return { text, steps, failed: nothingSucceeded };
    }
    messages.push({
      role: 'assistant',
      content: answer.content === '' ? null : answer.content,
      tool_calls: calls.map((c) => c.raw),
    });

    let lastPicture: string | null = null;
    for (const call of calls) {
      const label = actionLabel(call.name, call.args);
      let ok = false;
      let output: string;
      if (!offered.has(call.name)) {
        output = 'failed: ' + unknownTool(call.name);
      } else if (
        needsApproval(call.name, call.args, strict) &&
        !(await askOwner(options, label, call))
      ) {
        output = USER_SAID_NO;
      } else {
        options.onAction?.(label);
        try {
          const r = await options.exec(call.name, call.args);
          output = typeof r === 'string' ? r : valueText(r);
          ok = true;
        } catch (err) {
          if (isAgentCancelled(err)) throw err;
          output = 'failed: ' + failureText(err);
        }
        if (ok && looksLikePicture(output)) {
          if (isValidPicture(output)) {
            lastPicture = output;
            output = PICTURE_FOLLOWS;
          } else {
            ok = false;
            output = 'failed: ' + NOT_A_PICTURE;
          }
        }
      }
      const step: AgentStep = { name: call.name, args: call.args, label, ok, output };
      steps.push(step);
      options.onStep?.(step);
      messages.push({
        role: 'tool',
        tool_call_id: call.id,
        name: call.name,
        content: firstChars(output, TOOL_OUTPUT_LIMIT),
      });
    }

    if (lastPicture !== null) {
      for (const m of messages) {
        if (Array.isArray(m.content)) m.content = EARLIER_PICTURE;
      }
      const parts: ChatPart[] = [
        { type: 'text', text: PICTURE_INTRO },
        { type: 'image_url', image_url: { url: lastPicture } },
      ];
      messages.push({ role: 'user', content: parts });
    }
  }
  // Not reached: the last pass always returns.
  return { text: '', steps, failed: false };
}
