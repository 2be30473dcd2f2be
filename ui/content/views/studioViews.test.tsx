import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { ApiError } from '../../backend/errors';
import type { ApprovalRecord } from '../../backend/approval';
import { ContentStudioPage } from '../../screens/ContentStudioPage';
import { ApprovalCard } from './ApprovalCard';
import { ApprovalsPanel } from './ApprovalsPanel';
import { ChannelsPanel } from './ChannelsPanel';
import { IdeasPanel } from './IdeasPanel';
import { fakeApi } from './fakeApi';

afterEach(cleanup);

const brandA = { id: 'a', name: 'Rannaghor', niche: 'রান্না', mode: 'human_touch' };
const brandB = { id: 'b', name: 'Golpo AI', niche: '', mode: 'full_ai' };

describe('ContentStudioPage', () => {
  it('lists the brands and selects the first; deleting it selects the remaining one', async () => {
    let list = [brandA, brandB];
    const { api, fns } = fakeApi({ brands: async () => list });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    fns.deleteBrand.mockImplementation(async () => {
      list = [brandB];
    });
    render(<ContentStudioPage api={api} openUrl={vi.fn()} openIntegrations={vi.fn()} />);
    expect(await screen.findByText('BRANDS · 2')).toBeTruthy();
    expect(screen.getByText('রান্না · হিউম্যান টাচ')).toBeTruthy();
    expect(screen.getByText('— · পুরো AI')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Rannaghor' })).toBeTruthy();
    fireEvent.click(screen.getByText('ব্র্যান্ড এডিট'));
    fireEvent.click(await screen.findByText('মুছুন'));
    await screen.findByRole('heading', { name: 'Golpo AI' });
    expect(fns.deleteBrand).toHaveBeenCalledWith('a');
    expect(screen.getByText('BRANDS · 1')).toBeTruthy();
    confirm.mockRestore();
  });

  it('shows the empty state; a new brand saved is selected, open, with its note', async () => {
    const { api, fns } = fakeApi();
    render(<ContentStudioPage api={api} openUrl={vi.fn()} openIntegrations={vi.fn()} />);
    expect(await screen.findByText('এখনো কোনো ব্র্যান্ড নেই')).toBeTruthy();
    fireEvent.click(screen.getByText('হাতে যোগ করুন'));
    expect(screen.queryByText('এখনো কোনো ব্র্যান্ড নেই')).toBeNull();
    fns.saveBrand.mockResolvedValue({ id: 'a' });
    fns.brands.mockResolvedValue([brandA]);
    fireEvent.change(screen.getByLabelText('নাম'), { target: { value: 'Rannaghor' } });
    fireEvent.click(screen.getByText('সেভ করুন'));
    expect(await screen.findByText('BRANDS · 1')).toBeTruthy();
    expect(screen.getByText('সেভ হয়েছে ✓')).toBeTruthy();
    expect((screen.getByLabelText('নাম') as HTMLInputElement).value).toBe('Rannaghor');
    expect(screen.getByRole('button', { current: true }).textContent).toContain('Rannaghor');
  });

  it('a failed load shows the backend message above the panels', async () => {
    const { api } = fakeApi({
      brands: async () => Promise.reject(new ApiError(500, 'x', 'সার্ভার ব্যস্ত')),
    });
    render(<ContentStudioPage api={api} openUrl={vi.fn()} openIntegrations={vi.fn()} />);
    expect(await screen.findByText('সার্ভার ব্যস্ত')).toBeTruthy();
  });
});

const approval = (over: Partial<ApprovalRecord> = {}): ApprovalRecord => ({
  video_id: 'v1',
  brand_id: 'a',
  brand: 'Rannaghor',
  topic: 'ডিম কারি',
  hook: 'h',
  title: 'ডিম কারি ৫ মিনিটে',
  video_url: 'http://x/v.mp4',
  thumb_url: 'http://x/t.jpg',
  seconds: 30,
  score: 82,
  summary: 'ভালো',
  platforms: ['facebook', 'youtube'],
  texts: { facebook: { text: 'fb text' }, youtube: { title: 'YT title', text: 'yt text' } },
  ...over,
});

describe('ApprovalCard', () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it.each([
    ['হ্যাঁ, পোস্ট করো', 'approve', 'next', {}, 'ঠিক আছে ✓ পরের পোস্টের সময়ে যাবে'],
    ['আবার বানাও', 'redo', 'next', {}, 'আবার বানানো হচ্ছে… কয়েক মিনিট পরে আবার এখানে আসবে'],
    ['বাদ দাও', 'reject', 'next', {}, 'বাদ দেওয়া হয়েছে'],
  ])('%s sends %s and closes 1200 ms later', async (button, action, when, reply, text) => {
    const { api, fns } = fakeApi({ decide: async () => reply });
    const onDone = vi.fn();
    render(<ApprovalCard api={api} approval={approval()} onDone={onDone} />);
    fireEvent.click(screen.getByText(button));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(fns.decide).toHaveBeenCalledWith('v1', action, when);
    await act(() => vi.advanceTimersByTimeAsync(1100));
    expect(onDone).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('posting now asks, then shows results and waits for "ঠিক আছে"', async () => {
    const { api, fns } = fakeApi({
      decide: async () => ({
        results: [
          { platform: 'facebook', ok: true, url: 'https://fb/p' },
          { platform: 'youtube', ok: false, error: 'quota' },
        ],
      }),
    });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const onDone = vi.fn();
    const openUrl = vi.fn();
    render(<ApprovalCard api={api} approval={approval()} onDone={onDone} openUrl={openUrl} />);
    fireEvent.click(screen.getByText('এখনই পোস্ট'));
    expect(confirm).toHaveBeenCalledWith(
      '"ডিম কারি ৫ মিনিটে" এখনই Facebook পেজ, YouTube-এ পোস্ট করবেন?',
    );
    fireEvent.click(await screen.findByText('Facebook পেজ ✓ পোস্ট হয়েছে ↗'));
    expect(openUrl).toHaveBeenCalledWith('https://fb/p');
    expect(screen.getByText('YouTube ✗ quota')).toBeTruthy();
    expect(fns.decide).toHaveBeenCalledWith('v1', 'approve', 'now');
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(onDone).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('ঠিক আছে'));
    expect(onDone).toHaveBeenCalledTimes(1);
    confirm.mockRestore();
  });

  it('no platforms disables posting; a 400 says the server needs an update; tabs show the YouTube title', async () => {
    const { api } = fakeApi({ decide: async () => Promise.reject(new ApiError(400, 'x', 'bad')) });
    const { unmount } = render(
      <ApprovalCard api={api} approval={approval({ platforms: [] })} onDone={vi.fn()} />,
    );
    expect((screen.getByText('হ্যাঁ, পোস্ট করো') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('এই ব্র্যান্ডের কোনো চ্যানেল যুক্ত নেই: আগে "যুক্ত করো" চাপুন।')).toBeTruthy();
    fireEvent.click(screen.getByText('বাদ দাও'));
    expect(await screen.findByText('সার্ভার আপডেট হলে এটা কাজ করবে।')).toBeTruthy();
    unmount();
    render(<ApprovalCard api={api} approval={approval()} onDone={vi.fn()} />);
    expect(screen.getByText('AI ৮২/১০০')).toBeTruthy();
    expect(screen.getByText('fb text')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'YouTube' }));
    expect(screen.getByText('YT title')).toBeTruthy();
    expect(document.querySelector('video')?.getAttribute('preload')).toBe('metadata');
    expect(document.querySelector('video')?.getAttribute('poster')).toBe('http://x/t.jpg');
  });
});

