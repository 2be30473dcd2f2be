import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../backend/errors';
import { emptyCharacter } from '../vocab';
import { formFromBrand, planSave, writeBrand, type BrandForm, type SavePlan } from './brandForm';
import {
  decisionMessage,
  initialTicks,
  logHeadline,
  postChoices,
  renderingChip,
  resultLines,
  REVIEW_FAILED_LABEL,
  renderFailedLine,
  reviewFailed,
  statusLabel,
  trustLine,
} from './panels';
import { actionError, nextSelection } from './studio';
import { startRepeat, startWait } from './waits';
import { VoiceCache } from './voices';

const stored = { id: 'b1', name: 'Rannaghor', autopilot: 'off', post_times: {} };

function form(
  change: Partial<BrandForm> = {},
  from: Record<string, unknown> | null = null,
): BrandForm {
  return { ...formFromBrand(from, []), name: 'Rannaghor', ...change };
}

function plan(f: BrandForm, s: Record<string, unknown> | null): SavePlan {
  const r = planSave(f, s);
  if (!r.ok) throw new Error(r.error);
  return r.plan;
}

describe('saving the brand editor', () => {
  it('reads each platform post-time text; blank stays empty', () => {
    const f = form({ autopilot: 'approve' });
    f.post_times.facebook = '7:00pm, 25:00';
    f.post_times.tiktok = '';
    const { record } = plan(f, null);
    expect(record.post_times).toEqual({
      facebook: ['19:00'],
      instagram: ['12:30', '19:30', '21:30'],
      tiktok: [],
      youtube: ['12:30', '19:30', '21:30'],
    });
  });

  it.each([
    ['facebook', 'abc', 'Facebook পেজ'],
    ['youtube', '3:00am', 'YouTube'],
  ] as const)(
    'fails on %s "%s" with the platform label and writes nothing',
    async (p, text, label) => {
      const f = form({ autopilot: 'approve' });
      f.post_times.instagram = 'also wrong';
      f.post_times[p] = text;
      const r = planSave(f, stored);
      // The first failing platform in platform order names the error.
      const first = p === 'facebook' ? label : 'Instagram';
      expect(r).toEqual({
        ok: false,
        error: `${first}: সময় বোঝা যায়নি। যেমন লিখুন: 12:30, 19:30, 21:30`,
      });
    },
  );

  it.each([
    ['new brand, off', null, 'off', false],
    ['new brand, approve', null, 'approve', true],
    ['stored brand with an autopilot field, off', stored, 'off', true],
    ['stored brand without one, off', { id: 'b1', name: 'x' }, 'off', false],
  ] as const)('autopilot fields: %s', (_, s, mode, written) => {
    const { record } = plan(form({ autopilot: mode }), s);
    const keys = ['post_times', 'autopilot', 'trusted_after', 'budget_usd_day'];
    for (const k of keys) expect(k in record).toBe(written);
    if (written) {
      expect(record).toMatchObject({ autopilot: mode, trusted_after: 5, budget_usd_day: 0.5 });
    }
  });

  it.each([
    ['-3', '7', 0, 7],
    ['abc', '', 0, 0],
    ['250', '100.04', 100, 100],
    ['4.6', '0.25', 5, 0.3],
  ])('bounds trusted_after %s and budget %s', (trusted, budget, t, b) => {
    const { record } = plan(
      form({ autopilot: 'auto', trusted_after: trusted, budget_usd_day: budget }),
      null,
    );
    expect(record.trusted_after).toBe(t);
    expect(record.budget_usd_day).toBe(b);
  });

  it('writes characters and provider order only by the rule', () => {
    const nameless = { ...emptyCharacter(), look: 'tall' };
    expect('characters' in plan(form({ characters: [nameless] }), null).record).toBe(false);
    expect('characters' in plan(form(), { id: 'b1', name: 'x', characters: [] }).record).toBe(true);
    const withPreset = plan(form({ voice_preset: 'g' }), null).record;
    expect(withPreset).toMatchObject({ characters: [], voice_providers: ['gemini'] });
    const cast = plan(
      form({
        characters: [
          {
            name: ' Mama ',
            look: ' round ',
            personality: ' loud ',
            picture_hint: '',
            voice: { provider: 'cartesia', voice_id: '' },
          },
          nameless,
        ],
      }),
      null,
    ).record;
    expect(cast.characters).toEqual([
      { name: 'Mama', look: 'round', personality: 'loud', picture_hint: '', voice: null },
    ]);
    expect(cast.voice_providers).toEqual(['elevenlabs', 'cartesia', 'gemini']);
  });

  it.each([
    ['existing brand: a cleared handle is saved empty', stored, ['', '', '', '@yt'], 4],
    ['new brand: empty handles are not saved', null, ['', ' @ig ', '', ''], 1],
  ] as const)('%s', (_, s, values, count) => {
    const f = form();
    f.handles = {
      facebook: values[0],
      instagram: values[1],
      tiktok: values[2],
      youtube: values[3],
    };
    const { handles } = plan(f, s);
    expect(handles).toHaveLength(count);
    if (s === null) expect(handles).toEqual([['instagram', '@ig']]);
    else expect(handles).toContainEqual(['tiktok', '']);
  });

  it('never writes the id, keeps unknown asset rules, and cuts the style', () => {
    const s = { id: 'b1', name: 'x', asset_rules: { extra: 1, logo: 'bl' } };
    const f = formFromBrand(s, []);
    f.style = 'ক'.repeat(400);
    const { record } = plan(f, s);
    expect('id' in record).toBe(false);
    expect(record.asset_rules).toMatchObject({ extra: 1, logo: 'bl', logo_opacity: 0.85 });
    expect([...String((record.asset_rules as { style: string }).style)]).toHaveLength(300);
  });

  it('fills the form from a brand and its channels; default times where a list is empty', () => {
    const f = formFromBrand(
      {
        name: 'A',
        post_times: { tiktok: ['08:00', '22:00'], youtube: [] },
        asset_rules: { memes: false },
      },
      [{ platform: 'tiktok', handle: '@a' }],
    );
    expect(f.post_times).toMatchObject({ tiktok: '08:00, 22:00', youtube: '12:30, 19:30, 21:30' });
    expect(f.handles).toEqual({ facebook: '', instagram: '', tiktok: '@a', youtube: '' });
    expect([f.memes, f.host_picture, f.logo_opacity]).toEqual([false, true, 85]);
  });

  it('writes the brand, then the handles under the new id', async () => {
    const calls: string[] = [];
    const api = {
      saveBrand: vi.fn(async () => ({ id: 'new-1' })),
      saveChannel: vi.fn(
        async (id: string, p: string, h: string) => void calls.push(`${id}/${p}/${h}`),
      ),
    };
    const f = form();
    f.handles.youtube = '@x';
    expect(await writeBrand(api, plan(f, null), null)).toBe('new-1');
    expect(calls).toEqual(['new-1/youtube/@x']);
    api.saveBrand.mockResolvedValueOnce(null as never);
    await expect(writeBrand(api, plan(f, null), null)).rejects.toThrow('id');
  });
});

