// The `run_automation` tool: its declaration built from the owner's automation list, and the
// runner that executes one call of it through the backend. Both are plain functions so the
// text chat, the live call and the business pages share them.
import type { RunAutomationReply } from '../backend/api';
import type { ToolDeclaration } from '../backend/chat';
import { argsObject, argText, firstChars, valueText } from '../pc/args';

export const AUTOMATION_TOOL_INTRO =
  "Run one of the user's saved automations (n8n workflows). Use it only when the user asks for what an automation does. The user is asked first. Available:";
export const AUTOMATION_NAME_HINT = 'which automation';
export const AUTOMATION_INPUT_HINT =
  'details for the automation, e.g. {"text": "...", "date": "today"}; {} if none';
export const RESULT_LIMIT = 4000;
export const FAILURE_RESULT_LIMIT = 500;

/** The fields of an automation this tool reads; list rows may come straight from storage. */
export interface AutomationEntry {
  id?: unknown;
  name?: unknown;
  description?: unknown;
  enabled?: unknown;
}

export type RunAutomationFn = (id: string, input: unknown) => Promise<RunAutomationReply>;

/**
 * An automation's answer as JSON text, as the n8n card and the runner both show it: JSON null is
 * "null"; a reply without an answer has no text (never "undefined").
 */
export function resultJson(result: unknown): string {
  if (result === undefined) return '';
  try {
    return JSON.stringify(result) ?? '';
  } catch {
    return '';
  }
}

const isEnabled = (a: AutomationEntry | null | undefined): a is AutomationEntry =>
  a != null && a.enabled === true && typeof a.name === 'string';

/** The enabled automations in list order. */
export function enabledAutomations(list: readonly AutomationEntry[]): AutomationEntry[] {
  return Array.isArray(list) ? list.filter(isEnabled) : [];
}

/** The declaration of `run_automation` over the enabled automations of the list. */
export function automationTool(list: readonly AutomationEntry[]): ToolDeclaration {
  const enabled = enabledAutomations(list);
  const names = enabled.map((a) => a.name as string);
  const lines = enabled.map((a) => {
    const d = typeof a.description === 'string' ? a.description : '';
    return `- ${a.name as string}${d !== '' ? `: ${d}` : ''}`;
  });
  return {
    type: 'function',
    function: {
      name: 'run_automation',
      description: [AUTOMATION_TOOL_INTRO, ...lines].join('\n'),
      parameters: {
        type: 'object',
        properties: {
          name: { type: 'string', enum: names, description: AUTOMATION_NAME_HINT },
          input: { type: 'object', description: AUTOMATION_INPUT_HINT },
        },
        required: ['name'],
      },
    },
  };
}

/** Runs one `run_automation` call; fails with a text the model can repeat to the owner. */
export async function runAutomationCall(
  list: readonly AutomationEntry[],
  args: unknown,
  run: RunAutomationFn,
): Promise<string> {
  const name = argText(args, 'name');
  const found = enabledAutomations(list).find((a) => a.name === name);
  if (!found) throw new Error('no automation named ' + name);
  // The webhook gets a JSON object: a text, list or number the model sent becomes {}.
  const input = argsObject(argsObject(args).input);
  const reply = argsObject(await run(valueText(found.id), input));
  const result = typeof reply.result === 'string' ? reply.result : resultJson(reply.result);
  if (reply.ok !== true) {
    const status =
      typeof reply.status === 'number' && reply.status !== 0 ? String(reply.status) : 'nothing';
    throw new Error(
      `the automation answered ${status}: ${firstChars(result, FAILURE_RESULT_LIMIT)}`,
    );
  }
  return result === '' ? 'done' : firstChars(result, RESULT_LIMIT);
}
