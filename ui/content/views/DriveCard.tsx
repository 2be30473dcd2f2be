// Linking Google Drive (read only) through the system browser, then waiting for the setup
// status to say it is linked: every 5 s, at most 120 s, and never after the card is gone.
import { useEffect, useRef, useState } from 'react';
import { Button } from '../../widgets';
import {
  NO_LOGIN_LINK,
  driveState,
  needsSetupError,
  readConnectReply,
  type DriveState,
} from '../integrations/connect';
import type { IntegrationsApi, OpenUrl } from '../studio/api';
import { actionError } from '../studio/studio';
import { startWait, type Stoppable } from '../studio/waits';
import { MessageLine, badMsg, okMsg, plainMsg, type Msg } from './common';

export const DRIVE_NEEDS_SETUP =
  'আগে উপরের "Google (YouTube + Drive)" কার্ডে Client ID আর Client Secret বসান।';

export interface DriveCardProps {
  api: IntegrationsApi;
  /** null while the setup status is being read. */
  drive: DriveState | null;
  googleMissing: boolean;
  onDrive(state: DriveState): void;
  openUrl: OpenUrl;
}

export function DriveCard({ api, drive, googleMissing, onDrive, openUrl }: DriveCardProps) {
  const [phase, setPhase] = useState<'idle' | 'asking' | 'waiting'>('idle');
  const [msg, setMsg] = useState<Msg | null>(null);
  const wait = useRef<Stoppable | null>(null);
  const alive = useRef(true);
  const report = useRef(onDrive);
  report.current = onDrive;

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      wait.current?.stop();
    };
  }, []);

  const connect = async (): Promise<void> => {
    setPhase('asking');
    setMsg(null);
    let reply: unknown;
    try {
      reply = await api.connectDrive();
    } catch (err) {
      if (!alive.current) return;
      setPhase('idle');
      if (needsSetupError(err)) return setMsg(badMsg(DRIVE_NEEDS_SETUP));
      return setMsg(badMsg(actionError(err, 'সার্ভার আপডেট হলে Drive যুক্ত করা যাবে।')));
    }
    if (!alive.current) return;
    const answer = readConnectReply(reply);
    if (answer.kind !== 'url') {
      setPhase('idle');
      const text = answer.kind === 'needs_setup' ? DRIVE_NEEDS_SETUP : answer.text || NO_LOGIN_LINK;
      return setMsg(badMsg(text));
    }
    openUrl(answer.url);
    setPhase('waiting');
    setMsg(plainMsg('ব্রাউজারে Google-এ লগইন করে অনুমতি দিন (শুধু দেখার অনুমতি)…'));
    wait.current?.stop();
    wait.current = startWait<DriveState>({
      check: async () => {
        const state = driveState(await api.setupStatus());
        return state.ok ? state : null;
      },
      done: (state) => {
        if (!alive.current) return;
        setPhase('idle');
        if (state) {
          report.current(state);
          setMsg(okMsg('Google Drive যুক্ত হয়েছে ✓'));
        } else {
          setMsg(badMsg('এখনো যুক্ত হয়নি। ব্রাউজারে লগইন শেষ করে আবার চাপুন।'));
        }
      },
    });
  };

  const connected = drive?.ok === true;
  return (
    <div className="studio-characters" data-testid="drive-card">
      <div>{drive === null ? 'দেখছি…' : connected ? drive.note || 'যুক্ত ✓' : 'এখনো যুক্ত নয়'}</div>
      <Button
        variant={connected ? 'ghost' : 'primary'}
        disabled={phase !== 'idle'}
        onClick={() => void connect()}
      >
        {phase === 'asking'
          ? 'লিংক আনছি…'
          : phase === 'waiting'
            ? 'অপেক্ষা করছি…'
            : connected
              ? 'আবার যুক্ত করো'
              : 'Google Drive যুক্ত করো'}
      </Button>
      <MessageLine msg={msg} />
      {googleMissing && <p className="studio-note">Drive যুক্ত করতে আগে Google অ্যাপের চাবি লাগবে।</p>}
      <p className="studio-note">
        তারপর প্রতিটা ব্র্যান্ডে (কনটেন্ট → ব্র্যান্ড এডিট) Drive ফোল্ডারের লিংক দিন: লোগো, ক্যারেক্টার, সাউন্ড,
        মিম, মিউজিক, ফুটেজ।
      </p>
    </div>
  );
}