describe('brand selection after a reload', () => {
  const list = [{ id: 'a' }, { id: 'b' }];
  it.each([
    ['asked id wins', 'a', 'b', 'b'],
    ['"new" stays', 'new', undefined, 'new'],
    ['a listed selection stays', 'b', undefined, 'b'],
    ['a deleted selection falls to the first', 'gone', undefined, 'a'],
    ['nothing selected takes the first', null, undefined, 'a'],
  ] as const)('%s', (_, current, asked, want) => {
    expect(nextSelection(list, current, asked)).toBe(want);
  });
  it('an empty list selects nothing, unless "new"', () => {
    expect(nextSelection([], 'a')).toBeNull();
    expect(nextSelection([], 'new')).toBe('new');
  });
});

describe('panel texts', () => {
  it('autopilot log headline counts in Bangla digits, posts in platform order', () => {
    expect(
      logHeadline({ counts: { posts: { youtube: 2, facebook: 1 }, renders: 12, approvals: 0 } }),
    ).toBe('আজ: পোস্ট Facebook পেজ ১, পোস্ট YouTube ২ · রেন্ডার ১২ · অনুমোদনে পাঠানো ০');
    expect(logHeadline({})).toBe('আজ: এখনো পোস্ট হয়নি · রেন্ডার ০ · অনুমোদনে পাঠানো ০');
  });

  it('trust line only for an approve brand not yet trusted', () => {
    expect(trustLine({ autopilot: 'approve', trusted_after: 12 })).toBe(
      'পরপর ১২টা ভালো ভিডিও অনুমোদন দিলে এরপর ভালো ভিডিও নিজে পোস্ট হবে।',
    );
    expect(trustLine({ autopilot: 'approve', trusted_after: 0 })).toBe('');
    expect(trustLine({ autopilot: 'approve', trusted_after: 3, trusted_at: '2026-01-01' })).toBe(
      '',
    );
  });

  it.each([
    [{ status: 'ready', media: { status: 'ready' } }, 'পোস্টের জন্য তৈরি', false],
    [
      { status: 'ready', media: { status: 'ready', review: { overall: 81, verdict: 'pass' } } },
      'পোস্টের জন্য তৈরি',
      false,
    ],
    [
      { status: 'ready', media: { status: 'ready', review: { overall: 42, verdict: 'fail' } } },
      REVIEW_FAILED_LABEL,
      true,
    ],
    [
      { status: 'posted', media: { status: 'ready', review: { overall: 42, verdict: 'fail' } } },
      'পোস্ট হয়েছে',
      true,
    ],
  ])('a video %j is labelled "%s" (review failed: %s)', (video, label, failed) => {
    expect(statusLabel(video)).toBe(label);
    expect(reviewFailed(video)).toBe(failed);
  });

  it.each([
    ['interrupted', 'ভিডিও বানানো যায়নি: সার্ভার মাঝপথে বন্ধ হয়েছিল, আবার বানান'],
    ['ffmpeg বসানো নেই', 'ভিডিও বানানো যায়নি: ffmpeg বসানো নেই'],
    ['exit code 1', 'ভিডিও বানানো যায়নি: সার্ভার জানাল “exit code 1”'],
  ])('a failed render "%s" reads "%s"', (error, line) => {
    expect(renderFailedLine(error)).toBe(line);
  });

  it('rendering chip shows the fix round', () => {
    expect(renderingChip({ media: { status: 'rendering', round: 3 } })).toBe(
      'ভিডিও তৈরি হচ্ছে (সংশোধন ২)…',
    );
    expect(renderingChip({ media: { status: 'rendering', round: 1 } })).toBe('ভিডিও তৈরি হচ্ছে…');
    expect(renderingChip({ media: { status: 'ready' } })).toBe('');
  });

  it('post dialog offers connected channels in order, unposted ones ticked', () => {
    const channels = [
      { platform: 'youtube', connected: true, account_name: 'YT' },
      { platform: 'facebook', connected: true, account_name: 'FB' },
      { platform: 'tiktok', connected: false },
    ];
    const choices = postChoices(channels, { posts: { facebook: { url: 'https://f/1' } } });
    expect(choices.map((c) => [c.platform, c.postedBefore])).toEqual([
      ['facebook', true],
      ['youtube', false],
    ]);
    expect(initialTicks(choices)).toEqual(['youtube']);
  });

  it('post results read any reply shape', () => {
    const reply = {
      results: [
        { platform: 'facebook', ok: true, url: 'https://fb/1' },
        { platform: 'tiktok', ok: false },
        { platform: 'youtube', ok: false, error: 'quota' },
        'junk',
      ],
    };
    expect(resultLines(reply, ' ↗').map((l) => l.text)).toEqual([
      'Facebook পেজ ✓ পোস্ট হয়েছে ↗',
      'TikTok ✗ হয়নি',
      'YouTube ✗ quota',
    ]);
    expect(resultLines('nonsense', ' ↗')).toEqual([]);
  });

  it('decision messages', () => {
    expect(decisionMessage('reject', {})).toBe('বাদ দেওয়া হয়েছে');
    expect(decisionMessage('approve', {})).toBe('ঠিক আছে ✓ পরের পোস্টের সময়ে যাবে');
    expect(decisionMessage('approve', { next_at: 'soon' })).toBe('ঠিক আছে ✓ পরের পোস্টের সময়ে যাবে');
    expect(decisionMessage('approve', { next_at: '2026-12-15T13:30:00Z' })).toMatch(
      /^ঠিক আছে ✓ ১৫ .+-এ পোস্ট হবে$/,
    );
  });

  it.each([
    [new ApiError(404, 'x', 'nf'), false, 'MISSING'],
    [new ApiError(400, 'x', 'bad'), false, 'bad'],
    [new ApiError(400, 'x', 'bad'), true, 'MISSING'],
    [new TypeError('fetch failed'), false, 'নেটওয়ার্কে সমস্যা। আবার চেষ্টা করুন।'],
  ])('failure text of %s', (err, alsoBad, want) => {
    expect(actionError(err, 'MISSING', alsoBad)).toBe(want);
  });
});

