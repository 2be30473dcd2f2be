// The start page as the main screen's stage shows it, built from the page context.
import { persistence } from '../../backend/storage';
import type { PageContext } from '../main/pageContract';
import { StartPage } from './StartPage';

export const startStage = (ctx: PageContext) => (
  <StartPage
    api={ctx.api}
    owner={ctx.owner}
    voiceprint={persistence.voiceprint() !== null}
    pc={ctx.profile.pcControl === true}
    say={ctx.actions.say}
    go={ctx.actions.go}
  />
);
