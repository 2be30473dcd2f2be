import { describe, expect, it } from 'vitest';
import type { Brand, Channel, InboxItem, Video } from '../backend/api';
import { makeApprovalRecord, type ApprovalRecord } from '../backend/approval';
import type { ChatMessage } from '../backend/chat';
import { runContentTool, type ContentApi } from './handler';

type Call = [string, ...unknown[]];

interface FakeState {
  brands?: Brand[];
  channels?: Record<string, Channel[]>;
  videos?: Record<string, Video[]>;
  /** One per chat request: a reply text, or an error to throw. */
  replies?: (string | Error)[];
  approvals?: ApprovalRecord[];
  render?: unknown;
  post?: unknown;
  learn?: unknown;
  decide?: unknown;
  inbox?: InboxItem[];
  failChannel?: string;
}

/** An API client that records every call in order and answers from the state. */
function fakeApi(state: FakeState = {}) {
  const calls: Call[] = [];
  const later = <T>(v: T): Promise<T> => new Promise((r) => setTimeout(() => r(v), 0));
  const replies = [...(state.replies ?? [])];
  let nextId = 1;
  const api: ContentApi = {
    brands: async () => (calls.push(['brands']), structuredClone(state.brands ?? [])),
    saveBrand: async (record, id) => {
      calls.push(['saveBrand', structuredClone(record), id]);
      return { ...record, id: id ?? `new-${nextId++}` };
    },
    channels: async (id) => {
      calls.push(['channels', id]);
      const r = later(state.channels?.[id] ?? []);
      void r.then(() => calls.push(['channels done', id]));
      return r;
    },
    saveChannel: async (id, platform, handle) => {
      calls.push(['saveChannel', id, platform, handle]);
      if (platform === state.failChannel) throw new Error('channel save failed');
    },
    videos: async (id, limit) => {
      calls.push(['videos', id, limit]);
      const r = later(state.videos?.[id] ?? []);
      void r.then(() => calls.push(['videos done', id]));
      return r;
    },
    addVideos: async (id, format, ideas) =>
      void calls.push(['addVideos', id, format, ideas.map((i) => i.topic)]),
    chat: async (messages: ChatMessage[], options) => {
      calls.push(['chat', messages, options]);
      const next = replies.shift() ?? '';
      if (next instanceof Error) throw next;
      return { text: next };
    },
    renderVideo: async (...a) => (calls.push(['renderVideo', ...a]), state.render ?? null),
    postVideo: async (...a) => (calls.push(['postVideo', ...a]), state.post ?? null),
    learnNow: async (...a) => (calls.push(['learnNow', ...a]), state.learn ?? null),
    approvals: async () => (calls.push(['approvals']), state.approvals ?? []),
    decide: async (...a) => (calls.push(['decide', ...a]), state.decide ?? null),
    inbox: async (o) => (calls.push(['inbox', o]), state.inbox ?? []),
  };
  const named = (name: string) => calls.filter((c) => c[0] === name).map((c) => c.slice(1));
  return { api, calls, named };
}

const video = (id: string, topic: string, status = 'idea', extra: Partial<Video> = {}): Video => ({
  id,
  brand_id: 'b1',
  topic,
  hook: '',
  status,
  ...extra,
});

const ideasReply = (...topics: string[]) =>
  JSON.stringify({ ideas: topics.map((topic) => ({ topic, hook: 'h' })) });

const brand = { id: 'b1', name: 'My Channel', niche: 'food', mode: 'human_touch' } as Brand;

