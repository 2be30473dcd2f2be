// The application root: later issues fill it with the login screen, the main screen and the
// update banner. It already shows whether the page runs inside the installed program.
import { runMode } from '../host/bridge';

export function AppRoot() {
  const mode = runMode();
  return (
    <div className="app-root" data-mode={mode}>
      <h1>Orvo Agent</h1>
      <p data-testid="run-mode">{mode}</p>
    </div>
  );
}
