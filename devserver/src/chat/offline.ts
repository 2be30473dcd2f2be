// The offline responder: without an AI server it still understands the owner's everyday PC
// requests (Bangla, English or both mixed, typos included) well enough to call the real tools
// offered in the request, tells the results back in Bangla, and says plainly what it is.
import { isPcTool } from '../../../ui/pc/declarations';
import { isRecord } from '../jwt';
import type { GatewayRequest, Json } from './gateway';
import { offlineIdeas } from './offlineIdeas';
import { resultsSentence, textOf, wasAskedForPicture } from './offlineResults';

export const OFFLINE_INTRO = 'আমি অফলাইন মডেল (আসল AI সার্ভার যুক্ত নেই)।';
export const OFFLINE_HELP =
  OFFLINE_INTRO +
  ' সহজ আদেশ বুঝি, যেমন "ক্রোম খোলো", "youtube খোলো", "ডাউনলোডে কী আছে", "invoice ফাইল খোঁজো", "স্ক্রিনশট নাও", "ব্যাটারি কত", "ভলিউম বাড়াও", "পিসি লক করো", "ইনবক্স দেখাও"।';
export const OFFLINE_NO_TOOL = OFFLINE_INTRO + ' এই কাজের টুল এখন চালু নেই।';
/** A PC request while the app has PC control off: its tools are then not in the request. */
export const OFFLINE_PC_OFF =
  'পিসি কন্ট্রোল বন্ধ আছে, তাই পিসিতে এই কাজটা করতে পারছি না। "ডিভাইস" পাতায় "পিসি কন্ট্রোল" চালু করে আবার বলুন।';

export interface WantedCall {
  name: string;
  args: Json;
}

/**
 * Bangla vowel signs with a nukta come both precomposed and decomposed (ড় / ড়), and
 * ব্র্যান্ড is often typed with a zero-width joiner; one form makes the patterns simple.
 */
function normalized(text: string): string {
  return text
    .normalize('NFC')
    .replace(/[\u200c\u200d]/g, '')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/^(?:hey |hi |ok )?orvo[,،]?\s*/i, '')
    .replace(/^(?:please|plz|pls|একটু|দয়া করে)\s+/iu, '')
    .replace(/[\s।.!?,]+$/u, '')
    .trim();
}

const rx = (source: string, flags = 'iu') =>
  new RegExp(source.normalize('NFC').replace(/[\u200c\u200d]/g, ''), flags);

// Names people say for apps, in Bangla, English and common misspellings → the name `open`
// understands (the host's alias table takes it from there).
const APP_NAMES: Readonly<Record<string, string>> = {
  নোটপ্যাড: 'notepad',
  'নোট প্যাড': 'notepad',
  notpad: 'notepad',
  'note pad': 'notepad',
  ক্যালকুলেটর: 'calculator',
  calculater: 'calculator',
  calc: 'calculator',
  ক্রোম: 'chrome',
  crome: 'chrome',
  chorme: 'chrome',
  'google chrome': 'chrome',
  এক্সপ্লোরার: 'explorer',
  'ফাইল এক্সপ্লোরার': 'file explorer',
  পেইন্ট: 'mspaint',
  ওয়ার্ড: 'word',
  এক্সেল: 'excel',
  exel: 'excel',
  পাওয়ারপয়েন্ট: 'powerpoint',
  হোয়াটসঅ্যাপ: 'whatsapp',
  হোয়াটসআপ: 'whatsapp',
  whatsap: 'whatsapp',
  watsapp: 'whatsapp',
  সেটিংস: 'settings',
  সেটিং: 'settings',
  'টাস্ক ম্যানেজার': 'task manager',
  ক্যামেরা: 'camera',
  'কন্ট্রোল প্যানেল': 'control panel',
  টার্মিনাল: 'terminal',
  ভিএলসি: 'vlc',
  এজ: 'edge',
};

const SITES: Readonly<Record<string, string>> = {
  youtube: 'https://www.youtube.com',
  youtub: 'https://www.youtube.com',
  ইউটিউব: 'https://www.youtube.com',
  facebook: 'https://www.facebook.com',
  fb: 'https://www.facebook.com',
  ফেসবুক: 'https://www.facebook.com',
  google: 'https://www.google.com',
  গুগল: 'https://www.google.com',
  gmail: 'https://mail.google.com',
  জিমেইল: 'https://mail.google.com',
};

