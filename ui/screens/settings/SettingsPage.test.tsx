import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { Profile } from '../../backend/storage';
import type { SettingsTab } from '../main/pageContract';
import { SettingsPage } from './SettingsPage';
import {
  CLEAR_HISTORY,
  LISTEN,
  OPEN_INTEGRATIONS,
  SAMPLE_SENTENCE,
  SIGN_OUT,
  SIGNED_IN_NUMBER,
} from './settings';

afterEach(cleanup);

function rig(
  opts: {
    profile?: Profile;
    tab?: SettingsTab;
    owner?: boolean;
    speakFails?: boolean;
    phone?: string;
  } = {},
) {
  const saved: Profile[] = [];
  const api = {
    speak: vi.fn(async () => {
      if (opts.speakFails) throw new Error('offline');
      return { audioBase64: 'UklGRg==', mime: 'audio/wav' };
    }),
    setPin: vi.fn(async () => undefined),
    phone: opts.phone ?? '01712345678',
  };
  const player = { play: vi.fn(async () => undefined) };
  const actions = {
    clearConversation: vi.fn(),
    signOut: vi.fn(),
    openIntegrations: vi.fn(),
  };
  const camera = { list: async () => [], open: vi.fn(), chosen: () => '', choose: vi.fn() };
  function Host() {
    const [profile, setProfile] = useState<Profile>(opts.profile ?? {});
    return (
      <SettingsPage
        api={api}
        profile={profile}
        changeProfile={(c) =>
          setProfile((p) => {
            const next = { ...p, ...c };
            saved.push(next);
            return next;
          })
        }
        tab={opts.tab}
        owner={opts.owner ?? true}
        {...actions}
        camera={camera}
        player={player}
        micPicker={<div />}
      />
    );
  }
  render(<Host />);
  const last = () => saved[saved.length - 1];
  return { api, player, actions, saved, last };
}

const tab = (name: string) => screen.getByRole('tab', { name });

describe('SettingsPage', () => {
  it('opens on the tab asked for and switches tabs', () => {
    rig({ tab: 'voice' });
    expect(tab('কণ্ঠ ও মাইক').getAttribute('aria-selected')).toBe('true');
    fireEvent.click(tab('অ্যাকাউন্ট'));
    expect(screen.getByRole('button', { name: SIGN_OUT })).toBeTruthy();
    fireEvent.click(tab('সাধারণ'));
    expect(screen.getByRole('button', { name: CLEAR_HISTORY })).toBeTruthy();
  });

  it('changes the profile on every keystroke; the agent name shows Orvo when unset', () => {
    const { saved, last } = rig({ profile: { userName: 7 } as unknown as Profile });
    const [user, agent] = screen.getAllByRole('textbox') as HTMLInputElement[];
    expect([user.value, agent.value]).toEqual(['', 'Orvo']);
    fireEvent.change(user, { target: { value: 'র' } });
    fireEvent.change(user, { target: { value: 'রা' } });
    expect(saved.map((p) => p.userName)).toEqual(['র', 'রা']);
    fireEvent.change(agent, { target: { value: 'Orvo ভাই' } });
    expect(last()).toMatchObject({ userName: 'রা', agentName: 'Orvo ভাই' });
  });

  it('✕ removes that note by position; the clear button runs the clear action', () => {
    const { last, actions } = rig({ profile: { notes: ['এক', 'দুই', 'তিন'] } });
    const items = screen.getAllByRole('listitem');
    fireEvent.click(within(items[1]).getByRole('button'));
    expect(last().notes).toEqual(['এক', 'তিন']);
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['এক✕', 'তিন✕']);
    fireEvent.click(screen.getByRole('button', { name: CLEAR_HISTORY }));
    expect(actions.clearConversation).toHaveBeenCalledTimes(1);
  });

  it('"শুনুন" speaks the sample in the chosen voice through the player', async () => {
    const { api, player } = rig({ tab: 'voice', profile: { voice: 'Kore' } });
    fireEvent.change(screen.getByDisplayValue('কোমল (নারী)'), { target: { value: 'Puck' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: LISTEN })));
    expect(api.speak).toHaveBeenCalledWith(SAMPLE_SENTENCE, 'Puck');
    expect(player.play).toHaveBeenCalledWith('UklGRg==', 'audio/wav');
  });

  it('a failed sample is silent', async () => {
    const { player } = rig({ tab: 'voice', speakFails: true });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: LISTEN })));
    expect(player.play).not.toHaveBeenCalled();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('switches show their on-rule and write the opposite value', () => {
    const { last } = rig({ tab: 'voice', profile: { confirmClicks: 'yes' } as unknown as Profile });
    const sw = (name: string) => screen.getByRole('switch', { name });
    const confirm = sw('প্রতিটা ক্লিকের আগে জিজ্ঞেস করবে');
    const autostart = sw('Windows চালু হলে Orvo নিজে চালু হবে');
    expect([confirm.getAttribute('aria-checked'), autostart.getAttribute('aria-checked')]).toEqual([
      'false',
      'true',
    ]);
    fireEvent.click(autostart);
    expect(last().autostart).toBe(false);
    fireEvent.click(sw('Orvo ক্যামেরা দিয়ে আমাকে দেখবে'));
    expect(last().cameraOn).toBe(true);
    fireEvent.change(screen.getByDisplayValue('বাংলা'), { target: { value: 'auto' } });
    expect(last().replyLanguage).toBe('auto');
  });

  it('voice keys only for owners, opening the ElevenLabs card', () => {
    const { actions } = rig({ tab: 'voice' });
    fireEvent.click(screen.getByRole('button', { name: OPEN_INTEGRATIONS }));
    expect(actions.openIntegrations).toHaveBeenCalledWith('elevenlabs');
    cleanup();
    rig({ tab: 'voice', owner: false });
    expect(screen.queryByRole('button', { name: OPEN_INTEGRATIONS })).toBeNull();
  });

  it('the account tab shows the signed-in number and signs out', () => {
    const { actions } = rig({ tab: 'account' });
    expect(screen.getByTestId('signed-in-number').textContent).toBe(
      SIGNED_IN_NUMBER + '01712345678',
    );
    fireEvent.click(screen.getByRole('button', { name: SIGN_OUT }));
    expect(actions.signOut).toHaveBeenCalledTimes(1);
    cleanup();
    rig({ tab: 'account', phone: '' });
    expect(screen.queryByTestId('signed-in-number')).toBeNull();
  });
});
