// Deployment values baked in at build time from config/deployment.json.
export interface Deployment {
  backendUrl: string;
  anonKey: string;
  liveWsBase: string;
}

declare const __ORVO_DEPLOYMENT__: Deployment;

export const deployment: Deployment = __ORVO_DEPLOYMENT__;