// Folder words → the names list_folder and search_files resolve in the owner's profile.
const FOLDERS: readonly [RegExp, string][] = [
  [rx('^(?:ডাউনলোড|download|donwload|downlod)'), 'Downloads'],
  [rx('^(?:ডেস্কটপ|ডেক্সটপ|desktop|desktp|dekstop)'), 'Desktop'],
  [rx('^(?:ডকুমেন্ট|document|docs)'), 'Documents'],
  [rx('^(?:ছবি|পিকচার|picture|photo)'), 'Pictures'],
  [rx('^(?:ভিডিও|video)'), 'Videos'],
  [rx('^(?:মিউজিক|গান|music)'), 'Music'],
];

function folderOf(word: string): string | null {
  const w = word.trim();
  if (/^[a-z]:[\\/]|^[\\/]|^~/i.test(w)) return w;
  return FOLDERS.find(([re]) => re.test(w))?.[1] ?? null;
}

/** Strips the little words around a name: "ক্রোমটা", "the chrome app". */
function bareName(name: string): string {
  return name
    .trim()
    .replace(/^(?:the|my|a)\s+/i, '')
    .replace(/\s+(?:app|application|অ্যাপ|এপ)$/iu, '')
    .replace(rx('(?:টা|টি|খানা)$'), '')
    .trim();
}

