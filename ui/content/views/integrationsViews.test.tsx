import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { ApiError } from '../../backend/errors';
import { IntegrationsPage } from '../../screens/IntegrationsPage';
import { fakeApi } from './fakeApi';

afterEach(cleanup);

const status = {
  gemini: { set: true, source: 'server' },
  meta: {
    set: true,
    source: 'app',
    fields: {
      app_id: { set: true, source: 'app', last4: '1111' },
      app_secret: { set: true, source: 'server' },
    },
  },
};

function mount(
  over: Parameters<typeof fakeApi>[0] = {},
  props: { owner?: boolean; focus?: string | null } = {},
) {
  const fake = fakeApi({ integrationKeys: async () => status, ...over });
  const openUrl = vi.fn();
  render(
    <IntegrationsPage
      api={fake.api}
      owner={props.owner ?? true}
      automations={[]}
      onAutomationsChanged={vi.fn()}
      openUrl={openUrl}
      focus={props.focus ?? null}
    />,
  );
  return { ...fake, openUrl };
}

const card = (id: string) => within(screen.getByTestId(`card-${id}`));

describe('IntegrationsPage', () => {
  it('a Meta card with only App ID typed saves that field alone, then clears it', async () => {
    const { fns } = mount({
      setIntegrationKey: async () => ({
        ...status,
        meta: {
          ...status.meta,
          fields: { ...status.meta.fields, app_id: { set: true, source: 'app', last4: '9876' } },
        },
      }),
    });
    const meta = card('meta');
    expect(await meta.findByText(/সেভ করা …1111/)).toBeTruthy();
    expect(meta.getByText(/সার্ভারে আছে/)).toBeTruthy();
    const [appId, secret] = meta.getAllByPlaceholderText(/./) as HTMLInputElement[];
    expect([appId.type, appId.autocomplete, appId.getAttribute('spellcheck')]).toEqual([
      'password',
      'off',
      'false',
    ]);
    fireEvent.change(appId, { target: { value: '  55519876 ' } });
    fireEvent.click(meta.getByText('সেভ'));
    expect(await meta.findByText(/সেভ হয়েছে ✓ \(আর দেখা যাবে না/)).toBeTruthy();
    expect(fns.setIntegrationKey).toHaveBeenCalledWith('meta', { app_id: '55519876' });
    expect(appId.value).toBe('');
    expect(secret.value).toBe('');
    expect(meta.getByText(/সেভ করা …9876/)).toBeTruthy();
    expect(document.body.innerHTML).not.toContain('55519876');
  });

  it('a key only on the server cannot be deleted; a missing key cannot be tested; the pill counts', async () => {
    mount();
    const gemini = card('gemini');
    await gemini.findByText('সার্ভারে বসানো');
    const del = gemini.getByText('মুছে ফেলো') as HTMLButtonElement;
    expect(del.disabled).toBe(true);
    expect(del.title).toBe('অ্যাপে কোনো চাবি রাখা নেই');
    expect((card('openai').getByText('পরীক্ষা করো') as HTMLButtonElement).disabled).toBe(true);
    // gemini (server), meta (app), lead webhook (always server) of twelve.
    expect(screen.getByText('১২টার মধ্যে ৩টা যুক্ত')).toBeTruthy();
  });

  it('two search words keep only cards with both; no card says so', async () => {
    mount();
    const search = screen.getByLabelText('খুঁজুন');
    fireEvent.change(search, { target: { value: 'youtube' } });
    expect(screen.getAllByRole('article').map((a) => a.id)).toEqual(['integration-google_oauth']);
    fireEvent.change(search, { target: { value: 'youtube ভয়েস' } });
    expect(screen.queryAllByRole('article')).toHaveLength(0);
    expect(screen.getByText('"youtube ভয়েস" নামে কিছু পাওয়া যায়নি।')).toBeTruthy();
  });

  it('another account sees only the n8n card; a 404 key status explains itself', async () => {
    const { fns } = mount({}, { owner: false });
    expect(screen.getAllByRole('article').map((a) => a.id)).toEqual(['integration-n8n']);
    expect(screen.getByText('n8n-এর workflow এখানে রাখুন।')).toBeTruthy();
    expect(fns.integrationKeys).not.toHaveBeenCalled();
    cleanup();
    mount({ integrationKeys: async () => Promise.reject(new ApiError(404, 'x', 'nf')) });
    expect(
      await screen.findByText(
        'সার্ভার আপডেট হলে এখান থেকে চাবি বসানো যাবে (এখন Coolify-তে বসানো চাবিগুলোই চলছে)।',
      ),
    ).toBeTruthy();
  });

  it('voice list fills the shared cache; a failure names the provider', async () => {
    mount({
      integrationKeys: async () => ({
        cartesia: { set: true, source: 'app', last4: 'abcd' },
        elevenlabs: { set: true, source: 'server' },
      }),
      providerVoices: async (p: string) =>
        p === 'cartesia'
          ? [{ id: 'c-1', name: 'Tanvir', language: 'bn', gender: 'male' }]
          : Promise.reject(new ApiError(502, 'x', 'চাবি ভুল')),
    });
    const cartesia = card('cartesia');
    fireEvent.click(await cartesia.findByText('ভয়েস তালিকা আনো'));
    expect(
      await cartesia.findByText('1টা ভয়েস — কোন চরিত্রের কোন কণ্ঠ, তা ব্র্যান্ড এডিটে বেছে নিন'),
    ).toBeTruthy();
    expect(cartesia.getByText(/Tanvir · bn · male/)).toBeTruthy();
    const eleven = card('elevenlabs');
    await eleven.findByText('সার্ভারে বসানো');
    fireEvent.click(eleven.getByText('ভয়েস তালিকা আনো'));
    expect(await eleven.findByText('ElevenLabs: চাবি ভুল')).toBeTruthy();
  });
});

describe('IntegrationsPage timers', () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it('focus scrolls after 60 ms and the highlight ends at 2600 ms', async () => {
    // Exact time only: real time passing under the test must not end the highlight early.
    vi.useRealTimers();
    vi.useFakeTimers();
    const scroll = vi.fn();
    Element.prototype.scrollIntoView = scroll;
    mount({}, { focus: 'tiktok' });
    const tiktok = screen.getByTestId('card-tiktok');
    expect(tiktok.className).toContain('focused');
    await act(() => vi.advanceTimersByTimeAsync(60));
    expect(scroll).toHaveBeenCalledWith({ behavior: 'smooth', block: 'center' });
    expect(scroll.mock.contexts[0]).toBe(tiktok);
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(tiktok.className).toContain('focused');
    await act(() => vi.advanceTimersByTimeAsync(40));
    expect(tiktok.className).not.toContain('focused');
  });

  it('Drive waits for the setup status and gives up after 120 s', async () => {
    const { fns, openUrl } = mount({ connectDrive: async () => ({ url: 'https://accounts/x' }) });
    const drive = card('drive');
    await drive.findByText('এখনো যুক্ত নয়');
    expect(drive.getByText('Drive যুক্ত করতে আগে Google অ্যাপের চাবি লাগবে।')).toBeTruthy();
    fireEvent.click(drive.getByText('Google Drive যুক্ত করো'));
    await drive.findByText('অপেক্ষা করছি…');
    expect(openUrl).toHaveBeenCalledWith('https://accounts/x');
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    expect(drive.getByText('এখনো যুক্ত হয়নি। ব্রাউজারে লগইন শেষ করে আবার চাপুন।')).toBeTruthy();
    fns.setupStatus.mockResolvedValue({
      items: [{ key: 'drive', ok: true, note: 'owner@gmail.com' }],
    });
    fireEvent.click(drive.getByText('Google Drive যুক্ত করো'));
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(drive.getByText('Google Drive যুক্ত হয়েছে ✓')).toBeTruthy();
    expect(drive.getByText('owner@gmail.com')).toBeTruthy();
    expect(screen.getByTestId('card-drive').textContent).toContain('যুক্ত ✓');
  });

  it.each([
    [
      async () => ({ error: 'needs_setup', missing: ['GOOGLE_CLIENT_ID'] }),
      'আগে উপরের "Google (YouTube + Drive)" কার্ডে Client ID আর Client Secret বসান।',
    ],
    [
      async () => Promise.reject(new ApiError(400, 'needs_setup', 'x')),
      'আগে উপরের "Google (YouTube + Drive)" কার্ডে Client ID আর Client Secret বসান।',
    ],
    [async () => ({ ok: true }), 'লগইন লিংক পাওয়া যায়নি।'],
    [
      async () => Promise.reject(new ApiError(404, 'x', 'nf')),
      'সার্ভার আপডেট হলে Drive যুক্ত করা যাবে।',
    ],
  ])('Drive connect answer %#', async (connectDrive, text) => {
    const { openUrl } = mount({ connectDrive });
    fireEvent.click(await card('drive').findByText('Google Drive যুক্ত করো'));
    expect(await card('drive').findByText(text)).toBeTruthy();
    expect(openUrl).not.toHaveBeenCalled();
  });

  it('the redirect box copies, then says so for 1800 ms', async () => {
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    mount();
    const tiktok = card('tiktok');
    expect(tiktok.getByTestId('redirect-uri').textContent).toBe(
      'http://127.0.0.1:54321/functions/v1/channel-callback',
    );
    fireEvent.click(tiktok.getByText('কপি'));
    expect(await tiktok.findByText('কপি হয়েছে')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(1800));
    expect(tiktok.getByText('কপি')).toBeTruthy();
    writeText.mockRejectedValueOnce(new Error('denied'));
    fireEvent.click(tiktok.getByText('কপি'));
    expect(await tiktok.findByText('নিজে কপি করুন')).toBeTruthy();
  });
});
