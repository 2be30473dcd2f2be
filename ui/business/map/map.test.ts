import { describe, expect, it } from 'vitest';
import {
  FIXED_AGENTS,
  FIXED_EDGES,
  buildMap,
  classifyAutomation,
  flowingEdges,
  headerPill,
  makeContext,
  nodeName,
  nodeNeighbours,
  setupFlag,
  setupMapFrom,
  type LoadedData,
  type MapContext,
  type WorkflowMap,
} from './index';
import { bnCount } from './build';
import { EMPTY_DATA, FIXED_NOW, QUIET_INPUTS, contextWith } from './testFixtures';

const NOW = FIXED_NOW;
const INPUTS = QUIET_INPUTS;
const EMPTY = EMPTY_DATA;
const BRAND = { brand: { id: 'b1', name: 'Mama' }, channels: [], videos: [] };
const ctxOf = contextWith;

const channels = (
  rows: Partial<Record<'facebook' | 'instagram' | 'tiktok' | 'youtube', [number, number]>>,
): MapContext['channels'] => {
  const out = {} as Record<string, { connected: number; total: number; errors: number }>;
  for (const p of ['facebook', 'instagram', 'tiktok', 'youtube']) {
    const [connected, errors] = rows[p as keyof typeof rows] ?? [0, 0];
    out[p] = { connected, total: connected + errors, errors };
  }
  return out as MapContext['channels'];
};

const agent = (map: WorkflowMap, id: string) => {
  const found = map.agents.find((a) => a.id === id);
  if (!found) throw new Error('no agent ' + id);
  return [found.state, found.note];
};

const auto = (id: string, name: string, enabled = true, description = '') => ({
  id,
  name,
  description,
  enabled,
});

describe('fixed tables', () => {
  it('has 24 distinct agents and 46 edges whose ends all exist', () => {
    expect(FIXED_AGENTS).toHaveLength(24);
    expect(new Set(FIXED_AGENTS.map((a) => a.id)).size).toBe(24);
    expect(FIXED_EDGES).toHaveLength(46);
    const map = buildMap(ctxOf());
    for (const e of FIXED_EDGES) {
      for (const end of [e.from, e.to]) expect(nodeName(map, end), end).not.toBe(end);
    }
    expect(FIXED_EDGES[0]).toEqual({ from: 'store:brands', to: 'idea' });
    expect(FIXED_EDGES[45]).toEqual({ from: 'server:orvo', to: 'orvo' });
  });
});

