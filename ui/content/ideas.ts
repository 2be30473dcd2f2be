// Idea planning: the prompt that asks the chat model for complete video plans, the tolerant
// reader of its reply, and the loop that asks a few ideas at a time and saves each batch.
import type { ChatMessage } from '../backend/chat';
import { firstChars } from '../pc/args';
import { nextTopics, textList } from './summaries';
import { isRecord, numberOf, str, type Rec } from './values';

export type IdeaFormat = 'short' | 'long';

export interface Scene {
  seconds: number;
  visual: string;
  on_screen_text: string;
  voice: string;
  sound: string;
  speaker?: string;
  cast?: string[];
}

export interface Idea extends Rec {
  topic: string;
  hook: string;
  title: string;
  script: string;
  scenes: Scene[];
  caption: string;
  hashtags: string[];
  why: string;
  needs_from_owner: string;
  voiceover?: true;
}

const orDash = (v: unknown): string => str(v).trim() || '-';

// ---- the prompt ------------------------------------------------------------------------------

/** At most this many recent topics go into a prompt. */
export const RECENT_TOPICS_IN_PROMPT = 40;

interface CastMember {
  name: string;
  look: string;
  personality: string;
  voiced: boolean;
}

function castOf(brand: Rec): CastMember[] {
  const list = Array.isArray(brand.characters) ? brand.characters : [];
  return list
    .filter((c): c is Rec => isRecord(c) && str(c.name).trim() !== '')
    .map((c) => ({
      name: str(c.name).trim(),
      look: str(c.look),
      personality: str(c.personality),
      voiced: isRecord(c.voice) && str(c.voice.voice_id) !== '',
    }));
}

function languagePhrase(language: unknown): string {
  if (language === 'en') return 'English';
  if (language === 'bn+en')
    return 'Bangla with natural English words (as Bangladeshi creators speak)';
  return 'Bangla (Bengali script)';
}

function picturePhrase(source: unknown): string {
  if (source === 'drive') {
    return "In each scene's 'visual', name the kind of clip to use from the owner's Drive footage or to film (e.g. 'close-up of hands cutting onion'). List what the owner should film in needs_from_owner.";
  }
  return (
    "Each scene's picture is made by AI" +
    (source === 'mixed' ? " when the owner's Drive footage has nothing that fits" : '') +
    ": write 'visual' in English as a precise picture prompt (subject, action, setting, camera angle, light; one clear moment; no text in the picture). When the channel's host is in the scene, say so."
  );
}

function modeText(humanTouch: boolean, pictures: string): string {
  return humanTouch
    ? `This channel must be monetizable, so the video must feel human and original: the owner's own voice, real sound effects (whoosh on cuts, pop on text, laugh on jokes), short meme reactions, the host's picture and real edits from the brand's Google Drive library give it the human touch. ${pictures} Note in 'sound' where a sound effect or a meme reaction fits.`
    : `This channel is fully AI-made. ${pictures} needs_from_owner stays empty. Set "voiceover": true – an AI voice reads each scene's 'voice' line, so write it to be spoken naturally and short enough for the scene.`;
}

/** Zero to five lines of what the brand's real views taught; nothing without rules or topics. */
function insightsBlock(insights: unknown): string[] {
  if (!isRecord(insights)) return [];
  const rules = textList(insights.rules);
  const topics = nextTopics(insights.next_topics);
  if (rules.length === 0 && topics.length === 0) return [];
  const lines = ["Learned from this brand's real views in the last 4 weeks – follow it:"];
  const works = textList(insights.works);
  if (works.length > 0) lines.push(`What works: ${works.join('; ')}`);
  const avoid = textList(insights.avoid);
  if (avoid.length > 0) lines.push(`What does not work (avoid): ${avoid.join('; ')}`);
  if (rules.length > 0) {
    lines.push('Rules for new ideas: ' + rules.map((r, i) => `${i + 1}. ${r}`).join(' '));
  }
  if (topics.length > 0) {
    lines.push(
      'Suggested next topics (about 4 of 5 ideas should build on the proven ones, about 1 of 5 may test the new direction): ' +
        topics.map((t) => t.topic + (t.explore ? ' (new direction)' : '')).join('; '),
    );
  }
  return lines;
}

