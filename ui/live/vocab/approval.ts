// Whether the owner must say yes before a tool call runs. Anything that writes, closes, runs
// code, spends or publishes asks; looking does not. Unknown tools ask.
import { isPcTool } from '../../pc/declarations';
import { argChoice, argText } from '../../pc/args';

const CONFIRM_CLICK_TOOLS = new Set(['click', 'type_text', 'press_keys']);
const ALWAYS_ASK = new Set([
  'write_text_file',
  'close_app',
  'run_command',
  'run_automation',
  'code_task',
]);
const ASKING_POWER_ACTIONS = new Set(['sleep', 'restart', 'shutdown']);
const NEVER_ASK = new Set(['screen_task', 'ask_manager', 'camera_look']);

/** True when the owner must approve the call first. */
export function needsApproval(name: string, args: unknown, confirmClicks: boolean): boolean {
  if (confirmClicks && CONFIRM_CLICK_TOOLS.has(name)) return true;
  if (ALWAYS_ASK.has(name)) return true;
  if (name === 'power') return ASKING_POWER_ACTIONS.has(argChoice(args, 'action'));
  if (name === 'content_post_video') return true;
  if (name === 'content_approve') return argText(args, 'decision') !== 'redo';
  if (name.startsWith('content_') || NEVER_ASK.has(name)) return false;
  return !isPcTool(name);
}
