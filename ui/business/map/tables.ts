// The fixed tables of the workflow map: states, engines, departments, the fixed agents with
// their roles and needs, tools, stores, servers and the fixed edges. Kept as data so the map
// builder and the page read the same rows.

export type NodeState = 'busy' | 'on' | 'off' | 'warn' | 'soon';

export const STATE_WORDS: Readonly<Record<NodeState, string>> = {
  busy: 'কাজ করছে',
  on: 'চালু',
  off: 'বন্ধ',
  warn: 'কিছু বাকি',
  soon: 'শীঘ্রই',
};

export type EngineId = 'gemini' | 'claude' | 'chatgpt' | 'local' | 'n8n' | 'server';

export interface Engine {
  label: string;
  glyph: string;
  colour: string;
}

export const ENGINES: Readonly<Record<EngineId, Engine>> = {
  gemini: { label: 'Gemini', glyph: '✦', colour: '#7aa8ff' },
  claude: { label: 'Claude', glyph: '✳', colour: '#ff9a5c' },
  chatgpt: { label: 'ChatGPT', glyph: '◇', colour: '#5fd4b4' },
  local: { label: 'এই পিসি', glyph: '⌂', colour: '#4f8cff' },
  n8n: { label: 'n8n', glyph: '∞', colour: '#ff6d8a' },
  server: { label: 'Orvo সার্ভার', glyph: '▤', colour: '#29f5b0' },
};

export type DeptId =
  'research' | 'creative' | 'distribution' | 'leads' | 'analytics' | 'pc' | 'automation';

export interface DeptInfo {
  id: DeptId;
  name: string;
  en: string;
  colour: string;
}

/** Display order. */
export const DEPARTMENTS: readonly DeptInfo[] = [
  { id: 'research', name: 'রিসার্চ ও কনটেন্ট', en: 'RESEARCH', colour: '#9b7bff' },
  { id: 'creative', name: 'ক্রিয়েটিভ স্টুডিও', en: 'CREATIVE', colour: '#ff5c8a' },
  { id: 'distribution', name: 'ডিস্ট্রিবিউশন', en: 'DISTRIBUTION', colour: '#22d3ee' },
  { id: 'leads', name: 'বিজ্ঞাপন ও লিড', en: 'ADS & LEADS', colour: '#ffb547' },
  { id: 'analytics', name: 'অ্যানালিটিক্স লুপ', en: 'ANALYTICS', colour: '#29f5b0' },
  { id: 'pc', name: 'পিসি ও সহকারী', en: 'PC & ASSIST', colour: '#4f8cff' },
  { id: 'automation', name: 'অটোমেশন', en: 'AUTOMATIONS', colour: '#ffb547' },
];

/** Page ids the shortcuts go to (the main screen's go action understands them). */
export type MapPage =
  'content' | 'automation' | 'business' | 'manager' | 'devices' | 'settings' | 'start';

export interface FixedAgent {
  id: string;
  name: string;
  en: string;
  dept: DeptId;
  engine: EngineId;
  source: string;
  page: MapPage;
  toggle?: 'pc' | 'camera';
  soon?: boolean;
  role: string;
  key: string;
}

type Row = [string, string, string, DeptId, EngineId, string, MapPage, string, string, string?];