describe('content_make_ideas', () => {
  const asked = (chat: unknown[][]) =>
    chat.map((c) => Number(/(\d+)টা/.exec(String((c[0] as ChatMessage[])[1].content))?.[1]));
  const recentLine = (c: unknown[]) =>
    String((c[0] as ChatMessage[])[0].content)
      .split('\n')
      .find((l) => l.startsWith('Do not repeat'));

  it.each([
    [5, [2, 2, 1]],
    [0, [2]],
    ['abc', [2]],
    [undefined, [2]],
    [9, [2, 2, 2]],
    [-3, [1]],
    ['3', [2, 1]],
    [0.5, [1]],
    [2.7, [2]],
  ])('count %j asks for %j', async (count, expected) => {
    const replies = expected.map((n, r) =>
      ideasReply(...Array.from({ length: n }, (_, i) => `r${r}i${i}`)),
    );
    const t = fakeApi({ brands: [brand], videos: { b1: [video('v1', 'Old topic')] }, replies });
    const text = await runContentTool(t.api, 'content_make_ideas', { brand: 'my channel', count });
    const chat = t.named('chat');
    expect(asked(chat)).toEqual(expected);
    expect(chat.map((c) => c[1])).toEqual(
      expected.map(() => ({ model: 'orvo-fast', maxTokens: 4096 })),
    );
    expect(t.named('videos')).toEqual([['b1', 100]]);
    // Each prompt lists the topics made before it, oldest first, then the brand's own.
    const made: string[] = [];
    chat.forEach((c, r) => {
      expect(recentLine(c)).toBe(
        `Do not repeat these recent topics: ${[...made, 'Old topic'].join('; ')}`,
      );
      made.push(...Array.from({ length: expected[r] }, (_, i) => `r${r}i${i}`));
    });
    expect(t.named('addVideos')).toHaveLength(expected.length);
    expect(text).toBe(
      `Saved ${made.length} new ideas for My Channel: ${made.join('; ')}. The owner can approve them in Content studio.`,
    );
  });

  it('keeps the first batch when the second request fails, and throws its error', async () => {
    const t = fakeApi({
      brands: [brand],
      replies: [ideasReply('One', 'Two'), new Error('gateway down')],
    });
    await expect(
      runContentTool(t.api, 'content_make_ideas', { brand: 'My Channel', count: 4 }),
    ).rejects.toThrow('gateway down');
    expect(t.named('addVideos')).toEqual([['b1', 'short', ['One', 'Two']]]);
  });

  it('saves the complete ideas of a cut-off reply, goes on after an empty one, and says when none came', async () => {
    const cut = ideasReply('Whole', 'Cut off').slice(0, -20);
    const t = fakeApi({ brands: [brand], replies: ['no JSON here', cut] });
    const text = await runContentTool(t.api, 'content_make_ideas', {
      brand: 'My Channel',
      count: 4,
      format: 'long',
    });
    expect(t.named('addVideos')).toEqual([['b1', 'long', ['Whole']]]);
    expect(text).toBe(
      'Saved 1 new ideas for My Channel: Whole. The owner can approve them in Content studio.',
    );

    const none = fakeApi({ brands: [brand], replies: ['', '{}'] });
    expect(
      await runContentTool(none.api, 'content_make_ideas', { brand: 'My Channel', count: 3 }),
    ).toBe('The AI gave no usable ideas this time.');
    expect(none.named('addVideos')).toEqual([]);
  });

  it('fails on an unknown brand before asking anything', async () => {
    const t = fakeApi({ brands: [brand] });
    await expect(runContentTool(t.api, 'content_make_ideas', { brand: 'Other' })).rejects.toThrow(
      'no brand named Other',
    );
    expect(t.named('chat')).toEqual([]);
  });
});