describe('makeContext', () => {
  it('counts channels per platform over all brands, ignoring other platforms and bad rows', () => {
    const data: LoadedData = {
      setup: null,
      inbox: [],
      brands: [
        {
          brand: { name: 'A' },
          channels: [
            { platform: 'facebook', connected: true },
            { platform: 'instagram', connected: false, last_error: 'token expired' },
            { platform: 'myspace', connected: true, last_error: 'x' },
            'not a row',
            null,
          ],
          videos: [],
        },
        {
          brand: { name: 'B' },
          channels: [{ platform: 'facebook', connected: 'yes' }],
          videos: [],
        },
      ],
    };
    const c = makeContext(data, INPUTS, NOW).channels;
    expect(c.facebook).toEqual({ connected: 1, total: 2, errors: 0 });
    expect(c.instagram).toEqual({ connected: 0, total: 1, errors: 1 });
    expect(c.tiktok).toEqual({ connected: 0, total: 0, errors: 0 });
    expect(Object.keys(c)).toEqual(['facebook', 'instagram', 'tiktok', 'youtube']);
  });

  it('counts videos by status, rendering media, UTC today, posts today and views', () => {
    const videos = [
      { status: 'idea', created_at: '2026-03-10T00:00:01Z' },
      { status: 'idea', created_at: '2026-03-09T23:59:00Z' }, // yesterday in UTC
      { status: 'idea', created_at: '2026-03-10T05:00:00+06:00' }, // 23:00 UTC yesterday
      { status: 'making', media: { status: 'rendering' } }, // counted once
      { status: 'review', media: { status: 'rendering' } }, // review and making
      { status: 'ready' },
      {
        status: 'posted',
        posts: {
          facebook: { at: '2026-03-10T08:00:00Z' },
          youtube: { at: '2026-03-10T09:00:00Z' },
        },
        metrics: {
          facebook: { views: 1200 },
          youtube: { views: '300' },
          tiktok: { views: 'many' },
        },
      },
      { status: 'posted', posts: [{ at: '2026-03-09T08:00:00Z' }], metrics: [{ views: 5 }] },
      { status: 'failed', posts: 'not a list', metrics: 42 },
      { status: 'weird' },
      'junk',
    ];
    const v = makeContext({ ...EMPTY, brands: [{ ...BRAND, videos }] }, INPUTS, NOW).videos;
    expect(v).toEqual({
      ideas: 3,
      making: 2,
      review: 1,
      ready: 1,
      posted: 2,
      failed: 1,
      today: 1,
      postedToday: 1,
      views: 1505,
    });
  });

  it.each([
    ['a creation time past the Date range', { status: 'idea', created_at: 1e16 }],
    ['a creation time before it', { status: 'idea', created_at: -1e16 }],
    ['a post time past it', { status: 'posted', posts: { facebook: { at: 1e16 } } }],
    ['a creation time as a date string past it', { status: 'idea', created_at: '+275760-09-14' }],
    ['a creation time that is an object', { status: 'idea', created_at: { at: 1 } }],
  ])('skips %s instead of throwing', (_what, broken) => {
    const videos = [broken, { status: 'idea', created_at: '2026-03-10T01:00:00Z' }];
    const ctx = makeContext({ ...EMPTY, brands: [{ ...BRAND, videos }] }, INPUTS, NOW);
    expect([ctx.videos.today, ctx.videos.postedToday]).toEqual([1, 0]);
    expect(() => buildMap(ctx)).not.toThrow();
  });

  it('reads only each brand’s newest 50 videos', () => {
    const videos = Array.from({ length: 60 }, () => ({ status: 'ready' }));
    const v = makeContext({ ...EMPTY, brands: [{ ...BRAND, videos }] }, INPUTS, NOW).videos;
    expect(v.ready).toBe(50);
  });

  it('counts the inbox: open, fresh, hot (score as text too), reports and the first report', () => {
    const inbox = [
      { kind: 'lead', status: 'new', score: 80 },
      { kind: 'lead', status: 'new', score: '70' },
      { kind: 'lead', status: 'new', score: 69 },
      { kind: 'lead', status: 'seen', score: 95 },
      { kind: 'lead', status: 'contacted' },
      { kind: 'lead', status: 'won' },
      { kind: 'report', status: 'new', created_at: '2025-01-31T01:30:00Z' },
      { kind: 'report', status: 'new', created_at: '2025-01-30T01:30:00Z' },
      { kind: 'approval', status: 'new' },
      7,
    ];
    const c = makeContext({ ...EMPTY, inbox }, INPUTS, NOW).inbox;
    expect(c).toEqual({
      open: 6,
      fresh: 4,
      hot: 2,
      reports: 2,
      lastReport: '2025-01-31T01:30:00Z',
    });
  });

  it('copies the inputs and never throws on rows of the wrong shape', () => {
    const bad = {
      setup: null,
      brands: [{ brand: null, channels: 'x', videos: { a: 1 } }, 'junk'],
      inbox: 'nope',
    } as unknown as LoadedData;
    const ctx = makeContext(
      bad,
      {
        ...INPUTS,
        automations: [auto('a1', 'X'), 'junk', null],
        codeJobs: 2,
        busy: 'চলছে',
        memory: 3,
      },
      NOW,
    );
    expect(ctx.brands).toEqual([null]);
    expect(ctx.automations).toEqual([auto('a1', 'X')]);
    expect([ctx.codeJobs, ctx.busy, ctx.memory, ctx.pc, ctx.camera, ctx.live]).toEqual([
      2,
      'চলছে',
      3,
      true,
      true,
      false,
    ]);
    expect(() => buildMap(ctx)).not.toThrow();
  });
});

