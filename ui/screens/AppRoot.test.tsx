import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createApiClient } from '../backend/api';
import { createPersistence, KEY_SESSION, type KeyValueStore } from '../backend/storage';
import { AppRoot } from './AppRoot';
import * as T from './login/texts';
import { SIGN_OUT_TEXT } from './SignedInShell';

afterEach(cleanup);

const SESSION = { access_token: 'a', refresh_token: 'r', expires_at: 4_000_000_000, user_id: 'u1' };

type Reply = { status: number; body: unknown };

/** A client over an in-memory store whose backend answers from a table of paths. */
function setup(stored: object | null, replies: Record<string, Reply | (() => Reply)> = {}) {
  const map = new Map<string, string>();
  if (stored) map.set(KEY_SESSION, JSON.stringify(stored));
  const kv: KeyValueStore = {
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, v),
    removeItem: (k) => void map.delete(k),
  };
  const fetchImpl = vi.fn(async (url: string, _init: RequestInit) => {
    const path = new URL(url).pathname;
    const entry = replies[path];
    if (!entry) throw new TypeError('Failed to fetch');
    const r = typeof entry === 'function' ? entry() : entry;
    return new Response(JSON.stringify(r.body), { status: r.status });
  });
  const api = createApiClient({
    apiUrl: 'http://backend.test',
    anonKey: 'anon',
    store: createPersistence(kv).session,
    fetchImpl,
  });
  render(<AppRoot api={api} updateBanner={<div>banner-here</div>} />);
  return { api, map, fetchImpl };
}

const signedInReply: Reply = {
  status: 200,
  body: {
    access_token: 'at',
    refresh_token: 'rt',
    expires_in: 3600,
    user_id: 'u9',
    new_user: true,
  },
};

const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('application root', () => {
  it.each([
    ['a stored session opens the signed-in screen', SESSION, true],
    ['no stored session opens the login card', null, false],
  ])('%s without any request', (_name, stored, signedIn) => {
    const { fetchImpl } = setup(stored);
    expect(screen.queryByTestId('signed-in') !== null).toBe(signedIn);
    expect(screen.queryByPlaceholderText(T.PHONE_PLACEHOLDER) !== null).toBe(!signedIn);
    expect(screen.getByText('banner-here')).toBeTruthy();
    expect(fetchImpl).not.toHaveBeenCalled();
  });

  it('sign-out removes only the session and opens an empty login card', () => {
    const { map } = setup(SESSION);
    map.set('ov.profile', '{"voice":"Puck"}');
    fireEvent.click(button('সেটিংস'));
    fireEvent.click(button(SIGN_OUT_TEXT));
    expect(map.has(KEY_SESSION)).toBe(false);
    expect(map.get('ov.profile')).toBe('{"voice":"Puck"}');
    expect((screen.getByPlaceholderText(T.PHONE_PLACEHOLDER) as HTMLInputElement).value).toBe('');
  });

  it('a session the backend refuses to renew ends in the login card', async () => {
    const { api } = setup(SESSION, {
      '/auth/v1/token': { status: 400, body: { error: 'invalid_grant' } },
    });
    await act(async () => {
      await api.refresh(true).catch(() => {});
    });
    expect(screen.getByPlaceholderText(T.PHONE_PLACEHOLDER)).toBeTruthy();
  });
});

