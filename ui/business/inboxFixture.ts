// An inbox row for tests: a new website lead unless the case says otherwise.
import type { InboxItem } from '../backend/api';

export const inboxItem = (over: Partial<InboxItem> & Record<string, unknown>): InboxItem => ({
  id: 'i',
  kind: 'lead',
  source: 'orvo-leads',
  title: 'T',
  status: 'new',
  created_at: '2026-12-14T10:00:00Z',
  ...over,
});