describe('setup lookup', () => {
  it('reads the items of a setup reply; a reply without items is no map', () => {
    expect(
      setupMapFrom({
        items: [{ key: 'gemini', ok: false }, { key: 'render', ok: true }, { ok: 1 }],
      }),
    ).toEqual({ gemini: false, render: true });
    expect(setupMapFrom({ ok: true })).toBeNull();
    expect(setupMapFrom(null)).toBeNull();
  });

  it.each([
    [null, 'gemini', undefined, true],
    [null, 'drive', false, false],
    [{}, 'gemini', undefined, true],
    [{ gemini: false }, 'gemini', undefined, false],
    [{ drive: true }, 'drive', false, true],
  ])('setup %j %s (default %s) → %s', (setup, key, fallback, expected) => {
    expect(setupFlag(setup, key, fallback)).toBe(expected);
  });

  it('no setup map shows no warnings; a false key warns', () => {
    const none = buildMap(ctxOf({ brands: [{}] }));
    expect(none.agents.filter((a) => a.state === 'warn').map((a) => a.id)).toEqual([]);
    expect(agent(none, 'drive')).toEqual(['off', 'Drive যুক্ত নয়']);
    const falseKey = buildMap(ctxOf({ brands: [{}], setup: { gemini: false } }));
    expect(agent(falseKey, 'idea')).toEqual(['warn', 'Gemini কী লাগবে']);
    expect(falseKey.handoff.find((r) => r.id === 'setup')?.value).toBe('১');
  });
});

describe('classifyAutomation', () => {
  it.each([
    ['Daily sales report', '', 'analytics'],
    ['Order WhatsApp', '', 'leads'],
    ['Upload reels', '', 'leads'],
    ['Backup', '', 'automation'],
    ['Review ads', '', 'leads'],
    ['npc sync', '', 'automation'],
    ['Sync', 'copies files to my PC', 'pc'],
    ['Nightly', 'publish the new clips', 'distribution'],
    ['Make thumbnail', '', 'creative'],
    ['Weekly review', '', 'analytics'],
    ['Keyword digest', '', 'research'],
    ['নতুন লিড', '', 'leads'],
    ['ভিডিও রেন্ডার', '', 'creative'],
    ['পিসি পরিষ্কার', '', 'pc'],
    ['BACKUP', 'ADS', 'leads'],
    ['adsense check', '', 'automation'],
  ])('%s / %s → %s', (name, description, dept) => {
    expect(classifyAutomation(name, description)).toBe(dept);
  });
});

