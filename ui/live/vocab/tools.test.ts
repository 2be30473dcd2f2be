import { describe, expect, it } from 'vitest';
import { declareTool } from '../../pc/declarations';
import { liveCallFlags } from './instructions';
import { createConversationKit } from './kit';
import {
  checkDeclarations,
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

  it('never fails on a path for a declaration that was not given', () => {
    const o = { pcControl: false, automationEnabled: true, owner: true };
    expect(names(textChatTools(o))).toEqual(['ask_manager', 'camera_look']);
    expect(names(liveTools({ ...o, shareScreen: false }))).toEqual(['ask_manager', 'camera_look']);
  });
});

describe("start-up check of the other modules' declarations", () => {
  it('passes when all are given, in any order', () => {
    expect(() => checkDeclarations(foreign)).not.toThrow();
  });

  it.each<[string, ForeignDeclarations, string]>([
    ['nothing', {}, `run_automation, ${CONTENT_TOOL_ORDER.join(', ')}`],
    ['no run_automation', { content: foreign.content }, 'run_automation'],
    [
      'a content tool given under another name',
      {
        ...foreign,
        content: foreign.content!.map((d) =>
          d.function.name === 'content_learn' ? declareTool('content_learned', 'x') : d,
        ),
      },
      'content_learn',
    ],
    [
      'run_automation under another name',
      { ...foreign, run_automation: declareTool('automation', 'x') },
      'run_automation',
    ],
  ])('names every missing one: %s', (_what, given, missing) => {
    expect(() => checkDeclarations(given)).toThrow(`the declarations of ${missing} were not given`);
  });
});

describe('conversation kit', () => {
  const parts = { declarations: foreign, contentInstruction: 'CONTENT RULES' };

  it('is refused at start-up with every missing part named at once', () => {
    expect(() =>
      createConversationKit({
        declarations: { content: foreign.content },
        contentInstruction: ' ',
      }),
    ).toThrow(
      'the declarations of run_automation were not given; the content instruction was not given',
    );
  });

  it('once made, offers the owner everything and frames with the content instruction', () => {
    const kit = createConversationKit(parts);
    const o = { pcControl: false, automationEnabled: true, owner: true };
    expect(names(kit.textChatTools(o))).toEqual([
      'run_automation',
      ...CONTENT_TOOL_ORDER,
      'ask_manager',
      'camera_look',
    ]);
    expect(names(kit.liveTools({ ...o, shareScreen: false }))).toEqual([
      'run_automation',
      'ask_manager',
      'camera_look',
    ]);
    const messages = kit.textChatMessages({
      profile: {},
      pcControl: false,
      owner: true,
      history: [],
    });
    expect(messages.map((m) => m.content).at(-1)).toBe('CONTENT RULES');
    const plain = kit.textChatMessages({
      profile: {},
      pcControl: false,
      owner: false,
      history: [],
    });
    expect(plain.map((m) => m.content)).not.toContain('CONTENT RULES');
  });
});
