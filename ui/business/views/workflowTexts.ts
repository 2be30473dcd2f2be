// The workflow page's texts and the small formatting of brand rows it shows.
import { toBanglaDigits } from '../../widgets/locale';
import { field, numberOf, textField, type MapPage } from '../map';

export const WORKFLOW_LABEL = 'WORKFLOW · SYSTEM MAP';
export const WORKFLOW_TITLE = 'ওয়ার্কফ্লো';
export const WORKFLOW_TEXT =
  'Orvo-এর পুরো সিস্টেম এক ছবিতে: কোন এজেন্ট কী করে, কে কাকে কাজ দেয়, আর কোথায় আপনার "হ্যাঁ" লাগে। যেকোনো এজেন্টে চাপ দিন।';
export const LOAD_NOTICE = 'সার্ভার থেকে তথ্য আনা যায়নি; যা জানা আছে তা দেখাচ্ছি।';
export const KNOWLEDGE_RULES = '/rules প্রতি রবিবার শেখা';

export const MORNING_TITLE = 'প্রতিদিন সকালে যা দেখবেন';
export const MORNING_PROMPT = '$ orvo status --today';
export const HANDOFF_TITLE = 'HUMAN HANDOFF · আপনার "হ্যাঁ" লাগে';
export const INTERRUPTS_TITLE = 'INTERRUPTS · যা লুপ থামায়';

export const DETAILS_LABEL = 'DETAILS';
export const DETAILS_TITLE = 'বিস্তারিত';
export const CLOSE_TIP = 'বন্ধ';
export const GONE_TEXT = 'এটা আর নেই।';
export const ORVO_TEXT =
  'আপনি লিখে বা মুখে যা বলেন Orvo তা বোঝে, ঠিক এজেন্ট বা টুল বেছে কাজ দেয়, ফল মিলিয়ে দেখে, আর টাকা খরচ, পোস্ট বা পিসিতে ঝুঁকির কাজের আগে আপনার অনুমতি নেয়।';
export const ORVO_ENGINES = 'Gemini (কথা, Live) · Claude Code (পিসির বড় কাজ) · n8n (workflow)';
export const ROW_ENGINE = 'ইঞ্জিন';
export const ROW_NEEDS = 'যা লাগে';
export const ROW_NOW = 'এখন';
export const INPUT_TITLE = 'INPUT · কে কাজ দেয়';
export const OUTPUT_TITLE = 'OUTPUT · কাকে দেয়';
export const NO_NEIGHBOURS = '—';
export const SWITCH_PC = 'পিসি কন্ট্রোল';
export const SWITCH_CAMERA = 'ক্যামেরা';
export const SWITCH_HINT = 'এখান থেকেই চালু / বন্ধ';

export const TEST_RUN = 'পরীক্ষা চালাও';
export const TEST_RUNNING = 'চলছে…';
export const TEST_OK = 'চলেছে ✓';
export const TEST_ERROR = 'চালানো যায়নি।';

/** The message of a finished automation test. */
export function testReplyText(reply: unknown): string {
  if (field(reply, 'ok') === true) return TEST_OK;
  const status = field(reply, 'status');
  const shown = typeof status === 'number' && status !== 0 ? String(status) : 'উত্তর নেই';
  return `চলেনি (${shown})। n8n-এ workflow চালু আছে কি না দেখুন।`;
}

export const BRAND_LOADING = 'দেখছি…';
export const BRAND_LABEL = 'CHARACTER';
export const LEARNED_TITLE = 'LEARNED · শেখা';
export const TO_STUDIO = 'কনটেন্ট স্টুডিওতে আইডিয়া ও ভিডিও';
export const NEW_CHARACTER_TEXT =
  'নতুন ক্যারেক্টার / ব্র্যান্ড: নাম, বিষয়, ক্যারেক্টার আর চ্যানেল দিন। সেভ করলে আইডিয়া লেখক আর ভিডিও মেকার এটা নিয়ে কাজ শুরু করবে।';

const FULL_AI = 'পুরো AI';
const HUMAN_TOUCH = 'হিউম্যান টাচ';
export const CHANNEL_SLOTS = 4;

export const modeLabel = (brand: unknown): string =>
  field(brand, 'mode') === 'full_ai' ? FULL_AI : HUMAN_TOUCH;

/** "পুরো AI · 2/4 চ্যানেল" under a brand's name in the characters box. */
export function brandLine(brand: unknown, connected: number): string {
  return `${modeLabel(brand)} · ${connected}/${CHANNEL_SLOTS} চ্যানেল`;
}

export function brandTooltip(brand: unknown): string {
  const character = textField(brand, 'character');
  return character !== '' ? character : textField(brand, 'niche');
}

/** The avatar letter: the name's first character (a whole Bangla letter with its signs). */
export function firstCharacter(brand: unknown): string {
  const name = textField(brand, 'name').trim();
  if (name === '') return '?';
  const first = new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(name);
  for (const s of first) return s.segment;
  return '?';
}

/** "niche · mode · দিনে ২টা পোস্ট" in the character panel. */
export function brandSummary(brand: unknown): string {
  const niche = textField(brand, 'niche');
  const raw = field(brand, 'posts_per_day');
  const perDay = raw === undefined || raw === null ? 1 : numberOf(raw);
  return `${niche !== '' ? niche : '—'} · ${modeLabel(brand)} · দিনে ${toBanglaDigits(String(perDay))}টা পোস্ট`;
}

/** The brand's learned rules (written by the weekly learning). */
export function learnedRules(brand: unknown): string[] {
  const rules = field(field(brand, 'insights'), 'rules');
  return Array.isArray(rules)
    ? rules.filter((r): r is string => typeof r === 'string' && r !== '')
    : [];
}

/** The main screen's go target for a page the map names. */
export function goTarget(page: MapPage): string {
  if (page === 'automation') return 'integrations:n8n';
  if (page === 'settings') return 'settings:general';
  return page;
}