/** The reply shape as compact JSON: dialog keys and the voice-over flag only where they apply. */
function replyShape(dialog: boolean, voiceover: boolean): string {
  const scene: Rec = { seconds: 3 };
  if (dialog) {
    scene.speaker = '';
    scene.cast = [];
  }
  Object.assign(scene, { visual: '', on_screen_text: '', voice: '', sound: '' });
  const idea: Rec = {
    topic: '',
    hook: '',
    title: '',
    script: '',
    scenes: [scene],
    caption: '',
    hashtags: [''],
    why: '',
    needs_from_owner: '',
  };
  if (voiceover) idea.voiceover = true;
  return JSON.stringify({ ideas: [idea] });
}

/** The system and user messages that ask for `n` ideas of one brand. */
export function buildIdeaPrompt(
  brand: Rec,
  recent: readonly string[],
  n = 5,
  format: IdeaFormat = 'short',
): ChatMessage[] {
  const cast = castOf(brand);
  const dialog = cast.length > 0;
  // A brand without a stored mode has the record's default, the human-touch one.
  const mode = str(brand.mode) || 'human_touch';
  const fullAi = mode === 'full_ai';
  const humanTouch = mode === 'human_touch';
  const voiceover = fullAi || cast.some((c) => c.voiced);
  const long = format === 'long';
  const lines: string[] = [
    'You are the head of content for a Bangladeshi multi-channel media team. You plan viral, useful, platform-native videos.',
    `Brand: ${str(brand.name)}. Niche: ${orDash(brand.niche)}. Audience: ${orDash(brand.audience)}. Tone: ${orDash(brand.tone)}.`,
  ];
  const character = str(brand.character).trim();
  if (character !== '') {
    lines.push(
      `The channel's character / host (keep them consistent in every video): ${character}`,
    );
  }
  if (dialog) {
    lines.push(
      "Recurring characters (the same in every video; keep each one's look, way of talking and behaviour exactly):\n" +
        cast
          .map(
            (c) =>
              `- ${c.name}: looks: ${orDash(c.look)}; talks and behaves: ${orDash(c.personality)}`,
          )
          .join('\n'),
    );
    lines.push(
      "Write every video as a dialog between these characters (a narrator only where it really helps): each scene has a \"speaker\" (exactly one character name as written above, or \"narrator\") and its 'voice' is that speaker's line, in their own words and style, consistent with their description; \"cast\" lists the other characters seen in the scene (names as above). Short, natural lines like real people talking; the story and the jokes come from who they are. In 'visual' name the characters in the scene with their expression and action. 'script' is the whole dialog, each line starting with the speaker's name.",
    );
    if (voiceover && !fullAi) {
      lines.push(
        'Each character\'s lines are read by that character\'s own AI voice: set "voiceover": true and write every line to be spoken naturally and short enough for its scene.',
      );
    }
  }
  const hooks = str(brand.hooks).trim();
  if (hooks !== '') lines.push(`Hook styles that work for this brand: ${hooks}`);
  const banned = str(brand.banned).trim();
  if (banned !== '') lines.push(`Never use these topics or words: ${banned}`);
  lines.push(modeText(humanTouch, picturePhrase(brand.footage_source)));
  const formatPhrase = long
    ? 'a horizontal YouTube video of 6-10 minutes'
    : 'a vertical short video of 20-45 seconds for Reels, Shorts and TikTok';
  lines.push(
    `Each idea is ${formatPhrase}. Language of everything the audience hears or reads: ${languagePhrase(brand.language)}.`,
  );
  lines.push(
    long
      ? 'Break each long video into 12-25 scenes or segments with a pattern interrupt every 20-40 seconds; scene seconds add up to the video length.'
      : 'Break each short into 6-10 scenes of 2-5 seconds each (a new shot, angle or text every few seconds keeps people watching); scene seconds add up to the video length.',
  );
  lines.push(
    "The 'voice' of all scenes together is the full narration; 'script' repeats it as one text.",
  );
  lines.push(
    "Rules: the hook must stop the scroll in the first 1-2 seconds (curiosity, bold claim, problem, surprising visual). One clear idea per video. On-screen text short and readable. End with a reason to follow or comment. No copyrighted music names; describe sounds as effects (whoosh, pop, riser) or 'trending sound'. Respect YouTube/Meta/TikTok policies; nothing misleading or harmful.",
  );
  lines.push(...insightsBlock(brand.insights));
  const topics = recent.filter((t) => typeof t === 'string' && t.trim() !== '');
  if (topics.length > 0) {
    lines.push(
      `Do not repeat these recent topics: ${topics.slice(0, RECENT_TOPICS_IN_PROMPT).join('; ')}`,
    );
  }
  lines.push(
    `Reply with JSON only, no markdown: ${replyShape(dialog, voiceover)} with exactly ${n} ideas.`,
  );
  return [
    { role: 'system', content: lines.join('\n') },
    { role: 'user', content: `${n}টা নতুন ভিডিও আইডিয়া দাও।` },
  ];
}