describe('timed re-reads only while shown', () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it('approvals every 60 s, hidden while empty, stopped when closed', async () => {
    const { api, fns } = fakeApi({ approvals: async () => [approval()] });
    const { unmount } = render(<ApprovalsPanel api={api} />);
    expect(await screen.findByText('অনুমোদনের অপেক্ষায় · ১')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(fns.approvals).toHaveBeenCalledTimes(2);
    fns.approvals.mockResolvedValue([]);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(screen.queryByTestId('approvals-panel')).toBeNull();
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(180_000));
    expect(fns.approvals).toHaveBeenCalledTimes(3);
  });

  it('ideas re-read every 5 s while a video renders, until it is ready', async () => {
    const rendering = {
      id: 'v1',
      brand_id: 'a',
      topic: 'ডিম',
      hook: 'h',
      status: 'approved',
      media: { status: 'rendering', round: 2 },
    };
    const ready = {
      ...rendering,
      status: 'ready',
      media: { status: 'ready', video_url: 'http://x/v.mp4' },
    };
    const { api, fns } = fakeApi({ videos: async () => [rendering] });
    render(<IdeasPanel api={api} brand={brandA} channels={[]} openUrl={vi.fn()} />);
    expect(await screen.findByText('ভিডিও তৈরি হচ্ছে (সংশোধন ১)…')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(fns.videos).toHaveBeenCalledTimes(3);
    fns.videos.mockResolvedValue([ready]);
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(await screen.findByText('পোস্ট করো')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(fns.videos).toHaveBeenCalledTimes(4);
  });
});

describe('IdeasPanel actions', () => {
  const posted = {
    id: 'v2',
    brand_id: 'a',
    topic: 'মাছ',
    hook: 'h',
    status: 'ready',
    media: { status: 'ready', video_url: 'http://x/v.mp4', thumb_url: 'http://x/t.jpg' },
    posts: { facebook: { url: 'https://fb/1' } },
    metrics: { facebook: { views: 1200, likes: 30 } },
  };
  const channels = [
    { brand_id: 'a', platform: 'facebook', connected: true, account_name: 'Ranna FB' },
    { brand_id: 'a', platform: 'youtube', connected: true, account_name: 'Ranna YT' },
  ];

  it('a posted video offers more places; the dialog pre-ticks the unposted platforms', async () => {
    const { api, fns } = fakeApi({
      videos: async () => [posted],
      postVideo: async () => ({
        results: [{ platform: 'youtube', ok: true, url: 'https://yt/1' }],
      }),
    });
    render(<IdeasPanel api={api} brand={brandA} channels={channels} openUrl={vi.fn()} />);
    expect(await screen.findByText('ভিউ ১,২০০')).toBeTruthy();
    fireEvent.click(screen.getByText('আরও জায়গায় পোস্ট করো'));
    const boxes = screen.getAllByRole('checkbox') as HTMLInputElement[];
    expect(boxes.map((b) => b.checked)).toEqual([false, true]);
    expect(screen.getByText(/আগে পোস্ট হয়েছে/)).toBeTruthy();
    fireEvent.click(screen.getByText('হ্যাঁ, পোস্ট করো'));
    expect(await screen.findByText('পোস্টের ফল')).toBeTruthy();
    expect(screen.getByText('YouTube ✓ পোস্ট হয়েছে · দেখুন ↗')).toBeTruthy();
    expect(fns.postVideo).toHaveBeenCalledWith('v2', ['youtube']);
  });

  it('a failed review is not called ready; its lines keep Bangla digits throughout', async () => {
    const failed = {
      id: 'v4',
      brand_id: 'a',
      topic: 'মাছ',
      hook: 'h',
      status: 'ready',
      media: {
        status: 'ready',
        video_url: 'http://x/v.mp4',
        review: {
          overall: 42,
          verdict: 'fix',
          round: 3,
          summary: 'দুর্বল দৃশ্য 2: লেখা দুই লাইনে ধরে না (120 অক্ষর, সীমা 80)',
          scenes: [{ index: 1, score: 60, issues: ['লেখা দুই লাইনে ধরে না (120 অক্ষর, সীমা 80)'] }],
        },
      },
    };
    const { api } = fakeApi({ videos: async () => [failed] });
    render(<IdeasPanel api={api} brand={brandA} channels={[]} openUrl={vi.fn()} />);
    expect(await screen.findByText('AI যাচাইয়ে আটকেছে')).toBeTruthy();
    expect(screen.queryByText('পোস্টের জন্য তৈরি')).toBeNull();
    expect(screen.getByText('তবুও পোস্ট করো')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { expanded: false }));
    const box = await screen.findByTestId('review-box');
    for (const line of box.querySelectorAll(':scope > div')) {
      expect(line.textContent ?? '').not.toMatch(/[0-9]/);
    }
    expect(box.textContent).toContain('৪২/১০০');
    expect(box.textContent).toContain('দৃশ্য ২ · ৬০');
  });

  it('render uses the automatic fix and opens the row', async () => {
    const idea = { id: 'v3', brand_id: 'a', topic: 'ভাত', hook: 'h', status: 'idea' };
    const { api, fns } = fakeApi({ videos: async () => [idea] });
    render(<IdeasPanel api={api} brand={brandA} channels={[]} openUrl={vi.fn()} />);
    fireEvent.click(await screen.findByText('▶ ভিডিও বানাও + AI যাচাই'));
    await waitFor(() => expect(fns.renderVideo).toHaveBeenCalledWith('v3', true));
    await waitFor(() => expect(screen.getByRole('button', { expanded: true })).toBeTruthy());
  });
});

