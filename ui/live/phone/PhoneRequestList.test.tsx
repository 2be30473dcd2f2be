import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import type { PcTask } from '../../backend/api';
import { LIST_EMPTY, LIST_SIZE, PhoneRequestList } from './PhoneRequestList';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const task = (id: string, status: string, result: string | null = null): PcTask => ({
  id,
  text: `কাজ ${id}`,
  status,
  result,
  created_at: '2026-01-01T00:00:00Z',
});

describe('phone request list', () => {
  it('shows each request with its dot, result and status label, and reads again every 8 s', async () => {
    vi.useFakeTimers();
    const pcTasks = vi
      .fn(async (_n: number): Promise<PcTask[]> => [])
      .mockResolvedValueOnce([])
      .mockResolvedValueOnce([
        task('1', 'done', 'দুটো ফাইল'),
        task('2', 'failed'),
        task('3', 'confirm'),
      ])
      .mockRejectedValueOnce(new Error('offline'));
    const { container } = render(<PhoneRequestList api={{ pcTasks }} />);
    await act(async () => {});
    expect(screen.getByText(LIST_EMPTY)).toBeTruthy();
    await act(async () => void vi.advanceTimersByTime(8000));
    const rows = [...container.querySelectorAll('.phone-row')];
    expect(rows.map((r) => r.textContent)).toEqual([
      'কাজ 1 — দুটো ফাইলশেষ',
      'কাজ 2হয়নি',
      'কাজ 3আপনার অনুমতি চাইছে',
    ]);
    expect(rows.map((r) => r.querySelector('.phone-dot')!.className)).toEqual([
      'phone-dot tone-neon',
      'phone-dot tone-rose',
      'phone-dot tone-amber',
    ]);
    // A failed read keeps what is shown.
    await act(async () => void vi.advanceTimersByTime(8000));
    expect(container.querySelectorAll('.phone-row')).toHaveLength(3);
    expect(pcTasks).toHaveBeenCalledWith(LIST_SIZE);
  });
});