// One row per agent: id, name, en, dept, engine, source, page, role, needs, extra.
// prettier-ignore
const FIXED_ROWS: readonly Row[] = [
  ['trend', 'ট্রেন্ড খোঁজা', 'Trend spotter', 'research', 'gemini', 'trend', 'content', 'Facebook, YouTube আর TikTok-এ এখন কী চলছে খুঁজে বের করবে, যাতে আইডিয়া সময়মতো হয়।', 'Gemini কী', 'soon'],
  ['idea', 'আইডিয়া লেখক', 'Idea writer', 'research', 'gemini', 'ideas', 'content', 'প্রতিটা ব্র্যান্ডের ক্যারেক্টার, দর্শক আর গত সপ্তাহের শেখা দেখে নতুন ভিডিও আইডিয়া লেখে।', 'Gemini কী (orvo-fast)'],
  ['script', 'স্ক্রিপ্ট ও হুক', 'Script & hook', 'research', 'gemini', 'ideas', 'content', 'আইডিয়া থেকে প্রথম ৩ সেকেন্ডের হুক, দৃশ্য ধরে স্ক্রিপ্ট, ক্যাপশন আর হ্যাশট্যাগ বানায়।', 'Gemini কী (orvo-fast)'],
  ['research', 'মার্কেট রিসার্চ', 'Market research', 'research', 'server', 'manager', 'manager', 'Orvo Manager (Hermes) সার্ভারে ২৪ ঘণ্টা ব্যবসা দেখে, গবেষণা করে আর সাপ্তাহিক পরিকল্পনা দেয়।', 'সার্ভারের Manager (Hermes)'],
  ['video', 'ভিডিও মেকার', 'Video maker', 'creative', 'server', 'render', 'content', 'স্ক্রিপ্ট আর দৃশ্য থেকে orvo-render সার্ভারে আসল ভিডিও বানায় (বাংলা লেখা, মিউজিক, থাম্বনেইল)।', 'orvo-render সার্ভার আর তার কী'],
  ['voiceover', 'ভয়েস-ওভার', 'Voice-over', 'creative', 'gemini', 'voiceover', 'content', 'পুরো-AI ব্র্যান্ডের ভিডিওতে দৃশ্য ধরে কণ্ঠ দেয় (ElevenLabs → Cartesia → Gemini TTS)। হিউম্যান টাচে আপনার কণ্ঠ থাকে।', 'ElevenLabs / Cartesia / Gemini কী'],
  ['drive', 'ফুটেজ বাছাই', 'Drive footage', 'creative', 'gemini', 'drive', 'content', 'আপনার Google Drive ফোল্ডার থেকে প্রতিটা দৃশ্যের জন্য মানানসই ফুটেজ, সাউন্ড আর মিউজিক বাছে।', 'Google Drive সংযোগ + ব্র্যান্ডের ফোল্ডার'],
  ['review', 'AI রিভিউয়ার', 'AI reviewer', 'creative', 'gemini', 'review', 'content', 'বানানো ভিডিওর ছবি দেখে দৃশ্য ধরে নম্বর দেয়; দুর্বল হলে নিজে ঠিক করে আবার বানায়।', 'Gemini কী (content-review)'],
  ['scheduler', 'শিডিউলার', 'Scheduler', 'distribution', 'server', 'scheduler', 'content', "ব্র্যান্ডের 'দিনে কয়টা পোস্ট' ধরে ঠিক সময়ে পোস্ট সাজাবে। এখন আপনার 'হ্যাঁ' পেলে সাথে সাথে পোস্ট হয়।", '—', 'soon'],
  ['post-meta', 'Facebook / Instagram', 'FB · IG poster', 'distribution', 'server', 'post:facebook', 'content', 'তৈরি ভিডিও Facebook পেজে Reels আর লিংক করা Instagram-এ পোস্ট করে।', 'Meta অ্যাপের কী + ব্র্যান্ডের পেজ যুক্ত'],
  ['post-youtube', 'YouTube', 'YouTube poster', 'distribution', 'server', 'post:youtube', 'content', 'ভিডিও YouTube Shorts হিসেবে আপলোড করে (Google-এর যাচাই না হওয়া পর্যন্ত private)।', 'Google অ্যাপের কী + চ্যানেল যুক্ত'],
  ['post-tiktok', 'TikTok', 'TikTok poster', 'distribution', 'server', 'post:tiktok', 'content', 'ভিডিও TikTok-এ পাঠায় (যাচাই না হওয়া পর্যন্ত TikTok-এর ইনবক্সে যায়, সেখান থেকে আপনি পোস্ট করবেন)।', 'TikTok অ্যাপের কী + অ্যাকাউন্ট যুক্ত'],
  ['smartinbox', 'স্মার্ট ইনবক্স', 'Smart inbox', 'leads', 'gemini', 'smartinbox', 'business', 'ORVO-এর স্মার্ট ইনবক্স Messenger আর দোকানের মেসেজের উত্তর দেয়; আগ্রহী মানুষ লিড হয়ে এখানে আসে।', 'ORVO অ্যাডমিনের AI কী'],
  ['inbox', 'লিড ইনবক্স', 'Lead inbox', 'leads', 'server', 'inbox', 'business', 'ওয়েবসাইট, OrvoShop আর অটোমেশন থেকে আসা লিড এক জায়গায় রাখে, AI দিয়ে নম্বর দেয় আর পরের কাজ বলে।', '—'],
  ['whatsapp', 'WhatsApp পাঠানো', 'WhatsApp sender', 'leads', 'local', 'whatsapp', 'devices', 'আপনার পিসির WhatsApp দিয়ে মেসেজ পাঠায়, পাঠানোর পর স্ক্রিনে মিলিয়ে দেখে সত্যি গেছে কি না।', 'পিসি কন্ট্রোল চালু + পিসিতে WhatsApp', 'pc'],
  ['n8n', 'n8n অটোমেশন', 'n8n automations', 'leads', 'n8n', 'n8n', 'automation', 'n8n-এর workflow (লিড সংগ্রহ, রিপোর্ট, মেসেজ) – Orvo আপনার অনুমতি নিয়ে চালায়।', 'n8n workflow-এর Webhook URL'],
  ['stats', 'ভিউ গোনা', 'content-stats', 'analytics', 'server', 'stats', 'content', 'প্রতিদিন রাত ৩টায় গত ৩০ দিনের পোস্টের ভিউ, লাইক, কমেন্ট তুলে আনে।', 'চ্যানেলের সংযোগ'],
  ['learn', 'সাপ্তাহিক শেখা', 'content-learn', 'analytics', 'gemini', 'learn', 'content', 'প্রতি রবিবার কোন হুক, দৈর্ঘ্য, সময় কাজ করেছে খুঁজে ব্র্যান্ডের নিয়ম আর পরের বিষয় ঠিক করে।', 'Gemini কী (orvo-lite)'],
  ['report', 'দৈনিক রিপোর্ট', 'Daily report', 'analytics', 'server', 'manager', 'manager', 'Orvo Manager প্রতিদিন সকাল ৭:৩০-এ সংখ্যা, জরুরি ৩টা জিনিস আর আপনার কাজ জানায়।', 'সার্ভারের Manager (Hermes)'],
  ['pc', 'পিসি কন্ট্রোল', 'PC control', 'pc', 'local', 'pc', 'devices', 'অ্যাপ খোলা, ফাইল খোঁজা, লেখা – আপনার বলা কাজ এই পিসিতে করে; ঝুঁকির কাজে আগে জিজ্ঞেস করে।', 'ডিভাইস → পিসি কন্ট্রোল চালু', 'pc'],
  ['screen', 'স্ক্রিন + মাউস', 'Screen + mouse', 'pc', 'gemini', 'screen', 'devices', 'লাইভ কথার সময় স্ক্রিন দেখে ক্লিক, স্ক্রল আর টাইপ করে; প্রতিটা ক্লিকের আগে জিজ্ঞেস করে (চালু থাকলে)।', 'পিসি কন্ট্রোল + Gemini Live', 'pc'],
  ['camera', 'ক্যামেরা ও উপস্থিতি', 'Camera presence', 'pc', 'local', 'camera', 'settings', 'লাইভ কথায় আপনাকে দেখে; চেহারা শেখালে আপনি ফিরলে চেনে, অচেনা কেউ এলে সতর্ক হয়।', 'ক্যামেরা চালু (মুখ চেনা পুরোটাই পিসিতে)', 'camera'],
  ['live', 'লাইভ কথা', 'Live voice', 'pc', 'gemini', 'live', 'settings', 'ফোনকলের মতো কথা বলা; মাঝপথে থামিয়ে কথা বলা যায়। কমান্ড পাতার ⚡ চাপলে শুরু।', 'Gemini কী (Live)'],
  ['code', 'Claude Code', 'code_task', 'pc', 'claude', 'code', 'devices', 'বড় কাজ (পোস্ট লেখা, ভিডিও কাটা, ফাইল সাজানো, ওয়েবসাইটের কোড) এই পিসিতে ব্যাকগ্রাউন্ডে করে, শেষ হলে জানায়।', 'পিসি কন্ট্রোল + পিসিতে Claude Code', 'pc'],
];

