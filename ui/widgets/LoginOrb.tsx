// The small animated orb: a glowing centre with two rings turning in opposite directions.
// The stylesheet stops the animation for reduced motion; the loudness growth stops here too.
import { useSyncExternalStore } from 'react';
import { orbScale, type OrbState } from './orb';

export type { OrbState };

const REDUCED_QUERY = '(prefers-reduced-motion: reduce)';

function subscribeReduced(onChange: () => void): () => void {
  if (typeof window === 'undefined' || !window.matchMedia) return () => {};
  const mq = window.matchMedia(REDUCED_QUERY);
  mq.addEventListener('change', onChange);
  return () => mq.removeEventListener('change', onChange);
}

function readReduced(): boolean {
  return (
    typeof window !== 'undefined' && !!window.matchMedia && window.matchMedia(REDUCED_QUERY).matches
  );
}

export function usePrefersReducedMotion(): boolean {
  return useSyncExternalStore(subscribeReduced, readReduced, () => false);
}

export interface LoginOrbProps {
  state?: OrbState;
  size?: number;
  /** Microphone loudness 0..1, used while listening. */
  level?: number;
}

export function LoginOrb({ state = 'idle', size = 120, level = 0 }: LoginOrbProps) {
  const reduced = usePrefersReducedMotion();
  const scale = orbScale(state, level, reduced);
  return (
    <div
      className="orb"
      data-state={state}
      aria-hidden="true"
      style={{ width: size, height: size, transform: scale === 1 ? undefined : `scale(${scale})` }}
    >
      <div className="orb-ring" />
      <div className="orb-ring inner" />
      <div className="orb-core" />
    </div>
  );
}
