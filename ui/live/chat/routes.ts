// Where each tool call of the text chat goes. One table: the special tools by name, everything
// else to the PC tool bridge. Tools whose modules are not part of this build fail with a plain
// text the model can repeat, never with a made-up success.
import { argText, type ToolArgs } from '../../pc/args';
import { CONTENT_TOOL_ORDER } from '../vocab/tools';

export type ToolRunner = (args: ToolArgs) => Promise<unknown>;

export interface RouteDeps {
  /** The PC tool bridge (`runPcTool`). */
  runPcTool(name: string, args: ToolArgs): Promise<unknown>;
  /** Camera look with its own approval question. */
  cameraLook(): Promise<string>;
  askManager(question: string): Promise<string>;
  /** The automation runner, once it is part of the program. */
  runAutomation?: ToolRunner;
  /** The content tool handler (content tools and `business_inbox`), once it is part of the program. */
  content?: (name: string, args: ToolArgs) => Promise<unknown>;
}

export const notAvailable = (name: string): string =>
  `${name} is not available in this version of the app; tell the owner it cannot be done yet`;

export type ActivityArea = 'auto' | 'content' | 'pc';

const CONTENT_TOOLS: ReadonlySet<string> = new Set(CONTENT_TOOL_ORDER);

/** The activity kind a step of this tool is logged under. */
export function activityArea(name: string): ActivityArea {
  if (name === 'run_automation') return 'auto';
  if (CONTENT_TOOLS.has(name) || name.startsWith('content_')) return 'content';
  return 'pc';
}

const unavailable =
  (name: string): ToolRunner =>
  () =>
    Promise.reject(new Error(notAvailable(name)));

/** The executor of the agent loop: name and arguments → the tool's result. */
export function createToolRouter(
  deps: RouteDeps,
): (name: string, args: ToolArgs) => Promise<unknown> {
  const table = new Map<string, ToolRunner>([
    ['camera_look', () => deps.cameraLook()],
    ['ask_manager', (args) => deps.askManager(argText(args, 'question'))],
    ['run_automation', deps.runAutomation ?? unavailable('run_automation')],
  ]);
  return (name, args) => {
    const own = table.get(name);
    if (own) return own(args);
    if (activityArea(name) === 'content') {
      return deps.content ? deps.content(name, args) : unavailable(name)(args);
    }
    return deps.runPcTool(name, args);
  };
}
