// The owner's own camera picture, mirrored like a mirror, so he sees what the assistant sees.
import { useEffect, useRef } from 'react';

export const SELF_VIEW_CAPTION = '● Orvo দেখছে';

export function SelfView({ stream }: { stream: MediaStream | null }) {
  const video = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    const el = video.current;
    if (!el) return;
    el.srcObject = stream;
    if (stream) el.play().catch(() => {});
  }, [stream]);
  return (
    <div className="self-view">
      <video ref={video} muted autoPlay playsInline />
      <span className="self-view-caption">{SELF_VIEW_CAPTION}</span>
    </div>
  );
}
