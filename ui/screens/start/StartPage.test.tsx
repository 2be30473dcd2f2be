import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { ApiError } from '../../backend/errors';
import { StartPage } from './StartPage';
import { OPEN_TEXT, STATUS_LOADING, STATUS_NO_ENDPOINT } from './start';

afterEach(cleanup);

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function rig(owner: boolean, facts = { voiceprint: false, pc: false }) {
  const setup = deferred<unknown>();
  const api = { setupStatus: vi.fn(() => setup.promise), inbox: vi.fn(async () => []) };
  const say = vi.fn();
  const go = vi.fn();
  render(<StartPage api={api} owner={owner} {...facts} say={say} go={go} />);
  const rows = () =>
    Array.from(document.querySelectorAll<HTMLElement>('.start-row')).map((r) => r.dataset.key);
  return { api, setup, say, go, rows };
}

describe('StartPage', () => {
  it('owner: loads the checklist once, shows its rows then the local ones, opens cards', async () => {
    const { api, setup, go, rows } = rig(true, { voiceprint: false, pc: true });
    expect(screen.getByText(STATUS_LOADING)).toBeTruthy();
    expect(api.setupStatus).toHaveBeenCalledTimes(1);
    expect(api.inbox).toHaveBeenCalledWith({ limit: 40 });

    setup.resolve({
      items: [
        { key: ['META_APP_ID', 'META_APP_SECRET'], ok: false },
        { key: 'gemini', ok: true },
      ],
    });
    await screen.findByText('META_APP_ID, META_APP_SECRET');
    expect(screen.queryByText(STATUS_LOADING)).toBeNull();
    expect(rows()).toEqual(['META_APP_ID, META_APP_SECRET', 'gemini', 'voiceprint', 'pc']);
    // meta and voiceprint are left; done rows have no open button
    expect(screen.getByText('বাকি ২টা')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: OPEN_TEXT })).toHaveLength(2);

    const meta = document.querySelector<HTMLElement>('[data-key="META_APP_ID, META_APP_SECRET"]')!;
    fireEvent.click(within(meta).getByRole('button', { name: OPEN_TEXT }));
    const voice = document.querySelector<HTMLElement>('[data-key="voiceprint"]')!;
    fireEvent.click(within(voice).getByRole('button', { name: OPEN_TEXT }));
    expect(go.mock.calls).toEqual([['integrations:meta'], ['settings:voice']]);
  });

  it('owner: a missing endpoint leaves the local rows under the server-update line', async () => {
    const { setup, rows } = rig(true);
    setup.reject(new ApiError(404, 'not_found', 'x'));
    await screen.findByText(STATUS_NO_ENDPOINT);
    expect(rows()).toEqual(['voiceprint', 'pc']);
  });

  it('non-owner: reads nothing, sees three groups and the two local rows', () => {
    const { api, rows } = rig(false, { voiceprint: true, pc: true });
    expect(api.setupStatus).not.toHaveBeenCalled();
    expect(api.inbox).not.toHaveBeenCalled();
    expect(screen.queryByText(STATUS_LOADING)).toBeNull();
    const groups = Array.from(document.querySelectorAll<HTMLElement>('.start-group'));
    expect(groups.map((g) => g.dataset.group)).toEqual(['pc', 'auto', 'voice']);
    expect(rows()).toEqual(['voiceprint', 'pc']);
    expect(screen.getByText('সব ঠিক আছে')).toBeTruthy();
  });

  it('a "say" example fills the console, an "info" example runs its go target', () => {
    const { say, go } = rig(false);
    fireEvent.click(screen.getByRole('button', { name: /আজকের অর্ডার রিপোর্ট চালাও/ }));
    fireEvent.click(screen.getByRole('button', { name: /কণ্ঠ শেখান/ }));
    expect(say).toHaveBeenCalledWith('আজকের অর্ডার রিপোর্ট চালাও');
    expect(go).toHaveBeenCalledWith('settings:voice');
  });
});
