// The idea prompt, its reply reader and the approval record are the front end's; the autopilot
// speaks to the model exactly as the studio does, so it uses the same code.
export { buildIdeaPrompt, parseIdeas, type Idea, type Scene } from '../../../ui/content/ideas';
export { makeApprovalRecord, platformTexts, PLATFORM_IDS } from '../../../ui/backend/approval';
export { DEFAULT_POST_TIMES } from '../../../ui/content/vocab';
