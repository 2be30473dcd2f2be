// The settings page's camera panel body: the camera switch, the picker, and a test that shows
// the chosen camera in the self view.
import { useEffect, useState } from 'react';
import { camera as pageCamera } from '../../camera';
import { Button, Field, SelfView, SwitchRow } from '../../widgets';
import {
  CAMERA_FIELD_LABEL,
  CAMERA_SWITCH_HINT,
  CAMERA_SWITCH_LABEL,
  CAMERA_TEST,
  CAMERA_TEST_HINT,
  CAMERA_TEST_STOP,
  DEFAULT_CAMERA_LABEL,
  createCameraTest,
  type CameraParts,
  type CameraTest,
  type CameraTestState,
} from './cameraTest';

export interface CameraControlProps {
  cameraOn: boolean;
  setCameraOn(on: boolean): void;
  camera?: CameraParts;
}

export function CameraControl({ cameraOn, setCameraOn, camera = pageCamera }: CameraControlProps) {
  const [view, setView] = useState<CameraTestState | null>(null);
  const [test, setTest] = useState<CameraTest | null>(null);

  useEffect(() => {
    const t = createCameraTest(camera, setView);
    setTest(t);
    setView(t.state());
    void t.refresh();
    return () => t.dispose();
  }, [camera]);

  const running = Boolean(view?.stream || view?.opening);
  return (
    <div className="stack camera-control">
      <SwitchRow
        label={CAMERA_SWITCH_LABEL}
        hint={CAMERA_SWITCH_HINT}
        on={cameraOn}
        change={setCameraOn}
      />
      <Field label={CAMERA_FIELD_LABEL}>
        <select
          className="input"
          value={view?.chosen ?? ''}
          onChange={(e) => test?.choose(e.target.value)}
        >
          <option value="">{DEFAULT_CAMERA_LABEL}</option>
          {view?.entries.map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
      </Field>
      <div>
        <Button icon="camera" disabled={!test} onClick={() => void test?.toggle()}>
          {running ? CAMERA_TEST_STOP : CAMERA_TEST}
        </Button>
        <p className={view?.error ? 'tiny-note form-error' : 'tiny-note'} role="status">
          {view?.error || CAMERA_TEST_HINT}
        </p>
      </div>
      {view?.stream && <SelfView stream={view.stream} />}
    </div>
  );
}