/** The 24 fixed agents, in display order. */
export const FIXED_AGENTS: readonly FixedAgent[] = FIXED_ROWS.map(
  ([id, name, en, dept, engine, source, page, role, key, extra]) => ({
    id,
    name,
    en,
    dept,
    engine,
    source,
    page,
    role,
    key,
    ...(extra === 'soon' ? { soon: true } : {}),
    ...(extra === 'pc' || extra === 'camera' ? { toggle: extra } : {}),
  }),
);

export const AUTOMATION_AGENT_EN = 'n8n workflow';
export const AUTOMATION_DEFAULT_ROLE = 'n8n-এর একটা workflow। Orvo-কে বললে আপনার অনুমতি নিয়ে চালায়।';
export const AUTOMATION_AGENT_KEY = 'n8n workflow-এর Webhook URL';

export type ToolId =
  | 'facebook'
  | 'instagram'
  | 'tiktok'
  | 'youtube'
  | 'whatsapp'
  | 'gemini'
  | 'claude'
  | 'chatgpt'
  | 'n8n'
  | 'drive';

export interface ToolInfo {
  id: ToolId;
  name: string;
  glyph: string;
  colour: string;
  feeds: readonly string[];
}

// prettier-ignore
export const TOOLS: readonly ToolInfo[] = [
  { id: 'facebook', name: 'Facebook', glyph: 'f', colour: '#4f8cff', feeds: ['post-meta', 'stats'] },
  { id: 'instagram', name: 'Instagram', glyph: '◎', colour: '#ff5c8a', feeds: ['post-meta', 'stats'] },
  { id: 'tiktok', name: 'TikTok', glyph: '♪', colour: '#e6f1ff', feeds: ['post-tiktok', 'stats'] },
  { id: 'youtube', name: 'YouTube', glyph: '▶', colour: '#ff4d4d', feeds: ['post-youtube', 'stats'] },
  { id: 'whatsapp', name: 'WhatsApp', glyph: '✆', colour: '#29f5b0', feeds: ['whatsapp'] },
  {
    id: 'gemini',
    name: 'Gemini',
    glyph: '✦',
    colour: '#7aa8ff',
    feeds: ['idea', 'script', 'review', 'learn', 'live', 'screen'],
  },
  { id: 'claude', name: 'Claude', glyph: '✳', colour: '#ff9a5c', feeds: ['code'] },
  { id: 'chatgpt', name: 'ChatGPT', glyph: '◇', colour: '#5fd4b4', feeds: [] },
  { id: 'n8n', name: 'n8n', glyph: 'n8n', colour: '#ff6d8a', feeds: ['n8n'] },
  { id: 'drive', name: 'Drive', glyph: '△', colour: '#ffd36b', feeds: ['drive'] },
];

