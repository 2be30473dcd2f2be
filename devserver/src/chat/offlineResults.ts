// What the offline responder says after the tools ran: each result as a short Bangla sentence,
// since the tools report in short English texts meant for a model, not for the owner.
import { PICTURE_FOLLOWS, PICTURE_INTRO, USER_SAID_NO } from '../../../ui/live/chat/agentLoop';
import { actionLabel } from '../../../ui/live/vocab/labels';
import { toBanglaDigits as bn } from '../../../ui/widgets/locale';
import { isRecord } from '../jwt';
import type { Json } from './gateway';

const FAILED = 'failed: ';
// The inbox tool's text for an empty inbox (ui/business/inbox.ts); that module needs the DOM.
const NO_INBOX_ITEMS = 'No items in the inbox.';
const BENGALI = /[\u0980-\u09ff]/u;
const MAX_NAMES = 5;

export const SAID_NO = 'ঠিক আছে, কাজটা করিনি।';
export const SCREENSHOT_TAKEN =
  'স্ক্রিনশট নিয়েছি। আমি অফলাইন মডেল, তাই ছবিটা নিজে দেখে বুঝিয়ে বলতে পারি না।';
export const CAMERA_TAKEN = 'ক্যামেরা দিয়ে ছবি নিয়েছি, কিন্তু অফলাইন মডেল বলে ছবিটা বুঝতে পারি না।';
export const EMPTY_INBOX = 'ইনবক্সে এখন কোনো খোলা লিড নেই।';
export const NOT_IN_THIS_VERSION = 'এই কাজটা এই সংস্করণে এখনো করা যায় না।';
export const MEDIA_DONE: Readonly<Record<string, string>> = {
  volume_up: 'ভলিউম বাড়িয়েছি।',
  volume_down: 'ভলিউম কমিয়েছি।',
  mute: 'শব্দ বন্ধ/চালু করেছি।',
  play_pause: 'গান বা ভিডিও চালু/থামানো করেছি।',
  next: 'পরেরটায় গেছি।',
  previous: 'আগেরটায় গেছি।',
};
export const POWER_DONE: Readonly<Record<string, string>> = {
  locked: 'পিসি লক করেছি।',
  sleeping: 'পিসি স্লিপে যাচ্ছে।',
  cancelled: 'রিস্টার্ট/বন্ধ করা বাতিল করেছি।',
};
const restartIn = (s: string) =>
  `পিসি ${bn(s)} সেকেন্ড পরে রিস্টার্ট হবে। থামাতে বলুন "রিস্টার্ট বাতিল করো"।`;
const shutdownIn = (s: string) =>
  `পিসি ${bn(s)} সেকেন্ড পরে বন্ধ হবে। থামাতে বলুন "শাটডাউন বাতিল করো"।`;
const failedWith = (reason: string) => `কাজটা হলো না। পিসি জানাল: “${reason}”`;
const doneWith = (label: string) => `কাজটা হয়ে গেছে (${label})।`;

/** After a screenshot the app sends the picture as the newest message, after the results. */
export function wasAskedForPicture(messages: Json[]): boolean {
  const last = messages[messages.length - 1];
  const before = messages[messages.length - 2];
  if (last?.role !== 'user' || before?.role !== 'tool' || !Array.isArray(last.content)) {
    return false;
  }
  const first: unknown = last.content[0];
  return isRecord(first) && first.type === 'text' && first.text === PICTURE_INTRO;
}

interface Result {
  name: string;
  args: unknown;
  output: string;
}

/** The trailing tool results, in the order the tools ran, with the arguments each was given. */
function trailingResults(messages: Json[]): Result[] {
  let end = messages.length;
  if (wasAskedForPicture(messages)) end--;
  const results: Result[] = [];
  for (let i = end - 1; i >= 0 && messages[i].role === 'tool'; i--) {
    const m = messages[i];
    const name = typeof m.name === 'string' ? m.name : '';
    results.unshift({ name, args: argsOf(messages, i, m.tool_call_id), output: textOf(m.content) });
  }
  return results;
}

function argsOf(messages: Json[], before: number, id: unknown): unknown {
  for (let i = before - 1; i >= 0; i--) {
    const calls = messages[i].tool_calls;
    if (!Array.isArray(calls)) continue;
    const c: unknown = calls.find((x) => isRecord(x) && x.id === id);
    if (!isRecord(c) || !isRecord(c.function)) continue;
    try {
      return JSON.parse(String(c.function.arguments)) as unknown;
    } catch {
      return {};
    }
  }
  return {};
}

/** The text of a message's content, whether a string or a list of parts. */
export function textOf(content: unknown): string {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content
    .map((p) => (isRecord(p) && p.type === 'text' && typeof p.text === 'string' ? p.text : ''))
    .join(' ');
}

