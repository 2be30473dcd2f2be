import { describe, expect, it, vi } from 'vitest';
import { createPersistence } from '../../backend/storage';
import { memoryStorage } from '../../backend/testkit';
import { CAMERA_TEXT_PERMISSION } from '../../camera/camera';
import { CAMERA_LOOK_LOG, CAMERA_QUESTION, CAMERA_REFUSED, createCameraLook } from './cameraLook';
import { createConversationStore } from './store';

const PIC = 'data:image/jpeg;base64,QUFB';

function setup(cameraOn: boolean, snapshot: () => Promise<string> = async () => PIC) {
  const persistence = createPersistence(memoryStorage());
  persistence.profile.save({ cameraOn });
  const store = createConversationStore({ persistence, userId: 'u' });
  const chime = vi.fn();
  const shot = vi.fn(snapshot);
  return {
    store,
    chime,
    shot,
    persistence,
    look: createCameraLook({ store, chime, snapshot: shot }),
  };
}

describe('camera look', () => {
  it('asks while the camera is off; yes turns it on and takes the picture', async () => {
    const t = setup(false);
    const r = t.look();
    await vi.waitFor(() => expect(t.store.get().approval?.label).toBe(CAMERA_QUESTION));
    expect(t.chime).toHaveBeenCalledTimes(1);
    t.store.get().approval!.answer(true);
    expect(await r).toBe(PIC);
    expect(t.persistence.profile.load().cameraOn).toBe(true);
    expect(t.store.get().activity[0]).toMatchObject({ kind: 'pc', text: CAMERA_LOOK_LOG });
  });

  it('no is a normal answer for the model and takes no picture', async () => {
    const t = setup(false);
    const r = t.look();
    await vi.waitFor(() => expect(t.store.get().approval).not.toBeNull());
    t.store.get().approval!.answer(false);
    expect(await r).toBe(CAMERA_REFUSED);
    expect(t.shot).not.toHaveBeenCalled();
    expect(t.persistence.profile.load().cameraOn).toBe(false);
  });

  it.each([
    [true, false],
    [false, true],
  ])('camera on %s / skip %s: no question', async (on, skip) => {
    const t = setup(on);
    expect(await t.look(skip)).toBe(PIC);
    expect(t.chime).not.toHaveBeenCalled();
  });

  it('a failure shows the camera text as notice and fails with it', async () => {
    const t = setup(true, async () =>
      Promise.reject(Object.assign(new Error(''), { name: 'NotAllowedError' })),
    );
    await expect(t.look()).rejects.toThrow(CAMERA_TEXT_PERMISSION);
    expect(t.store.get().notice).toBe(CAMERA_TEXT_PERMISSION);
  });
});
