// Which department an automation belongs to, from the words of its name and description.
import type { DeptId } from './tables';

// Letters, marks (Bangla vowel signs) and digits make up a word.
const WORD_CHAR = '[\\p{L}\\p{M}\\p{N}_]';
/** A word ending in `stem` or `stem` + "s"; the plain search first keeps long lists fast. */
const endsWord = (stem: string): Matcher => {
  const re = new RegExp(`${stem}s?(?!${WORD_CHAR})`, 'u');
  return (text) => text.includes(stem) && re.test(text);
};
const wholeWord = (word: string): Matcher => {
  const re = new RegExp(`(?<!${WORD_CHAR})${word}(?!${WORD_CHAR})`, 'u');
  return (text) => text.includes(word) && re.test(text);
};

type Matcher = (text: string) => boolean;
type Term = string | Matcher;

/** First match wins; plain terms match anywhere inside the text. */
export const CLASSIFICATION: readonly { dept: DeptId; terms: readonly Term[] }[] = [
  {
    dept: 'leads',
    terms: [
      'লিড',
      'lead',
      'crm',
      'whatsapp',
      'হোয়াটসঅ্যাপ',
      'মেসেজ',
      'message',
      'sms',
      'অর্ডার',
      'order',
      'কাস্টমার',
      'customer',
      endsWord('ad'),
      'বিজ্ঞাপন',
      'inbox',
      'ইনবক্স',
    ],
  },
  {
    dept: 'distribution',
    terms: ['পোস্ট', 'post', 'publish', 'schedule', 'শিডিউল', 'upload', 'আপলোড'],
  },
  {
    dept: 'creative',
    terms: [
      'ভিডিও',
      'video',
      'render',
      'রেন্ডার',
      'ছবি',
      'image',
      'thumbnail',
      'voice',
      'কণ্ঠ',
      'edit',
    ],
  },
  {
    dept: 'analytics',
    terms: [
      'রিপোর্ট',
      'report',
      'stats',
      'analytics',
      endsWord('view'),
      'ভিউ',
      'হিসাব',
      'sales',
      'বিক্রি',
    ],
  },
  {
    dept: 'research',
    terms: [
      'ট্রেন্ড',
      'trend',
      'আইডিয়া',
      'idea',
      'research',
      'গবেষণা',
      'script',
      'স্ক্রিপ্ট',
      'keyword',
    ],
  },
  { dept: 'pc', terms: [wholeWord('pc'), 'পিসি', 'computer', 'desktop'] },
];

/** The department of an automation: first match on name + " " + description, any case. */
export function classifyAutomation(name: string, description: string): DeptId {
  const text = `${name} ${description}`.toLowerCase();
  for (const { dept, terms } of CLASSIFICATION) {
    if (terms.some((t) => (typeof t === 'string' ? text.includes(t) : t(text)))) return dept;
  }
  return 'automation';
}
