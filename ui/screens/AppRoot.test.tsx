import { StrictMode, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createApiClient } from '../backend/api';
import { createPersistence, KEY_SESSION, type KeyValueStore } from '../backend/storage';
import { UpdateBanner } from '../update';
import { FakeUpdaterHost, flush, makeEngine } from '../update/testHost';
import { AppRoot } from './AppRoot';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const SESSION = { access_token: 'a', refresh_token: 'r', expires_at: 4_000_000_000, user_id: 'u1' };

type Reply = { status: number; body: unknown };

/** A client over an in-memory store whose backend answers from a table of paths. */
function setup(
  stored: object | null,
  replies: Record<string, Reply | (() => Reply)> = {},
  updateBanner: ReactNode = <div>banner-here</div>,
) {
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
  render(
    <StrictMode>
      <AppRoot api={api} updateBanner={updateBanner} />
    </StrictMode>,
  );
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
    expect(screen.queryByPlaceholderText('মোবাইল নম্বর: 01XXXXXXXXX') !== null).toBe(!signedIn);
    expect(screen.getByText('banner-here')).toBeTruthy();
    expect(fetchImpl).not.toHaveBeenCalled();
  });

  it('sign-out removes only the session and opens an empty login card', () => {
    const { map } = setup(SESSION);
    map.set('ov.profile', '{"voice":"Puck"}');
    fireEvent.click(button('সেটিংস'));
    fireEvent.click(button('লগআউট'));
    expect(map.has(KEY_SESSION)).toBe(false);
    expect(map.get('ov.profile')).toBe('{"voice":"Puck"}');
    expect(
      (screen.getByPlaceholderText('মোবাইল নম্বর: 01XXXXXXXXX') as HTMLInputElement).value,
    ).toBe('');
  });

  it('a session the backend refuses to renew ends in the login card', async () => {
    const { api } = setup(SESSION, {
      '/auth/v1/token': { status: 400, body: { error: 'invalid_grant' } },
    });
    await act(async () => {
      await api.refresh(true).catch(() => {});
    });
    expect(screen.getByPlaceholderText('মোবাইল নম্বর: 01XXXXXXXXX')).toBeTruthy();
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
    fireEvent.click(button('প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন'));
    type('মোবাইল নম্বর: 01XXXXXXXXX', '0171-2345678');
    fireEvent.click(button('কোড পাঠান'));
    await screen.findByText('SMS যায়নি');
    expect(screen.getByText('0171-2345678' + ' নম্বরে ৬ সংখ্যার কোড পাঠানো হয়েছে।')).toBeTruthy();

    type('কোড ______', '12a3456');
    expect((screen.getByPlaceholderText('কোড ______') as HTMLInputElement).value).toBe('123456');
    fireEvent.click(button('যাচাই করুন'));
    await screen.findByPlaceholderText('নতুন PIN');
    // Signed in already: quitting here still opens signed in next time.
    expect(JSON.parse(map.get(KEY_SESSION) ?? 'null')?.user_id).toBe('u9');
    expect(screen.queryByText('SMS যায়নি')).toBeNull();

    for (const [, init] of fetchImpl.mock.calls) sent.push(JSON.parse(String(init.body)));
    expect(sent).toEqual([{ phone: '0171-2345678' }, { phone: '0171-2345678', code: '123456' }]);

    fireEvent.click(button('পরে করব'));
    expect(screen.getByTestId('signed-in')).toBeTruthy();
  });

  it('a wrong PIN shows the backend message and keeps the form', async () => {
    setup(null, {
      '/functions/v1/pin-login': { status: 401, body: { error: 'wrong_pin', message: 'PIN ভুল' } },
    });
    type('মোবাইল নম্বর: 01XXXXXXXXX', '01712345678');
    type('PIN ••••••', '654321');
    fireEvent.click(button('লগইন'));
    await screen.findByText('PIN ভুল');
    expect((screen.getByPlaceholderText('PIN ••••••') as HTMLInputElement).value).toBe('654321');
    expect(button('লগইন').disabled).toBe(false);
  });

  it('no network shows the fixed network text', async () => {
    setup(null, {});
    type('মোবাইল নম্বর: 01XXXXXXXXX', '01712345678');
    type('PIN ••••••', '654321');
    fireEvent.click(button('লগইন'));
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
    type('মোবাইল নম্বর: 01XXXXXXXXX', '01712345678');
    type('PIN ••••••', '654321');
    fireEvent.click(button('লগইন'));
    fireEvent.submit(button('ঢুকছি…').closest('form') as HTMLFormElement);
    expect(button('ঢুকছি…').disabled).toBe(true);
    release();
    await screen.findByTestId('signed-in');
    expect(fetchImpl).toHaveBeenCalledTimes(1);
  });

  it('a 10-digit number keeps the buttons that need a number disabled', () => {
    setup(null);
    type('মোবাইল নম্বর: 01XXXXXXXXX', '0171234567');
    type('PIN ••••••', '123456');
    expect(button('লগইন').disabled).toBe(true);
    fireEvent.click(button('প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন'));
    expect(button('কোড পাঠান').disabled).toBe(true);
    expect(button('কোড আগেই পেয়েছি').disabled).toBe(true);
    type('মোবাইল নম্বর: 01XXXXXXXXX', '01712345678');
    expect(button('কোড পাঠান').disabled).toBe(false);
    fireEvent.click(button('কোড আগেই পেয়েছি'));
    expect(screen.getByPlaceholderText('কোড ______')).toBeTruthy();
  });

  it('choosing a PIN: mismatch only once the repeat is complete, then sets it', async () => {
    const { fetchImpl } = setup(null, {
      '/functions/v1/otp-verify': signedInReply,
      '/functions/v1/pin-set': { status: 200, body: { ok: true } },
    });
    fireEvent.click(button('প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন'));
    type('মোবাইল নম্বর: 01XXXXXXXXX', '01712345678');
    fireEvent.click(button('কোড আগেই পেয়েছি'));
    type('কোড ______', '111111');
    fireEvent.click(button('যাচাই করুন'));
    await screen.findByPlaceholderText('নতুন PIN');

    type('নতুন PIN', '123456');
    type('আবার একই PIN', '12345');
    expect(screen.queryByText('দুটো PIN মেলেনি।')).toBeNull();
    type('আবার একই PIN', '123457');
    expect(screen.getByText('দুটো PIN মেলেনি।')).toBeTruthy();
    expect(button('PIN রাখুন').disabled).toBe(true);
    type('আবার একই PIN', '1234567');
    expect(screen.queryByText('দুটো PIN মেলেনি।')).toBeNull();
    fireEvent.click(button('PIN রাখুন'));
    await screen.findByTestId('signed-in');
    const last = fetchImpl.mock.calls.at(-1);
    expect(new URL(String(last?.[0])).pathname).toBe('/functions/v1/pin-set');
    expect(JSON.parse(String(last?.[1].body))).toEqual({ pin: '123456' });
    expect(new Headers(last?.[1].headers).get('authorization')).toBe('Bearer at');
  });
});

