// The offline responder as the owner meets it without an AI key: his everyday PC requests, in
// Bangla, English, mixed and misspelt, become the tool calls they mean; with PC control off it
// says so and where to turn it on; the tools' English results come back as Bangla sentences.
import { describe, expect, it } from 'vitest';
import { PC_TOOL_DECLARATIONS } from '../../ui/pc/declarations';
import type { GatewayRequest, Json } from '../src/chat/gateway';
import { OFFLINE_HELP, OFFLINE_PC_OFF, offlineAnswer } from '../src/chat/offline';
import { SAID_NO, SCREENSHOT_TAKEN } from '../src/chat/offlineResults';

const named = (name: string): Json => ({
  type: 'function',
  function: { name, parameters: { type: 'object', properties: {} } },
});
const OWNER_TOOLS: Json[] = [named('content_save_brand'), named('business_inbox')];
const PC_ON: Json[] = [...(PC_TOOL_DECLARATIONS as unknown as Json[]), ...OWNER_TOOLS];

function request(messages: Json[], tools: Json[] = PC_ON): GatewayRequest {
  return { model: 'orvo-fast', feature: 'pc_control', messages, tools, max_tokens: 1024 };
}

const say = (text: string, tools?: Json[]) =>
  offlineAnswer(request([{ role: 'user', content: text }], tools), () => 'call_1');

function called(m: Json): { name: string; args: Json } | null {
  const calls = m.tool_calls as { function: { name: string; arguments: string } }[] | undefined;
  if (!calls) return null;
  return { name: calls[0].function.name, args: JSON.parse(calls[0].function.arguments) as Json };
}

const open = (target: string) => ({ name: 'open', args: { target } });
const url = (u: string) => ({ name: 'open_url', args: { url: u } });
const folder = (path: string) => ({ name: 'list_folder', args: { path } });
const find = (query: string, where?: string) => ({
  name: 'search_files',
  args: where ? { query, folder: where } : { query },
});
const media = (action: string) => ({ name: 'media_control', args: { action } });
const power = (action: string) => ({ name: 'power', args: { action } });
const bare = (name: string) => ({ name, args: {} });
const brand = (name: string) => ({ name: 'content_save_brand', args: { name } });

const PHRASINGS: [string, { name: string; args: Json }][] = [
  // Apps and sites.
  ['নোটপ্যাড খোলো', open('notepad')],
  ['ক্রোমটা খুলে দাও।', open('chrome')],
  ['ক্যালকুলেটর চালু করো', open('calculator')],
  ['open chrome', open('chrome')],
  ['opne notpad', open('notepad')],
  ['Hey Orvo, open whatsapp please', open('whatsapp')],
  ['chrome open করো', open('chrome')],
  ['excel kholo', open('excel')],
  ['হোয়াটসঅ্যাপ খুলো', open('whatsapp')],
  ['youtube খোলো', url('https://www.youtube.com')],
  ['ফেসবুক ওপেন করো', url('https://www.facebook.com')],
  ['open prothomalo.com', url('https://prothomalo.com')],
  [
    'গুগলে ঢাকার আবহাওয়া খোঁজো',
    url('https://www.google.com/search?q=' + encodeURIComponent('ঢাকার আবহাওয়া')),
  ],
  [
    'ইউটিউবে রবীন্দ্রসংগীত চালাও',
    url('https://www.youtube.com/results?search_query=' + encodeURIComponent('রবীন্দ্রসংগীত')),
  ],
  [
    'ক্রোম খুলে ইউটিউবে নাশিদ চালাও',
    url('https://www.youtube.com/results?search_query=' + encodeURIComponent('নাশিদ')),
  ],
  // Folders and files.
  ['ডাউনলোডে কী আছে?', folder('Downloads')],
  ['ডেস্কটপ ফোল্ডারে কি কি আছে', folder('Desktop')],
  ['ডেক্সটপে কি আছে', folder('Desktop')],
  ["what's in my downloads", folder('Downloads')],
  ['show documents folder', folder('Documents')],
  ['invoice ফাইলটা খুঁজে দাও', find('invoice')],
  ['ডাউনলোডে report.pdf খোঁজো', find('report.pdf', 'Downloads')],
  ['find invoice.pdf', find('invoice.pdf')],
  ['ডাউনলোডস ফোল্ডারে আজকের পিডিএফ খোঁজো', find('.pdf', 'Downloads')],
  ['search for tax file in desktop', find('tax', 'Desktop')],
  // Looking at the PC.
  ['স্ক্রিনশট নাও', bare('screenshot')],
  ['take a screen shot', bare('screenshot')],
  ['screenshoot nao', bare('screenshot')],
  ['ব্যাটারি কত আছে?', bare('system_info')],
  ['পিসির অবস্থা কেমন', bare('system_info')],
  ['how much memory is free', bare('system_info')],
  ['কয়টা বাজে', bare('system_info')],
  ['কী কী অ্যাপ খোলা আছে', bare('list_windows')],
  // Volume and media.
  ['ভলিউম বাড়াও', media('volume_up')],
  ['volume barao', media('volume_up')],
  ['ভলিউমটা একটু কমাও', media('volume_down')],
  ['turn down the volume', media('volume_down')],
  ['সাউন্ড বন্ধ করো', media('mute')],
  ['mute', media('mute')],
  ['গান থামাও', media('play_pause')],
  ['পরের গান চালাও', media('next')],
  ['previous track', media('previous')],
  // Power: the app asks before sleep, restart and shutdown; lock does not ask.
  ['পিসি লক করো', power('lock')],
  ['lock the pc', power('lock')],
  ['পিসি ঘুম পাড়াও', power('sleep')],
  ['কম্পিউটার রিস্টার্ট দাও', power('restart')],
  ['restat pc', power('restart')],
  ['পিসি বন্ধ করো', power('shutdown')],
  ['shutdwon the computer', power('shutdown')],
  ['শাটডাউন বাতিল করো', power('cancel')],
  // Closing an app (the app asks first).
  ['chrome বন্ধ করো', { name: 'close_app', args: { name: 'chrome' } }],
  // The owner's business.
  ['"রঙিন রান্না" নামে একটা ব্র্যান্ড বানাও', brand('রঙিন রান্না')],
  ['make a brand called Tech Bhai', brand('Tech Bhai')],
  ['নতুন ব্র্যান্ড বানাও: রান্নার চ্যানেল, আয়ের চ্যানেল, ইউটিউব @ranna', brand('রান্নার চ্যানেল')],
  ['ইনবক্স দেখাও', bare('business_inbox')],
  ['নতুন লিড কী আছে?', bare('business_inbox')],
  ['show inbox', bare('business_inbox')],
];

