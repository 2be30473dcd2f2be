import { describe, expect, it } from 'vitest';
import {
  CAMERA_NOTE,
  chatSystemText,
  historyWindow,
  liveCallFlags,
  liveSystemText,
  NO_PC_CONTROL_LINE,
  PC_CONTROL_INSTRUCTION,
  SCREEN_SHARING_INSTRUCTION,
  screenTaskMessages,
  textChatMessages,
  type HistoryEntry,
} from './instructions';
import {
  LANGUAGE_RULE_AUTO,
  LANGUAGE_RULE_BN,
  LANGUAGE_RULE_EN,
  languageRule,
  replyLanguage,
  voiceOf,
} from './language';

const BANGLISH = 'Bangla written in Latin letters (Banglish)';
const MISHEARD =
  'Speech recognition often mishears these names, so read them this way: Claude (the AI app; heard as Cloud, ক্লাউড, ক্লড, Claude Code = ক্লাউড কোড)';

describe('reply language and voice', () => {
  it.each<[unknown, string]>([
    [null, 'bn'],
    [{}, 'bn'],
    [{ language: 'en' }, 'en'],
    [{ language: 'fr' }, 'bn'],
    [{ language: 'en', replyLanguage: 'auto' }, 'auto'],
    [{ language: 'en', replyLanguage: 'bn' }, 'bn'],
    [{ language: 'en', replyLanguage: 'xx' }, 'en'],
  ])('%j → %s', (profile, lang) => {
    expect(replyLanguage(profile as never)).toBe(lang);
  });

  it.each([
    ['bn', LANGUAGE_RULE_BN],
    ['en', LANGUAGE_RULE_EN],
    ['auto', LANGUAGE_RULE_AUTO],
    ['fr', LANGUAGE_RULE_BN],
  ])('language rule of %s', (lang, rule) => {
    expect(languageRule(lang)).toBe(rule);
  });

  it.each<[unknown, string]>([
    [{}, 'Kore'],
    [{ voice: ' ' }, 'Kore'],
    [{ voice: 'Puck' }, 'Puck'],
  ])('voice of %j', (profile, voice) => {
    expect(voiceOf(profile as never)).toBe(voice);
  });
});

describe('chat system text', () => {
  const notes = (n: number): string[] => Array.from({ length: n }, (_, i) => `note ${i}`);

  it.each([
    {
      what: 'defaults, no PC control',
      profile: {},
      pc: false,
      has: [
        LANGUAGE_RULE_BN,
        BANGLISH,
        NO_PC_CONTROL_LINE,
        MISHEARD,
        'You are Orvo, a personal AI agent made by Velmar (Bangladesh). The app is called Orvo Agent.',
        'you are Orvo by Velmar.',
        'Never ask for passwords, OTP codes or bank/bKash PINs.',
      ],
      lacks: [PC_CONTROL_INSTRUCTION, "The user's name", 'Things the user asked you to remember:'],
    },
    {
      what: 'English with PC control and a name',
      profile: { replyLanguage: 'en', agentName: ' Mira ', userName: 'Karim', notes: [] },
      pc: true,
      has: [
        LANGUAGE_RULE_EN,
        PC_CONTROL_INSTRUCTION,
        'You are Mira, ',
        "The user's name is Karim.",
      ],
      lacks: [BANGLISH, NO_PC_CONTROL_LINE, 'Things the user asked you to remember:'],
    },
    {
      what: 'auto language has no Banglish line',
      profile: { replyLanguage: 'auto', agentName: '   ' },
      pc: false,
      has: [LANGUAGE_RULE_AUTO, 'You are Orvo, '],
      lacks: [BANGLISH],
    },
    {
      what: 'only the last 30 of 45 notes',
      profile: { notes: notes(45) },
      pc: false,
      has: ['Things the user asked you to remember:\n- note 15\n', '- note 44'],
      lacks: ['- note 14\n'],
    },
  ])('$what', ({ profile, pc, has, lacks }) => {
    const text = chatSystemText(profile, pc);
    for (const h of has) expect(text).toContain(h);
    for (const l of lacks) expect(text).not.toContain(l);
  });

  it('opens with the language rule and leaves out empty lines', () => {
    const lines = chatSystemText({ replyLanguage: 'en' }, false).split('\n');
    expect(lines[0]).toBe(LANGUAGE_RULE_EN);
    expect(lines).not.toContain('');
    expect(lines.at(-1)).toBe('Never ask for passwords, OTP codes or bank/bKash PINs.');
  });

  it('ends with the notes block when there are notes', () => {
    const text = chatSystemText({ notes: ['a', 'b'] }, false);
    expect(text.endsWith('Things the user asked you to remember:\n- a\n- b')).toBe(true);
  });
});