describe('PIN change control', () => {
  it.each([
    [
      'success empties the field and confirms',
      { status: 200, body: {} },
      '✓ PIN সেট হয়েছে। এখন নম্বর + PIN দিয়ে যেকোনো ডিভাইসে লগইন করা যাবে।',
      '',
    ],
    [
      'an API error shows its message',
      { status: 400, body: { message: 'PIN হয়নি' } },
      'PIN হয়নি',
      '246810',
    ],
  ])('%s', async (_name, reply, text, left) => {
    setup(SESSION, { '/functions/v1/pin-set': reply });
    fireEvent.click(button('সেটিংস'));
    const input = screen.getByPlaceholderText('৬ সংখ্যার PIN') as HTMLInputElement;
    fireEvent.change(input, { target: { value: '24681' } });
    expect(button('সেট করুন').disabled).toBe(true);
    fireEvent.change(input, { target: { value: '246810x9' } });
    expect(input.value).toBe('246810');
    fireEvent.click(button('সেট করুন'));
    await waitFor(() => expect(screen.getByText(text)).toBeTruthy());
    expect(input.value).toBe(left);
  });
});

describe('update checks on the application root', () => {
  it('run once at start and every 6 hours, whatever the screens do', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const host = new FakeUpdaterHost();
    const engine = makeEngine(host);
    // As the program does at start, before any screen exists.
    engine.start();
    setup(SESSION, { '/functions/v1/pin-login': signedInReply }, <UpdateBanner engine={engine} />);
    expect(host.checks).toHaveLength(1);
    await act(async () => {
      host.answer(null);
      await flush();
    });

    for (let round = 0; round < 2; round++) {
      fireEvent.click(button('সেটিংস'));
      fireEvent.click(button('কমান্ড'));
      fireEvent.click(button('সেটিংস'));
      fireEvent.click(button('লগআউট'));
      type('মোবাইল নম্বর: 01XXXXXXXXX', '01712345678');
      type('PIN ••••••', '123456');
      fireEvent.click(button('লগইন'));
      // Generous: a loaded machine may take a while over a dozen renders.
      await screen.findByTestId('signed-in', {}, { timeout: 5000 });
    }
    expect(host.checks).toHaveLength(0);

    act(() => void vi.advanceTimersByTime(6 * 60 * 60 * 1000 - 1));
    expect(host.checks).toHaveLength(0);
    act(() => void vi.advanceTimersByTime(1));
    expect(host.checks).toHaveLength(1);
  }, 20_000);
});

