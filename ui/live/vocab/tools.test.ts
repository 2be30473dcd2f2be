import { describe, expect, it } from 'vitest';
import { declareTool } from '../../pc/declarations';
import { liveCallFlags } from './instructions';
import {
  CONTENT_TOOL_ORDER,
  liveTools,
  PC_TOOL_DECLARATIONS,
  PC_TOOL_NAMES,
  pcOnlyTools,
  textChatTools,
  type ForeignDeclarations,
  type ToolDeclaration,
} from './tools';

const names = (tools: ToolDeclaration[]): string[] => tools.map((t) => t.function.name);
const foreign: ForeignDeclarations = {
  run_automation: declareTool('run_automation', 'run one'),
  // given in another order on purpose: the path decides the order
  content: [...CONTENT_TOOL_ORDER].reverse().map((n) => declareTool(n, n)),
};
const PC = [...PC_TOOL_NAMES];
const PC_WITHOUT_SCREEN = PC.filter(
  (n) => !['screenshot', 'click', 'scroll', 'focus_window'].includes(n),
);

describe('PC tool declarations', () => {
  it('are offered in their fixed order', () => {
    expect(PC).toEqual([
      'open',
      'open_url',
      'search_files',
      'list_folder',
      'read_text_file',
      'write_text_file',
      'type_text',
      'press_keys',
      'media_control',
      'screenshot',
      'click',
      'scroll',
      'focus_window',
      'code_task',
      'code_preview',
      'code_task_status',
      'system_info',
      'list_windows',
      'close_app',
      'power',
      'whatsapp_send',
      'run_command',
    ]);
  });

  it.each(PC_TOOL_DECLARATIONS.map((d) => [d.function.name, d] as const))(
    '%s is well formed',
    (_n, d) => {
      const p = d.function.parameters;
      expect(d.type).toBe('function');
      expect(p.type).toBe('object');
      for (const r of p.required) expect(p.properties).toHaveProperty(r);
      for (const s of Object.values(p.properties))
        expect(s.type).toMatch(/^(string|number|integer|boolean)$/);
    },
  );
});

describe('tool sets', () => {
  it.each([
    {
      what: 'text, nothing on',
      path: 'text',
      o: { pcControl: false, automationEnabled: false, owner: false },
      want: ['camera_look'],
    },
    {
      what: 'text, PC control',
      path: 'text',
      o: { pcControl: true, automationEnabled: false, owner: false },
      want: [...PC, 'camera_look'],
    },
    {
      what: 'text, owner with automations',
      path: 'text',
      o: { pcControl: true, automationEnabled: true, owner: true },
      want: [...PC, 'run_automation', ...CONTENT_TOOL_ORDER, 'ask_manager', 'camera_look'],
    },
    {
      what: 'live, screen shared',
      path: 'live',
      o: { ...liveCallFlags({ pcControl: true }), automationEnabled: false, owner: true },
      want: [...PC, 'screen_task', 'ask_manager', 'camera_look'],
    },
    {
      what: 'live, liveScreen off',
      path: 'live',
      o: {
        ...liveCallFlags({ pcControl: true, liveScreen: false }),
        automationEnabled: true,
        owner: false,
      },
      want: [...PC_WITHOUT_SCREEN, 'screen_task', 'run_automation', 'camera_look'],
    },
    {
      what: 'live, no PC control',
      path: 'live',
      o: { ...liveCallFlags({}), automationEnabled: false, owner: true },
      want: ['ask_manager', 'camera_look'],
    },
  ])('$what', ({ path, o, want }) => {
    const tools =
      path === 'text'
        ? textChatTools(o, foreign)
        : liveTools({ shareScreen: false, ...o }, foreign);
    expect(names(tools)).toEqual(want);
  });

  it('offers only PC tools for screen tasks and phone requests', () => {
    expect(names(pcOnlyTools())).toEqual(PC);
  });

  it.each([
    [
      'an automation without its declaration',
      () => textChatTools({ pcControl: false, automationEnabled: true, owner: false }),
    ],
    [
      'an owner without content declarations',
      () =>
        textChatTools(
          { pcControl: false, automationEnabled: false, owner: true },
          { content: foreign.content!.slice(1) },
        ),
    ],
  ])('refuses %s', (_what, build) => {
    expect(build).toThrow(/declaration of/);
  });
});
