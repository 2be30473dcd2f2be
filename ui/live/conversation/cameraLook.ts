// `camera_look`: one webcam picture for the model, asking the owner first while the camera
// switch is off. Used by the text chat and by the live call (which asks on its own and skips
// the question here).
import { cameraErrorText } from '../../camera/camera';
import type { ConversationStore } from './store';

export const CAMERA_QUESTION = 'ক্যামেরা চালু করে আপনাকে দেখব?';
export const CAMERA_REFUSED = 'The owner said no to the camera. Do not ask again now.';
export const CAMERA_LOOK_LOG = '📷 ক্যামেরা দিয়ে দেখছি';

export interface CameraLookDeps {
  store: ConversationStore;
  chime(): void;
  snapshot(): Promise<string>;
}

export type CameraLook = (skipApproval?: boolean) => Promise<string>;

export function createCameraLook(deps: CameraLookDeps): CameraLook {
  const { store } = deps;
  const approvals = store.asker({ chime: () => deps.chime() });
  return async (skipApproval = false) => {
    if (!skipApproval && store.get().profile.cameraOn !== true) {
      if (!(await approvals.ask(CAMERA_QUESTION))) return CAMERA_REFUSED;
      store.setProfile({ ...store.get().profile, cameraOn: true });
    }
    store.log('pc', CAMERA_LOOK_LOG);
    try {
      return await deps.snapshot();
    } catch (err) {
      const text = cameraErrorText(err);
      store.set({ notice: text });
      throw new Error(text);
    }
  };
}
