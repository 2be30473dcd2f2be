import { act, cleanup, render, renderHook } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LoadedData, WorkflowDataApi } from '../map';
import { FLOW_PROPERTY, FLOW_STEP_MS, useFlowingDashes } from './WorkflowFlow';
import { REFRESH_MS, useWorkflowData } from './useWorkflowData';

afterEach(cleanup);

/** An API whose brand lists answer when the test says, in any order. */
function slowApi() {
  const pending: { resolve(rows: unknown[]): void; reject(e: Error): void }[] = [];
  const api = {
    setupStatus: vi.fn(() => Promise.resolve({ items: [] })),
    brands: vi.fn(
      () => new Promise<unknown[]>((resolve, reject) => pending.push({ resolve, reject })),
    ),
    inbox: vi.fn(() => Promise.resolve([])),
    channels: vi.fn(() => Promise.resolve([])),
    videos: vi.fn(() => Promise.resolve([])),
  };
  return { api: api as unknown as WorkflowDataApi, brands: api.brands, pending };
}

const names = (data: LoadedData | null) =>
  data?.brands.map((b) => (b.brand as { name: string }).name) ?? null;

describe('useWorkflowData', () => {
  afterEach(() => vi.useRealTimers());

  const settle = () => new Promise((r) => setTimeout(r, 0));

  it.each([
    ['the newer answer first, then the older one', [1, 0], ['new', 'new']],
    ['the older answer first, then the newer one', [0, 1], ['old', 'new']],
  ])("%s: the newer request's answer stays", async (_, order, shown) => {
    const { api, pending } = slowApi();
    const { result } = renderHook(() => useWorkflowData(api));
    act(() => void result.current.reload());
    expect(pending).toHaveLength(2);
    const answers = [[{ name: 'old' }], [{ name: 'new' }]];
    const seen: unknown[] = [];
    for (const i of order) {
      await act(async () => {
        pending[i].resolve(answers[i]);
        await settle();
      });
      seen.push(names(result.current.data)?.[0]);
    }
    expect(seen).toEqual(shown);
  });

  it('a failed brand list keeps the last data under the notice; an older failure is dropped', async () => {
    const { api, pending } = slowApi();
    const { result } = renderHook(() => useWorkflowData(api));
    await act(async () => pending[0].resolve([{ name: 'kept' }]));
    expect(result.current).toMatchObject({ notice: false });

    let second!: Promise<void>;
    let third!: Promise<void>;
    act(() => {
      second = result.current.reload();
      third = result.current.reload();
    });
    await act(async () => {
      pending[2].reject(new Error('500'));
      await third;
    });
    expect(result.current.notice).toBe(true);
    expect(names(result.current.data)).toEqual(['kept']);
    // The older request succeeding afterwards neither clears the notice nor replaces the data.
    await act(async () => {
      pending[1].resolve([{ name: 'stale' }]);
      await second;
    });
    expect(result.current.notice).toBe(true);
    expect(names(result.current.data)).toEqual(['kept']);
  });

  it('reloads every 60 s while shown, and stops when the page is left', async () => {
    vi.useFakeTimers();
    const { api, brands } = slowApi();
    const { unmount } = renderHook(() => useWorkflowData(api));
    expect(brands).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(REFRESH_MS - 1));
    expect(brands).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(brands).toHaveBeenCalledTimes(2);
    await act(() => vi.advanceTimersByTimeAsync(REFRESH_MS));
    expect(brands).toHaveBeenCalledTimes(3);

    unmount();
    await vi.advanceTimersByTimeAsync(5 * REFRESH_MS);
    expect(brands).toHaveBeenCalledTimes(3);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('useFlowingDashes', () => {
  let reduced = false;
  let hidden = false;
  const motionListeners = new Set<() => void>();

  beforeEach(() => {
    vi.useFakeTimers();
    reduced = false;
    hidden = false;
    motionListeners.clear();
    vi.stubGlobal('matchMedia', (query: string) => ({
      media: query,
      get matches() {
        return query === '(prefers-reduced-motion: reduce)' && reduced;
      },
      addEventListener: (_: string, f: () => void) => motionListeners.add(f),
      removeEventListener: (_: string, f: () => void) => motionListeners.delete(f),
    }));
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() =>
      hidden ? 'hidden' : 'visible',
    );
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  function Layers({ active }: { active: boolean }) {
    const ref = useRef<HTMLDivElement>(null);
    useFlowingDashes(ref, active);
    return (
      <div ref={ref}>
        <svg className="wf-wires" data-testid="back" />
        <svg className="wf-wires" data-testid="lit" />
      </div>
    );
  }

  const offsets = (root: HTMLElement) =>
    [...root.querySelectorAll<SVGElement>('.wf-wires')].map((l) =>
      l.style.getPropertyValue(FLOW_PROPERTY),
    );
  const step = () => act(() => vi.advanceTimersByTimeAsync(FLOW_STEP_MS));

  it('steps both layers a quarter period at a time, around the dash period', async () => {
    const { container } = render(<Layers active />);
    const seen: string[][] = [];
    for (let i = 0; i < 5; i++) {
      await step();
      seen.push(offsets(container));
    }
    expect(seen).toEqual(['-3px', '-6px', '-9px', '0px', '-3px'].map((o) => [o, o]));
  });

  it('runs no timer when nothing flows, and none after the page is left', async () => {
    const { rerender, unmount } = render(<Layers active={false} />);
    expect(vi.getTimerCount()).toBe(0);
    rerender(<Layers active />);
    expect(vi.getTimerCount()).toBe(1);
    rerender(<Layers active={false} />);
    expect(vi.getTimerCount()).toBe(0);
    rerender(<Layers active />);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    expect(motionListeners.size).toBe(0);
  });

  it.each([
    ['reduced motion', () => (reduced = true), () => motionListeners.forEach((f) => f())],
    [
      'a hidden page',
      () => (hidden = true),
      () => document.dispatchEvent(new Event('visibilitychange')),
    ],
  ])('holds still under %s and moves again once it ends', async (_, set, announce) => {
    set();
    const { container } = render(<Layers active />);
    await step();
    await step();
    expect(offsets(container)).toEqual(['', '']);
    expect(vi.getTimerCount()).toBe(0);

    reduced = false;
    hidden = false;
    act(announce);
    await step();
    expect(offsets(container)).toEqual(['-3px', '-3px']);

    set();
    act(announce);
    await step();
    await step();
    expect(offsets(container)).toEqual(['-3px', '-3px']);
  });
});