describe('content_save_brand', () => {
  const stored = {
    ...brand,
    created_at: '2026-01-01',
    insights: { rules: ['x'] },
    characters: [
      {
        name: 'Mama',
        look: 'round glasses',
        personality: 'jokes',
        voice: { provider: 'elevenlabs', voice_id: 'el-1' },
        picture_hint: 'mama',
      },
      { name: 'Baba', look: 'tall', personality: 'quiet', voice: null, picture_hint: 'baba' },
    ],
  } as Brand;

  it('updates "My Channel" when told "my channel", keeping how its name is written', async () => {
    const t = fakeApi({ brands: [stored] });
    const text = await runContentTool(t.api, 'content_save_brand', {
      name: ' my channel ',
      niche: 'street food',
      tone: '',
      audience: null,
      youtube: ' @mychannel ',
      facebook: 'fb.com/mine',
      tiktok: '  ',
      instagram: 7,
    });
    const [[record, id]] = t.named('saveBrand') as [Record<string, unknown>, string][];
    expect(id).toBe('b1');
    expect(record).not.toHaveProperty('id');
    // The stored record without its id, with only the non-empty changes over it.
    const { id: _id, ...rest } = stored;
    expect(record).toEqual({ ...rest, niche: 'street food' });
    expect(t.named('saveChannel')).toEqual([
      ['b1', 'facebook', 'fb.com/mine'],
      ['b1', 'instagram', '7'],
      ['b1', 'youtube', '@mychannel'],
    ]);
    expect(text).toBe(
      'Updated brand "My Channel" (niche: street food, mode: human_touch); channels: facebook, instagram, youtube.',
    );
  });

  it('merges characters: Mama keeps her look and voice, everyone else is dropped', async () => {
    const t = fakeApi({ brands: [stored] });
    await runContentTool(t.api, 'content_save_brand', {
      name: 'My Channel',
      characters: [
        {
          name: ' mama ',
          look: '',
          personality: 'loud',
          voice: { provider: 'cartesia', voice_id: 'evil' },
        },
        { name: '  ', look: 'nobody' },
        'not a character',
      ],
    });
    const [[record]] = t.named('saveBrand') as [Record<string, unknown>][];
    expect(record.characters).toEqual([
      {
        name: 'mama',
        look: 'round glasses',
        personality: 'loud',
        voice: { provider: 'elevenlabs', voice_id: 'el-1' },
        picture_hint: 'mama',
      },
    ]);
  });

  it('never takes a voice from the model and keeps at most 8 characters', async () => {
    const t = fakeApi({ brands: [] });
    const characters = Array.from({ length: 10 }, (_, i) => ({
      name: `C${i}`,
      voice: { provider: 'elevenlabs', voice_id: 'x' },
    }));
    await runContentTool(t.api, 'content_save_brand', { name: 'Dialogs', characters });
    const [[record, id]] = t.named('saveBrand') as [Record<string, unknown>, unknown][];
    expect(id).toBeUndefined();
    const saved = record.characters as { name: string; voice: unknown }[];
    expect(saved.map((c) => c.name)).toEqual(['C0', 'C1', 'C2', 'C3', 'C4', 'C5', 'C6', 'C7']);
    expect(saved.every((c) => c.voice === null)).toBe(true);
  });

  it('creates a new brand from the empty record', async () => {
    const t = fakeApi({ brands: [stored] });
    const text = await runContentTool(t.api, 'content_save_brand', {
      name: '  Hashir Golpo ',
      mode: 'full_ai',
    });
    const [[record]] = t.named('saveBrand') as [Record<string, unknown>][];
    expect(record).toMatchObject({
      name: 'Hashir Golpo',
      mode: 'full_ai',
      language: 'bn',
      autopilot: 'off',
      posts_per_day: 1,
    });
    expect(text).toBe('Created brand "Hashir Golpo" (niche: -, mode: full_ai).');
  });

  it.each([
    [3, 3],
    ['4', 4],
    [2.6, 3],
    [50, 20],
    [-1, 0],
    ['many', undefined],
    [Number.NaN, undefined],
    [null, undefined],
    ['', undefined],
    [{}, undefined],
  ])('posts_per_day %j is written as %j', async (given, written) => {
    const t = fakeApi({ brands: [] });
    await runContentTool(t.api, 'content_save_brand', { name: 'B', posts_per_day: given });
    const [[record]] = t.named('saveBrand') as [Record<string, unknown>][];
    expect(record.posts_per_day).toBe(written ?? 1);
  });

  it('stops at a failed channel save, the brand itself stays saved', async () => {
    const t = fakeApi({ brands: [stored], failChannel: 'instagram' });
    await expect(
      runContentTool(t.api, 'content_save_brand', {
        name: 'My Channel',
        facebook: 'f',
        instagram: 'i',
        youtube: 'y',
      }),
    ).rejects.toThrow('channel save failed');
    expect(t.named('saveBrand')).toHaveLength(1);
    expect(t.named('saveChannel').map((c) => c[1])).toEqual(['facebook', 'instagram']);
  });

  it.each([[{}], [{ name: '   ' }], [{ name: { x: 1 } }], [null], [['name']]])(
    'requires a name: %j',
    async (args) => {
      const t = fakeApi();
      await expect(runContentTool(t.api, 'content_save_brand', args)).rejects.toThrow(
        'name is required',
      );
      expect(t.calls).toEqual([]);
    },
  );
});

