// The window manager's view of a window: its _NET_WM_STATE atoms.
import { execFileSync } from 'node:child_process';
import { DISPLAY } from '../harness';

export function wmState(id: string): string[] {
  const out = execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], {
    env: { ...process.env, DISPLAY },
    encoding: 'utf8',
  });
  return out.match(/_NET_WM_STATE_[A-Z_]+/g) ?? [];
}
