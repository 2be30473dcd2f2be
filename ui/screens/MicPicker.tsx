// The microphone picker of the settings page: the stored choice, the inputs the system lists
// (virtual ones marked), and a live level bar so the owner can see which microphone hears him.
import { useCallback, useEffect, useState } from 'react';
import { persistence } from '../backend/storage';
import {
  MIC_DEFAULT_LABEL,
  MIC_FAILED,
  MIC_HINT,
  browserCaptureDeps,
  listMicrophones,
  pickerEntries,
  startMicMeter,
  type MeterDeps,
  type MicEntry,
} from '../live/audio';
import { Field } from '../widgets';

export const MIC_FIELD_LABEL = 'মাইক্রোফোন';

export interface MicPickerProps {
  /** The platform; the page's own microphone and the stored "ov.micId" when not given. */
  deps?: MeterDeps;
}

export function MicPicker({ deps: given }: MicPickerProps) {
  const [deps] = useState<MeterDeps>(() => given ?? browserCaptureDeps(persistence.micId));
  const [choice, setChoice] = useState(() => deps.choice.load());
  const [entries, setEntries] = useState<MicEntry[]>([]);
  const [level, setLevel] = useState(0);
  const [failed, setFailed] = useState(false);

  const refreshList = useCallback(() => {
    listMicrophones(deps.devices).then(
      (list) => setEntries(pickerEntries(list)),
      () => setEntries([]),
    );
  }, [deps]);

  // The meter runs for the chosen microphone; a new choice restarts it.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let current = true;
    setFailed(false);
    setLevel(0);
    startMicMeter((l) => current && setLevel(l), deps).then(
      (s) => {
        if (!current) return s();
        stop = s;
        // Opening may have replaced a virtual default or forgotten a vanished device, and
        // device names are only listed once the microphone has been allowed.
        setChoice(deps.choice.load());
        refreshList();
      },
      () => {
        if (!current) return;
        setFailed(true);
        refreshList();
      },
    );
    return () => {
      current = false;
      stop?.();
    };
  }, [deps, choice, refreshList]);

  const choose = (id: string) => {
    deps.choice.save(id);
    setChoice(id);
  };

  return (
    <Field label={MIC_FIELD_LABEL} hint={failed ? MIC_FAILED : MIC_HINT}>
      <select className="input" value={choice} onChange={(e) => choose(e.target.value)}>
        <option value="">{MIC_DEFAULT_LABEL}</option>
        {entries.map((m) => (
          <option key={m.id} value={m.id}>
            {m.label}
          </option>
        ))}
        {choice !== '' && !entries.some((m) => m.id === choice) && (
          <option value={choice}>{choice}</option>
        )}
      </select>
      <span
        role="meter"
        aria-label={MIC_FIELD_LABEL}
        aria-valuemin={0}
        aria-valuemax={1}
        aria-valuenow={Number(level.toFixed(2))}
        style={{
          display: 'block',
          height: 6,
          marginTop: 8,
          borderRadius: 3,
          background: 'var(--divider)',
          overflow: 'hidden',
        }}
      >
        <span
          data-testid="mic-level"
          style={{
            display: 'block',
            height: '100%',
            width: `${Math.round(level * 100)}%`,
            background: 'var(--neon)',
          }}
        />
      </span>
    </Field>
  );
}