describe('content_list', () => {
  it("reads every brand's channels and 200 videos at once and lists them", async () => {
    const t = fakeApi({
      brands: [brand, { id: 'b2', name: 'Empty', niche: '', mode: 'full_ai' }],
      channels: {
        b1: [
          { brand_id: 'b1', platform: 'facebook', handle: 'fb.com/x' },
          { brand_id: 'b1', platform: 'tiktok', handle: '' },
          { brand_id: 'b1', platform: 'youtube', handle: '@x' },
        ],
      },
      videos: { b1: [video('1', 'a', 'approved'), video('2', 'b'), video('3', 'c', 'approved')] },
    });
    const text = await runContentTool(t.api, 'content_list', {});
    expect(text).toBe(
      '- My Channel | food | human_touch | facebook: fb.com/x, youtube: @x | ideas: 3 (2 approved)\n' +
        '- Empty | niche? | full_ai | no channels yet | ideas: 0 (0 approved)',
    );
    // Every read starts before any of them has answered.
    const kinds = t.calls.map((c) => String(c[0]));
    const lastStart = Math.max(kinds.lastIndexOf('channels'), kinds.lastIndexOf('videos'));
    const firstDone = kinds.findIndex((k) => k.endsWith(' done'));
    expect(lastStart).toBeLessThan(firstDone);
    expect(t.named('videos')).toEqual([
      ['b1', 200],
      ['b2', 200],
    ]);
  });

  it('says when there are no brands', async () => {
    expect(await runContentTool(fakeApi().api, 'content_list', {})).toBe('No brands yet.');
  });
});

describe('content_make_video', () => {
  const videos = [
    video('v3', 'Rice hacks'),
    video('v2', 'Egg curry', 'approved'),
    video('v1', 'Dal', 'approved'),
  ];

  it.each([
    ['one-letter words take the newest approved idea', videos, 'a b', 'v2'],
    ['no approved idea: the newest', videos.map((v) => ({ ...v, status: 'idea' })), '', 'v3'],
    ['topic words', videos, 'rice', 'v3'],
  ])('%s', async (_what, list, topic, id) => {
    const t = fakeApi({ brands: [brand], videos: { b1: list }, render: { seconds: 31.6 } });
    const text = await runContentTool(t.api, 'content_make_video', { brand: 'My Channel', topic });
    expect(t.named('renderVideo')).toEqual([[id, false]]);
    const chosen = list.find((v) => v.id === id);
    expect(text).toBe(
      `Started rendering "${chosen?.topic}" (32 s). It appears in Content studio in about a minute.`,
    );
  });

  it('fails on words that match no idea, even when ideas exist', async () => {
    const t = fakeApi({ brands: [brand], videos: { b1: videos } });
    await expect(
      runContentTool(t.api, 'content_make_video', { brand: 'My Channel', topic: 'football' }),
    ).rejects.toThrow('no matching idea; make ideas first');
    expect(t.named('renderVideo')).toEqual([]);
  });
});

