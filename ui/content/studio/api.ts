// What the studio and integrations screens need of the API client; tests hand in fakes.
import type { ApiClient } from '../../backend/api';

export type StudioApi = Pick<
  ApiClient,
  | 'brands'
  | 'saveBrand'
  | 'deleteBrand'
  | 'channels'
  | 'saveChannel'
  | 'videos'
  | 'addVideos'
  | 'chat'
  | 'renderVideo'
  | 'reviewVideo'
  | 'connectChannel'
  | 'connectDrive'
  | 'driveLibrary'
  | 'postVideo'
  | 'providerVoices'
  | 'learnNow'
  | 'setupStatus'
  | 'approvals'
  | 'decide'
  | 'runAutopilot'
  | 'autopilotLog'
  | 'resetTrust'
  | 'setVideoStatus'
>;

export type IntegrationsApi = Pick<
  ApiClient,
  | 'integrationKeys'
  | 'setIntegrationKey'
  | 'deleteIntegrationKey'
  | 'testIntegrationKey'
  | 'providerVoices'
  | 'setupStatus'
  | 'connectDrive'
  | 'channelCallbackUrl'
>;

/** Opens an address in the system browser. */
export type OpenUrl = (url: string) => void;
