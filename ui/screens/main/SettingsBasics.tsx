// The settings page as it stands until its own tabs land: the microphone, the PIN change, the
// version line and sign-out.
import { VersionLine } from '../../update';
import { Button, Panel } from '../../widgets';
import { PinChange } from '../login/PinChange';
import { MicPicker } from '../MicPicker';

export const SIGN_OUT_TEXT = 'লগআউট';

export interface SettingsBasicsProps {
  api: { setPin(pin: string): Promise<unknown> };
  signOut(): void;
}

export function SettingsBasics({ api, signOut }: SettingsBasicsProps) {
  return (
    <div className="stack">
      <Panel title="MICROPHONE" subtitle="মাইক" icon="mic">
        <MicPicker />
      </Panel>
      <Panel title="LOGIN" subtitle="PIN" icon="lock">
        <PinChange api={api} />
      </Panel>
      <Panel title="APP" subtitle="অ্যাকাউন্ট" icon="user">
        <VersionLine />
        <Button variant="danger" icon="logout" onClick={signOut}>
          {SIGN_OUT_TEXT}
        </Button>
      </Panel>
    </div>
  );
}