describe('content_post_video', () => {
  const rendered = { media: { video_url: 'http://v/x.mp4' } };
  const videos = [
    video('v4', 'Not rendered', 'ready'),
    video('v3', 'Posted one', 'posted', rendered),
    video('v2', 'Still making', 'making', rendered),
    video('v1', 'Ready one', 'ready', rendered),
  ];
  const post = { results: [{ platform: 'youtube', ok: true, url: 'http://yt/1' }] };

  it.each([
    [['youtube', 'myspace'], ['youtube']],
    [['myspace'], undefined],
    [
      ['youtube', 'youtube', 'facebook'],
      ['facebook', 'youtube'],
    ],
    [[], undefined],
    ['youtube', undefined],
    [undefined, undefined],
  ])('platforms %j post to %j', async (platforms, sent) => {
    const t = fakeApi({ brands: [brand], videos: { b1: videos }, post });
    await runContentTool(t.api, 'content_post_video', { brand: 'My Channel', platforms });
    expect(t.named('postVideo')).toEqual([['v1', sent]]);
  });

  it('picks among rendered videos only, posted ones by their words', async () => {
    const t = fakeApi({ brands: [brand], videos: { b1: videos }, post });
    await runContentTool(t.api, 'content_post_video', { brand: 'My Channel', topic: 'posted' });
    await expect(
      runContentTool(t.api, 'content_post_video', { brand: 'My Channel', topic: 'making' }),
    ).rejects.toThrow('no rendered video to post; make the video first');
    expect(t.named('postVideo').map((c) => c[0])).toEqual(['v3']);
  });

  it.each([
    [post, '"Ready one": youtube posted (http://yt/1)'],
    [
      {
        results: [
          { platform: 'facebook', ok: true },
          { platform: 'tiktok', ok: false, error: 'token expired' },
          { platform: 'instagram', ok: false },
        ],
      },
      '"Ready one": facebook posted; tiktok failed: token expired; instagram failed: unknown',
    ],
    [{ results: [] }, 'Nothing was posted for "Ready one".'],
    [null, 'Nothing was posted for "Ready one".'],
  ])('reports %j', async (reply, text) => {
    const t = fakeApi({ brands: [brand], videos: { b1: videos }, post: reply });
    expect(await runContentTool(t.api, 'content_post_video', { brand: 'My Channel' })).toBe(text);
  });
});

describe('content_learn', () => {
  const two = [brand, { id: 'b2', name: 'Other' }] as Brand[];
  const learned = {
    brands: [
      {
        brand_id: 'b1',
        insights: { videos: 4, views: 900, at: '2026-12-13T03:00:00Z', note: 'too few views' },
      },
    ],
  };

  it.each([
    ['one brand, refresh true', { brand: 'my channel', refresh: true }, [['b1']]],
    ['all brands, refresh true', { refresh: true }, [[undefined]]],
    ['refresh as text', { brand: 'My Channel', refresh: 'true' }, []],
  ])('%s', async (_what, args, learnCalls) => {
    const t = fakeApi({ brands: two, learn: learned });
    const text = await runContentTool(t.api, 'content_learn', args);
    expect(t.named('learnNow')).toEqual(learnCalls);
    const mine =
      learnCalls.length > 0
        ? 'My Channel (4 videos, 900 views, updated 2026-12-13): too few views'
        : 'My Channel: not learned yet (runs every Sunday, or ask to learn now).';
    expect(text.split('\n')[0]).toBe(mine);
  });

  it('fails on an unknown brand and says when there are none', async () => {
    await expect(
      runContentTool(fakeApi({ brands: two }).api, 'content_learn', { brand: 'x' }),
    ).rejects.toThrow('no brand named x');
    expect(await runContentTool(fakeApi().api, 'content_learn', {})).toBe('No brands yet.');
  });
});

describe('content_approvals and content_approve', () => {
  const waiting = [
    makeApprovalRecord(
      {
        id: 'aa11bb22-0001',
        brand_id: 'b1',
        topic: 'Egg curry',
        plan: { caption: 'Tasty' },
        media: { review: { overall: 82 } },
      },
      'My Channel',
      ['facebook'],
    ),
  ];

  it('summarises the waiting list', async () => {
    const t = fakeApi({ approvals: waiting });
    expect(await runContentTool(t.api, 'content_approvals', {})).toBe(
      '1. [aa11bb22] My Channel: "Egg curry" — AI 82/100; will post to facebook; caption: Tasty',
    );
  });

  it.each([
    [
      { id: '1' },
      ['next', 'approve'],
      { next_at: '2026-12-14T13:30:00Z' },
      '"Egg curry" is approved and will post at 14 Dec, 19:30 (Dhaka).',
    ],
    [
      { id: 'egg', decision: 'approve' },
      ['next', 'approve'],
      {},
      '"Egg curry" is approved and will post at the next post time.',
    ],
    [
      { id: 'aa11bb22', when: 'now' },
      ['now', 'approve'],
      { results: [{ platform: 'facebook', ok: true, url: 'u' }] },
      '"Egg curry": facebook posted (u)',
    ],
    [{ id: 1, decision: 'reject' }, ['next', 'reject'], null, '"Egg curry": rejected.'],
    [
      { id: 'curry', decision: 'redo', when: 'now' },
      ['now', 'redo'],
      null,
      '"Egg curry": being made again.',
    ],
    [
      { id: '1', decision: 'delete' },
      ['next', 'approve'],
      { next_at: 'soon' },
      '"Egg curry" is approved and will post at the next post time.',
    ],
  ])('%j', async (args, [when, decision], reply, text) => {
    const t = fakeApi({ approvals: waiting, decide: reply });
    expect(await runContentTool(t.api, 'content_approve', args)).toBe(text);
    expect(t.named('decide')).toEqual([['aa11bb22-0001', decision, when]]);
  });

  it.each([
    [waiting, { id: '2' }, 'no waiting video matches "2"'],
    [waiting, { id: 'biryani' }, 'no waiting video matches "biryani"'],
    [[], { id: '1' }, 'nothing is waiting for approval'],
  ])('refuses what matches nothing: %j', async (list, args, message) => {
    const t = fakeApi({ approvals: list });
    await expect(runContentTool(t.api, 'content_approve', args)).rejects.toThrow(message);
    expect(t.named('decide')).toEqual([]);
  });
});

