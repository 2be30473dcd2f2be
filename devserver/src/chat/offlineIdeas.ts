// The offline responder's answer to the content studio's idea prompt: as many ideas as its last
// line asks for, in the reply shape that line gives (dialog keys, voice-over flag), with topics
// from the brand's niche that are not in its "Do not repeat" list. Ideas then work without a model.
import { isRecord } from '../jwt';
import type { GatewayRequest, Json } from './gateway';

export const IDEA_PROMPT_START =
  'You are the head of content for a Bangladeshi multi-channel media team.';
const SHAPE_LINE = /^Reply with JSON only, no markdown: (\{.*\}) with exactly (\d+) ideas\.$/m;
const BRAND_LINE = /^Brand: (.*)\. Niche: (.*)\. Audience: (.*)\. Tone: (.*)\.$/m;
const RECENT_PREFIX = 'Do not repeat these recent topics: ';
const CAST_LINE = /^- (.+?): looks: /;
/** More than a prompt ever asks for; keeps a hostile request small. */
const MAX_IDEAS = 10;

const ANGLES = [
  'যে ৩টা ভুল সবাই করে',
  '৩০ সেকেন্ডে সহজ কৌশল',
  'নতুনদের জন্য প্রথম ধাপ',
  'কম খরচে সেরা উপায়',
  'সবচেয়ে বড় ভুল ধারণা',
  'আগে বনাম পরে',
  'এক দিনের চ্যালেঞ্জ',
  'দর্শকের প্রশ্নের উত্তর',
];

function systemText(req: GatewayRequest): string {
  const first = req.messages[0];
  return first?.role === 'system' && typeof first.content === 'string' ? first.content : '';
}

function recentTopics(text: string): Set<string> {
  const line = text.split('\n').find((l) => l.startsWith(RECENT_PREFIX));
  const topics = line ? line.slice(RECENT_PREFIX.length).split('; ') : [];
  return new Set(topics.map((t) => t.trim().toLowerCase()));
}

function castNames(text: string): string[] {
  return text
    .split('\n')
    .map((l) => CAST_LINE.exec(l)?.[1]?.trim() ?? '')
    .filter((n) => n !== '');
}

/** Topics from the niche, none of them in the recent list or repeated. */
function freshTopics(niche: string, recent: Set<string>, n: number): string[] {
  const topics: string[] = [];
  for (let i = 0; topics.length < n; i++) {
    const round = Math.floor(i / ANGLES.length);
    const topic = `${niche}: ${ANGLES[i % ANGLES.length]}${round > 0 ? ` (পর্ব ${round + 1})` : ''}`;
    if (!recent.has(topic.toLowerCase())) topics.push(topic);
  }
  return topics;
}

/** A copy of the shape's first scene, filled in for one line of the video. */
function scene(template: Json, i: number, topic: string, cast: string[]): Json {
  const s: Json = {};
  for (const key of Object.keys(template)) {
    if (key === 'seconds') s.seconds = 3 + (i % 3);
    else if (key === 'speaker') s.speaker = cast.length > 0 ? cast[i % cast.length] : 'narrator';
    else if (key === 'cast') s.cast = cast.filter((_, k) => k !== i % cast.length).slice(0, 4);
    else if (key === 'visual') s.visual = `Scene ${i + 1} about ${topic}, close-up, natural light`;
    else if (key === 'on_screen_text') s.on_screen_text = i === 0 ? topic : `ধাপ ${i}`;
    else if (key === 'voice') s.voice = i === 0 ? `জানেন কি? ${topic}` : `এটা হলো ধাপ ${i}।`;
    else if (key === 'sound') s.sound = i === 0 ? 'whoosh' : 'pop';
    else s[key] = template[key];
  }
  return s;
}

function idea(shape: Json, topic: string, niche: string, cast: string[]): Json {
  const template = Array.isArray(shape.scenes) && isRecord(shape.scenes[0]) ? shape.scenes[0] : {};
  const scenes = Array.from({ length: 6 }, (_, i) => scene(template, i, topic, cast));
  const out: Json = {};
  for (const key of Object.keys(shape)) {
    if (key === 'topic' || key === 'title') out[key] = topic;
    else if (key === 'hook') out.hook = `থামুন! ${topic}`;
    else if (key === 'script') out.script = scenes.map((s) => String(s.voice)).join(' ');
    else if (key === 'scenes') out.scenes = scenes;
    else if (key === 'caption') out.caption = `${topic} — শেষ পর্যন্ত দেখুন।`;
    else if (key === 'hashtags') out.hashtags = [niche.replace(/\s+/g, '_')];
    else if (key === 'why') out.why = 'অফলাইন মডেলের নমুনা আইডিয়া (আসল AI সার্ভার যুক্ত নেই)';
    else if (key === 'needs_from_owner') out.needs_from_owner = '';
    else out[key] = shape[key];
  }
  return out;
}

/** The reply text to an idea prompt, or null when the request is something else. */
export function offlineIdeas(req: GatewayRequest): string | null {
  const text = systemText(req);
  if (!text.startsWith(IDEA_PROMPT_START)) return null;
  const asked = SHAPE_LINE.exec(text);
  if (!asked) return null;
  let shapeReply: unknown;
  try {
    shapeReply = JSON.parse(asked[1]);
  } catch {
    return null;
  }
  const shape =
    isRecord(shapeReply) && Array.isArray(shapeReply.ideas) && isRecord(shapeReply.ideas[0])
      ? shapeReply.ideas[0]
      : null;
  if (!shape) return null;
  const n = Math.min(MAX_IDEAS, Number(asked[2]));
  const nicheText = BRAND_LINE.exec(text)?.[2]?.trim() ?? '';
  const niche = nicheText === '' || nicheText === '-' ? 'দৈনন্দিন জীবন' : nicheText;
  const cast = castNames(text);
  const ideas = freshTopics(niche, recentTopics(text), n).map((t) => idea(shape, t, niche, cast));
  return JSON.stringify({ ideas });
}
