// The program's one API client, made at start with the deployment's backend and the session
// kept in the web view's local store. Screens and engines import `api` from here; tests build
// their own with createApiClient.
import { deployment } from '../deployment';
import { createApiClient, type ApiClient } from './api';
import { persistence } from './storage';

export const api: ApiClient = createApiClient({
  apiUrl: deployment.backendUrl,
  anonKey: deployment.anonKey,
  store: persistence.session,
});
