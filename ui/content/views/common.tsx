// Small pieces the studio and integrations views share: the message line, the video player,
// and a hook that keeps a component from updating after it is gone.
import { useCallback, useEffect, useRef } from 'react';
import './studio.css';

export type Tone = 'ok' | 'bad' | 'plain';

export interface Msg {
  text: string;
  tone: Tone;
}

export const okMsg = (text: string): Msg => ({ text, tone: 'ok' });
export const badMsg = (text: string): Msg => ({ text, tone: 'bad' });
export const plainMsg = (text: string): Msg => ({ text, tone: 'plain' });

export function MessageLine({ msg }: { msg: Msg | null }) {
  if (!msg || msg.text === '') return null;
  const cls = msg.tone === 'ok' ? 'form-ok' : msg.tone === 'bad' ? 'form-error' : 'studio-note';
  return (
    <div className={cls} role="status">
      {msg.text}
    </div>
  );
}

/** The rendered video: only its metadata is loaded ahead, with its poster picture. */
export function VideoPlayer({ url, poster }: { url: string; poster?: string | null }) {
  return (
    <video
      className="studio-video"
      src={url}
      poster={poster ?? undefined}
      controls
      preload="metadata"
      playsInline
    />
  );
}

/** True while the component is mounted; async work checks it before setting state. */
export function useAlive(): () => boolean {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return useCallback(() => alive.current, []);
}