describe('timed waits', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('checks every 5 s and gives up after 120 s', async () => {
    const check = vi.fn(async () => null);
    const done = vi.fn();
    startWait({ check, done });
    await vi.advanceTimersByTimeAsync(119_000);
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(done).toHaveBeenCalledWith(null);
    expect(check).toHaveBeenCalledTimes(24);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(check).toHaveBeenCalledTimes(24);
  });

  it('ends on an outcome, survives a failed check, and a stopped wait never reports', async () => {
    let n = 0;
    const done = vi.fn();
    startWait({
      check: async () => {
        n += 1;
        if (n === 1) throw new Error('offline');
        return n === 3 ? 'ok' : null;
      },
      done,
    });
    await vi.advanceTimersByTimeAsync(15_000);
    expect(done).toHaveBeenCalledWith('ok');

    const late = vi.fn();
    let release: (v: string) => void = () => undefined;
    const w = startWait({ check: () => new Promise<string>((r) => (release = r)), done: late });
    await vi.advanceTimersByTimeAsync(5_000);
    w.stop();
    release('ok');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(late).not.toHaveBeenCalled();
  });

  it('a repeat reads while active and stops when stopped', async () => {
    let active = true;
    const read = vi.fn(async () => undefined);
    const r = startRepeat(read, 5_000, () => active);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(read).toHaveBeenCalledTimes(2);
    active = false;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(read).toHaveBeenCalledTimes(3);
    r.stop();
  });
});

describe('voice cache', () => {
  it('fetches a provider once at a time and tells every listener', async () => {
    const cache = new VoiceCache();
    const api = {
      providerVoices: vi.fn(async () => [
        { id: 'v1', name: 'Rumi', language: 'bn' },
        { name: 'no id' },
      ]),
    };
    const heard = vi.fn();
    cache.subscribe(heard);
    const [a, b] = await Promise.all([cache.fetch(api, 'cartesia'), cache.fetch(api, 'cartesia')]);
    expect(a).toBe(b);
    expect(api.providerVoices).toHaveBeenCalledTimes(1);
    expect(cache.get('cartesia')).toEqual([{ id: 'v1', name: 'Rumi', language: 'bn' }]);
    expect(heard).toHaveBeenCalledTimes(1);
  });
});
