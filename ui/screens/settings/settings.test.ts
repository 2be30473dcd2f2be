import { describe, expect, it } from 'vitest';
import type { Profile } from '../../backend/storage';
import { PROFILE_SWITCHES, notesOf, removeNote, switchOn, textField } from './settings';

describe('profile switches', () => {
  // unset, true, false, a wrong type
  const stored: unknown[] = [undefined, true, false, 'false'];
  it.each([
    ['autostart', [true, true, false, true]],
    ['headphones', [false, true, false, false]],
    ['liveConversation', [true, true, false, true]],
    ['speakReplies', [false, true, false, false]],
    ['liveScreen', [true, true, false, true]],
    ['confirmClicks', [false, true, false, false]],
  ])('%s over unset / true / false / wrong type', (field, expected) => {
    const sw = PROFILE_SWITCHES.find((s) => s.field === field)!;
    const on = stored.map((v) => switchOn((v === undefined ? {} : { [field]: v }) as Profile, sw));
    expect(on).toEqual(expected);
  });

  it('are the six of the voice tab, in order', () => {
    expect(PROFILE_SWITCHES.map((s) => s.field)).toEqual([
      'autostart',
      'headphones',
      'liveConversation',
      'speakReplies',
      'liveScreen',
      'confirmClicks',
    ]);
    expect(PROFILE_SWITCHES.find((s) => s.field === 'speakReplies')?.hint).toBeUndefined();
  });
});

describe('stored profile values', () => {
  it('text fields of the wrong type read as unset', () => {
    const p = { userName: 42, agentName: 'রবি' } as unknown as Profile;
    expect([textField(p, 'userName'), textField(p, 'agentName')]).toEqual([undefined, 'রবি']);
  });

  it.each([[{ notes: 'কিছু' }], [{ notes: { a: 1 } }], [{}]])('notes %j show as none', (p) => {
    expect(notesOf(p as unknown as Profile)).toEqual([]);
  });

  it('removing the second of three notes keeps the first and third in order', () => {
    expect(removeNote(['এক', 'দুই', 'এক'], 1)).toEqual(['এক', 'এক']);
    // by position: the same text twice is still two notes
    expect(removeNote(['এক', 'দুই', 'এক'], 2)).toEqual(['এক', 'দুই']);
  });
});
