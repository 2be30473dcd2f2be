// The settings page's control for choosing a new login PIN.
import { useId, useRef, useState, type FormEvent } from 'react';
import { Button } from '../../widgets';
import { digitsOnly, loginErrorText } from './logic';
import * as T from './texts';

export interface PinChangeProps {
  api: { setPin(pin: string): Promise<unknown> };
}

export function PinChange({ api }: PinChangeProps) {
  const [pin, setPinText] = useState('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const busyRef = useRef(false);
  const inputId = useId();
  const ready = !busy && /^\d{6}$/.test(pin);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready || busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setResult(null);
    try {
      await api.setPin(pin);
      setPinText('');
      setResult({ ok: true, text: T.PIN_CHANGE_DONE });
    } catch (err) {
      setResult({ ok: false, text: loginErrorText(err) });
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  return (
    <form className="field" onSubmit={submit} noValidate>
      <label className="field-label" htmlFor={inputId}>
        {T.PIN_CHANGE_LABEL}
      </label>
      <div className="inline-form">
        <input
          id={inputId}
          className="input"
          type="password"
          inputMode="numeric"
          autoComplete="new-password"
          placeholder={T.PIN_CHANGE_PLACEHOLDER}
          value={pin}
          onChange={(e) => setPinText(digitsOnly(e.target.value))}
        />
        <Button variant="primary" type="submit" disabled={!ready}>
          {busy ? T.PIN_CHANGE_SUBMIT_BUSY : T.PIN_CHANGE_SUBMIT}
        </Button>
      </div>
      {result && (
        <p className={result.ok ? 'form-ok' : 'form-error'} role="status">
          {result.text}
        </p>
      )}
    </form>
  );
}