describe('business_inbox and other names', () => {
  const items = [
    { id: '1', title: 'low', score: 10 },
    { id: '2', title: 'none' },
    { id: '3', title: 'high', score: 90 },
  ] as InboxItem[];

  it('reads open items, at most 30, highest score first, into the inbox summary', async () => {
    const t = fakeApi({ inbox: items });
    const inboxSummary = (list: readonly InboxItem[]) => list.map((i) => i.title).join(',');
    expect(await runContentTool(t.api, 'business_inbox', {}, { inboxSummary })).toBe(
      'high,low,none',
    );
    await runContentTool(
      t.api,
      'business_inbox',
      { only_new: false, limit: 100 },
      { inboxSummary },
    );
    await runContentTool(t.api, 'business_inbox', { only_new: 'no', limit: 'x' }, { inboxSummary });
    expect(t.named('inbox')).toEqual([
      [{ onlyOpen: true, limit: 10 }],
      [{ onlyOpen: false, limit: 30 }],
      [{ onlyOpen: true, limit: 10 }],
    ]);
  });

  it('fails plainly when the inbox is not part of the program, and on unknown names', async () => {
    const t = fakeApi({ inbox: items });
    await expect(runContentTool(t.api, 'business_inbox', {})).rejects.toThrow(
      'business_inbox is not available in this version of the app',
    );
    await expect(runContentTool(t.api, 'content_delete', {})).rejects.toThrow(
      'unknown content tool content_delete',
    );
    expect(t.calls).toEqual([]);
  });

  it('never fails outside its own texts on arguments of any JSON type', async () => {
    const junk: unknown[] = [
      null,
      5,
      'text',
      [],
      [1, 2],
      { brand: 5 },
      { brand: null, topic: {}, id: [] },
      { brand: { name: 'My Channel' }, count: {}, platforms: 'all', refresh: 1, characters: {} },
      { name: 'My Channel', characters: [null, 1, { name: 5 }], niche: ['x'], posts_per_day: [3] },
    ];
    const tools = [
      'content_list',
      'content_save_brand',
      'content_make_ideas',
      'content_make_video',
      'content_post_video',
      'content_learn',
      'content_approvals',
      'content_approve',
    ];
    const own =
      /^(name is required|no brand named .*|no matching idea; make ideas first|no rendered video to post; make the video first|nothing is waiting for approval|no waiting video matches ".*")$/;
    for (const name of tools) {
      for (const args of junk) {
        const t = fakeApi({
          brands: [brand],
          videos: { b1: [video('v1', 'x', 'ready', { media: { video_url: 'u' } })] },
          approvals: [],
          replies: ['garbage'],
        });
        const outcome = await runContentTool(t.api, name, args).then(
          (text) => typeof text,
          (err: unknown) => (err instanceof Error && own.test(err.message) ? 'own error' : err),
        );
        expect([name, args, outcome]).toEqual([
          name,
          args,
          expect.stringMatching(/^(string|own error)$/),
        ]);
      }
    }
  });
});