describe('buildMap state rules', () => {
  const brand = { brands: [{}] };
  const S = (partial: Partial<MapContext['videos']>): Partial<MapContext> => ({
    videos: { ...ctxOf().videos, ...partial },
  });
  const I = (partial: Partial<MapContext['inbox']>): Partial<MapContext> => ({
    inbox: { ...ctxOf().inbox, ...partial },
  });
  const autos = [auto('a1', 'Backup'), auto('a2', 'Cleanup', false)];
  it.each<[string, string, Partial<MapContext>, string, string]>([
    ['trend', 'soon', {}, 'soon', 'শীঘ্রই'],
    ['scheduler', 'soon', {}, 'soon', 'শীঘ্রই'],
    [
      'auto-a1',
      'name in the action text',
      { automations: autos, busy: 'Backup চালাচ্ছি' },
      'busy',
      'চলছে',
    ],
    ['auto-a1', 'enabled', { automations: autos }, 'on', 'n8n · চালু'],
    ['auto-a2', 'disabled', { automations: autos }, 'off', 'বন্ধ'],
    [
      'post-meta',
      'errors',
      { channels: channels({ facebook: [3, 0], instagram: [0, 2] }) },
      'warn',
      '২টায় ত্রুটি',
    ],
    [
      'post-meta',
      'connected',
      { channels: channels({ facebook: [1, 0], instagram: [1, 0] }) },
      'on',
      '২টা যুক্ত',
    ],
    ['post-youtube', 'key set', {}, 'off', 'যুক্ত নয়'],
    ['post-youtube', 'no key', { setup: { google: false } }, 'warn', 'কী বসানো বাকি'],
    [
      'post-tiktok',
      'tiktok key',
      { setup: { google: false, tiktok: false } },
      'warn',
      'কী বসানো বাকি',
    ],
    ['post-tiktok', 'connected', { channels: channels({ tiktok: [1, 0] }) }, 'on', '১টা যুক্ত'],
    ['idea', 'no gemini', { ...brand, setup: { gemini: false } }, 'warn', 'Gemini কী লাগবে'],
    ['idea', 'no brands', {}, 'off', 'ব্র্যান্ড নেই'],
    [
      'idea',
      'busy, today',
      { ...brand, ...S({ today: 12 }), busy: 'আইডিয়া লিখছি' },
      'busy',
      'আজ ১২টা',
    ],
    ['script', 'waiting ideas', { ...brand, ...S({ ideas: 4 }) }, 'on', '৪টা অপেক্ষায়'],
    ['research', 'no report', {}, 'on', 'সার্ভারে ২৪ ঘণ্টা'],
    ['report', 'last report', I({ lastReport: '2025-01-31T01:30:00Z' }), 'on', 'শেষ রিপোর্ট 01-31'],
    ['video', 'no render', { setup: { render: false } }, 'warn', 'রেন্ডার সার্ভার বাকি'],
    ['video', 'making', S({ making: 2 }), 'busy', '২টা তৈরি হচ্ছে'],
    ['video', 'ready', S({ ready: 3 }), 'on', '৩টা তৈরি'],
    ['voiceover', 'gemini default', {}, 'on', 'পুরো-AI ব্র্যান্ডে'],
    ['voiceover', 'no gemini, no voice key', { setup: { gemini: false } }, 'warn', 'কণ্ঠের কী বাকি'],
    [
      'voiceover',
      'voice key set',
      { setup: { gemini: false, voiceover: true } },
      'on',
      'পুরো-AI ব্র্যান্ডে',
    ],
    ['drive', 'connected', { setup: { drive: true } }, 'on', 'Drive যুক্ত'],
    ['review', 'no gemini', { setup: { gemini: false } }, 'warn', 'Gemini কী লাগবে'],
    ['review', 'reviewing', S({ review: 1, failed: 2 }), 'busy', '১টা যাচাই হচ্ছে'],
    ['review', 'failed', S({ failed: 2 }), 'on', '২টা হয়নি'],
    ['review', 'ready', {}, 'on', 'প্রস্তুত'],
    ['smartinbox', 'always', {}, 'on', 'ORVO-এ চলে'],
    ['inbox', 'fresh', I({ fresh: 2, open: 5 }), 'busy', '২টা নতুন'],
    ['inbox', 'open', I({ open: 5 }), 'on', '৫টা খোলা'],
    ['whatsapp', 'pc off', { pc: false, busy: 'WhatsApp' }, 'off', 'পিসি কন্ট্রোল বন্ধ'],
    ['whatsapp', 'sending', { busy: 'whatsAPP পাঠাচ্ছি' }, 'busy', 'পিসি দিয়ে'],
    ['whatsapp', 'idle', {}, 'on', 'পিসি দিয়ে'],
    ['n8n', 'running', { automations: autos, busy: 'অটোমেশন চালাচ্ছি' }, 'busy', '১টা workflow'],
    ['n8n', 'enabled', { automations: autos }, 'on', '১টা workflow'],
    ['n8n', 'none enabled', { automations: [autos[1]] }, 'off', 'workflow নেই'],
    [
      'stats',
      'views',
      { channels: channels({ youtube: [1, 0] }), ...S({ views: 1234567 }) },
      'on',
      '১২,৩৪,৫৬৭ ভিউ',
    ],
    ['stats', 'no views', { channels: channels({ tiktok: [1, 0] }) }, 'on', 'রোজ ৩:১৭'],
    ['stats', 'no channel', { channels: channels({ tiktok: [0, 1] }) }, 'off', 'চ্যানেল যুক্ত নয়'],
    ['learn', 'no gemini', { setup: { gemini: false } }, 'warn', 'Gemini কী লাগবে'],
    ['learn', 'few posts', S({ posted: 2 }), 'on', 'ডেটা কম (৩+ পোস্ট লাগে)'],
    ['learn', 'enough', S({ posted: 3 }), 'on', 'প্রতি রবিবার'],
    ['pc', 'off', { pc: false }, 'off', 'বন্ধ'],
    ['pc', 'brand work', { busy: 'ব্র্যান্ড বানাচ্ছি' }, 'on', 'চালু'],
    ['pc', 'pc work', { busy: 'ক্রোম খুলছি' }, 'busy', 'চালু'],
    ['pc', 'idle', {}, 'on', 'চালু'],
    ['screen', 'pc off', { pc: false }, 'off', 'পিসি কন্ট্রোল বন্ধ'],
    ['screen', 'live', { live: true }, 'busy', 'লাইভে দেখছে'],
    ['screen', 'idle', {}, 'on', 'লাইভ কথায়'],
    ['camera', 'off', { camera: false, live: true }, 'off', 'বন্ধ'],
    ['camera', 'live', { live: true }, 'busy', 'চালু'],
    ['camera', 'idle', {}, 'on', 'চালু'],
    ['live', 'call', { live: true, setup: { gemini: false } }, 'busy', 'কথা চলছে'],
    ['live', 'ready', {}, 'on', '⚡ চাপলে'],
    ['live', 'no gemini', { setup: { gemini: false } }, 'warn', 'Gemini কী লাগবে'],
    ['code', 'pc off', { pc: false, codeJobs: 1 }, 'off', 'পিসি কন্ট্রোল বন্ধ'],
    ['code', 'jobs', { codeJobs: 2 }, 'busy', '২টা কাজ চলছে'],
    ['code', 'idle', {}, 'on', 'প্রস্তুত'],
  ])('%s (%s) → %s %s', (id, _case, change, state, note) => {
    expect(agent(buildMap(ctxOf(change)), id)).toEqual([state, note]);
  });
});