describe('login fields', () => {
  it.each([
    ['a pasted code with a space', 'কোড ______', '123 456', '123456'],
    ['a code with Bangla digits and a dash', 'কোড ______', '১২৩-৪৫৬৭', '123456'],
    ['a PIN pasted with its label', 'PIN ••••••', 'PIN: 98 76 54 3', '987654'],
  ])('%s keeps six digits, filtered before the cut', (_name, placeholder, pasted, kept) => {
    setup(null);
    if (placeholder.startsWith('কোড')) {
      fireEvent.click(button('প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন'));
      type('মোবাইল নম্বর: 01XXXXXXXXX', '01712345678');
      fireEvent.click(button('কোড আগেই পেয়েছি'));
    }
    const input = screen.getByPlaceholderText(placeholder) as HTMLInputElement;
    // A length limit on the element would cut the pasted text before its digits are picked.
    expect(input.maxLength).toBe(-1);
    fireEvent.change(input, { target: { value: pasted } });
    expect(input.value).toBe(kept);
  });

  it('the error sits right under the field it is about, before the button', async () => {
    setup(null, {
      '/functions/v1/pin-login': { status: 401, body: { error: 'wrong_pin', message: 'PIN ভুল' } },
    });
    type('মোবাইল নম্বর: 01XXXXXXXXX', '01712345678');
    type('PIN ••••••', '654321');
    fireEvent.click(button('লগইন'));
    const alert = await screen.findByRole('alert');
    const slot = alert.parentElement as HTMLElement;
    expect(slot.previousElementSibling).toBe(screen.getByPlaceholderText('PIN ••••••'));
    expect(slot.nextElementSibling).toBe(button('লগইন'));
  });

  it('a refused resend shows the limit message by the code field and waits as long as told', async () => {
    let sends = 0;
    setup(null, {
      '/functions/v1/otp-send': () =>
        ++sends === 1
          ? { status: 200, body: {} }
          : {
              status: 429,
              body: {
                error: 'rate_limited',
                message: 'এক মিনিট পরে আবার কোড চাইতে পারবেন।',
                retry_after_s: 1,
              },
            },
    });
    fireEvent.click(button('প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন'));
    type('মোবাইল নম্বর: 01XXXXXXXXX', '01712345678');
    fireEvent.click(button('কোড পাঠান'));
    await screen.findByPlaceholderText('কোড ______');
    fireEvent.click(button('কোড পাননি? আবার পাঠান'));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe('এক মিনিট পরে আবার কোড চাইতে পারবেন।');
    expect(alert.parentElement?.previousElementSibling).toBe(
      screen.getByPlaceholderText('কোড ______'),
    );
    expect(button('কোড পাননি? আবার পাঠান').disabled).toBe(true);
    fireEvent.click(button('কোড পাননি? আবার পাঠান'));
    expect(sends).toBe(2);

    await waitFor(() => expect(button('কোড পাননি? আবার পাঠান').disabled).toBe(false), {
      timeout: 5000,
    });
    expect(screen.queryByRole('alert')).toBeNull();
  }, 15_000);
});
