// Signed updates in the front end: the banner (mount once on the application root) and the
// settings page's version line.
export { UpdateBanner } from './UpdateBanner';
export { VersionLine } from './VersionLine';
export { useUpdater } from './hooks/useUpdater';
export { appUpdater, createHostUpdateEngine } from './hostUpdateEngine';
export { createUpdateEngine, type UpdateEngine, type UpdateState } from './engine';
