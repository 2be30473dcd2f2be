import { describe, expect, it, vi } from 'vitest';
import { loadWorkflowData, type WorkflowDataApi } from './load';

const fail = () => Promise.reject(new Error('500'));

function api(change: Partial<WorkflowDataApi> = {}): WorkflowDataApi {
  return {
    setupStatus: vi.fn(async () => ({ items: [{ key: 'gemini', ok: false }] })),
    brands: vi.fn(async () => [
      { id: 'b1', name: 'A' },
      { id: 'b2', name: 'B' },
      { name: 'no id' },
    ]),
    inbox: vi.fn(async () => [{ id: 'i1', kind: 'lead', status: 'new' }]),
    channels: vi.fn(async (id: string) => [{ brand_id: id, platform: 'facebook' }]),
    videos: vi.fn(async (id: string) => [
      { id: 'v-' + id, brand_id: id, topic: '', hook: '', status: 'idea' },
    ]),
    ...change,
  } as WorkflowDataApi;
}

describe('loadWorkflowData', () => {
  it('reads setup, brands and 100 inbox items, then each brand’s channels and 50 videos', async () => {
    const a = api();
    const data = await loadWorkflowData(a);
    expect(data.setup).toEqual({ gemini: false });
    expect(data.inbox).toHaveLength(1);
    expect(a.inbox).toHaveBeenCalledWith({ limit: 100 });
    expect(a.videos).toHaveBeenCalledWith('b1', 50);
    expect(data.brands.map((b) => [b.channels.length, b.videos.length])).toEqual([
      [1, 1],
      [1, 1],
      [0, 0],
    ]);
    expect(a.channels).toHaveBeenCalledTimes(2);
  });

  it('setup, inbox and per-brand failures count as nothing; a brand-list failure rejects', async () => {
    const data = await loadWorkflowData(
      api({
        setupStatus: fail,
        inbox: fail,
        channels: (id: string) => (id === 'b1' ? fail() : Promise.resolve([])),
        videos: fail,
      }),
    );
    expect(data.setup).toBeNull();
    expect(data.inbox).toEqual([]);
    expect(data.brands.map((b) => [b.channels, b.videos])).toEqual([
      [[], []],
      [[], []],
      [[], []],
    ]);
    await expect(loadWorkflowData(api({ brands: fail }))).rejects.toThrow('500');
  });
});
