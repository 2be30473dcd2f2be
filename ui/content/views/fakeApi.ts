// A scripted stand-in for the API client in view tests: every operation is a spy with a
// harmless default answer, replaced per test.
import { vi, type Mock } from 'vitest';
import type { ApiClient } from '../../backend/api';
import type { IntegrationsApi, StudioApi } from '../studio/api';

type Ops = Omit<StudioApi, never> &
  Omit<IntegrationsApi, 'channelCallbackUrl'> &
  Pick<ApiClient, 'runAutomation' | 'deleteAutomation' | 'addAutomation'>;
type OpName = keyof Ops;
export type FakeOps = { [K in OpName]: Mock };

const DEFAULTS: Record<OpName, unknown> = {
  brands: [],
  saveBrand: { id: 'b-new' },
  deleteBrand: undefined,
  channels: [],
  saveChannel: undefined,
  videos: [],
  addVideos: undefined,
  chat: { text: '' },
  renderVideo: { seconds: 30 },
  reviewVideo: {},
  connectChannel: {},
  connectDrive: {},
  driveLibrary: {},
  postVideo: { results: [] },
  providerVoices: [],
  learnNow: { brands: [] },
  setupStatus: { items: [] },
  approvals: [],
  decide: {},
  runAutopilot: {},
  autopilotLog: [],
  resetTrust: undefined,
  setVideoStatus: undefined,
  integrationKeys: {},
  setIntegrationKey: {},
  deleteIntegrationKey: {},
  testIntegrationKey: { ok: true, message: 'ok' },
  runAutomation: { ok: true },
  deleteAutomation: undefined,
  addAutomation: null,
};

export function fakeApi(over: Partial<Record<OpName, (...args: never[]) => unknown>> = {}): {
  api: StudioApi & IntegrationsApi & Ops & Pick<ApiClient, 'inboxAddUrl'>;
  fns: FakeOps;
} {
  const fns = {} as FakeOps;
  for (const name of Object.keys(DEFAULTS) as OpName[]) {
    const impl = over[name] ?? (async () => DEFAULTS[name]);
    fns[name] = vi.fn(impl as (...args: unknown[]) => unknown);
  }
  const api = {
    ...fns,
    channelCallbackUrl: 'http://127.0.0.1:54321/functions/v1/channel-callback',
    inboxAddUrl: 'http://127.0.0.1:54321/functions/v1/inbox-add',
  } as unknown as StudioApi & IntegrationsApi & Ops & Pick<ApiClient, 'inboxAddUrl'>;
  return { api, fns };
}
