// The tools each conversation path offers. The PC tools and this module's own declarations are
// built in; the content, inbox and automation declarations belong to their own modules and are
// handed in by the caller.
import { declareTool, PC_TOOL_DECLARATIONS, type ToolDeclaration } from '../../pc/declarations';

export type { JsonSchema, ToolDeclaration, ToolParameters } from '../../pc/declarations';
export { PC_TOOL_DECLARATIONS, PC_TOOL_NAMES, isPcTool } from '../../pc/declarations';

export const SCREEN_TASK_DECLARATION = declareTool(
  'screen_task',
  "Do something on the screen that needs looking and clicking (inside a website or app: press a button, fill a box, read what is on screen). Describe the whole task in one sentence in the user's words; it is done step by step and you get a short report.",
  {
    task: {
      type: 'string',
      description:
        "what to do on the screen, e.g. 'In Chrome, click Download report' or 'read the newest WhatsApp message'",
    },
  },
  ['task'],
);

export const CAMERA_LOOK_DECLARATION = declareTool(
  'camera_look',
  "Look through the PC's webcam right now and get a picture: use it when the owner asks you to look at him, at something he holds or at the room. Describe briefly what you see.",
);

export const ASK_MANAGER_DECLARATION = declareTool(
  'ask_manager',
  "Ask Orvo Manager, the owner's 24-hour business manager. Use it for business questions: what happened while the owner was away, what it learned, new AI/market news that matters, ideas and plans for the projects (Velmar, OrvoShop, Orvo Agent, content), marketing, growth, costs. Pass the owner's question in his words; tell him the answer briefly in Bangla.",
  { question: { type: 'string', description: "the owner's question or request" } },
  ['question'],
);

/** Content tools and the inbox in the order the text chat offers them. */
export const CONTENT_TOOL_ORDER = [
  'content_list',
  'content_save_brand',
  'content_make_ideas',
  'business_inbox',
  'content_make_video',
  'content_post_video',
  'content_learn',
  'content_approvals',
  'content_approve',
] as const;

export type ContentToolName = (typeof CONTENT_TOOL_ORDER)[number];

/** Declarations owned by other modules, as their modules hand them over. */
export interface ForeignDeclarations {
  run_automation?: ToolDeclaration;
  content?: readonly ToolDeclaration[];
}

/**
 * Checks at start-up that every declaration a path may offer was given, naming all that are
 * missing. The tool sets below then never fail while the owner waits for an answer: they offer
 * what they were given.
 */
export function checkDeclarations(foreign: ForeignDeclarations): void {
  const given = new Set<string>();
  if (foreign.run_automation?.function?.name === 'run_automation') given.add('run_automation');
  for (const d of foreign.content ?? []) if (d?.function?.name) given.add(d.function.name);
  const missing = ['run_automation', ...CONTENT_TOOL_ORDER].filter((n) => !given.has(n));
  if (missing.length > 0) {
    throw new Error(`the declarations of ${missing.join(', ')} were not given`);
  }
}

/** The content tools that were given, in the order the text chat offers them. */
function contentTools(foreign: ForeignDeclarations): ToolDeclaration[] {
  const byName = new Map((foreign.content ?? []).map((d) => [d?.function?.name, d]));
  return CONTENT_TOOL_ORDER.flatMap((name) => byName.get(name) ?? []);
}

/** `run_automation` when it was given under its own name. */
function automationTool(foreign: ForeignDeclarations): ToolDeclaration[] {
  const d = foreign.run_automation;
  return d?.function?.name === 'run_automation' ? [d] : [];
}

/** Screen tools a live call only offers while it may share the screen. */
export const LIVE_SCREEN_TOOLS: readonly string[] = [
  'screenshot',
  'click',
  'scroll',
  'focus_window',
];

export interface TextPathOptions {
  pcControl: boolean;
  /** At least one of the owner's automations is enabled. */
  automationEnabled: boolean;
  owner: boolean;
}

/** Tools of a typed or spoken request. */
export function textChatTools(
  o: TextPathOptions,
  foreign: ForeignDeclarations = {},
): ToolDeclaration[] {
  const tools: ToolDeclaration[] = [];
  if (o.pcControl) tools.push(...PC_TOOL_DECLARATIONS);
  if (o.automationEnabled) tools.push(...automationTool(foreign));
  if (o.owner) tools.push(...contentTools(foreign), ASK_MANAGER_DECLARATION);
  tools.push(CAMERA_LOOK_DECLARATION);
  return tools;
}

export interface LivePathOptions extends TextPathOptions {
  /** The call may share the screen (PC control on and `liveScreen` not off). */
  shareScreen: boolean;
}

/** Tools of a live call; content tools are never offered there. */
export function liveTools(
  o: LivePathOptions,
  foreign: ForeignDeclarations = {},
): ToolDeclaration[] {
  const tools: ToolDeclaration[] = [];
  if (o.pcControl) {
    const pc = o.shareScreen
      ? PC_TOOL_DECLARATIONS
      : PC_TOOL_DECLARATIONS.filter((d) => !LIVE_SCREEN_TOOLS.includes(d.function.name));
    tools.push(...pc, SCREEN_TASK_DECLARATION);
  }
  if (o.automationEnabled) tools.push(...automationTool(foreign));
  if (o.owner) tools.push(ASK_MANAGER_DECLARATION);
  tools.push(CAMERA_LOOK_DECLARATION);
  return tools;
}

/** Tools of a screen task's work and of a phone request: the PC tools only. */
export function pcOnlyTools(): ToolDeclaration[] {
  return [...PC_TOOL_DECLARATIONS];
}
