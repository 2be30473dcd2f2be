// Texts of the main screen's rail, top bar and command page.
import type { IconName } from '../../widgets';
import type { PageId } from './pageContract';

export const LOGO_TOOLTIP = 'Orvo Agent';

export const PAGE_LABELS: Readonly<Record<PageId, string>> = {
  start: 'শুরু',
  command: 'কমান্ড',
  workflow: 'ওয়ার্কফ্লো',
  content: 'কনটেন্ট',
  integrations: 'ইন্টিগ্রেশন',
  manager: 'ম্যানেজার',
  business: 'ব্যবসা',
  devices: 'ডিভাইস',
  settings: 'সেটিংস',
};

export const PAGE_ICONS: Readonly<Record<PageId, IconName>> = {
  start: 'dashboard',
  command: 'assistant',
  workflow: 'workflow',
  content: 'studio',
  integrations: 'plug',
  manager: 'chart',
  business: 'business',
  devices: 'devices',
  settings: 'settings',
};

export const BRAND_LABEL = '· ORVO AGENT';
export const PC_CONTROL_PILL = 'PC CONTROL';
export const ONLINE_PILL = 'ONLINE';
export const PAGE_PENDING_TITLE = 'এই পাতা তৈরি হচ্ছে';

// SYSTEM
export const ROW_AGENT = 'এজেন্ট';
export const ROW_PC = 'পিসি কন্ট্রোল';
export const ROW_LIVE = 'লাইভ কথা';
export const ROW_AUTO = 'অটোমেশন';
export const ROW_BRANDS = 'কনটেন্ট ব্র্যান্ড';
export const ON = 'চালু';
export const OFF = 'বন্ধ';
export const LIVE_RUNNING = 'চলছে';
export const LIVE_PRESS = '⚡ চাপলে শুরু';
export const UNKNOWN = '…';
export const countText = (n: number | null): string => `${n === null ? UNKNOWN : n}টা`;

// ACTIVITY
export const ACTIVITY_EMPTY = 'Orvo যা করবে তা এখানে সময়সহ দেখাবে।';
export const ACTIVITY_CLEAR = 'মুছুন';
export const ACTIVITY_SHOWN = 30;

// NEURAL FLOW nodes
export const NODE_LABELS = {
  voice: 'কণ্ঠ',
  memory: 'স্মৃতি',
  pc: 'পিসি কন্ট্রোল',
  auto: 'অটোমেশন',
  content: 'কনটেন্ট',
} as const;

// Orb area
export const CAMERA_ON_TEXT = 'ক্যামেরা চালু';
export const CAMERA_OFF_TEXT = 'ক্যামেরা বন্ধ';
export const CAMERA_ON_TIP = 'ক্যামেরা চালু: লাইভ কথায় Orvo আপনাকে দেখে, লিখে বললে একটা ছবি তুলে দেখে';
export const CAMERA_OFF_TIP = 'ক্যামেরা বন্ধ: চালু করলে Orvo আপনাকে দেখতে পাবে';
export const STOP_VOICE_TEXT = 'থামাও';
export const PREVIEW_CAPTION = '● Orvo দেখছে';

// AGENT OFFICE rooms
export const ROOM = {
  voice: { name: 'কণ্ঠ স্টুডিও', sub: 'শোনা বন্ধ', work: 'LISTENING' },
  pc: { name: 'পিসি ডেস্ক', on: 'অ্যাপ, ফাইল, কীবোর্ড', off: 'পিসি কন্ট্রোল বন্ধ', work: 'ACTING' },
  auto: { name: 'অটোমেশন রুম', sub: (n: number) => `${n}টা n8n workflow` },
  content: {
    name: 'কনটেন্ট স্টুডিও',
    sub: (n: number | null) =>
      n ? `${n}টা ব্র্যান্ড` : n === 0 ? 'ব্র্যান্ড নেই — Orvo-কে বলুন' : UNKNOWN,
  },
  biz: {
    name: 'ব্যবসা ডেস্ক',
    sub: (n: number) => (n > 0 ? `${n}টা নতুন লিড` : 'লিড আর দোকানের সুযোগ'),
    work: (n: number) => `${n} NEW`,
  },
  phone: { name: 'মোবাইল লিংক', sub: 'ফোন থেকে কাজ আসে এখানে' },
} as const;
export const WORKING = 'WORKING';
export const PANEL_FAILED = 'এই অংশ দেখানো যায়নি।';
