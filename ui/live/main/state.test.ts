import { describe, expect, it } from 'vitest';
import type { ActivityEntry } from '../../backend/storage';
import type { VoiceState } from '../conversation/store';
import {
  BUSY_MS,
  STATE_WORDS,
  assistantState,
  busyAreas,
  codeTaskLine,
  greeting,
  litAreas,
  liveButtonDisabled,
  liveButtonText,
  qualityLine,
  voiceHint,
  type AssistantInputs,
} from './state';

const calm: AssistantInputs = {
  liveRunning: false,
  liveConnecting: false,
  liveSpeaking: false,
  voice: 'off',
  thinking: false,
};

describe('assistant state', () => {
  it.each<[string, Partial<AssistantInputs>, string]>([
    ['call with the model speaking', { liveRunning: true, liveSpeaking: true }, 'SPEAKING'],
    // the call outranks everything after it
    ['silent call, even while thinking', { liveRunning: true, thinking: true }, 'LISTENING'],
    [
      'call with the one-shot voice speaking',
      { liveRunning: true, voice: 'speaking' },
      'LISTENING',
    ],
    ['connecting', { liveConnecting: true, voice: 'listening' }, 'PROCESSING'],
    ['one-shot listening', { voice: 'listening', thinking: true }, 'LISTENING'],
    ['one-shot speaking', { voice: 'speaking', thinking: true }, 'SPEAKING'],
    ['text request', { thinking: true }, 'PROCESSING'],
    ['transcribing', { voice: 'transcribing' }, 'PROCESSING'],
    ['nothing', {}, 'STANDBY'],
  ])('%s → %s', (_, patch, word) => {
    expect(STATE_WORDS[assistantState({ ...calm, ...patch })]).toBe(word);
  });
});

describe('greeting', () => {
  it.each([
    [11, 59, '', 'শুভ সকাল!'],
    [12, 0, 'রহিম', 'শুভ দুপুর, রহিম!'],
    [16, 59, '  ', 'শুভ দুপুর!'],
    [17, 0, '', 'শুভ সন্ধ্যা!'],
    [19, 59, 'Karim', 'শুভ সন্ধ্যা, Karim!'],
    [20, 0, '', 'শুভ রাত্রি!'],
  ])('%i:%i with name %j → %s', (h, m, name, text) => {
    expect(greeting(new Date(2026, 0, 1, h, m).getHours(), name)).toBe(text);
  });
});

describe('busy areas', () => {
  const now = 1_000_000;
  const entry = (kind: ActivityEntry['kind'], age: number): ActivityEntry[] => [
    { t: now - age, kind, text: 'x' },
    { t: now - 1, kind: 'content', text: 'older entries never count' },
  ];
  it.each<[string, boolean, ActivityEntry[], string, Partial<Record<string, boolean>>]>([
    ['auto at 14.9 s', true, entry('auto', 14_900), '', { auto: true }],
    ['auto at 15 s', true, entry('auto', BUSY_MS), '', {}],
    ['no text request', false, entry('phone', 10), '', {}],
    ['phone while thinking', true, entry('phone', 10), '', { phone: true }],
    ['a plain action text is PC work', false, [], 'খুলছি: notepad', { pc: true }],
    ['an automation action is not', false, [], 'অটোমেশন চালাচ্ছি', {}],
    ['a brand action is not', false, [], 'ব্র্যান্ড সেভ করছি', {}],
    ['an idea action is not', false, [], 'আইডিয়া বানাচ্ছি', {}],
    ['a content action is not', false, [], 'কনটেন্ট বানাচ্ছি', {}],
  ])('%s', (_, thinking, activity, action, busy) => {
    expect(busyAreas({ thinking, activity, action, now })).toEqual({
      pc: false,
      auto: false,
      content: false,
      phone: false,
      ...busy,
    });
  });

  it('lights the nodes from the action words, the voice and the leads', () => {
    const base = { thinking: false, activity: [], now, liveRunning: false, newLeads: 0 };
    const lit = (action: string, voice: VoiceState, more = {}) =>
      litAreas({ ...base, action, voice, ...more });
    expect(lit('অটোমেশন চালাচ্ছি', 'off')).toMatchObject({ auto: true, pc: false, voice: false });
    expect(lit('আইডিয়া বানাচ্ছি', 'off')).toMatchObject({ content: true, pc: false });
    expect(lit('', 'transcribing')).toMatchObject({ voice: true, memory: false });
    expect(lit('', 'off', { liveRunning: true, newLeads: 2, thinking: true })).toMatchObject({
      voice: true,
      biz: true,
      memory: true,
    });
  });
});

describe('live buttons', () => {
  const b = {
    liveRunning: false,
    liveConnecting: false,
    thinking: false,
    voice: 'off' as VoiceState,
  };
  it.each<[string, Partial<typeof b>, boolean, string]>([
    ['idle', {}, false, '⚡ লাইভ কথা'],
    ['a one-shot command listens', { voice: 'listening' }, true, '⚡ লাইভ কথা'],
    ['a text request runs', { thinking: true }, true, '⚡ লাইভ কথা'],
    ['connecting', { liveConnecting: true }, true, 'যুক্ত হচ্ছে…'],
    [
      'a call runs while the voice listens',
      { liveRunning: true, voice: 'listening' },
      false,
      'লাইভ বন্ধ',
    ],
    ['a call runs during a text request', { liveRunning: true, thinking: true }, false, 'লাইভ বন্ধ'],
  ])('%s', (_, patch, disabled, text) => {
    expect(liveButtonDisabled({ ...b, ...patch })).toBe(disabled);
    expect(liveButtonText({ ...b, ...patch })).toBe(text);
  });
});

describe('hints and lines', () => {
  it.each<[VoiceState, boolean, string]>([
    ['listening', true, 'শুনছি… (কথোপকথন চলছে — থামাতে "থামো" বলুন বা ■ চাপুন)'],
    ['listening', false, 'শুনছি… কথা শেষ হলে নিজে থামবে'],
    ['transcribing', false, 'বুঝছি…'],
    ['speaking', true, 'বলছি… থামাতে ■ চাপুন'],
    ['off', true, ''],
  ])('voice %s, loop %s', (voice, loop, hint) => {
    expect(voiceHint(voice, loop)).toBe(hint);
  });

  it('tells call quality only during a call', () => {
    expect(qualityLine(true, 'weak')).toBe('সংযোগ দুর্বল: কথা একটু আটকাতে পারে');
    expect(qualityLine(true, 'reconnecting')).toBe('সংযোগ ছুটে গেছে, আবার যুক্ত হচ্ছে…');
    expect(qualityLine(true, 'ok')).toBe('');
    expect(qualityLine(false, 'weak')).toBe('');
  });

  it.each([
    [0, 1],
    [89_000, 1],
    [90_000, 2],
    [10 * 60_000 + 20_000, 10],
  ])('a coding task %i ms old shows %i minutes', (age, minutes) => {
    expect(codeTaskLine('fix the tests', 0, age)).toBe(
      `💻 Claude Code কাজ করছে (${minutes} মিনিট): fix the tests — শেষ হলে জানাব`,
    );
  });
});