describe('offline everyday requests', () => {
  it.each(PHRASINGS)('"%s" calls %j', (text, call) => {
    expect(called(say(text))).toEqual(call);
  });

  it.each(['হ্যালো', 'তুমি কে?', 'what is love'])('"%s" gets the help text', (text) => {
    const m = say(text);
    expect(m.tool_calls).toBeUndefined();
    expect(m.content).toBe(OFFLINE_HELP);
  });

  it('with PC control off, a PC request says so and where to turn it on; owner tools still work', () => {
    for (const [text, call] of PHRASINGS) {
      const m = say(text, OWNER_TOOLS);
      if (OWNER_TOOLS.some((t) => (t.function as Json).name === call.name)) {
        expect(called(m), text).toEqual(call);
      } else {
        expect(m.tool_calls, text).toBeUndefined();
        expect(m.content, text).toBe(OFFLINE_PC_OFF);
      }
    }
  });
});

/** The request after the app ran one tool call and handed its output back. */
function afterTool(name: string, args: Json, output: string, extra: Json[] = []): Json {
  return offlineAnswer(
    request([
      { role: 'user', content: 'কিছু একটা' },
      {
        role: 'assistant',
        content: null,
        tool_calls: [
          { id: 'c1', type: 'function', function: { name, arguments: JSON.stringify(args) } },
        ],
      },
      { role: 'tool', tool_call_id: 'c1', name, content: output },
      ...extra,
    ]),
    () => 'call_2',
  );
}

