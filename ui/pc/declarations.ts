// The PC tools as the models see them. The same records go to the chat gateway unchanged and,
// converted, to the live session. Order matters: models tend to prefer tools listed first.
import type { JsonSchema, ToolDeclaration } from '../backend/chat';

export type { JsonSchema, ToolDeclaration, ToolParameters } from '../backend/chat';

const text = (description: string): JsonSchema => ({ type: 'string', description });

/** Builds a declaration; `required` lists the names the model must always fill. */
export function declareTool(
  name: string,
  description: string,
  properties: Record<string, JsonSchema> = {},
  required: string[] = [],
): ToolDeclaration {
  return {
    type: 'function',
    function: { name, description, parameters: { type: 'object', properties, required } },
  };
}

export const PC_TOOL_DECLARATIONS: readonly ToolDeclaration[] = [
  declareTool(
    'open',
    "Open an app, file or folder on the PC. Use the app's usual name (chrome, word, excel, notepad, calculator, settings, file explorer, vlc, whatsapp ...) or a full path from search_files / list_folder.",
    { target: text('app name or full path') },
    ['target'],
  ),
  declareTool(
    'open_url',
    'Open a web page in the default browser. To search the web, open https://www.google.com/search?q=... To search YouTube, open https://www.youtube.com/results?search_query=...',
    { url: text('full http(s) link') },
    ['url'],
  ),
  declareTool(
    'search_files',
    "Find files or folders by part of their name in the user's Desktop, Documents, Downloads, Pictures, Videos, Music and OneDrive (or in one folder).",
    {
      query: text("part of the name, e.g. 'invoice' or '.pdf'"),
      folder: text('optional folder: Desktop, Downloads, ... or a full path'),
    },
    ['query'],
  ),
  declareTool(
    'list_folder',
    'List what is inside a folder, newest first.',
    { path: text('Desktop, Downloads, Documents, ... or a full path') },
    ['path'],
  ),
  declareTool(
    'read_text_file',
    'Read a text file (txt, csv, md, json, code; up to 2 MB).',
    { path: text('full path') },
    ['path'],
  ),
  declareTool(
    'write_text_file',
    'Create or overwrite a text file. The user is asked first.',
    { path: text('full path, or e.g. Desktop\\notes.txt'), content: text('the text to save') },
    ['path', 'content'],
  ),
  declareTool(
    'type_text',
    'Type text into the window that is in front (works for Bangla too).',
    { text: text('text to type') },
    ['text'],
  ),
  declareTool(
    'press_keys',
    'Press a key or shortcut in the window that is in front, e.g. enter, ctrl+s, ctrl+t, alt+tab, win+d, f5, space.',
    { keys: text('keys joined with +') },
    ['keys'],
  ),
  declareTool(
    'media_control',
    'Change the volume or control music/video playback.',
    {
      action: {
        type: 'string',
        enum: ['volume_up', 'volume_down', 'mute', 'play_pause', 'next', 'previous'],
      },
      times: { type: 'integer', description: 'volume steps, each about 2%; default 5' },
    },
    ['action'],
  ),
  declareTool(
    'screenshot',
    'Look at the main screen: returns a picture of it. Use it before clicking, and again after an action to check the result. In the picture, positions are x 0..1000 from left to right and y 0..1000 from top to bottom.',
  ),
  declareTool(
    'click',
    'Click with the mouse at a position on the screen you saw in the last screenshot (x, y in 0..1000 of the screen width/height).',
    {
      x: { type: 'number', description: '0 (left) .. 1000 (right)' },
      y: { type: 'number', description: '0 (top) .. 1000 (bottom)' },
      button: { type: 'string', enum: ['left', 'right'] },
      double: { type: 'boolean', description: 'double-click' },
      label: text(
        "what you click as the owner sees it, e.g. 'Save' বোতাম (shown when he is asked)",
      ),
    },
    ['x', 'y'],
  ),
  declareTool(
    'scroll',
    'Scroll the mouse wheel, optionally at a position (x, y in 0..1000).',
    {
      direction: { type: 'string', enum: ['up', 'down'] },
      amount: { type: 'integer', description: 'wheel steps, default 5' },
      x: { type: 'number', description: '0..1000' },
      y: { type: 'number', description: '0..1000' },
    },
    ['direction'],
  ),
  declareTool(
    'focus_window',
    "Bring an open app's window to the front (so typing and clicks go there).",
    { name: text('process name or part of the window title, e.g. chrome, whatsapp, excel') },
    ['name'],
  ),
  declareTool(
    'code_task',
    'Give a bigger job to Claude Code on this PC, mainly for automation and content: write posts, captions or video scripts, make or edit images and videos (ffmpeg), organise or convert files, prepare data, small scripts for an automation, research and save the result; also code changes in a project when asked. It works in the background for minutes; you get an id and the app tells the owner when it is done. The user is asked first.',
    {
      folder: text(
        "optional: the folder to work in (full path, or find it with search_files). Leave empty for the owner's work folder Documents\\Orvo Work",
      ),
      task: text(
        "the whole job in detail, in the owner's words: what to make, for which brand/page, how many, where the input files are",
      ),
      allow_push: {
        type: 'boolean',
        description:
          'also commit and push (publishes the change); only when the owner clearly asked',
      },
    },
    // Declared required, yet the host also accepts an empty folder and uses the work folder.
    ['folder', 'task'],
  ),
  declareTool(
    'code_preview',
    'Show the owner a web project running on this PC: starts its dev server and opens it in the browser (use after a code_task on a website/app, or when he asks to see a project).',
    { folder: text("the project's folder") },
    ['folder'],
  ),
  declareTool(
    'code_task_status',
    "Check a code_task by its id: 'running', or its final report.",
    { id: text('the id code_task returned') },
    ['id'],
  ),
  declareTool('system_info', 'Time, Windows version, free memory, battery and free disk space.'),
  declareTool('list_windows', 'List the apps that have open windows right now.'),
  declareTool(
    'close_app',
    "Close an app's windows (the app may ask to save). The user is asked first.",
    { name: text('process name or part of the window title') },
    ['name'],
  ),
  declareTool(
    'power',
    'Lock, sleep, restart or shut down the PC, or cancel a pending restart/shutdown. Sleep, restart and shutdown ask the user first.',
    {
      action: { type: 'string', enum: ['lock', 'sleep', 'restart', 'shutdown', 'cancel'] },
    },
    ['action'],
  ),
  declareTool(
    'whatsapp_send',
    "Open a WhatsApp chat (text empty) or send a WhatsApp message from this PC's WhatsApp app: opens the chat by phone number (best) or by contact name, types the text, presses Enter and checks the screen itself. Its result says SENT (checked) or fails with what was seen: repeat that to the owner exactly, never claim more.",
    {
      to: text("phone number (01XXXXXXXXX) or the contact's name as saved in WhatsApp"),
      text: text('the message, in the language the owner wants; leave empty to only open the chat'),
    },
    ['to'],
  ),
  declareTool(
    'run_command',
    'Run a PowerShell command and get its output. Only when no other tool fits. The user is asked first and sees the command.',
    { command: text('PowerShell command') },
    ['command'],
  ),
];

/** Names of the PC tools the models are offered, in declaration order. */
export const PC_TOOL_NAMES: readonly string[] = PC_TOOL_DECLARATIONS.map((d) => d.function.name);

const pcToolNameSet: ReadonlySet<string> = new Set(PC_TOOL_NAMES);

export function isPcTool(name: string): boolean {
  return pcToolNameSet.has(name);
}