function openTarget(raw: string): WantedCall {
  const name = bareName(raw);
  const key = name.toLowerCase();
  if (/^https?:\/\//i.test(name)) return { name: 'open_url', args: { url: name } };
  const site = SITES[key] ?? SITES[key.replace(/\.com$/, '')];
  if (site) return { name: 'open_url', args: { url: site } };
  if (/^(?:www\.)?[a-z0-9-]+(?:\.[a-z0-9-]+)*\.[a-z]{2,}(?:\/\S*)?$/i.test(name)) {
    return { name: 'open_url', args: { url: `https://${name}` } };
  }
  return { name: 'open', args: { target: APP_NAMES[key] ?? APP_NAMES[name] ?? name } };
}

const webSearch = (site: 'google' | 'youtube', query: string): WantedCall => ({
  name: 'open_url',
  args: {
    url:
      site === 'youtube'
        ? `https://www.youtube.com/results?search_query=${encodeURIComponent(query)}`
        : `https://www.google.com/search?q=${encodeURIComponent(query)}`,
  },
});

const call = (name: string, args: Json = {}): WantedCall => ({ name, args });

const OPEN_BN =
  '(?:খোলো|খুলো|খোল|খুলুন|খুলে দাও|খুলে দিন|খুলে দে|ওপেন করো|ওপেন কর|ওপেন করুন|open করো|open কর|চালু করো|চালু কর|চালু করুন)';
const OPEN_EN = '(?:open|opne|oepn|opn|launch|start|run)';
const FIND_BN =
  '(?:খুঁজে দাও|খুঁজে দিন|খুঁজে বের করো|খুঁজো|খোঁজো|খোঁজ|খুঁজুন|খুজে দাও|খুজো|খোজো|বের করো|সার্চ করো|search করো)';
/** "ক্রোম খুলে …": the browser opens by itself for a web search. */
const BROWSER_FIRST = '(?:ক্রোম|chrome|ব্রাউজার|browser)\\s+(?:খুলে|open করে)\\s+';
const WHAT_IN_BN = '(?:কী|কি|কি কি|কী কী)\\s+(?:আছে|রয়েছে)';

// Each rule: a pattern on the normalised text and the call it means. First match wins, so the
// narrow ones (power, media) come before the broad "<name> খোলো" and "<name> বন্ধ করো".
const RULES: readonly [RegExp, (m: RegExpExecArray) => WantedCall | null][] = [
  // Power. A pending restart or shutdown can be called off; lock/sleep/restart/shutdown ask
  // first through the app's approval rule, not here.
  [
    rx(
      '(?:restart|shutdown|shut down|রিস্টার্ট|শাটডাউন|বন্ধ হওয়া).*(?:বাতিল|থামাও|cancel)|^(?:cancel|abort|stop) (?:the )?(?:restart|shutdown|shut down)',
    ),
    () => call('power', { action: 'cancel' }),
  ],
  [rx('(?:^|\\s)(?:লক|lock|lok)(?:\\s|$)'), () => call('power', { action: 'lock' })],
  [rx('\\b(?:sleep|slep)\\b|স্লিপ|ঘুম'), () => call('power', { action: 'sleep' })],
  [
    rx('restart|reboot|restat|রিস্টার্ট|রিস্টাট|রিস্টার্ড|(?:পিসি|কম্পিউটার)(?:টা)?\\s+আবার চালু'),
    () => call('power', { action: 'restart' }),
  ],
  [
    rx(
      'shut\\s*down|shutdwon|shutdon|power off|turn off (?:the |my )?(?:pc|computer)|শাটডাউন|শাট ডাউন|(?:পিসি|কম্পিউটার|কম্পিউটার|ল্যাপটপ)(?:টা|টি)?\\s+বন্ধ',
    ),
    () => call('power', { action: 'shutdown' }),
  ],
  // Volume and media.
  [
    rx(
      '(?:ভলিউম|ভলিওম|volume|volum|valume|vol|সাউন্ড|sound|আওয়াজ|শব্দ)\\S*(?:\\s+\\S+)?\\s*(?:up|বাড়াও|বাড়া|বাড়িয়ে|বারাও|বেশি|increase|barao)|(?:increase|raise|turn up)\\s+(?:the\\s+)?(?:volume|sound)|louder',
    ),
    () => call('media_control', { action: 'volume_up' }),
  ],
  [
    rx(
      '(?:ভলিউম|ভলিওম|volume|volum|valume|vol|সাউন্ড|sound|আওয়াজ|শব্দ)\\S*(?:\\s+\\S+)?\\s*(?:down|কমাও|কমা|কমিয়ে|কম|decrease|komao)|(?:decrease|lower|turn down)\\s+(?:the\\s+)?(?:volume|sound)|quieter',
    ),
    () => call('media_control', { action: 'volume_down' }),
  ],
  [
    rx('mute|মিউট|(?:সাউন্ড|আওয়াজ|শব্দ)(?:টা)?\\s+বন্ধ'),
    () => call('media_control', { action: 'mute' }),
  ],
  [
    rx(
      'next (?:song|track|video)|(?:পরের|পরেরটা)\\s*(?:গান|ভিডিও|ট্র্যাক)?\\s*(?:চালাও|দাও)?$|^(?:skip|next)$',
    ),
    () => call('media_control', { action: 'next' }),
  ],
  [
    rx('previous (?:song|track|video)|(?:আগের|আগেরটা)\\s*(?:গান|ভিডিও|ট্র্যাক)?\\s*(?:চালাও|দাও)?$'),
    () => call('media_control', { action: 'previous' }),
  ],
  [
    rx(
      '^(?:play|pause|resume)(?: (?:the )?(?:music|song|video))?$|(?:গান|ভিডিও|মিউজিক|music|song)(?:টা)?\\s+(?:থামাও|থামা|চালাও|বন্ধ করো|pause|play)|^(?:pause|থামাও)$',
    ),
    () => call('media_control', { action: 'play_pause' }),
  ],
  // Looking at the PC.
  [
    rx(
      'screen\\s*shot|screenshoot|scrennshot|scrn shot|স্ক্রিনশট|স্ক্রীনশট|স্কিনশট|স্ক্রিন শট|স্ক্রিনের ছবি',
    ),
    () => call('screenshot'),
  ],
  [
    rx(
      '(?:কী কী|কি কি|কোন কোন|কোনগুলো)\\s+(?:অ্যাপ|এপ|প্রোগ্রাম|উইন্ডো).*খোলা|(?:which|what) (?:apps|windows|programs) are open|list (?:open )?windows|open windows',
    ),
    () => call('list_windows'),
  ],
  [
    rx(
      'system info|system status|pc status|pc info|battery|baterry|ব্যাটারি|ব্যাটারী|চার্জ কত|মেমরি|মেমোরি|র‍্যাম|\\bram\\b|memory|disk space|free space|ডিস্ক|জায়গা কত|পিসির অবস্থা|পিসি কেমন|কম্পিউটারের অবস্থা|কম্পিউটারের অবস্থা|uptime|কয়টা বাজে|কটা বাজে|সময় কত|what time',
    ),
    () => call('system_info'),
  ],
  // The business side.
  [rx('inbox|ইনবক্স|ইনবক্স|(?:নতুন\\s+)?লিড|new leads|any leads'), () => call('business_inbox')],
  [
    rx(
      '^(?:make|create|add|new)\\s+(?:a\\s+)?(?:new\\s+)?(?:brand|brnad)\\s*(?:called|named|:)?\\s+(.+)$',
    ),
    (m) => call('content_save_brand', { name: stripQuotes(m[1]) }),
  ],
  [
    rx(
      '^(.+?)\\s+নামে\\s+(?:একটা\\s+|একটি\\s+)?(?:নতুন\\s+)?(?:ব্র্যান্ড|ব্রান্ড|brand)\\s*(?:বানাও|বানান|বানিয়ে দাও|তৈরি করো|তৈরি কর|খোলো|খুলে দাও|make করো)$',
    ),
    (m) => call('content_save_brand', { name: stripQuotes(m[1]) }),
  ],
  [
    rx('^(?:নতুন\\s+)?(?:ব্র্যান্ড|ব্রান্ড|brand)\\s+(?:বানাও|তৈরি করো)\\s*[:：-]\\s*(.+)$'),
    (m) => call('content_save_brand', { name: brandName(m[1]) }),
  ],
  // Web searches before file searches: "গুগলে … খোঁজো" is not a file.
  [
    rx(`^(?:${BROWSER_FIRST})?(?:google|গুগল|গুগুল)(?:ে|-এ| এ| in| on)?\\s+(.+?)\\s+${FIND_BN}$`),
    (m) => webSearch('google', m[1]),
  ],
  [
    rx(
      `^(?:${BROWSER_FIRST})?(?:youtube|ইউটিউব)(?:ে|-এ| এ| in| on)?\\s+(.+?)\\s+(?:${FIND_BN}|চালাও|দেখাও)$`,
    ),
    (m) => webSearch('youtube', m[1]),
  ],
  [
    rx('^(?:google|search google for|search the web for|গুগল করো)\\s+(.+)$'),
    (m) => webSearch('google', m[1]),
  ],
  // Folders and files.
  [
    rx(`^(.+?)\\s*(?:ফোল্ডার|folder)?\\s*(?:-এ|এ|ে|তে|য়)?\\s+${WHAT_IN_BN}$`),
    (m) => folderCall(m[1]),
  ],
  [
    rx(`^(.+?)(?:ে|-এ|এ|তে)?\\s+(?:ফোল্ডার|folder)(?:টা)?\\s*(?:দেখাও|খুলে দেখাও|list করো)$`),
    (m) => folderCall(m[1]),
  ],
  [
    rx(
      "^(?:what'?s|what is|whats|show(?: me)?|list)\\s+(?:in\\s+)?(?:my\\s+|the\\s+)?(.+?)(?:\\s+folder)?$",
    ),
    (m) => folderCall(m[1]),
  ],
  [
    rx(`^(.+?)\\s+(?:নামের\\s+|নামে\\s+)?(?:ফাইল|file)(?:টা|টি|গুলো)?\\s+${FIND_BN}$`),
    (m) => call('search_files', { query: stripQuotes(m[1]) }),
  ],
  [
    rx(
      '^(?:find|search(?: for)?|look for|locate|fnd)\\s+(?:the\\s+|a\\s+|my\\s+)?(?:file\\s+)?(?:named\\s+|called\\s+)?(.+?)(?:\\s+file)?(?:\\s+in\\s+(?:my\\s+|the\\s+)?(\\S+))?$',
    ),
    (m) => fileSearch(m[1], m[2]),
  ],
  [rx(`^(.+?)\\s+${FIND_BN}$`), (m) => bnFileSearch(m[1])],
  // Opening, then closing, by name.
  [rx(`^(.+?)\\s+${OPEN_BN}$`), (m) => openTarget(m[1])],
  [rx(`^${OPEN_EN}\\s+(.+?)(?:\\s+(?:app|please|koro|kor))?$`), (m) => openTarget(m[1])],
  [
    rx(`^(.+?)\\s+(?:(?:open|opne|opn)(?:\\s+(?:koro|kor|করো|কর))?|kholo|khulo|khol)$`),
    (m) => openTarget(m[1]),
  ],
  [
    rx('^(.+?)\\s+(?:বন্ধ করো|বন্ধ কর|বন্ধ করুন|বন্ধ করে দাও|close করো)$'),
    (m) => call('close_app', { name: bareName(m[1]) }),
  ],
  [rx('^(?:close|quit|exit|cls)\\s+(.+)$'), (m) => call('close_app', { name: bareName(m[1]) })],
];

/** A brand's name is what comes before any further description ("রান্নার চ্যানেল, ইউটিউব …"). */
const brandName = (said: string) => stripQuotes(said.split(/[,،;]/)[0]);

function stripQuotes(s: string): string {
  return s
    .trim()
    .replace(/^["'“‘]+|["'”’]+$/gu, '')
    .trim();
}

function folderCall(word: string): WantedCall | null {
  const folder = folderOf(bareName(word.replace(rx('\\s*(?:ফোল্ডার|folder)$'), '')));
  return folder === null ? null : call('list_folder', { path: folder });
}

// File kinds people name instead of a name: searched by their extension.
const KINDS: readonly [RegExp, string][] = [
  [rx('পিডিএফ|\\bpdf\\b'), '.pdf'],
  [rx('এক্সেল|\\bexcel\\b'), '.xlsx'],
  [rx('ওয়ার্ড ফাইল|\\bword file\\b|\\bdocx?\\b'), '.docx'],
];

/**
 * "ডাউনলোডে invoice খোঁজো", "ডাউনলোডস ফোল্ডারে আজকের পিডিএফ খোঁজো": a first word naming a
 * folder is where to look, and a file kind stands for its extension.
 */
function bnFileSearch(said: string): WantedCall {
  const words = stripQuotes(said).split(' ');
  const folder = words.length > 1 ? folderOf(words[0]) : null;
  if (folder !== null) words.shift();
  if (folder !== null && rx('^(?:ফোল্ডার|folder)').test(words[0] ?? '')) words.shift();
  const rest = words.join(' ');
  const kind = /\.\w+$/.test(rest) ? undefined : KINDS.find(([re]) => re.test(rest))?.[1];
  const query = kind ?? rest;
  return call('search_files', folder === null ? { query } : { query, folder });
}

function fileSearch(query: string, where: string | undefined): WantedCall {
  const folder = where === undefined ? null : folderOf(where);
  return call('search_files', {
    query: stripQuotes(folder === null && where !== undefined ? `${query} in ${where}` : query),
    ...(folder === null ? {} : { folder }),
  });
}

/** The tool call an everyday PC request asks for, or null. */
export function commandCall(text: string): WantedCall | null {
  const t = normalized(text);
  if (t === '') return null;
  for (const [re, make] of RULES) {
    const m = re.exec(t);
    if (!m) continue;
    const wanted = make(m);
    if (wanted !== null) return wanted;
  }
  return null;
}

/** The enum of an offered tool's string parameter, or null when the tool is not offered. */
function offeredEnum(tools: Json[], tool: string, param: string): string[] | null {
  const fn = tools.map((t) => t.function).find((f) => isRecord(f) && f.name === tool);
  if (!isRecord(fn)) return null;
  const props = isRecord(fn.parameters) ? fn.parameters.properties : undefined;
  const values = isRecord(props) && isRecord(props[param]) ? props[param].enum : undefined;
  return Array.isArray(values) ? values.filter((v): v is string => typeof v === 'string') : [];
}

/**
 * The business commands: "<name> চালাও" runs the owner's automation of that name (only a name
 * the offered tool lists), "ম্যানেজারকে জিজ্ঞেস করো …" asks the manager.
 */
export function businessCall(text: string, tools: Json[]): WantedCall | null {
  const ask = /ম্যানেজারকে\s+জিজ্ঞেস\s+করো\s*[:,—-]?\s*(.*)$/su.exec(text.trim());
  const question = ask?.[1].trim() ?? '';
  if (question.replace(/[।.!?…\s]/gu, '') !== '') {
    return { name: 'ask_manager', args: { question } };
  }
  const t = text
    .trim()
    .replace(/[।.!]+$/u, '')
    .trim();
  const run = /^(.+?)\s+চালাও$/u.exec(t);
  if (!run) return null;
  const wanted = run[1].trim().toLowerCase();
  const name = offeredEnum(tools, 'run_automation', 'name')?.find(
    (n) => n.trim().toLowerCase() === wanted,
  );
  return name === undefined ? null : { name: 'run_automation', args: { name, input: {} } };
}

/** The offline model's next assistant message. */
export function offlineAnswer(req: GatewayRequest, callId: () => string): Json {
  const ideas = offlineIdeas(req);
  if (ideas !== null) return { content: ideas };
  const last = req.messages[req.messages.length - 1];
  // After tools ran, the request ends with their results (and, after a screenshot, the
  // app's message carrying the picture): tell the owner what happened, never ask again.
  if (last?.role === 'tool' || wasAskedForPicture(req.messages)) {
    return { content: resultsSentence(req.messages) };
  }
  const lastUser = [...req.messages].reverse().find((m) => m.role === 'user');
  const said = lastUser && last === lastUser ? textOf(lastUser.content) : null;
  const tools = req.tools ?? [];
  const wanted = said === null ? null : (businessCall(said, tools) ?? commandCall(said));
  if (!wanted) return { content: OFFLINE_HELP };
  const offered = tools.some((t) => isRecord(t.function) && t.function.name === wanted.name);
  // The app offers the PC tools only while its PC control switch is on.
  if (!offered) return { content: isPcTool(wanted.name) ? OFFLINE_PC_OFF : OFFLINE_NO_TOOL };
  return {
    content: null,
    tool_calls: [
      {
        id: callId(),
        type: 'function',
        function: { name: wanted.name, arguments: JSON.stringify(wanted.args) },
      },
    ],
  };
}