describe('offline results in Bangla', () => {
  it.each([
    ['open', { target: 'notepad' }, 'opened notepad', 'notepad খুলেছি।'],
    ['open', { target: 'xyz' }, 'failed: not found: xyz', '"xyz" খুঁজে পাইনি।'],
    ['open_url', { url: 'https://www.youtube.com' }, 'opened', 'ব্রাউজারে youtube.com খুলেছি।'],
    [
      'list_folder',
      { path: 'Downloads' },
      'C:\\Users\\a\\Downloads (7 items)\nC:\\Users\\a\\Downloads\\bill.pdf\t12 KB\t2026-12-01 10:00\nC:\\Users\\a\\Downloads\\pics\tfolder\t2026-11-30 09:00',
      'Downloads ফোল্ডারে ৭টা জিনিস আছে। সবচেয়ে নতুন: bill.pdf, pics ইত্যাদি।',
    ],
    ['list_folder', { path: 'X' }, 'failed: folder not found: C:\\X', '"C:\\X" ফোল্ডারটা পাইনি।'],
    ['search_files', { query: 'tax' }, "nothing found for 'tax'", '"tax" নামে কিছু পাইনি।'],
    [
      'search_files',
      { query: 'bill' },
      'C:\\Users\\a\\Desktop\\bill.pdf\t12 KB\t2026-12-01 10:00',
      '১টা পেয়েছি: bill.pdf। প্রথমটা আছে C:\\Users\\a\\Desktop\\bill.pdf-এ।',
    ],
    [
      'system_info',
      {},
      'time: 2026-12-15 21:05, Tuesday\nwindows: Microsoft Windows 11 Pro\nmemory free: 3.2 GB of 15.9 GB\nbattery: 80% (charging)\ndrive C: 20.1 GB free of 237.3 GB\nuptime: 5.5 hours',
      'এখন সময় রাত ৯:০৫। মেমরি ফাঁকা ৩.২ GB (মোট ১৫.৯ GB)। ব্যাটারি ৮০% (চার্জ হচ্ছে)। C ড্রাইভে ২০.১ GB ফাঁকা (মোট ২৩৭.৩ GB)। পিসি চালু আছে ৫.৫ ঘণ্টা।',
    ],
    [
      'list_windows',
      {},
      'chrome\tGmail\nchrome\tNews\nnotepad\tnotes.txt',
      'খোলা আছে: chrome, notepad।',
    ],
    ['media_control', { action: 'volume_up' }, 'volume_up done', 'ভলিউম বাড়িয়েছি।'],
    ['power', { action: 'lock' }, 'locked', 'পিসি লক করেছি।'],
    [
      'power',
      { action: 'shutdown' },
      'shutting down in 30 seconds (shutdown /a cancels)',
      'পিসি ৩০ সেকেন্ড পরে বন্ধ হবে। থামাতে বলুন "শাটডাউন বাতিল করো"।',
    ],
    [
      'power',
      { action: 'restart' },
      'The user said no. Do not try this again; ask what they want instead.',
      SAID_NO,
    ],
    [
      'close_app',
      { name: 'chrome' },
      'asked 2 window(s) to close',
      '২টা উইন্ডো বন্ধ করতে বলেছি; কিছু সেভ করার থাকলে অ্যাপটা জিজ্ঞেস করবে।',
    ],
    [
      'content_save_brand',
      { name: 'Tech Bhai' },
      'Created brand "Tech Bhai" (niche: -, mode: ai).',
      '"Tech Bhai" নামে নতুন ব্র্যান্ড বানিয়েছি। বাকি তথ্য কনটেন্ট পাতায় দিন।',
    ],
    ['business_inbox', {}, 'No items in the inbox.', 'ইনবক্সে এখন কোনো খোলা লিড নেই।'],
    [
      'business_inbox',
      {},
      '- [82] Karim Store (OrvoShop, Karim, 01711000000) — call today [new]\n- [?] Form lead (Website) —  [new]',
      'ইনবক্সে ২টা লিড আছে। সবার উপরে: Karim Store (স্কোর ৮২)। সবগুলো "ব্যবসা" পাতায় দেখুন।',
    ],
    [
      'focus_window',
      { name: 'word' },
      'failed: no open window for word',
      '"word" নামে কোনো খোলা উইন্ডো নেই।',
    ],
    ['scroll', { direction: 'down' }, 'scrolled', 'কাজটা হয়ে গেছে (নিচে স্ক্রল করছি)।'],
    [
      'run_command',
      { command: 'x' },
      'failed: Access is denied.',
      'কাজটা হলো না। পিসি জানাল: “Access is denied.”',
    ],
  ])('%s %j → "%s" is told as a Bangla sentence', (name, args, output, sentence) => {
    const m = afterTool(name, args, output);
    expect(m.tool_calls).toBeUndefined();
    expect(m.content).toBe(sentence);
  });

  it('after a screenshot it reports the picture instead of asking for another one', () => {
    const picture: Json = {
      role: 'user',
      content: [
        { type: 'text', text: 'The screenshot you asked for:' },
        { type: 'image_url', image_url: { url: 'data:image/jpeg;base64,AAAA' } },
      ],
    };
    const m = afterTool(
      'screenshot',
      {},
      'Screenshot taken; the picture follows in the next message.',
      [picture],
    );
    expect(m.tool_calls).toBeUndefined();
    expect(m.content).toBe(SCREENSHOT_TAKEN);
  });
});
