import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ActivityEntry } from '../../backend/storage';
import { ActivityPanel } from './CommandPage';
import { ACTIVITY_CLEAR, ACTIVITY_EMPTY, PANEL_FAILED } from './texts';

afterEach(cleanup);

const ok: ActivityEntry = { t: 1_700_000_000_000, kind: 'pc', text: 'ঠিক আছে' };

describe('the ACTIVITY panel', () => {
  // Shapes that reach the panel only when they slip past the stored-data check.
  it.each([
    ['a time past the Date range', { t: 1e16, kind: 'pc', text: 'x' }],
    ['a time as text', { t: 'kal', kind: 'pc', text: 'x' }],
    ['a text that is an object', { t: 5, kind: 'pc', text: { a: 1 } }],
  ])(
    'an entry with %s: the failure line keeps the clear button, and clearing recovers',
    (_what, bad) => {
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      const store = { clearActivity: vi.fn() };
      const activity = [ok, bad as unknown as ActivityEntry];
      const { rerender } = render(<ActivityPanel store={store} activity={activity} />);
      expect(screen.getByText(PANEL_FAILED)).toBeTruthy();
      fireEvent.click(screen.getByText(ACTIVITY_CLEAR));
      expect(store.clearActivity).toHaveBeenCalledTimes(1);
      rerender(<ActivityPanel store={store} activity={[]} />);
      expect(screen.queryByText(PANEL_FAILED)).toBeNull();
      expect(screen.getByText(ACTIVITY_EMPTY)).toBeTruthy();
      vi.restoreAllMocks();
    },
  );

  it('a newer list gives the panel a fresh try', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const store = { clearActivity: vi.fn() };
    const bad = { t: 1e16, kind: 'pc', text: 'x' } as ActivityEntry;
    const { rerender } = render(<ActivityPanel store={store} activity={[bad]} />);
    expect(screen.getByText(PANEL_FAILED)).toBeTruthy();
    rerender(<ActivityPanel store={store} activity={[ok]} />);
    expect(screen.getByText(ok.text)).toBeTruthy();
    vi.restoreAllMocks();
  });
});
