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

/** Both maximised atoms are set, as the window manager's maximise button sets them. */
export function isMaximised(id: string): boolean {
  const state = wmState(id);
  return (
    state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && state.includes('_NET_WM_STATE_MAXIMIZED_HORZ')
  );
}

/** Asks the window manager to maximise or unmaximise the window, as its title bar does. */
export function setMaximised(id: string, on: boolean): void {
  execFileSync(
    'wmctrl',
    [
      '-i',
      '-r',
      `0x${Number(id).toString(16)}`,
      '-b',
      `${on ? 'add' : 'remove'},maximized_vert,maximized_horz`,
    ],
    { env: { ...process.env, DISPLAY } },
  );
}
