// Live call orchestration: the controller the main screen drives, and its small parts.
export * from './liveController';
export { TurnCollector, type Turn } from './turns';
export { createPageLive, type PageLiveDeps } from './page';