const baseName = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;
const cut = (s: string, n: number) => (s.length > n ? s.slice(0, n) + '…' : s);

function namesList(paths: string[], total: number): string {
  const names = paths.slice(0, MAX_NAMES).map(baseName).join(', ');
  return total > Math.min(paths.length, MAX_NAMES) ? names + ' ইত্যাদি' : names;
}

/** The owner's words for a failure the tools report in English. */
function failureSentence(reason: string): string {
  if (reason === '') return failedWith('failed');
  if (BENGALI.test(reason)) return reason;
  const known: [RegExp, (m: RegExpExecArray) => string][] = [
    [/^not found: (.+)$/s, (m) => `"${m[1]}" খুঁজে পাইনি।`],
    [/^no open window for (.+)$/s, (m) => `"${m[1]}" নামে কোনো খোলা উইন্ডো নেই।`],
    [/^folder not found: (.+)$/s, (m) => `"${m[1]}" ফোল্ডারটা পাইনি।`],
    [/^stopped after (\d+) seconds/, (m) => `${bn(m[1])} সেকেন্ডেও কাজটা শেষ হয়নি, তাই থামিয়েছি।`],
    [/^only http\(s\) links$/, () => 'শুধু http বা https লিংক খুলতে পারি।'],
    [/^missing \w+/, () => 'কাজটার জন্য দরকারি তথ্য পাইনি, আরেকটু খুলে বলুন।'],
    [/^name is required$/, () => 'ব্র্যান্ডের একটা নাম বলুন।'],
    [/is not available in this version of the app/, () => NOT_IN_THIS_VERSION],
  ];
  for (const [re, say] of known) {
    const m = re.exec(reason);
    if (m) return say(m);
  }
  return failedWith(cut(reason, 160));
}

function systemSentence(output: string): string | null {
  const parts: string[] = [];
  for (const line of output.split('\n').map((l) => l.trim())) {
    let m: RegExpExecArray | null;
    if ((m = /^time: \d{4}-\d\d-\d\d (\d\d):(\d\d)/.exec(line))) {
      parts.push(`এখন সময় ${clock(Number(m[1]), m[2])}`);
    } else if ((m = /^memory free: ([\d.]+) GB of ([\d.]+) GB/.exec(line))) {
      parts.push(`মেমরি ফাঁকা ${bn(m[1])} GB (মোট ${bn(m[2])} GB)`);
    } else if ((m = /^battery: (\d+)%( \(charging\))?/.exec(line))) {
      parts.push(`ব্যাটারি ${bn(m[1])}%${m[2] ? ' (চার্জ হচ্ছে)' : ''}`);
    } else if ((m = /^drive (\w+):? ([\d.]+) GB free of ([\d.]+) GB/.exec(line))) {
      parts.push(`${m[1]} ড্রাইভে ${bn(m[2])} GB ফাঁকা (মোট ${bn(m[3])} GB)`);
    } else if ((m = /^uptime: ([\d.]+) hours/.exec(line))) {
      parts.push(`পিসি চালু আছে ${bn(m[1])} ঘণ্টা`);
    }
  }
  return parts.length === 0 ? null : parts.join('। ') + '।';
}

/** A clock time as people say it here: "সকাল ৯:০৫", "রাত ১১:৩০". */
export function clock(hour: number, minute: string): string {
  const period =
    hour < 4
      ? 'রাত'
      : hour < 12
        ? 'সকাল'
        : hour < 16
          ? 'দুপুর'
          : hour < 18
            ? 'বিকেল'
            : hour < 20
              ? 'সন্ধ্যা'
              : 'রাত';
  const h12 = hour % 12 === 0 ? 12 : hour % 12;
  return `${period} ${bn(String(h12))}:${bn(minute)}`;
}