describe('buildMap edge cases', () => {
  it('without automations leaves out the automation department; n8n is off', () => {
    const map = buildMap(ctxOf());
    expect(map.departments.map((d) => d.id)).toEqual([
      'research',
      'creative',
      'distribution',
      'leads',
      'analytics',
      'pc',
    ]);
    expect(agent(map, 'n8n')).toEqual(['off', 'workflow নেই']);
    expect(map.edges).toHaveLength(46);
  });

  it('adds automation agents in list order with their departments and edges', () => {
    const automations = [
      auto('1', 'Daily sales report'),
      auto('2', 'Order WhatsApp', false, 'orders to the shop'),
      auto('3', 'Backup'),
    ];
    const map = buildMap(ctxOf({ automations }));
    const autos = map.agents.slice(24);
    expect(autos.map((a) => [a.id, a.dept, a.source, a.automationId, a.en])).toEqual([
      ['auto-1', 'analytics', 'automation:1', '1', 'n8n workflow'],
      ['auto-2', 'leads', 'automation:2', '2', 'n8n workflow'],
      ['auto-3', 'automation', 'automation:3', '3', 'n8n workflow'],
    ]);
    expect(autos[0].role).toBe('n8n-এর একটা workflow। Orvo-কে বললে আপনার অনুমতি নিয়ে চালায়।');
    expect(autos[1].role).toBe('orders to the shop');
    expect(map.departments.at(-1)?.agents.map((a) => a.id)).toEqual(['auto-3']);
    expect(map.edges.slice(46)).toEqual([
      { from: 'server:n8n', to: 'auto-1' },
      { from: 'orvo', to: 'auto-1' },
      { from: 'auto-1', to: 'report' },
      { from: 'server:n8n', to: 'auto-2' },
      { from: 'orvo', to: 'auto-2' },
      { from: 'auto-2', to: 'inbox' },
      { from: 'server:n8n', to: 'auto-3' },
      { from: 'orvo', to: 'auto-3' },
    ]);
    expect(map.servers.find((s) => s.id === 'server:n8n')?.note).toBe('৩টা workflow');
  });

  it('an automation whose name is empty is never busy from any action text', () => {
    const map = buildMap(ctxOf({ automations: [auto('x', '')], busy: 'কিছু' }));
    expect(agent(map, 'auto-x')).toEqual(['on', 'n8n · চালু']);
  });

  it('Facebook connected + Instagram error: poster warns, Facebook tool on, Instagram warn', () => {
    const map = buildMap(ctxOf({ channels: channels({ facebook: [1, 0], instagram: [0, 1] }) }));
    expect(agent(map, 'post-meta')).toEqual(['warn', '১টায় ত্রুটি']);
    const tools = Object.fromEntries(map.tools.map((t) => [t.id, t.state]));
    expect(tools).toMatchObject({ facebook: 'on', instagram: 'warn', tiktok: 'off' });
    expect(map.interrupts.find((i) => i.id === 'channel')?.active).toBe(true);
  });

  it.each<[string, Partial<MapContext>, Record<string, string>]>([
    [
      'defaults',
      {},
      { whatsapp: 'on', gemini: 'on', claude: 'on', chatgpt: 'soon', n8n: 'off', drive: 'off' },
    ],
    [
      'pc off, no gemini',
      { pc: false, setup: { gemini: false, drive: true } },
      { whatsapp: 'off', gemini: 'warn', claude: 'off', drive: 'on' },
    ],
    [
      'live, coding, automation',
      { live: true, codeJobs: 1, pc: false, automations: [auto('1', 'x')] },
      { gemini: 'busy', claude: 'busy', n8n: 'on' },
    ],
  ])('tool states: %s', (_name, change, expected) => {
    const tools = Object.fromEntries(buildMap(ctxOf(change)).tools.map((t) => [t.id, t.state]));
    expect(tools).toMatchObject(expected);
  });

  it('stores and servers carry their states and Bangla-digit notes', () => {
    const map = buildMap(
      ctxOf({
        memory: 12,
        brands: [{}, {}],
        automations: [auto('1', 'x', false)],
        videos: {
          ...ctxOf().videos,
          ideas: 1,
          making: 1,
          review: 1,
          ready: 1,
          posted: 1,
          failed: 9,
        },
        inbox: { ...ctxOf().inbox, open: 3, fresh: 1 },
      }),
    );
    const places = [...map.stores, ...map.servers].map((p) => [p.id, p.state, p.note]);
    expect(places).toEqual([
      ['store:memory', 'on', '১২টা কথা মনে'],
      ['store:brands', 'on', '২টা ব্র্যান্ড'],
      ['store:videos', 'busy', '৫টা ভিডিও'],
      ['store:leads', 'busy', '৩টা খোলা'],
      ['server:orvo', 'on', 'অনলাইন'],
      ['server:render', 'busy', 'রেন্ডার চলছে'],
      ['server:n8n', 'on', '১টা workflow'],
      ['server:manager', 'on', 'সকাল ৭:৩০ রিপোর্ট'],
    ]);
    const empty = buildMap(ctxOf({ setup: { render: false } }));
    expect(empty.stores[1].state).toBe('off');
    expect(empty.servers[1]).toMatchObject({ state: 'warn', note: 'চালু বা কী বাকি' });
    expect(empty.servers[2]).toMatchObject({ state: 'off', note: '০টা workflow' });
  });

  it('handoff rows, interrupts and morning lines in their digit forms', () => {
    const map = buildMap(
      ctxOf({
        setup: { gemini: false, meta: false, render: true },
        videos: {
          ...ctxOf().videos,
          today: 2,
          ready: 3,
          ideas: 4,
          postedToday: 1,
          views: 12000,
          failed: 1,
        },
        inbox: { ...ctxOf().inbox, fresh: 11, hot: 1, open: 11 },
      }),
    );
    expect(map.handoff.map((r) => [r.id, r.value, r.page, r.agent, r.highlight])).toEqual([
      ['post', '৩', 'content', 'review', true],
      ['ideas', '৪', 'content', 'idea', true],
      ['leads', '১১', 'business', 'inbox', true],
      ['setup', '২', 'start', null, true],
      ['pc', 'প্রতিবার', 'devices', 'pc', false],
    ]);
    expect(map.interrupts.filter((i) => i.active).map((i) => i.id)).toEqual([
      'hot',
      'review',
      'key',
    ]);
    expect(map.morning.map((l) => l.text)).toEqual([
      'ideas written   ২',
      'videos ready    ৩',
      'posted today    ১',
      'views (30d)     ১২,০০০',
      'new leads       ১১',
      'waiting on you  ২০',
      'morning-report  ৭:৩০',
    ]);
    expect(map.morning.filter((l) => l.amber).map((l) => l.label)).toEqual(['waiting on you']);
    const quiet = buildMap(ctxOf());
    expect(quiet.morning[5]).toMatchObject({ value: '০', amber: false });
    expect(quiet.handoff.filter((r) => r.highlight)).toEqual([]);
  });

  it('the header pill uses plain digits', () => {
    expect(headerPill(buildMap(ctxOf({ codeJobs: 2, live: true })))).toBe('4টা কাজ করছে');
    const quiet = buildMap(ctxOf({ brands: [{}] }));
    const on = quiet.agents.filter((a) => a.state === 'on').length;
    expect(headerPill(quiet)).toBe(`${on}/24 চালু`);
    expect(on).toBe(16); // two soon; drive, three posters, n8n and stats off
  });

  it('bnCount groups like the Bangladeshi locale', () => {
    for (const n of [0, 7, 999, 1000, 12345, 1234567]) {
      expect(bnCount(n)).toBe(n.toLocaleString('bn-BD'));
    }
  });
});

