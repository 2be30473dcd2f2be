// The devices page as the main screen's stage shows it, built from the page context.
import type { PageContext } from '../main/pageContract';
import { DevicesPage } from './DevicesPage';

export const devicesStage = (ctx: PageContext) => (
  <DevicesPage api={ctx.api} profile={ctx.profile} changeProfile={ctx.actions.changeProfile} />
);
