// The Bangla label that names a tool call to the owner: in the approval dialog, on the
// console's action line and in the activity log.
import {
  argChoice,
  argsObject,
  argText,
  argTrimmed,
  firstChars,
  trimArg,
  valueText,
} from '../../pc/args';

const MEDIA_LABELS: Readonly<Record<string, string>> = {
  volume_up: 'ভলিউম বাড়াচ্ছি',
  volume_down: 'ভলিউম কমাচ্ছি',
  mute: 'শব্দ বন্ধ/চালু',
  play_pause: 'চালু/থামানো',
  next: 'পরেরটা',
  previous: 'আগেরটা',
};
const MEDIA_FALLBACK = 'মিডিয়া';

const POWER_LABELS: Readonly<Record<string, string>> = {
  lock: 'পিসি লক করছি',
  sleep: 'পিসি স্লিপে পাঠাব',
  restart: 'পিসি রিস্টার্ট করব (৩০ সেকেন্ড পরে)',
  shutdown: 'পিসি বন্ধ করব (৩০ সেকেন্ড পরে)',
  cancel: 'রিস্টার্ট/বন্ধ বাতিল করছি',
};
const POWER_FALLBACK = 'পাওয়ার';

const WORK_FOLDER = 'Documents\\Orvo Work';
const ALL_CHANNELS = 'সব যুক্ত চ্যানেলে';
const UNKNOWN_TOOL = 'অজানা কাজ: ';

const own = (table: Readonly<Record<string, string>>, key: string): string | undefined =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

/** A coordinate for display: rounded when it reads as a number, else as given. */
function coordinate(v: string): string {
  const n = Number(v.trim());
  return v.trim() !== '' && Number.isFinite(n) ? String(Math.round(n)) : v;
}

function platformsText(v: unknown): string {
  const list = Array.isArray(v) ? v.map(valueText) : [valueText(v)];
  const names = list.filter((p) => p.trim() !== '');
  return names.length > 0 ? names.join(', ') : ALL_CHANNELS;
}

/** The automation input, when it has any member, as compact JSON. */
function automationInput(v: unknown): string {
  let input = v;
  if (typeof input === 'string') {
    // The live session passes object arguments as JSON text.
    try {
      input = JSON.parse(input);
    } catch {
      return '';
    }
  }
  const obj = argsObject(input);
  return Object.keys(obj).length > 0 ? valueText(obj) : '';
}

const withSuffix = (prefix: string, value: string): string => (value ? prefix + value : '');

