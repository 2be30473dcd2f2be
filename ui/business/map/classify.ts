// Which department an automation belongs to, from the words of its name and description.
import type { DeptId } from './tables';

// Letters, marks (Bangla vowel signs) and digits make up a word.
const WORD_CHAR = '[\\p{L}\\p{M}\\p{N}_]';
const endsWord = (stem: string): RegExp => new RegExp(`${stem}(?!${WORD_CHAR})`, 'u');
const wholeWord = (word: string): RegExp =>
  new RegExp(`(?<!${WORD_CHAR})${word}(?!${WORD_CHAR})`, 'u');

type Term = string | RegExp;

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
      endsWord('ads?'),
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
      endsWord('views?'),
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
    if (terms.some((t) => (typeof t === 'string' ? text.includes(t) : t.test(text)))) return dept;
  }
  return 'automation';
}
