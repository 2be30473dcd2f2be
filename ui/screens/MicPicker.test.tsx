import { StrictMode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MIC_DEFAULT_LABEL, MIC_FAILED, MIC_HINT } from '../live/audio';
import { FakeContext, FakeDevices, MemoryChoice } from '../live/audio/testing';
import { MicPicker } from './MicPicker';

afterEach(cleanup);

function rig(stored = '', refuse = false) {
  const devices = new FakeDevices([
    { deviceId: 'default', label: 'Default - Built-in' },
    { deviceId: 'communications', label: 'Communications - Built-in' },
    { deviceId: 'b1', label: 'Built-in' },
    { deviceId: 'obs', label: 'OBS Virtual Audio' },
  ]);
  devices.refuse = refuse;
  const contexts: FakeContext[] = [];
  const frames = new Map<number, () => void>();
  let nextFrame = 1;
  const choice = new MemoryChoice(stored);
  const deps = {
    devices,
    choice,
    createContext: () => {
      const c = new FakeContext(undefined);
      contexts.push(c);
      return c as unknown as AudioContext;
    },
    frame: (fn: () => void) => {
      frames.set(nextFrame, fn);
      return nextFrame++;
    },
    cancelFrame: (id: number) => void frames.delete(id),
  };
  const runFrames = () =>
    act(() => {
      const due = [...frames.values()];
      frames.clear();
      for (const f of due) f();
    });
  return { devices, contexts, choice, deps, runFrames };
}

describe('MicPicker', () => {
  it('lists the default first, then named inputs with virtual ones marked, and moves its bar', async () => {
    const r = rig();
    render(
      <StrictMode>
        <MicPicker deps={r.deps} />
      </StrictMode>,
    );
    await waitFor(() => expect(screen.getAllByRole('option').length).toBe(3));
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual([
      MIC_DEFAULT_LABEL,
      'Built-in',
      'OBS Virtual Audio — নকল মাইক (প্রায়ই চুপ থাকে)',
    ]);
    expect(screen.getByText(MIC_HINT)).toBeTruthy();
    expect(screen.getByTestId('mic-level').style.width).toBe('0%');
    r.runFrames();
    // The fake analyser hears a steady 0.05: level 0.4.
    expect(screen.getByTestId('mic-level').style.width).toBe('40%');
  });

  it('stores a choice and restarts the meter with it, releasing the old microphone', async () => {
    const r = rig();
    render(<MicPicker deps={r.deps} />);
    await waitFor(() => expect(screen.getAllByRole('option').length).toBe(3));
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'b1' } });
    expect(r.choice.value).toBe('b1');
    await waitFor(() => expect(r.devices.opened.at(-1)?.deviceId).toBe('b1'));
    expect(r.devices.liveTracks).toBe(1);
    expect(r.contexts.filter((c) => c.state !== 'closed').length).toBe(1);
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '' } });
    expect(r.choice.value).toBe('');
    cleanup();
    await waitFor(() => expect(r.devices.liveTracks).toBe(0));
  });

  it('says so when the microphone cannot be opened', async () => {
    const r = rig('', true);
    render(<MicPicker deps={r.deps} />);
    await waitFor(() => expect(screen.getByText(MIC_FAILED)).toBeTruthy());
    expect(screen.queryByText(MIC_HINT)).toBeNull();
  });
});
