// Phone requests: the poller and runner, and the devices page's request list.
export * from './phoneRequests';
export { startPagePhonePoller, type PagePhoneDeps } from './page';
