// Reading everything the workflow map is computed from. Only the brand list is essential: its
// failure rejects, so the page keeps the last data; every other read degrades to "nothing".
import type { ApiClient } from '../../backend/api';
import { INBOX_LIMIT, VIDEO_LIMIT, setupMapFrom, type LoadedData } from './context';

export type WorkflowDataApi = Pick<
  ApiClient,
  'setupStatus' | 'brands' | 'inbox' | 'channels' | 'videos'
>;

const orEmpty = <T>(p: Promise<T[]>): Promise<T[]> =>
  p.then(
    (rows) => (Array.isArray(rows) ? rows : []),
    () => [],
  );

const idOf = (brand: unknown): string | null => {
  const id = typeof brand === 'object' && brand !== null ? (brand as { id?: unknown }).id : null;
  return typeof id === 'string' && id !== '' ? id : null;
};

export async function loadWorkflowData(api: WorkflowDataApi): Promise<LoadedData> {
  const [setup, brands, inbox] = await Promise.all([
    api.setupStatus().then(setupMapFrom, () => null),
    api.brands(),
    orEmpty(api.inbox({ limit: INBOX_LIMIT })),
  ]);
  const rows: unknown[] = Array.isArray(brands) ? brands : [];
  const loaded = await Promise.all(
    rows.map(async (brand) => {
      const id = idOf(brand);
      if (id === null) return { brand, channels: [], videos: [] };
      const [channels, videos] = await Promise.all([
        orEmpty(api.channels(id)),
        orEmpty(api.videos(id, VIDEO_LIMIT)),
      ]);
      return { brand, channels, videos };
    }),
  );
  return { setup, brands: loaded, inbox };
}