describe('flowingEdges', () => {
  const index = (map: WorkflowMap, from: string, to: string) =>
    map.edges.findIndex((e) => e.from === from && e.to === to);

  it('busy–busy and busy–on flow; busy–off, soon ends and the orchestrator do not', () => {
    // video busy (making), review busy (reviewing), store:videos busy; scheduler is soon.
    const map = buildMap(
      ctxOf({ videos: { ...ctxOf().videos, making: 1, review: 1 }, setup: { drive: false } }),
    );
    const flowing = flowingEdges(map);
    expect(flowing).toContain(index(map, 'video', 'review'));
    expect(flowing).toContain(index(map, 'voiceover', 'video'));
    expect(flowing).not.toContain(index(map, 'drive', 'video')); // drive is off
    expect(flowing).not.toContain(index(map, 'review', 'scheduler')); // soon
    expect(flowing).not.toContain(index(map, 'idea', 'script')); // neither busy
  });

  it('edges at orvo never flow, even when everything is busy', () => {
    const map = buildMap(ctxOf({ busy: 'ক্রোম খুলছি', live: true, codeJobs: 1 }));
    const flowing = flowingEdges(map).map((i) => map.edges[i]);
    expect(flowing).toContainEqual({ from: 'screen', to: 'pc' });
    expect(flowing).toContainEqual({ from: 'pc', to: 'code' });
    expect(flowing.some((e) => e.from === 'orvo' || e.to === 'orvo')).toBe(false);
    expect(flowingEdges(buildMap(ctxOf({ brands: [{}] })))).toEqual([]);
  });

  it('a fresh lead makes inbox→store:leads flow, inbox→whatsapp only with PC control', () => {
    const fresh = { ...ctxOf().inbox, fresh: 1, open: 1 };
    const on = buildMap(ctxOf({ inbox: fresh }));
    const off = buildMap(ctxOf({ inbox: fresh, pc: false }));
    expect(flowingEdges(on)).toEqual(
      expect.arrayContaining([index(on, 'inbox', 'store:leads'), index(on, 'inbox', 'whatsapp')]),
    );
    expect(flowingEdges(off)).toContain(index(off, 'inbox', 'store:leads'));
    expect(flowingEdges(off)).not.toContain(index(off, 'inbox', 'whatsapp'));
  });
});