describe('live system text', () => {
  const history: HistoryEntry[] = Array.from({ length: 10 }, (_, i) => ({
    role: i % 2 ? 'assistant' : 'user',
    content: `m${i}`,
  }));
  const SCREEN_TASK_LINE =
    'You cannot see the screen yourself: for anything that needs looking at the screen or clicking, call screen_task';
  const CAMERA_OFF =
    'The webcam is off. If the owner asks you to look at him or at something, call camera_look';
  const CAMERA_ON = 'You can see the owner through the PC webcam';
  const CONFIRM =
    'If no screen picture has arrived yet, call screenshot first. Before each click, key press or typing, say in a few words what you will do (e.g. "Save বোতামে ক্লিক করব?")';

  it.each([
    {
      what: 'screen shared, confirming clicks, camera on',
      profile: { pcControl: true, confirmClicks: true, cameraOn: true },
      has: [SCREEN_SHARING_INSTRUCTION, CONFIRM, CAMERA_ON, PC_CONTROL_INSTRUCTION],
      lacks: [SCREEN_TASK_LINE, CAMERA_OFF],
    },
    {
      what: 'screen shared without confirming clicks',
      profile: { pcControl: true },
      has: [
        SCREEN_SHARING_INSTRUCTION +
          '\nIf no screen picture has arrived yet, call screenshot first.\n',
        CAMERA_OFF,
      ],
      lacks: ['Before each click', SCREEN_TASK_LINE],
    },
    {
      what: 'liveScreen off points to screen_task',
      profile: { pcControl: true, liveScreen: false, confirmClicks: true },
      has: [SCREEN_TASK_LINE],
      lacks: [SCREEN_SHARING_INSTRUCTION, 'call screenshot first'],
    },
    {
      what: 'no PC control says neither',
      profile: { pcControl: false },
      has: [
        NO_PC_CONTROL_LINE,
        'This is a live voice conversation',
        'When the user asks you to do something on the PC, use the tools right away',
      ],
      lacks: [SCREEN_TASK_LINE, SCREEN_SHARING_INSTRUCTION],
    },
  ])('$what', ({ profile, has, lacks }) => {
    const text = liveSystemText(profile, liveCallFlags(profile));
    for (const h of has) expect(text).toContain(h);
    for (const l of lacks) expect(text).not.toContain(l);
    expect(text).not.toContain('Recent chat for context:');
  });

  it('ends with the last 8 history entries as User/You lines', () => {
    const text = liveSystemText({}, liveCallFlags({}), history);
    expect(
      text.endsWith(
        'Recent chat for context:\nUser: m2\nYou: m3\nUser: m4\nYou: m5\nUser: m6\nYou: m7\nUser: m8\nYou: m9',
      ),
    ).toBe(true);
  });
});

describe('text-chat framing', () => {
  // Stored lists are read back as they were written, so a role may be anything.
  const entry = (role: string, n: number, tag = ''): HistoryEntry =>
    ({ role, content: tag + 'x'.repeat(n - tag.length) }) as HistoryEntry;

  it.each([
    {
      what: 'the newest always goes in',
      entries: [entry('user', 10, 'old'), entry('user', 13000, 'new')],
      kept: ['new'],
    },
    {
      what: 'stops at 12000 characters',
      entries: [entry('user', 5000, 'a'), entry('assistant', 5000, 'b'), entry('user', 5000, 'c')],
      kept: ['b', 'c'],
    },
    {
      what: 'exactly 12000 fits',
      entries: [entry('user', 2000, 'a'), entry('assistant', 10000, 'b')],
      kept: ['a', 'b'],
    },
    {
      what: 'system entries are skipped',
      entries: [entry('user', 10, 'a'), entry('system', 11990, 's'), entry('user', 10, 'c')],
      kept: ['a', 'c'],
    },
    { what: 'empty history', entries: [], kept: [] },
  ])('$what', ({ entries, kept }) => {
    const window = historyWindow(entries);
    expect(window.map((m) => String(m.content)[0])).toEqual(kept.map((k) => k[0]));
  });

  it('frames an owner request with the content instruction before the history', () => {
    const history: HistoryEntry[] = [
      { role: 'user', content: 'hi' },
      { role: 'assistant', content: 'hello' },
    ];
    const messages = textChatMessages({
      profile: {},
      pcControl: true,
      owner: true,
      contentInstruction: 'CONTENT',
      history,
    });
    expect(messages).toEqual([
      { role: 'system', content: chatSystemText({}, true) },
      { role: 'system', content: CAMERA_NOTE },
      { role: 'system', content: 'CONTENT' },
      { role: 'user', content: 'hi' },
      { role: 'assistant', content: 'hello' },
    ]);
    const plain = textChatMessages({ profile: {}, pcControl: false, owner: false, history });
    expect(plain.map((m) => m.content)).toEqual([
      chatSystemText({}, false),
      CAMERA_NOTE,
      'hi',
      'hello',
    ]);
  });

  it('frames a screen task with the rule, the PC instruction and the reply line', () => {
    expect(screenTaskMessages({ replyLanguage: 'en' }, 'open the newest mail')).toEqual([
      {
        role: 'system',
        content: `${LANGUAGE_RULE_EN}\n${PC_CONTROL_INSTRUCTION}\nReply in one or two short sentences: what you did or what you saw.`,
      },
      { role: 'user', content: 'open the newest mail' },
    ]);
  });
});