function okSentence({ name, args, output }: Result): string {
  const text = output.trim();
  let m: RegExpExecArray | null;
  switch (name) {
    case 'open':
      if ((m = /^opened (.+)$/s.exec(text))) return `${m[1]} খুলেছি।`;
      break;
    case 'open_url': {
      const url = isRecord(args) && typeof args.url === 'string' ? args.url : '';
      const host = /^https?:\/\/(?:www\.)?([^/?#]+)/i.exec(url)?.[1];
      return host ? `ব্রাউজারে ${host} খুলেছি।` : 'ব্রাউজারে খুলেছি।';
    }
    case 'list_folder': {
      const lines = text.split('\n').filter((l) => l.trim() !== '');
      const head = /^(.*) \((\d+) items\)$/.exec(lines[0] ?? '');
      if (!head) break;
      const folder = baseName(head[1]);
      const count = Number(head[2]);
      if (count === 0) return `${folder} ফোল্ডারটা খালি।`;
      const paths = lines.slice(1).map((l) => l.split('\t')[0]);
      return `${folder} ফোল্ডারে ${bn(String(count))}টা জিনিস আছে। সবচেয়ে নতুন: ${namesList(paths, count)}।`;
    }
    case 'search_files': {
      if ((m = /^nothing found for '(.*)'$/s.exec(text))) return `"${m[1]}" নামে কিছু পাইনি।`;
      const paths = text
        .split('\n')
        .filter((l) => l.includes('\t'))
        .map((l) => l.split('\t')[0]);
      if (paths.length === 0) break;
      return `${bn(String(paths.length))}টা পেয়েছি: ${namesList(paths, paths.length)}। প্রথমটা আছে ${paths[0]}-এ।`;
    }
    case 'screenshot':
      return SCREENSHOT_TAKEN;
    case 'camera_look':
      if (text === PICTURE_FOLLOWS) return CAMERA_TAKEN;
      break;
    case 'system_info':
      return systemSentence(text) ?? doneWith(actionLabel(name, args));
    case 'list_windows': {
      const apps = [...new Set(text.split('\n').map((l) => l.split('\t')[0].trim()))].filter(
        Boolean,
      );
      return apps.length === 0
        ? 'কোনো অ্যাপের উইন্ডো খোলা নেই।'
        : `খোলা আছে: ${namesList(apps, apps.length)}।`;
    }
    case 'close_app':
      if ((m = /^asked (\d+) window/.exec(text))) {
        return `${bn(m[1])}টা উইন্ডো বন্ধ করতে বলেছি; কিছু সেভ করার থাকলে অ্যাপটা জিজ্ঞেস করবে।`;
      }
      break;
    case 'media_control': {
      const action = /^(\w+) done$/.exec(text)?.[1];
      if (action && MEDIA_DONE[action]) return MEDIA_DONE[action];
      break;
    }
    case 'power':
      if (POWER_DONE[text]) return POWER_DONE[text];
      if ((m = /^restarting in (\d+) seconds/.exec(text))) return restartIn(m[1]);
      if ((m = /^shutting down in (\d+) seconds/.exec(text))) return shutdownIn(m[1]);
      break;
    case 'write_text_file':
      if ((m = /^saved (.+)$/s.exec(text))) return `সেভ করেছি: ${m[1]}`;
      break;
    case 'read_text_file':
      return `ফাইলটা পড়েছি (${bn(String(output.length))} অক্ষর)। শুরুটা: ${cut(text.split('\n')[0] ?? '', 120)}`;
    case 'type_text':
      if (text === 'typed') return 'টাইপ করেছি।';
      break;
    case 'press_keys':
      if ((m = /^pressed (.+)$/s.exec(text))) return `${m[1]} চেপেছি।`;
      break;
    case 'code_task':
      if ((m = /^started id (\d+)/.exec(text))) {
        return `Claude Code-কে কাজটা দিয়েছি (আইডি ${m[1]})। শেষ হলে জানাব।`;
      }
      break;
    case 'content_save_brand':
      if ((m = /^Created brand "(.+?)"/s.exec(text))) {
        return `"${m[1]}" নামে নতুন ব্র্যান্ড বানিয়েছি। বাকি তথ্য কনটেন্ট পাতায় দিন।`;
      }
      if ((m = /^Updated brand "(.+?)"/s.exec(text))) return `"${m[1]}" ব্র্যান্ডটা আপডেট করেছি।`;
      break;
    case 'business_inbox': {
      if (text === NO_INBOX_ITEMS) return EMPTY_INBOX;
      const items = text.split('\n').filter((l) => l.startsWith('- ['));
      const top = /^- \[([^\]]*)\] (.*?) \(/.exec(items[0] ?? '');
      if (!top) break;
      const score = top[1] === '?' ? '' : ` (স্কোর ${bn(top[1])})`;
      return `ইনবক্সে ${bn(String(items.length))}টা লিড আছে। সবার উপরে: ${top[2]}${score}। সবগুলো "ব্যবসা" পাতায় দেখুন।`;
    }
  }
  // A result already in Bangla (the manager's answer, an automation's reply) is the owner's.
  if (BENGALI.test(text)) return cut(text, 600);
  return doneWith(actionLabel(name, args));
}

function sentence(r: Result): string {
  if (r.output === USER_SAID_NO) return SAID_NO;
  if (r.output.startsWith(FAILED)) return failureSentence(r.output.slice(FAILED.length).trim());
  return okSentence(r);
}

/** The Bangla sentences for the tool results that end the request. */
export function resultsSentence(messages: Json[]): string {
  return trailingResults(messages).map(sentence).join(' ');
}