describe('nodeNeighbours and nodeName', () => {
  it('inbox: inputs, outputs and the edges that added them', () => {
    const map = buildMap(
      ctxOf({
        automations: [auto('1', 'Lead form'), auto('2', 'Lead form copy'), auto('3', 'Backup')],
      }),
    );
    const n = nodeNeighbours(map.edges, 'inbox');
    expect(n.inputs).toEqual(['smartinbox', 'n8n', 'auto-1', 'auto-2']);
    expect(n.outputs).toEqual(['store:leads', 'whatsapp', 'report']);
    expect(n.edges).toEqual([24, 25, 27, 28, 29, 48, 51]);
  });

  it('counts a repeated source once and records only the edge that added it', () => {
    const edges = [
      { from: 'a', to: 'b' },
      { from: 'a', to: 'b' },
      { from: 'b', to: 'c' },
    ];
    expect(nodeNeighbours(edges, 'b')).toEqual({ inputs: ['a'], outputs: ['c'], edges: [0, 2] });
    expect(nodeNeighbours(edges, 'zzz')).toEqual({ inputs: [], outputs: [], edges: [] });
  });

  it('names the orchestrator, agents, stores and servers; anything else by its id', () => {
    const map = buildMap(ctxOf({ automations: [auto('9', '<b>Bold</b>')] }));
    expect(
      ['orvo', 'inbox', 'store:leads', 'server:n8n', 'auto-9', 'gone'].map((id) =>
        nodeName(map, id),
      ),
    ).toEqual(['Orvo', 'লিড ইনবক্স', 'লিড', 'n8n', '<b>Bold</b>', 'gone']);
  });
});
