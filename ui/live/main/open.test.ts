import { describe, expect, it } from 'vitest';
import { createPersistence } from '../../backend/storage';
import { memoryStorage } from '../../backend/testkit';
import { createConversationStore } from '../conversation/store';
import { openedProfile, openingPersistence } from './open';

describe('opening the main screen', () => {
  it('turns the camera on for a fresh profile once; the owner’s later choice stands', () => {
    const storage = memoryStorage();
    const persistence = createPersistence(storage);
    const first = createConversationStore({
      persistence: openingPersistence(persistence),
      userId: 'u',
    });
    expect(first.get().profile).toMatchObject({ cameraOn: true, simpleMode: 1 });
    first.setProfile({ ...first.get().profile, cameraOn: false });
    const second = createConversationStore({
      persistence: openingPersistence(persistence),
      userId: 'u',
    });
    expect(second.get().profile).toMatchObject({ cameraOn: false, simpleMode: 1 });
  });

  it.each([
    [{}, true],
    [{ simpleMode: 0, cameraOn: false }, true],
    [{ simpleMode: 1, cameraOn: false }, false],
    [{ simpleMode: 1 }, undefined],
  ])('stored %j opens with cameraOn %s', (stored, cameraOn) => {
    expect(openedProfile(stored).cameraOn).toBe(cameraOn);
  });

  it('reads stored history and activity of the wrong shape as empty', () => {
    const storage = memoryStorage({
      'ov.history.u': JSON.stringify([
        { role: 'user', content: 'হ্যালো' },
        { role: 'system', content: 'x' },
        'text',
        null,
        { role: 'assistant', content: 5 },
      ]),
      'ov.activity.u': JSON.stringify({ t: 1, kind: 'chat', text: 'not a list' }),
      'ov.history.v': '"just text"',
      'ov.activity.v': JSON.stringify([
        { t: 5, kind: 'pc', text: 'ok' },
        { t: 'soon', kind: 'pc', text: 'bad time' },
        { t: 6, kind: 'alien', text: 'bad kind' },
      ]),
    });
    const p = openingPersistence(createPersistence(storage));
    expect(p.history.load('u')).toEqual([{ role: 'user', content: 'হ্যালো' }]);
    expect(p.activity.load('u')).toEqual([]);
    expect(p.history.load('v')).toEqual([]);
    expect(p.activity.load('v')).toEqual([{ t: 5, kind: 'pc', text: 'ok' }]);
  });
});
