// The integrations page's cards as data: categories, cards in display order, their fields,
// steps, notes and search words. Console addresses are configuration (consoles.ts).
import { CONSOLE_URLS } from './consoles';

export type CategoryId = 'ai' | 'voice' | 'social' | 'drive' | 'webhook' | 'video';

export interface Category {
  id: CategoryId;
  title: string;
  subtitle: string;
}

export const CATEGORIES: readonly Category[] = [
  { id: 'ai', title: 'AI মডেল', subtitle: 'Orvo-এর মাথা: কথা, লেখা, ছবি' },
  { id: 'voice', title: 'ভয়েস', subtitle: 'ভিডিওর AI কণ্ঠ আর চরিত্রের গলা' },
  {
    id: 'social',
    title: 'সোশ্যাল চ্যানেলের অ্যাপ',
    subtitle: 'একবার অ্যাপ বসালে প্রতিটা ব্র্যান্ডের পেজ / চ্যানেল যুক্ত করা যায়',
  },
  { id: 'drive', title: 'Google Drive', subtitle: 'ব্র্যান্ডের লোগো, ছবি, ফুটেজ, মিউজিক' },
  { id: 'webhook', title: 'ওয়েবহুক ও n8n', subtitle: 'n8n-এর কাজ চালানো আর লিড আনা' },
  { id: 'video', title: 'ভিডিও (শীঘ্রই)', subtitle: 'AI দিয়ে আসল ভিডিও ক্লিপ' },
];

export interface KeyField {
  id: string;
  label: string;
  hint: string;
}

export interface IntegrationCard {
  id: string;
  category: CategoryId;
  /** The name the backend keeps the card's keys under; none for cards without keys. */
  provider: string | null;
  name: string;
  mark: string;
  accent: string;
  use: string;
  fields: readonly KeyField[];
  steps: readonly string[];
  console: string;
  redirect: boolean;
  note: string;
  keywords: string;
  notUsedYet?: boolean;
}

const API_KEY: readonly KeyField[] = [
  { id: 'api_key', label: 'API key', hint: 'চাবিটা এখানে পেস্ট করুন' },
];

const SUBSCRIPTION_NOTE =
  'ChatGPT Plus / Go বা Gemini অ্যাপের সাবস্ক্রিপশন API চাবি নয়: API আলাদা, ব্যবহার অনুযায়ী আলাদা বিল হয়।';

const SIGN_IN = 'ডেভেলপার কনসোলে লগইন করুন (নিচের বোতাম)।';

