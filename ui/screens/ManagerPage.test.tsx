// The manager page before the first question says what to do, and stops saying it once there
// is an answer to show.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createPersistence } from '../backend/storage';
import { memoryStorage } from '../backend/testkit';
import { ManagerPage, NO_ANSWERS_TITLE } from './ManagerPage';

afterEach(cleanup);

describe('ManagerPage empty state', () => {
  it('shows the empty state with no answers, and the answer instead once asked', async () => {
    const askManager = vi.fn(async () => 'সব ঠিক আছে।');
    const store = createPersistence(memoryStorage()).managerTurns;
    render(<ManagerPage api={{ askManager }} speak={vi.fn()} store={store} />);
    expect(await screen.findByText(NO_ANSWERS_TITLE)).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByText('আজকের রিপোর্ট'));
    });
    expect(await screen.findByText('সব ঠিক আছে।')).toBeTruthy();
    expect(screen.queryByText(NO_ANSWERS_TITLE)).toBeNull();
  });
});