/** The label of one tool call; never throws, whatever the arguments look like. */
export function actionLabel(name: string, args: unknown): string {
  const a = (key: string): string => argText(args, key);
  // What the host reads for a PC tool's text argument: the label names what will run.
  const h = (key: string): string => argTrimmed(args, key);
  const choice = (key: string): string => argChoice(args, key);
  switch (name) {
    case 'open':
      return 'খুলছি: ' + h('target');
    case 'open_url':
      return 'ব্রাউজারে খুলছি: ' + h('url');
    case 'search_files':
      return 'ফাইল খুঁজছি: ' + h('query');
    case 'list_folder':
      return 'ফোল্ডার দেখছি: ' + h('path');
    case 'read_text_file':
      return 'ফাইল পড়ছি: ' + h('path');
    case 'write_text_file':
      return 'এই ফাইলে লিখব (আগের লেখা থাকলে মুছে যাবে): ' + h('path');
    case 'type_text':
      return 'টাইপ করব: ' + firstChars(h('text'), 60);
    case 'press_keys':
      return 'এই বোতাম চাপব: ' + h('keys');
    case 'media_control':
      return own(MEDIA_LABELS, choice('action')) ?? MEDIA_FALLBACK;
    case 'screenshot':
      return 'স্ক্রিন দেখছি';
    case 'click': {
      const obj = argsObject(args);
      const x = a('x');
      const y = a('y');
      let label =
        'এখানে ' +
        (obj.double === true ? 'ডাবল-' : '') +
        (choice('button') === 'right' ? 'রাইট-' : '') +
        'ক্লিক করব';
      if (x !== '' && y !== '') label += `: (${coordinate(x)}, ${coordinate(y)})`;
      if (a('label') !== '') label += ` — ‘${a('label')}’`;
      return label;
    }
    case 'scroll':
      return choice('direction') === 'up' ? 'উপরে স্ক্রল করছি' : 'নিচে স্ক্রল করছি';
    case 'focus_window':
      return 'সামনে আনছি: ' + h('name');
    case 'code_task': {
      const push = argsObject(args).allow_push === true;
      const folder = h('folder') || WORK_FOLDER;
      return (
        (push ? 'Claude Code দিয়ে কাজ করে push করব' : 'Claude Code দিয়ে কাজটা করাব') +
        ` (${folder}):\n` +
        firstChars(h('task'), 300)
      );
    }
    case 'code_task_status':
      return 'কোডের কাজের অবস্থা দেখছি';
    case 'code_preview':
      return 'প্রিভিউ চালু করছি: ' + h('folder');
    case 'screen_task':
      return 'স্ক্রিনে কাজ করছি: ' + a('task');
    case 'ask_manager':
      return 'ম্যানেজারকে জিজ্ঞেস করছি';
    case 'camera_look':
      return 'ক্যামেরা দিয়ে দেখছি';
    case 'system_info':
      return 'পিসির অবস্থা দেখছি';
    case 'list_windows':
      return 'খোলা অ্যাপ দেখছি';
    case 'close_app':
      return 'বন্ধ করব: ' + h('name');
    case 'power':
      return own(POWER_LABELS, choice('action')) ?? POWER_FALLBACK;
    case 'whatsapp_send':
      return trimArg(a('text')) !== ''
        ? `WhatsApp-এ পাঠাচ্ছি (${a('to')}): ` + firstChars(a('text'), 60)
        : 'WhatsApp-এ চ্যাট খুলছি: ' + a('to');
    case 'run_command':
      return 'এই কমান্ড চালাব:\n' + h('command');
    case 'content_list':
      return 'কনটেন্ট ব্র্যান্ডগুলো দেখছি';
    case 'business_inbox':
      return 'নতুন লিড দেখছি';
    case 'content_save_brand':
      return 'ব্র্যান্ড সেভ করছি: ' + a('name');
    case 'content_learn':
      return 'কোন ভিডিও ভালো চলছে দেখছি' + withSuffix(': ', a('brand'));
    case 'content_make_ideas':
      return 'ভিডিও আইডিয়া বানাচ্ছি: ' + a('brand');
    case 'content_make_video':
      return 'ভিডিও বানাচ্ছি: ' + a('brand') + withSuffix(' — ', a('topic'));
    case 'content_post_video':
      return (
        'ভিডিও পোস্ট করব: ' +
        a('brand') +
        withSuffix(' — ', a('topic')) +
        ` (${platformsText(argsObject(args).platforms)})`
      );
    case 'content_approvals':
      return 'অনুমোদনের অপেক্ষার ভিডিও দেখছি';
    case 'content_approve': {
      const decision = a('decision') || 'approve';
      const id = a('id');
      if (decision === 'reject') return 'ভিডিওটা বাদ দেব: ' + id;
      if (decision === 'redo') return 'ভিডিওটা আবার বানাব: ' + id;
      return a('when') === 'now'
        ? 'ভিডিওটা এখনই পোস্ট করব: ' + id
        : 'ভিডিওটা পরের পোস্টের সময়ে পোস্ট হবে: ' + id;
    }
    case 'run_automation':
      return (
        'অটোমেশন চালাব: ' + a('name') + withSuffix('\n', automationInput(argsObject(args).input))
      );
    default:
      return UNKNOWN_TOOL + name;
  }
}