export const CARDS: readonly IntegrationCard[] = [
  {
    id: 'gemini',
    category: 'ai',
    provider: 'gemini',
    name: 'Gemini / Google AI',
    mark: 'G',
    accent: '#4f8cff',
    use: 'Orvo-এর কথা, লাইভ কথোপকথন, ভিডিওর আইডিয়া আর AI ছবি',
    fields: API_KEY,
    steps: [
      SIGN_IN,
      '"Get API key" → "Create API key" চাপুন।',
      'চাবিটা কপি করে এখানে পেস্ট করুন।',
      'একই Google প্রজেক্টে বিলিং চালু রাখুন, নইলে দিনের ফ্রি সীমায় থেমে যাবে।',
    ],
    console: CONSOLE_URLS.gemini,
    redirect: false,
    note: SUBSCRIPTION_NOTE + ' Gemini অ্যাপের Google One / AI Pro প্ল্যান দিয়ে API চলে না।',
    keywords: 'gemini google ai studio জেমিনি গুগল চ্যাট লাইভ ছবি',
  },
  {
    id: 'anthropic',
    category: 'ai',
    provider: 'anthropic',
    name: 'Claude (Anthropic)',
    mark: 'C',
    accent: '#d97757',
    use: 'চাবি থাকলে চ্যাট আর পিসির কাজের মাথা হয় Claude (Gemini-র জায়গায়)',
    fields: API_KEY,
    steps: [
      SIGN_IN,
      'অ্যাকাউন্ট খুলুন, Settings → Billing-এ কিছু ক্রেডিট কিনুন।',
      'API Keys-এ নতুন চাবি বানান।',
      'চাবিটা এখানে পেস্ট করুন।',
    ],
    console: CONSOLE_URLS.anthropic,
    redirect: false,
    note: 'Claude Pro / Max সাবস্ক্রিপশন API চাবি নয়: API আলাদা বিল হয়, কেনা ক্রেডিট দিয়ে চলে।',
    keywords: 'claude anthropic ক্লড চ্যাট মাথা',
  },
  {
    id: 'openai',
    category: 'ai',
    provider: 'openai',
    name: 'ChatGPT (OpenAI)',
    mark: 'O',
    accent: '#10a37f',
    use: 'এখন শুধু রাখা থাকে, পরে OpenAI-এর মডেল চালাতে',
    fields: API_KEY,
    steps: [
      'API প্ল্যাটফর্মে লগইন করুন (চ্যাটের সাইট নয়; নিচের বোতাম)।',
      'Settings → Billing-এ ক্রেডিট যোগ করুন।',
      'নতুন secret key বানান।',
      'চাবিটা এখানে পেস্ট করুন।',
    ],
    console: CONSOLE_URLS.openai,
    redirect: false,
    note: SUBSCRIPTION_NOTE,
    keywords: 'openai chatgpt gpt ওপেনএআই চ্যাটজিপিটি',
  },
  {
    id: 'elevenlabs',
    category: 'voice',
    provider: 'elevenlabs',
    name: 'ElevenLabs',
    mark: 'XI',
    accent: '#f0f0f0',
    use: 'ভিডিওর সবচেয়ে স্বাভাবিক AI কণ্ঠ, চরিত্রের আলাদা গলা',
    fields: API_KEY,
    steps: [SIGN_IN, 'Profile → API Keys-এ নাম দিয়ে একটা চাবি বানান।', 'চাবিটা এখানে পেস্ট করুন।'],
    console: CONSOLE_URLS.elevenlabs,
    redirect: false,
    note: 'অক্ষর অনুযায়ী খরচ; ফ্রি প্ল্যানে মাসে অল্প অক্ষর।',
    keywords: 'elevenlabs eleven voice কণ্ঠ ভয়েস',
  },
  {
    id: 'cartesia',
    category: 'voice',
    provider: 'cartesia',
    name: 'Cartesia',
    mark: 'Ca',
    accent: '#8b7cff',
    use: 'সস্তা, দ্রুত AI কণ্ঠ (বাংলাও পারে)',
    fields: API_KEY,
    steps: [SIGN_IN, 'API Keys → New key চাপুন।', 'চাবিটা এখানে পেস্ট করুন।'],
    console: CONSOLE_URLS.cartesia,
    redirect: false,
    note: '',
    keywords: 'cartesia sonic voice কণ্ঠ ভয়েস',
  },
  {
    id: 'meta',
    category: 'social',
    provider: 'meta',
    name: 'Meta (Facebook + Instagram)',
    mark: 'f',
    accent: '#1877f2',
    use: 'ব্র্যান্ডের Facebook পেজ আর Instagram-এ ভিডিও পোস্ট',
    fields: [
      { id: 'app_id', label: 'App ID', hint: 'শুধু সংখ্যা' },
      { id: 'app_secret', label: 'App Secret', hint: '৩২ অক্ষরের গোপন চাবি' },
    ],
    steps: [
      SIGN_IN,
      'একটা Business অ্যাপ বানান।',
      'Facebook Login আর Instagram Graph API যোগ করুন।',
      'অ্যাপের Basic settings থেকে App ID আর App Secret কপি করুন।',
      'Facebook Login → Settings-এ নিচের Redirect URI বসান।',
    ],
    console: CONSOLE_URLS.meta,
    redirect: true,
    note: 'অ্যাপ রিভিউ পাস না করা পর্যন্ত শুধু আপনার নিজের পেজে কাজ করে।',
    keywords: 'meta facebook instagram ফেসবুক ইনস্টাগ্রাম পেজ রিলস',
  },
  {
    id: 'google_oauth',
    category: 'social',
    provider: 'google_oauth',
    name: 'Google (YouTube + Drive)',
    mark: 'YT',
    accent: '#ff3d3d',
    use: 'YouTube-এ ভিডিও আপলোড আর Google Drive থেকে ফাইল পড়া',
    fields: [
      { id: 'client_id', label: 'Client ID', hint: '1234…apps.googleusercontent.com' },
      { id: 'client_secret', label: 'Client Secret', hint: 'GOCSPX-…' },
    ],
    steps: [
      SIGN_IN,
      'একটা প্রজেক্ট বানান।',
      'YouTube Data API v3 আর Google Drive API চালু করুন।',
      'Web application ধরনের OAuth client ID বানান।',
      'Authorised redirect URIs-এ নিচের Redirect URI বসান, তারপর Client ID আর Secret কপি করুন।',
    ],
    console: CONSOLE_URLS.google_oauth,
    redirect: true,
    note: 'Google-এর যাচাই (audit) না হওয়া পর্যন্ত YouTube-এ ভিডিও private থাকে।',
    keywords: 'google youtube drive ইউটিউব গুগল ড্রাইভ oauth',
  },
  {
    id: 'tiktok',
    category: 'social',
    provider: 'tiktok',
    name: 'TikTok',
    mark: 'Tk',
    accent: '#25f4ee',
    use: 'ব্র্যান্ডের TikTok-এ ভিডিও পাঠানো',
    fields: [
      { id: 'client_key', label: 'Client key', hint: 'aw…' },
      { id: 'client_secret', label: 'Client secret', hint: 'গোপন চাবি' },
    ],
    steps: [
      SIGN_IN,
      'একটা অ্যাপ যুক্ত করুন।',
      'Login Kit আর Content Posting API যোগ করুন।',
      'নিচের Redirect URI বসান।',
      'Client key আর Client secret কপি করুন।',
    ],
    console: CONSOLE_URLS.tiktok,
    redirect: true,
    note: 'TikTok-এর যাচাই না হওয়া পর্যন্ত ভিডিও TikTok-এর ইনবক্সে যায়, আপনি সেখান থেকে পোস্ট করবেন।',
    keywords: 'tiktok টিকটক',
  },
  {
    id: 'drive',
    category: 'drive',
    provider: null,
    name: 'Google Drive',
    mark: 'D',
    accent: '#34a853',
    use: 'ব্র্যান্ডের ফোল্ডার থেকে লোগো, চরিত্রের ছবি, সাউন্ড, মিম, ফুটেজ নেওয়া (শুধু দেখার অনুমতি)',
    fields: [],
    steps: [],
    console: '',
    redirect: false,
    note: '',
    keywords: 'google drive ড্রাইভ ফুটেজ লোগো ফোল্ডার',
  },
  {
    id: 'n8n',
    category: 'webhook',
    provider: null,
    name: 'n8n ওয়ার্কফ্লো',
    mark: 'n8n',
    accent: '#ea4b71',
    use: 'n8n-এর workflow নাম দিয়ে রাখুন, Orvo-কে বললেই অনুমতি নিয়ে চালাবে',
    fields: [],
    steps: [],
    console: '',
    redirect: false,
    note: '',
    keywords: 'n8n webhook workflow অটোমেশন ওয়েবহুক রিপোর্ট',
  },
  {
    id: 'lead_webhook',
    category: 'webhook',
    provider: null,
    name: 'লিড ওয়েবহুক (ব্যবসার ইনবক্স)',
    mark: 'in',
    accent: '#f5b942',
    use: 'ওয়েবসাইটের ফর্ম, OrvoShop সাইনআপ বা n8n থেকে নতুন লিড ব্যবসা ডেস্কে আসে, AI নম্বর দেয়',
    fields: [],
    steps: [],
    console: '',
    redirect: false,
    note: 'চাবি (x-inbox-key) সার্ভারে নিজে তৈরি হয়ে n8n-এ রাখা আছে; এখানে কিছু বসাতে হবে না।',
    keywords: 'lead webhook inbox লিড ইনবক্স ওয়েবসাইট ফর্ম',
  },
  {
    id: 'higgsfield',
    category: 'video',
    provider: 'higgsfield',
    name: 'Higgsfield',
    mark: 'H',
    accent: '#b6ff3b',
    use: 'পরে: AI দিয়ে আসল ভিডিও ক্লিপ (এখন শুধু চাবি রাখা থাকে)',
    fields: API_KEY,
    steps: [SIGN_IN, 'Settings → API keys-এ চাবি বানান।', 'চাবিটা এখানে পেস্ট করুন।'],
    console: CONSOLE_URLS.higgsfield,
    redirect: false,
    note: 'এখনো কোনো কাজে লাগে না, খরচও হয় না।',
    keywords: 'higgsfield video ভিডিও ক্লিপ',
    notUsedYet: true,
  },
];

export const cardById = (id: string): IntegrationCard | undefined => CARDS.find((c) => c.id === id);
