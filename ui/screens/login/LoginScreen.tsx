// The login card: number + PIN, or a one-time SMS code followed by choosing a PIN.
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Button, LoginOrb } from '../../widgets';
import {
  canResend,
  canSubmit,
  digitsOnly,
  INITIAL_LOGIN_STATE,
  phoneValid,
  pinMismatch,
  runLoginAction,
  sendCodeFailure,
  type LoginPatch,
  type LoginState,
} from './logic';
import * as T from './texts';

/** The part of the API client the login card uses. */
export interface LoginApi {
  sendCode(phone: string): Promise<unknown>;
  verifyCode(phone: string, code: string): Promise<unknown>;
  loginWithPin(phone: string, pin: string): Promise<unknown>;
  setPin(pin: string): Promise<unknown>;
}

export interface LoginScreenProps {
  api: LoginApi;
  /** The account is signed in (and, after a code, has chosen a PIN or put it off). */
  onDone: () => void;
}

export function LoginScreen({ api, onDone }: LoginScreenProps) {
  const [state, setState] = useState<LoginState>({ ...INITIAL_LOGIN_STATE });
  // Actions read the latest fields even when started from a stale render (Enter twice).
  const latest = useRef(state);
  latest.current = state;
  const busyRef = useRef(false);

  const update = useCallback((patch: LoginPatch) => {
    if (patch.busy !== undefined) busyRef.current = patch.busy;
    setState((s) => ({ ...s, ...patch }));
  }, []);

  // After a refusal for asking too often, sending stays off for the time the backend named; the
  // refusal's message stays by the field until then.
  const { cooldownS } = state;
  useEffect(() => {
    if (cooldownS <= 0) return;
    const refusal = latest.current.error;
    const timer = setTimeout(
      () => setState((s) => ({ ...s, cooldownS: 0, error: s.error === refusal ? '' : s.error })),
      cooldownS * 1000,
    );
    return () => clearTimeout(timer);
  }, [cooldownS]);

  const run = (action: () => Promise<void>, onError?: Parameters<typeof runLoginAction>[2]) => {
    if (busyRef.current) return;
    void runLoginAction(update, action, onError);
  };

  const sendCode = () =>
    run(async () => {
      await api.sendCode(latest.current.phone);
      update({ mode: 'code' });
    }, sendCodeFailure);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const s = latest.current;
    if (!canSubmit(s)) return;
    switch (s.mode) {
      case 'pin':
        run(async () => {
          await api.loginWithPin(s.phone, s.pin);
          onDone();
        });
        break;
      case 'sms':
        sendCode();
        break;
      case 'code':
        run(async () => {
          await api.verifyCode(s.phone, s.code);
          // Signed in from here on; choosing a PIN is offered whether the account is new or not.
          update({ mode: 'setpin' });
        });
        break;
      case 'setpin':
        run(async () => {
          await api.setPin(s.newPin);
          onDone();
        });
        break;
    }
  };

  const ok = canSubmit(state);
  const { busy, mode } = state;

  const phoneField = (
    <input
      className="input"
      type="tel"
      inputMode="tel"
      autoComplete="tel"
      autoFocus
      placeholder={T.PHONE_PLACEHOLDER}
      value={state.phone}
      // The backend limits codes per number: another number may ask at once.
      onChange={(e) => update({ phone: e.target.value, cooldownS: 0 })}
    />
  );

  const pinInput = (value: string, placeholder: string, field: keyof LoginState, focus = false) => (
    <input
      className="input"
      type="password"
      inputMode="numeric"
      autoComplete="off"
      autoFocus={focus}
      placeholder={placeholder}
      value={value}
      onChange={(e) => update({ [field]: digitsOnly(e.target.value) })}
    />
  );

  // The error line sits right under the fields it is about, in a slot that keeps its place so
  // the button and links do not move when a message comes or goes.
  const fieldNote = (extra?: ReactNode) => (
    <div className="login-field-note">
      {state.error ? (
        <p className="login-error" role="alert">
          {state.error}
        </p>
      ) : (
        extra
      )}
    </div>
  );

  return (
    <div className="login-page">
      <div className="panel login-card" data-mode={mode}>
        <LoginOrb state="idle" size={120} />
        <h1 className="login-title">{T.LOGIN_HEADING}</h1>
        <form className="login-form" onSubmit={submit} noValidate>
          {mode === 'pin' && (
            <>
              <p className="login-text">{T.PIN_TEXT}</p>
              {phoneField}
              {pinInput(state.pin, T.PIN_PLACEHOLDER, 'pin')}
              {fieldNote()}
              <Button variant="primary" type="submit" block disabled={!ok}>
                {busy ? T.PIN_SUBMIT_BUSY : T.PIN_SUBMIT}
              </Button>
              <div className="login-links">
                <Button variant="link" onClick={() => update({ mode: 'sms', error: '' })}>
                  {T.PIN_TO_SMS}
                </Button>
              </div>
            </>
          )}
          {mode === 'sms' && (
            <>
              <p className="login-text">{T.SMS_TEXT}</p>
              {phoneField}
              {fieldNote()}
              <Button variant="primary" type="submit" block disabled={!ok}>
                {busy ? T.SMS_SUBMIT_BUSY : T.SMS_SUBMIT}
              </Button>
              <div className="login-links">
                <Button
                  variant="link"
                  disabled={!phoneValid(state.phone)}
                  onClick={() => update({ mode: 'code', error: '' })}
                >
                  {T.SMS_HAVE_CODE}
                </Button>
                <Button variant="link" onClick={() => update({ mode: 'pin', error: '' })}>
                  {T.SMS_TO_PIN}
                </Button>
              </div>
            </>
          )}
          {mode === 'code' && (
            <>
              <p className="login-text">
                {state.phone}
                {T.CODE_SENT_SUFFIX}
              </p>
              <input
                className="input"
                type="text"
                inputMode="numeric"
                autoComplete="one-time-code"
                autoFocus
                placeholder={T.CODE_PLACEHOLDER}
                value={state.code}
                onChange={(e) => update({ code: digitsOnly(e.target.value) })}
              />
              {fieldNote()}
              <Button variant="primary" type="submit" block disabled={!ok}>
                {busy ? T.CODE_SUBMIT_BUSY : T.CODE_SUBMIT}
              </Button>
              <div className="login-links">
                <Button variant="link" disabled={!canResend(state)} onClick={sendCode}>
                  {T.CODE_RESEND}
                </Button>
                <Button variant="link" onClick={() => update({ mode: 'sms', code: '', error: '' })}>
                  {T.CODE_CHANGE_NUMBER}
                </Button>
              </div>
            </>
          )}
          {mode === 'setpin' && (
            <>
              <p className="login-text">{T.SETPIN_TEXT}</p>
              {pinInput(state.newPin, T.SETPIN_NEW_PLACEHOLDER, 'newPin', true)}
              {pinInput(state.repeatPin, T.SETPIN_REPEAT_PLACEHOLDER, 'repeatPin')}
              {fieldNote(pinMismatch(state) && <p className="form-error">{T.SETPIN_MISMATCH}</p>)}
              <Button variant="primary" type="submit" block disabled={!ok}>
                {busy ? T.SETPIN_SUBMIT_BUSY : T.SETPIN_SUBMIT}
              </Button>
              <div className="login-links">
                <Button variant="link" onClick={onDone}>
                  {T.SETPIN_LATER}
                </Button>
              </div>
            </>
          )}
        </form>
        <p className="login-note">{T.LOGIN_NOTE}</p>
      </div>
    </div>
  );
}
