import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { PcTask } from '../../backend/api';
import { CAMERA_SWITCH_LABEL } from '../settings/cameraTest';
import { DevicesPage, PC_SWITCH_LABEL } from './DevicesPage';

afterEach(cleanup);

describe('DevicesPage', () => {
  it.each([
    [{}, 'false', true],
    [{ pcControl: true }, 'true', false],
    [{ pcControl: 'yes' }, 'false', true],
  ])('PC control %j shows %s and a press writes %s', (profile, shown, written) => {
    const changeProfile = vi.fn();
    const api = { pcTasks: vi.fn(async () => [] as PcTask[]) };
    render(<DevicesPage api={api} profile={profile as never} changeProfile={changeProfile} />);
    const sw = screen.getByRole('switch', { name: PC_SWITCH_LABEL });
    expect(sw.getAttribute('aria-checked')).toBe(shown);
    fireEvent.click(sw);
    expect(changeProfile).toHaveBeenCalledWith({ pcControl: written });
  });

  // The camera's state is the one the command page's button and the workflow map show.
  it.each([
    [{}, 'false', true],
    [{ cameraOn: true }, 'true', false],
    [{ cameraOn: 'yes' }, 'false', true],
  ])('camera %j shows %s and a press writes %s', (profile, shown, written) => {
    const changeProfile = vi.fn();
    const api = { pcTasks: vi.fn(async () => [] as PcTask[]) };
    render(<DevicesPage api={api} profile={profile as never} changeProfile={changeProfile} />);
    const sw = screen.getByRole('switch', { name: CAMERA_SWITCH_LABEL });
    expect(sw.getAttribute('aria-checked')).toBe(shown);
    fireEvent.click(sw);
    expect(changeProfile).toHaveBeenCalledWith({ cameraOn: written });
  });

  it('lists the newest phone requests and shows the two cards still to come', async () => {
    const api = {
      pcTasks: vi.fn(async () => [
        { id: '1', text: 'ডাউনলোড দেখো', status: 'done', result: 'ok' } as PcTask,
      ]),
    };
    render(<DevicesPage api={api} profile={{}} changeProfile={() => undefined} />);
    await screen.findByText('ডাউনলোড দেখো');
    expect(api.pcTasks).toHaveBeenCalledWith(15);
    expect(screen.getAllByText('আসছে')).toHaveLength(2);
    expect(screen.getByText('শুধু আপনার কণ্ঠে আনলক')).toBeTruthy();
  });
});
