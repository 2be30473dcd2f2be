// The program's camera: the page's media devices, the stored choice and an in-page player.
import { persistence } from '../backend/storage';
import { createCamera, playInPage, type Camera } from './camera';

export * from './camera';
export { fitWidth } from './jpeg';

export const camera: Camera = createCamera({
  media: () => (typeof navigator === 'undefined' ? undefined : navigator.mediaDevices),
  choice: persistence.camId,
  play: playInPage,
});