// ---- the reply -------------------------------------------------------------------------------

const SPEAKER_CHARS = 60;
const MAX_CAST = 4;
const DEFAULT_SCENE_SECONDS = 3;

function readJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false };
  }
}

/**
 * The complete top-level objects of the first list in the text, for replies that are not one
 * JSON document (cut off by the token limit, text between objects). Iterative, so no reply can
 * exhaust the stack.
 */
function scanObjects(text: string): unknown[] {
  const open = text.indexOf('[');
  if (open < 0) return [];
  const found: unknown[] = [];
  let inString = false;
  let escaped = false;
  let depth = 0;
  let start = -1;
  for (let i = open + 1; i < text.length; i++) {
    const ch = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (ch === '\\') escaped = true;
      else if (ch === '"') inString = false;
      continue;
    }
    if (ch === '"') inString = true;
    else if (ch === '{') {
      if (depth === 0) start = i;
      depth++;
    } else if (ch === '}') {
      if (depth === 0) continue;
      depth--;
      if (depth === 0) {
        const r = readJson(text.slice(start, i + 1));
        if (r.ok) found.push(r.value);
      }
    } else if (ch === ']' && depth === 0) break;
  }
  return found;
}

function rawIdeas(text: string): unknown[] {
  const first = text.indexOf('{');
  const last = text.lastIndexOf('}');
  if (first >= 0 && last > first) {
    const r = readJson(text.slice(first, last + 1));
    if (r.ok) return isRecord(r.value) && Array.isArray(r.value.ideas) ? r.value.ideas : [];
  }
  return scanObjects(text);
}

const itemText = (v: unknown): string =>
  typeof v === 'string' ? v.trim() : typeof v === 'number' && Number.isFinite(v) ? String(v) : '';

function sceneSeconds(v: unknown): number {
  const n = numberOf(v);
  return Number.isFinite(n) && n > 0 ? n : DEFAULT_SCENE_SECONDS;
}

function normaliseScene(raw: Rec): Scene {
  const scene: Scene = {
    seconds: sceneSeconds(raw.seconds),
    visual: str(raw.visual),
    on_screen_text: str(raw.on_screen_text),
    voice: str(raw.voice),
    sound: str(raw.sound),
  };
  const speaker = str(raw.speaker).trim();
  if (speaker !== '') scene.speaker = firstChars(speaker, SPEAKER_CHARS);
  if (Array.isArray(raw.cast)) {
    const cast = raw.cast
      .map(itemText)
      .filter((c) => c !== '')
      .slice(0, MAX_CAST);
    if (cast.length > 0) scene.cast = cast;
  }
  return scene;
}

function normaliseIdea(raw: Rec): Idea {
  const topic = str(raw.topic).trim();
  const idea: Idea = {
    topic,
    hook: str(raw.hook).trim(),
    title: str(raw.title).trim() || topic,
    script: str(raw.script).trim(),
    scenes: Array.isArray(raw.scenes) ? raw.scenes.filter(isRecord).map(normaliseScene) : [],
    caption: str(raw.caption),
    hashtags: Array.isArray(raw.hashtags) ? raw.hashtags.map(itemText).filter((h) => h !== '') : [],
    why: str(raw.why),
    needs_from_owner: str(raw.needs_from_owner),
  };
  if (raw.voiceover === true) idea.voiceover = true;
  return idea;
}

/** The usable ideas of a model reply; an unreadable reply gives none. Never throws. */
export function parseIdeas(text: unknown): Idea[] {
  if (typeof text !== 'string') return [];
  return rawIdeas(text)
    .filter((r): r is Rec => isRecord(r) && str(r.topic).trim() !== '')
    .map(normaliseIdea);
}

