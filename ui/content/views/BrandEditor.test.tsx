import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { fakeApi } from './fakeApi';
import { voiceCache } from '../studio/voices';
import { BrandEditor } from './BrandEditor';

afterEach(cleanup);

function setup(over: Parameters<typeof fakeApi>[0] = {}) {
  return fakeApi({
    channels: async () => [{ brand_id: 'b1', platform: 'tiktok', handle: '@old' }],
    providerVoices: async () => [{ id: 'v9', name: 'Rumi', language: 'bn' }],
    ...over,
  });
}

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('BrandEditor', () => {
  it('an unreadable post time writes nothing and names the platform', async () => {
    const { api, fns } = setup();
    render(<BrandEditor api={api} brand="new" onSaved={vi.fn()} onDeleted={vi.fn()} />);
    type('নাম', 'Rannaghor');
    type('Facebook পেজ: পোস্টের সময়', 'abc');
    fireEvent.click(screen.getByText('সেভ করুন'));
    expect(
      await screen.findByText('Facebook পেজ: সময় বোঝা যায়নি। যেমন লিখুন: 12:30, 19:30, 21:30'),
    ).toBeTruthy();
    expect(fns.saveBrand).not.toHaveBeenCalled();
    expect(fns.saveChannel).not.toHaveBeenCalled();
  });

  it('save is disabled with a blank name; a new brand saves without autopilot fields', async () => {
    const { api, fns } = setup();
    const onSaved = vi.fn();
    render(<BrandEditor api={api} brand="new" onSaved={onSaved} onDeleted={vi.fn()} />);
    expect((screen.getByText('সেভ করুন') as HTMLButtonElement).disabled).toBe(true);
    type('নাম', 'Rannaghor');
    type('YouTube', ' @ranna ');
    fireEvent.click(screen.getByText('সেভ করুন'));
    await screen.findByText('সেভ হয়েছে ✓');
    expect(onSaved).toHaveBeenCalledWith('b-new', true);
    const [record, id] = fns.saveBrand.mock.calls[0] as unknown as [
      Record<string, unknown>,
      unknown,
    ];
    expect(id).toBeNull();
    expect(record.name).toBe('Rannaghor');
    expect('autopilot' in record).toBe(false);
    expect(fns.saveChannel.mock.calls).toEqual([['b-new', 'youtube', '@ranna']]);
  });

  it('unfolds with the stored handles; a cleared handle is saved empty', async () => {
    const { api, fns } = setup();
    const brand = { id: 'b1', name: 'Rannaghor', niche: 'রান্না', autopilot: 'off' };
    render(<BrandEditor api={api} brand={brand} onSaved={vi.fn()} onDeleted={vi.fn()} />);
    expect(screen.queryByLabelText('নাম')).toBeNull();
    fireEvent.click(screen.getByText('ব্র্যান্ড এডিট'));
    await waitFor(() =>
      expect((screen.getByLabelText('TikTok') as HTMLInputElement).value).toBe('@old'),
    );
    type('TikTok', '');
    type('কীভাবে চলবে', 'approve');
    fireEvent.click(screen.getByText('সেভ করুন'));
    await screen.findByText('সেভ হয়েছে ✓');
    const [record, id] = fns.saveBrand.mock.calls[0] as unknown as [
      Record<string, unknown>,
      string,
    ];
    expect(id).toBe('b1');
    expect(record).toMatchObject({ autopilot: 'approve', trusted_after: 5, budget_usd_day: 0.5 });
    expect(fns.saveChannel).toHaveBeenCalledWith('b1', 'tiktok', '');
    expect(fns.saveChannel).toHaveBeenCalledTimes(4);
  });

  it('deletes after the question', async () => {
    const { api, fns } = setup();
    const onDeleted = vi.fn();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(
      <BrandEditor
        api={api}
        brand={{ id: 'b1', name: 'Ranna' }}
        startOpen
        onSaved={vi.fn()}
        onDeleted={onDeleted}
      />,
    );
    fireEvent.click(screen.getByText('মুছুন'));
    expect(confirm).toHaveBeenCalledWith('"Ranna" আর এর সব আইডিয়া মুছে ফেলবেন?');
    await waitFor(() => expect(onDeleted).toHaveBeenCalledWith('b1'));
    expect(fns.deleteBrand).toHaveBeenCalledWith('b1');
    confirm.mockRestore();
  });

  it('a character picks a fetched voice; the list is shared through the run cache', async () => {
    const { api, fns } = setup();
    render(<BrandEditor api={api} brand="new" onSaved={vi.fn()} onDeleted={vi.fn()} />);
    type('নাম', 'Golpo');
    fireEvent.click(screen.getByText('+ চরিত্র যোগ করুন'));
    type('কণ্ঠ কোথা থেকে', 'elevenlabs');
    fireEvent.click(screen.getByText('ভয়েস তালিকা আনো'));
    await screen.findByText('Rumi (bn)');
    expect(voiceCache.get('elevenlabs')).toEqual([{ id: 'v9', name: 'Rumi', language: 'bn' }]);
    fireEvent.change(screen.getByLabelText('কণ্ঠ'), { target: { value: 'v9' } });
    const nameInputs = screen.getAllByLabelText('নাম');
    fireEvent.change(nameInputs[1], { target: { value: 'Mama' } });
    expect(screen.getByText('চরিত্র 1: Mama')).toBeTruthy();
    fireEvent.click(screen.getByText('সেভ করুন'));
    await screen.findByText('সেভ হয়েছে ✓');
    const [record] = fns.saveBrand.mock.calls[0] as unknown as [Record<string, unknown>];
    expect(record.characters).toEqual([
      {
        name: 'Mama',
        look: '',
        personality: '',
        picture_hint: '',
        voice: { provider: 'elevenlabs', voice_id: 'v9', name: 'Rumi' },
      },
    ]);
  });

  it('a failed voice list says where to look', async () => {
    const { api } = setup({ providerVoices: async () => Promise.reject(new TypeError('x')) });
    render(<BrandEditor api={api} brand="new" onSaved={vi.fn()} onDeleted={vi.fn()} />);
    fireEvent.click(screen.getByText('+ চরিত্র যোগ করুন'));
    type('কণ্ঠ কোথা থেকে', 'cartesia');
    fireEvent.click(screen.getByText('ভয়েস তালিকা আনো'));
    expect(
      await screen.findByText(
        'Cartesia: নেটওয়ার্কে সমস্যা। আবার চেষ্টা করুন। (সেটিংস → কণ্ঠ ও মাইক → ভয়েস চাবি দেখুন)',
      ),
    ).toBeTruthy();
  });
});
