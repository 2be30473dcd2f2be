import { describe, expect, it } from 'vitest';
import { declareTool } from '../pc/declarations';
import { CONTENT_TOOL_ORDER, checkDeclarations, textChatTools } from '../live/vocab/tools';
import { textChatMessages } from '../live/vocab/instructions';
import { CONTENT_INSTRUCTION, CONTENT_TOOL_DECLARATIONS } from './tools';
import { PLATFORMS, PLATFORM_IDS, emptyBrand, emptyCharacter, presetOf } from './vocab';

const byName = (name: string) => {
  const d = CONTENT_TOOL_DECLARATIONS.find((t) => t.function.name === name);
  if (!d) throw new Error(`no declaration ${name}`);
  return d.function;
};

describe('content tool declarations', () => {
  const inbox = declareTool('business_inbox', 'inbox');

  it('fill the content slots of the text chat, the inbox in its own place', () => {
    expect(CONTENT_TOOL_DECLARATIONS.map((d) => d.function.name)).toEqual(
      CONTENT_TOOL_ORDER.filter((n) => n !== 'business_inbox'),
    );
    const content = [...CONTENT_TOOL_DECLARATIONS, inbox];
    const run_automation = declareTool('run_automation', 'x');
    expect(() => checkDeclarations({ run_automation, content })).not.toThrow();
    const offered = textChatTools(
      { pcControl: false, automationEnabled: false, owner: true },
      { content },
    ).map((d) => d.function.name);
    expect(offered.slice(0, CONTENT_TOOL_ORDER.length)).toEqual([...CONTENT_TOOL_ORDER]);
  });

  it.each([
    ['content_list', []],
    ['content_save_brand', ['name']],
    ['content_make_ideas', ['brand']],
    ['content_make_video', ['brand']],
    ['content_post_video', ['brand']],
    ['content_learn', []],
    ['content_approvals', []],
    ['content_approve', ['id']],
  ])('%s requires %j', (name, required) => {
    expect(byName(name).parameters.required).toEqual(required);
  });

  it('offer only the choices the handler understands', () => {
    const save = byName('content_save_brand').parameters.properties;
    expect(Object.keys(save)).toEqual([
      'name',
      'niche',
      'audience',
      'tone',
      'character',
      'characters',
      'mode',
      'footage_source',
      'language',
      'drive_folder',
      'hooks',
      'banned',
      'posts_per_day',
      ...PLATFORM_IDS,
    ]);
    expect(save.characters.items?.required).toEqual(['name']);
    expect(Object.keys(save.characters.items?.properties ?? {})).toEqual([
      'name',
      'look',
      'personality',
      'picture_hint',
    ]);
    expect(save.mode.enum).toEqual(['human_touch', 'full_ai']);
    expect(byName('content_post_video').parameters.properties.platforms.items?.enum).toEqual([
      ...PLATFORM_IDS,
    ]);
    const approve = byName('content_approve').parameters.properties;
    expect(approve.decision.enum).toEqual(['approve', 'redo', 'reject']);
    expect(approve.when.enum).toEqual(['now', 'next']);
  });
});

describe('content instruction', () => {
  it('is seven lines, sent to owners after the chat text and the camera note', () => {
    const lines = CONTENT_INSTRUCTION.split('\n');
    expect(lines).toHaveLength(7);
    expect(lines[5]).toContain('(content_save_brand `characters`: name, look');
    expect(lines[4]).toContain('If he says "ড্রাইভ যুক্ত করো", tell him to press');
    const owner = textChatMessages({
      profile: {},
      pcControl: false,
      owner: true,
      contentInstruction: CONTENT_INSTRUCTION,
      history: [],
    });
    expect(owner.map((m) => m.role)).toEqual(['system', 'system', 'system']);
    expect(owner[2].content).toBe(CONTENT_INSTRUCTION);
  });
});

describe('vocabularies', () => {
  it.each([
    [['elevenlabs', 'cartesia', 'gemini'], 'e-c-g'],
    [['cartesia', 'elevenlabs', 'gemini'], 'c-e-g'],
    [['elevenlabs', 'gemini'], 'e-g'],
    [['cartesia', 'gemini'], 'c-g'],
    [['gemini'], 'g'],
    [['gemini', 'elevenlabs'], 'e-c-g'],
    [['elevenlabs', 'cartesia', 'gemini', 'gemini'], 'e-c-g'],
    [[], 'e-c-g'],
    [null, 'e-c-g'],
    ['gemini', 'e-c-g'],
  ])('presetOf(%j) is %s', (order, id) => {
    expect(presetOf(order)).toBe(id);
  });

  it('lists the platforms in their fixed order', () => {
    expect(PLATFORMS.map((p) => p.id)).toEqual([...PLATFORM_IDS]);
  });

  it('makes a fresh empty brand with every default and separate post-time lists', () => {
    const a = emptyBrand();
    expect(a).toEqual({
      name: '',
      niche: '',
      audience: '',
      character: '',
      tone: '',
      language: 'bn',
      mode: 'human_touch',
      drive_folder: '',
      footage_source: 'ai',
      asset_rules: {},
      hooks: '',
      banned: '',
      posts_per_day: 1,
      active: true,
      autopilot: 'off',
      post_times: {
        facebook: ['12:30', '19:30', '21:30'],
        instagram: ['12:30', '19:30', '21:30'],
        tiktok: ['12:30', '19:30', '21:30'],
        youtube: ['12:30', '19:30', '21:30'],
      },
      trusted_after: 5,
      budget_usd_day: 0.5,
      characters: [],
      voice_providers: ['elevenlabs', 'cartesia', 'gemini'],
    });
    a.post_times.facebook.push('22:00');
    a.voice_providers.pop();
    expect(a.post_times.youtube).toHaveLength(3);
    expect(emptyBrand().post_times.facebook).toHaveLength(3);
    expect(emptyBrand().voice_providers).toHaveLength(3);
    expect(emptyCharacter()).toEqual({
      name: '',
      look: '',
      personality: '',
      voice: null,
      picture_hint: '',
    });
  });
});