export interface PlaceInfo {
  id: string;
  name: string;
  en: string;
  page: MapPage | null;
}

export const STORES: readonly PlaceInfo[] = [
  { id: 'store:memory', name: 'স্মৃতি', en: 'memory', page: 'settings' },
  { id: 'store:brands', name: 'ব্র্যান্ড', en: 'brands.db', page: 'content' },
  { id: 'store:videos', name: 'পোস্ট ও ভিডিও', en: 'videos.db', page: 'content' },
  { id: 'store:leads', name: 'লিড', en: 'leads.db', page: 'business' },
];

export const SERVERS: readonly PlaceInfo[] = [
  { id: 'server:orvo', name: 'Orvo সার্ভার', en: 'agent-api', page: null },
  { id: 'server:render', name: 'রেন্ডার সার্ভার', en: 'orvo-render', page: 'content' },
  { id: 'server:n8n', name: 'n8n', en: 'workflows', page: 'automation' },
  { id: 'server:manager', name: 'ম্যানেজার', en: 'hermes', page: 'manager' },
];

export const ORCHESTRATOR_ID = 'orvo';

export interface Edge {
  from: string;
  to: string;
}

const FIXED_EDGE_TEXT =
  'store:brands>idea trend>idea research>idea learn>idea idea>script script>store:videos ' +
  'script>video voiceover>video drive>video server:render>video video>review review>video ' +
  'review>scheduler video>store:videos scheduler>post-meta scheduler>post-youtube ' +
  'scheduler>post-tiktok post-meta>stats post-youtube>stats post-tiktok>stats ' +
  'stats>store:videos stats>learn learn>store:brands learn>report smartinbox>inbox n8n>inbox ' +
  'server:n8n>n8n inbox>store:leads inbox>whatsapp inbox>report store:leads>research ' +
  'server:manager>research server:manager>report store:memory>live camera>live live>screen ' +
  'screen>pc pc>whatsapp pc>code code>script orvo>pc orvo>live orvo>idea orvo>n8n ' +
  'orvo>research server:orvo>orvo';

/** The 46 fixed edges, in order. */
export const FIXED_EDGES: readonly Edge[] = FIXED_EDGE_TEXT.split(' ').map((pair) => {
  const [from, to] = pair.split('>');
  return { from, to };
});

/** Labels of the shortcut buttons, by page. */
export const PAGE_BUTTONS: Readonly<Record<MapPage, string>> = {
  content: 'কনটেন্ট স্টুডিও খুলুন',
  automation: 'ইন্টিগ্রেশন → n8n',
  business: 'ব্যবসা পাতা',
  manager: 'ম্যানেজার পাতা',
  devices: 'ডিভাইস পাতা',
  settings: 'সেটিংস',
  start: 'শুরু পাতা',
};
