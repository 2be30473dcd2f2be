// The offline responder's answer to the content studio's idea prompt: as many ideas as its last
// line asks for, in the reply shape that line gives (dialog keys, voice-over flag), with topics
// from the brand's niche that are not in its "Do not repeat" list. Ideas then work without a model.
// Its lines follow the language the prompt asks for (Bangla with Bangla digits, or English); a
// picture prompt for AI-made scenes is English only, never English with Bangla words inside.
import { toBanglaDigits as bn } from '../../../ui/widgets/locale';
import { isRecord } from '../jwt';
import type { GatewayRequest, Json } from './gateway';

export const IDEA_PROMPT_START =
  'You are the head of content for a Bangladeshi multi-channel media team.';
const SHAPE_LINE = /^Reply with JSON only, no markdown: (\{.*\}) with exactly (\d+) ideas\.$/m;
const BRAND_LINE = /^Brand: (.*)\. Niche: (.*)\. Audience: (.*)\. Tone: (.*)\.$/m;
const RECENT_PREFIX = 'Do not repeat these recent topics: ';
const CAST_LINE = /^- (.+?): looks: /;
const LANGUAGE_LINE = /Language of everything the audience hears or reads: (.+?)\.$/m;
/** The prompt asks for English picture prompts when the pictures are made by AI. */
const ENGLISH_VISUAL = "write 'visual' in English";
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

/** What the stand-in writes, in the language the prompt asks for (Bangla with Bangla digits). */
interface Words {
  angles: readonly string[];
  part(n: number): string;
  defaultNiche: string;
  hook(topic: string): string;
  firstVoice(topic: string): string;
  stepText(i: number): string;
  stepVoice(i: number): string;
  caption(topic: string): string;
  footage(i: number, topic: string): string;
}

const BANGLA: Words = {
  angles: ANGLES,
  part: (n) => ` (পর্ব ${bn(String(n))})`,
  defaultNiche: 'দৈনন্দিন জীবন',
  hook: (t) => `থামুন! ${t}`,
  firstVoice: (t) => `জানেন কি? ${t}`,
  stepText: (i) => `ধাপ ${bn(String(i))}`,
  stepVoice: (i) => `এটা হলো ধাপ ${bn(String(i))}।`,
  caption: (t) => `${t} — শেষ পর্যন্ত দেখুন।`,
  footage: (i, t) => `দৃশ্য ${bn(String(i + 1))}: ${t} — কাছ থেকে তোলা ক্লিপ, স্বাভাবিক আলো`,
};

const ENGLISH: Words = {
  angles: [
    '3 mistakes everyone makes',
    'a 30-second trick',
    'first steps for beginners',
    'the best low-cost way',
    'the biggest myth',
    'before and after',
    'a one-day challenge',
    "answering a viewer's question",
  ],
  part: (n) => ` (part ${n})`,
  defaultNiche: 'everyday life',
  hook: (t) => `Stop! ${t}`,
  firstVoice: (t) => `Did you know? ${t}`,
  stepText: (i) => `Step ${i}`,
  stepVoice: (i) => `This is step ${i}.`,
  caption: (t) => `${t} — watch till the end.`,
  footage: (i, t) => `Scene ${i + 1}: ${t}, close-up clip, natural light`,
};

/** An AI picture prompt: English, and without the topic's own words mixed in. */
const picturePrompt = (i: number) =>
  `Scene ${i + 1}: close-up of the main subject in action, natural light, no text`;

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
function freshTopics(w: Words, niche: string, recent: Set<string>, n: number): string[] {
  const topics: string[] = [];
  for (let i = 0; topics.length < n; i++) {
    const round = Math.floor(i / w.angles.length);
    const topic = `${niche}: ${w.angles[i % w.angles.length]}${round > 0 ? w.part(round + 1) : ''}`;
    if (!recent.has(topic.toLowerCase())) topics.push(topic);
  }
  return topics;
}

/** A copy of the shape's first scene, filled in for one line of the video. */
interface Style {
  words: Words;
  /** AI-made pictures: 'visual' is an English picture prompt. */
  pictures: boolean;
}

function scene(template: Json, i: number, topic: string, cast: string[], st: Style): Json {
  const w = st.words;
  const s: Json = {};
  for (const key of Object.keys(template)) {
    if (key === 'seconds') s.seconds = 3 + (i % 3);
    else if (key === 'speaker') s.speaker = cast.length > 0 ? cast[i % cast.length] : 'narrator';
    else if (key === 'cast') s.cast = cast.filter((_, k) => k !== i % cast.length).slice(0, 4);
    else if (key === 'visual') s.visual = st.pictures ? picturePrompt(i) : w.footage(i, topic);
    else if (key === 'on_screen_text') s.on_screen_text = i === 0 ? topic : w.stepText(i);
    else if (key === 'voice') s.voice = i === 0 ? w.firstVoice(topic) : w.stepVoice(i);
    else if (key === 'sound') s.sound = i === 0 ? 'whoosh' : 'pop';
    else s[key] = template[key];
  }
  return s;
}

function idea(shape: Json, topic: string, niche: string, cast: string[], st: Style): Json {
  const template = Array.isArray(shape.scenes) && isRecord(shape.scenes[0]) ? shape.scenes[0] : {};
  const scenes = Array.from({ length: 6 }, (_, i) => scene(template, i, topic, cast, st));
  const out: Json = {};
  for (const key of Object.keys(shape)) {
    if (key === 'topic' || key === 'title') out[key] = topic;
    else if (key === 'hook') out.hook = st.words.hook(topic);
    else if (key === 'script') out.script = scenes.map((s) => String(s.voice)).join(' ');
    else if (key === 'scenes') out.scenes = scenes;
    else if (key === 'caption') out.caption = st.words.caption(topic);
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
  const words = LANGUAGE_LINE.exec(text)?.[1] === 'English' ? ENGLISH : BANGLA;
  const style: Style = { words, pictures: text.includes(ENGLISH_VISUAL) };
  const niche = nicheText === '' || nicheText === '-' ? words.defaultNiche : nicheText;
  const cast = castNames(text);
  const ideas = freshTopics(words, niche, recentTopics(text), n).map((t) =>
    idea(shape, t, niche, cast, style),
  );
  return JSON.stringify({ ideas });
}