describe('login card', () => {
  it('SMS failure opens the code form; a code signs in and offers a PIN; "later" goes in', async () => {
    const sent: unknown[] = [];
    const { map, fetchImpl } = setup(null, {
      '/functions/v1/otp-send': {
        status: 502,
        body: { error: 'sms_failed', message: 'SMS যায়নি' },
      },
      '/functions/v1/otp-verify': signedInReply,
    });
    fireEvent.click(button(T.PIN_TO_SMS));
    type(T.PHONE_PLACEHOLDER, '0171-2345678');
    fireEvent.click(button(T.SMS_SUBMIT));
    await screen.findByText('SMS যায়নি');
    expect(screen.getByText('0171-2345678' + T.CODE_SENT_SUFFIX)).toBeTruthy();

    type(T.CODE_PLACEHOLDER, '12a3456');
    expect((screen.getByPlaceholderText(T.CODE_PLACEHOLDER) as HTMLInputElement).value).toBe(
      '123456',
    );
    fireEvent.click(button(T.CODE_SUBMIT));
    await screen.findByPlaceholderText(T.SETPIN_NEW_PLACEHOLDER);
    // Signed in already: quitting here still opens signed in next time.
    expect(JSON.parse(map.get(KEY_SESSION) ?? 'null')?.user_id).toBe('u9');
    expect(screen.queryByText('SMS যায়নি')).toBeNull();

    for (const [, init] of fetchImpl.mock.calls) sent.push(JSON.parse(String(init.body)));
    expect(sent).toEqual([{ phone: '0171-2345678' }, { phone: '0171-2345678', code: '123456' }]);

    fireEvent.click(button(T.SETPIN_LATER));
    expect(screen.getByTestId('signed-in')).toBeTruthy();
  });

  it('a wrong PIN shows the backend message and keeps the form', async () => {
    setup(null, {
      '/functions/v1/pin-login': { status: 401, body: { error: 'wrong_pin', message: 'PIN ভুল' } },
    });
    type(T.PHONE_PLACEHOLDER, '01712345678');
    type(T.PIN_PLACEHOLDER, '654321');
    fireEvent.click(button(T.PIN_SUBMIT));
    await screen.findByText('PIN ভুল');
    expect((screen.getByPlaceholderText(T.PIN_PLACEHOLDER) as HTMLInputElement).value).toBe(
      '654321',
    );
    expect(button(T.PIN_SUBMIT).disabled).toBe(false);
  });

  it('no network shows the fixed network text', async () => {
    setup(null, {});
    type(T.PHONE_PLACEHOLDER, '01712345678');
    type(T.PIN_PLACEHOLDER, '654321');
    fireEvent.click(button(T.PIN_SUBMIT));
    await screen.findByText('নেটওয়ার্কে সমস্যা। ইন্টারনেট দেখে আবার চেষ্টা করুন।');
  });

  it('shows the busy label while a request runs and ignores a second submit', async () => {
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => (release = r));
    const { fetchImpl } = setup(null, {});
    fetchImpl.mockImplementation(async () => {
      await gate;
      return new Response(JSON.stringify(signedInReply.body), { status: 200 });
    });
    type(T.PHONE_PLACEHOLDER, '01712345678');
    type(T.PIN_PLACEHOLDER, '654321');
    fireEvent.click(button(T.PIN_SUBMIT));
    fireEvent.submit(button(T.PIN_SUBMIT_BUSY).closest('form') as HTMLFormElement);
    expect(button(T.PIN_SUBMIT_BUSY).disabled).toBe(true);
    release();
    await screen.findByTestId('signed-in');
    expect(fetchImpl).toHaveBeenCalledTimes(1);
  });

  it('a 10-digit number keeps the buttons that need a number disabled', () => {
    setup(null);
    type(T.PHONE_PLACEHOLDER, '0171234567');
    type(T.PIN_PLACEHOLDER, '123456');
    expect(button(T.PIN_SUBMIT).disabled).toBe(true);
    fireEvent.click(button(T.PIN_TO_SMS));
    expect(button(T.SMS_SUBMIT).disabled).toBe(true);
    expect(button(T.SMS_HAVE_CODE).disabled).toBe(true);
    type(T.PHONE_PLACEHOLDER, '01712345678');
    expect(button(T.SMS_SUBMIT).disabled).toBe(false);
    fireEvent.click(button(T.SMS_HAVE_CODE));
    expect(screen.getByPlaceholderText(T.CODE_PLACEHOLDER)).toBeTruthy();
  });

  it('choosing a PIN: mismatch only once the repeat is complete, then sets it', async () => {
    const { fetchImpl } = setup(null, {
      '/functions/v1/otp-verify': signedInReply,
      '/functions/v1/pin-set': { status: 200, body: { ok: true } },
    });
    fireEvent.click(button(T.PIN_TO_SMS));
    type(T.PHONE_PLACEHOLDER, '01712345678');
    fireEvent.click(button(T.SMS_HAVE_CODE));
    type(T.CODE_PLACEHOLDER, '111111');
    fireEvent.click(button(T.CODE_SUBMIT));
    await screen.findByPlaceholderText(T.SETPIN_NEW_PLACEHOLDER);

    type(T.SETPIN_NEW_PLACEHOLDER, '123456');
    type(T.SETPIN_REPEAT_PLACEHOLDER, '12345');
    expect(screen.queryByText(T.SETPIN_MISMATCH)).toBeNull();
    type(T.SETPIN_REPEAT_PLACEHOLDER, '123457');
    expect(screen.getByText(T.SETPIN_MISMATCH)).toBeTruthy();
    expect(button(T.SETPIN_SUBMIT).disabled).toBe(true);
    type(T.SETPIN_REPEAT_PLACEHOLDER, '1234567');
    expect(screen.queryByText(T.SETPIN_MISMATCH)).toBeNull();
    fireEvent.click(button(T.SETPIN_SUBMIT));
    await screen.findByTestId('signed-in');
    const last = fetchImpl.mock.calls.at(-1);
    expect(new URL(String(last?.[0])).pathname).toBe('/functions/v1/pin-set');
    expect(JSON.parse(String(last?.[1].body))).toEqual({ pin: '123456' });
    expect(new Headers(last?.[1].headers).get('authorization')).toBe('Bearer at');
  });
});

describe('PIN change control', () => {
  it.each([
    ['success empties the field and confirms', { status: 200, body: {} }, T.PIN_CHANGE_DONE, ''],
    [
      'an API error shows its message',
      { status: 400, body: { message: 'PIN হয়নি' } },
      'PIN হয়নি',
      '246810',
    ],
  ])('%s', async (_name, reply, text, left) => {
    setup(SESSION, { '/functions/v1/pin-set': reply });
    fireEvent.click(button('সেটিংস'));
    const input = screen.getByPlaceholderText(T.PIN_CHANGE_PLACEHOLDER) as HTMLInputElement;
    fireEvent.change(input, { target: { value: '24681' } });
    expect(button(T.PIN_CHANGE_SUBMIT).disabled).toBe(true);
    fireEvent.change(input, { target: { value: '246810x9' } });
    expect(input.value).toBe('246810');
    fireEvent.click(button(T.PIN_CHANGE_SUBMIT));
    await waitFor(() => expect(screen.getByText(text)).toBeTruthy());
    expect(input.value).toBe(left);
  });
});
