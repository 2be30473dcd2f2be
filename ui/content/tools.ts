// The content tools as the chat model sees them, and the system text that teaches it to use
// them. Offered only in the owner's text chat; `business_inbox` belongs to the inbox module and
// takes its slot in the list the text chat builds.
import { declareTool, type JsonSchema, type ToolDeclaration } from '../pc/declarations';
import { PLATFORM_IDS } from './vocab';

const text = (description?: string): JsonSchema =>
  description === undefined ? { type: 'string' } : { type: 'string', description };

const choice = (values: readonly string[], description?: string): JsonSchema =>
  description === undefined
    ? { type: 'string', enum: values }
    : { type: 'string', enum: values, description };

const CHARACTER_SCHEMA: JsonSchema = {
  type: 'object',
  properties: {
    name: text(),
    look: text('how they look: age, face, hair, clothes, colours'),
    personality: text('how they talk and behave, favourite words'),
    picture_hint: text('start of their picture file names in Drive, e.g. mama'),
  },
  required: ['name'],
};

/** The `properties` of `content_save_brand`: every brand field the model may fill. */
export const BRAND_FIELD_SCHEMA: Readonly<Record<string, JsonSchema>> = {
  name: text('brand / channel name'),
  niche: text(),
  audience: text(),
  tone: text(),
  character: text("the channel's character / host, as the owner described it (keep all details)"),
  characters: {
    type: 'array',
    description:
      'recurring characters of a dialog / story channel (e.g. two people talking); send the full list',
    items: CHARACTER_SCHEMA,
  },
  mode: choice(
    ['human_touch', 'full_ai'],
    "human_touch = monetized channel with the owner's voice and real sounds; full_ai = fully AI-made",
  ),
  footage_source: choice(
    ['ai', 'drive', 'mixed'],
    "scene pictures: ai (default) = AI pictures; drive = only the owner's Drive footage; mixed = Drive footage first, AI for the rest",
  ),
  language: choice(['bn', 'en', 'bn+en']),
  drive_folder: text('Google Drive folder link'),
  hooks: text(),
  banned: text(),
  posts_per_day: { type: 'integer' },
  facebook: text('Facebook page link or name'),
  instagram: text(),
  tiktok: text(),
  youtube: text(),
};

/** The eight content tools in the order the text chat offers them (the inbox aside). */
export const CONTENT_TOOL_DECLARATIONS: readonly ToolDeclaration[] = [
  declareTool(
    'content_list',
    "List the owner's content brands (channels) with niche, mode, channels and how many video ideas each has.",
  ),
  declareTool(
    'content_save_brand',
    'Create a content brand or update an existing one (matched by name). Use it when the owner describes a channel, its niche, character, mode, Drive folder or channel links in conversation. Fill only what he said; for an update send only the fields that change.',
    BRAND_FIELD_SCHEMA,
    ['name'],
  ),
  declareTool(
    'content_make_ideas',
    'Make new video plans (topic, hook, scenes, caption) for one brand and save them for the owner to approve.',
    {
      brand: text('brand name'),
      count: { type: 'integer', description: '1-6, default 2' },
      format: choice(['short', 'long']),
    },
    ['brand'],
  ),
  declareTool(
    'content_make_video',
    'Render a video of one saved idea on the server (now: a preview with scenes, on-screen text and captions; later with footage and voice). Pick the idea by brand and topic words.',
    {
      brand: text(),
      topic: text("words from the idea's topic; empty = newest approved idea"),
    },
    ['brand'],
  ),
  declareTool(
    'content_post_video',
    "Post a rendered, ready video publicly to the brand's connected channels (Facebook, Instagram, YouTube, TikTok). Pick the video by brand and topic words (empty topic = newest ready video). Only when the owner asks to post.",
    {
      brand: text(),
      topic: text("words from the video's topic"),
      platforms: {
        type: 'array',
        description: 'omit = all connected channels',
        items: choice(PLATFORM_IDS),
      },
    },
    ['brand'],
  ),
  declareTool(
    'content_learn',
    'What the views taught: per brand the best video, what works and what does not, rules and next topics (learned weekly from the last 28 days). Use when the owner asks which videos do well. refresh=true learns again now (uses a little AI).',
    {
      brand: text('brand name; omit = all brands'),
      refresh: { type: 'boolean' },
    },
  ),
  declareTool(
    'content_approvals',
    "Videos the autopilot made that wait for the owner's yes: brand, topic, AI score, where they will post and the caption. Use when he asks what is waiting or wants to approve.",
  ),
  declareTool(
    'content_approve',
    "The owner's answer to a waiting video: approve (post now, or at the brand's next post time), redo (make it again) or reject. Pick the video by its short id from content_approvals, its number in that list, or topic words.",
    {
      id: text('short id, list number (1, 2 …) or topic words'),
      when: choice(
        ['now', 'next'],
        'approve only: now = post right away, next = at the next post time (default)',
      ),
      decision: choice(['approve', 'redo', 'reject'], 'default approve'),
    },
    ['id'],
  ),
];

const INSTRUCTION_LINES: readonly string[] = [
  'The owner runs several content brands (channels) through you. When he talks about a channel – its name, niche, audience, character, whether it is a monetized human-touch channel or full AI, its Drive folder or its Facebook/Instagram/TikTok/YouTube – save it with content_save_brand right away, then confirm in one sentence.',
  'If something important is missing (niche or mode), ask one short question. Never ask him to fill a form.',
  "Videos of full_ai brands get an AI voice-over; human_touch brands use the owner's own voice (no AI voice unless he asks for it).",
  "Scene pictures are made by AI by default (one per scene, in the brand's style; the host looks the same from the host's picture). Only a brand set to Drive footage (footage_source drive or mixed) uses the owner's own clips.",
  'Every brand\'s Google Drive folder is its asset library for a human touch (subfolders লোগো, ক্যারেক্টার, সাউন্ড, মিম, মিউজিক, কণ্ঠ, and ফুটেজ/ছবি for Drive footage; file names say what is in them, e.g. whoosh-fast.mp3, laugh-short.mp3, logo.png, host-smile.png); you pick the files for each video. If he says "ড্রাইভ যুক্ত করো", tell him to press "Google Drive যুক্ত করো" on the Content page (one login, read only) and to save the brand\'s Drive folder link.',
  "A dialog or story channel can have recurring characters (content_save_brand `characters`: name, look, personality, picture file name): every idea becomes a dialog, each line is read with that character's own AI voice (chosen in the brand editor from ElevenLabs / Cartesia / Gemini voices; the keys go in Settings → ভয়েস চাবি, never in chat), and their Drive pictures (ক্যারেক্টার folder, named after them: mama.png, mama-hasi.png) keep them looking the same. Never ask him to paste an API key into the chat.",
  'Autopilot: a brand can make and post videos by itself (Content studio → অটোপাইলট: বন্ধ / আমাকে জিজ্ঞেস করে / পুরো অটো). Videos waiting for him: content_approvals; his answer: content_approve (the app asks him before posting).',
];

/** Sent as one system message in the owner's text chat. */
export const CONTENT_INSTRUCTION = INSTRUCTION_LINES.join('\n');