describe('ChannelsPanel', () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  const connected = {
    brand_id: 'a',
    platform: 'facebook',
    connected: true,
    connected_at: 't1',
    account_name: 'Old',
    last_error: 'old error',
  };

  function mount(api: ReturnType<typeof fakeApi>['api']) {
    const openUrl = vi.fn();
    const openIntegrations = vi.fn();
    const view = render(
      <ChannelsPanel
        api={api}
        brand={brandA}
        channels={[connected]}
        onChannels={vi.fn()}
        openUrl={openUrl}
        openIntegrations={openIntegrations}
      />,
    );
    return { openUrl, openIntegrations, ...view };
  }

  it('a reconnect ends only on a new connected_at; an old error keeps waiting', async () => {
    const { api, fns } = fakeApi({
      connectChannel: async () => ({ url: 'http://127.0.0.1:54321/__provider/meta/authorize?x' }),
      channels: async () => [connected],
    });
    const { openUrl } = mount(api);
    expect(screen.getByText('যুক্ত ✓ Old')).toBeTruthy();
    fireEvent.click(screen.getByText('আবার যুক্ত করো'));
    await screen.findByText('অপেক্ষা করছি…');
    expect(openUrl).toHaveBeenCalledWith('http://127.0.0.1:54321/__provider/meta/authorize?x');
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(screen.getByText('অপেক্ষা করছি…')).toBeTruthy();
    fns.channels.mockResolvedValue([{ ...connected, connected_at: 't2', account_name: 'New' }]);
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(screen.getByText('Facebook পেজ যুক্ত হয়েছে ✓')).toBeTruthy();
  });

  it('gives up after 120 s; a closed panel stops reading', async () => {
    const { api, fns } = fakeApi({
      connectChannel: async () => ({ url: 'https://x/auth' }),
      channels: async () => [connected],
    });
    const { unmount } = mount(api);
    fireEvent.click(screen.getByText('আবার যুক্ত করো'));
    await screen.findByText('অপেক্ষা করছি…');
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    expect(
      screen.getByText('এখনো যুক্ত হয়নি। ব্রাউজারে লগইন শেষ করে আবার "যুক্ত করো" চাপুন।'),
    ).toBeTruthy();
    expect(fns.channels).toHaveBeenCalledTimes(24);
    fireEvent.click(screen.getAllByText('যুক্ত করো')[1]);
    await screen.findByText('অপেক্ষা করছি…');
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(fns.channels).toHaveBeenCalledTimes(24);
  });

  it.each([
    [
      'in the reply',
      async () => ({
        error: 'needs_setup',
        missing: ['CHANNEL_STATE_SECRET', 'TIKTOK_CLIENT_KEY'],
      }),
    ],
    [
      'as a failed request',
      async () =>
        Promise.reject(
          new ApiError(400, 'needs_setup', 'x', {
            missing: ['CHANNEL_STATE_SECRET', 'TIKTOK_CLIENT_KEY'],
          }),
        ),
    ],
  ])('needs setup %s: notice points at the TikTok card', async (_, connect) => {
    const { api } = fakeApi({ connectChannel: connect });
    const { openIntegrations } = mount(api);
    fireEvent.click(screen.getAllByText('যুক্ত করো')[0]);
    expect(
      await screen.findByText(
        'এটা যুক্ত করার আগে TikTok চাবি বসানো বাকি (TIKTOK_CLIENT_KEY)। ইন্টিগ্রেশন পাতায় একবার বসালেই হবে।',
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByText('ইন্টিগ্রেশন খুলুন →'));
    expect(openIntegrations).toHaveBeenCalledWith('tiktok');
  });

  it.each([
    [async () => ({}), 'লগইন লিংক পাওয়া যায়নি।'],
    [async () => 'garbage', 'লগইন লিংক পাওয়া যায়নি।'],
    [
      async () => Promise.reject(new ApiError(404, 'x', 'nf')),
      'সার্ভার আপডেট হলে চ্যানেল যুক্ত করা যাবে।',
    ],
    [async () => Promise.reject(new TypeError('fetch')), 'নেটওয়ার্কে সমস্যা। আবার চেষ্টা করুন।'],
  ])('bad answers never crash (%#)', async (connect, text) => {
    const { api } = fakeApi({ connectChannel: connect });
    const { openUrl } = mount(api);
    fireEvent.click(screen.getAllByText('যুক্ত করো')[0]);
    expect(await screen.findByText(text)).toBeTruthy();
    expect(openUrl).not.toHaveBeenCalled();
  });
});