// ---- the loop --------------------------------------------------------------------------------

/** What the idea loop needs of the API client. */
export interface IdeaApi {
  chat(
    messages: ChatMessage[],
    options: { model: 'orvo-fast'; maxTokens: number },
  ): Promise<{ text: string }>;
  addVideos(brandId: string, format: string, ideas: readonly Idea[]): Promise<void>;
}

export const IDEA_MAX_TOKENS = 4096;

export interface IdeaLoopOptions {
  brand: Rec;
  /** Topics already made, newest first; each prompt lists them after this run's own. */
  recent: readonly string[];
  total: number;
  perRequest: number;
  format: IdeaFormat;
  /**
   * Where this run's topics go in the next prompt's list: the chat tool lists them oldest
   * first ahead of the recent ones, the studio puts each new batch in front.
   */
  newTopics: 'oldest-first' | 'newest-batch-first';
  /** Before each request: ideas saved so far and the number asked for. */
  onProgress?(saved: number, total: number): void;
  /** After a batch was saved. */
  onSaved?(ideas: readonly Idea[]): void | Promise<void>;
}

/**
 * Asks for ideas a few at a time, strictly one request after another so each prompt sees the
 * topics made before it, and saves every batch at once: a failure later keeps what was saved.
 */
export async function runIdeaLoop(api: IdeaApi, o: IdeaLoopOptions): Promise<Idea[]> {
  const brandId = str(o.brand.id);
  const made: Idea[] = [];
  let topics: string[] = [];
  for (let remaining = o.total; remaining > 0; remaining -= o.perRequest) {
    o.onProgress?.(made.length, o.total);
    const n = Math.min(o.perRequest, remaining);
    const prompt = buildIdeaPrompt(o.brand, [...topics, ...o.recent], n, o.format);
    const reply = await api.chat(prompt, { model: 'orvo-fast', maxTokens: IDEA_MAX_TOKENS });
    const ideas = parseIdeas(reply.text);
    if (ideas.length === 0) continue;
    await api.addVideos(brandId, o.format, ideas);
    made.push(...ideas);
    const batch = ideas.map((i) => i.topic);
    topics = o.newTopics === 'oldest-first' ? [...topics, ...batch] : [...batch, ...topics];
    await o.onSaved?.(ideas);
  }
  return made;
}

/** The chat tool's count: 2 unless given, whole ideas only, 1 to 6. */
export function ideaCount(v: unknown): number {
  const n = numberOf(v);
  if (Number.isNaN(n) || n === 0) return 2;
  // A fraction would otherwise reach the prompt as "exactly 0.5 ideas".
  return Math.min(6, Math.max(1, Math.trunc(n)));
}

export const STUDIO_IDEA_CHOICES: readonly number[] = [3, 5, 10];
export const STUDIO_DEFAULT_IDEAS = 3;
export const STUDIO_NO_IDEAS = 'AI ঠিকমতো উত্তর দেয়নি। আবার চাপুন।';

export const studioProgress = (saved: number, total: number): string =>
  `AI আইডিয়া বানাচ্ছে… ${saved}/${total}`;

export interface StudioIdeaOptions {
  brand: Rec;
  /** The video list on screen (the brand's newest), newest first. */
  videos: readonly Rec[];
  count: number;
  format: IdeaFormat;
  onProgress(text: string): void;
  /** Reloads the list on screen after a batch was saved. */
  onSaved?(): void | Promise<void>;
}

/** The studio panel's run: its end text, or an error when nothing was saved. */
export async function studioIdeas(api: IdeaApi, o: StudioIdeaOptions): Promise<string> {
  const made = await runIdeaLoop(api, {
    brand: o.brand,
    recent: o.videos.map((v) => str(v.topic)),
    total: o.count,
    perRequest: o.format === 'long' ? 1 : 2,
    format: o.format,
    newTopics: 'newest-batch-first',
    onProgress: (saved, total) => o.onProgress(studioProgress(saved, total)),
    onSaved: () => o.onSaved?.(),
  });
  if (made.length === 0) throw new Error(STUDIO_NO_IDEAS);
  return `${made.length}টা নতুন আইডিয়া ✓`;
}
