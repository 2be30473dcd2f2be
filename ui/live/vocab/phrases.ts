// Small tests on what the owner says (and on what the assistant answers). Bangla text is
// compared in NFC so that precomposed and combined forms of letters such as য় match alike.

const nfc = (s: string): string => s.normalize('NFC');
const escapeRe = (s: string): string => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const alternation = (words: readonly string[]): string =>
  words.map((w) => escapeRe(nfc(w))).join('|');

export const STOP_PHRASES: readonly string[] = [
  'থামো',
  'থামুন',
  'থাম',
  'চুপ করো',
  'চুপ',
  'বিদায়',
  'বাই',
  'আর না',
  'ঠিক আছে থামো',
  'ধন্যবাদ থামো',
  'stop',
  'bye',
  'goodbye',
  "that's all",
  'thats all',
  'enough',
  'ruko',
  'bas',
  'bas karo',
  'band karo',
  'रुको',
  'बस',
];

const STOP_RE = new RegExp(
  `^(?:${escapeRe(nfc('আচ্ছা'))}\\s*)?(?:${alternation(STOP_PHRASES)})$`,
  'u',
);

/** The whole utterance is a request to stop ("আচ্ছা থামো।"), not just contains one. */
export function isStopPhrase(text: string): boolean {
  const t = nfc(text)
    .trim()
    .toLowerCase()
    .replace(/[.,!?।]/g, '')
    .trim();
  return STOP_RE.test(t);
}

export const NO_WORDS: readonly string[] = [
  'না',
  'নাহ',
  'থাক',
  'বাতিল',
  'করো না',
  'no',
  'cancel',
  'nahi',
  'nahin',
  'mat',
  'ruko',
  'नहीं',
  'मत',
];

export const YES_WORDS: readonly string[] = [
  'হ্যাঁ',
  'হ্যা',
  'হা',
  'হুম',
  'করো',
  'করেন',
  'করুন',
  'ঠিক আছে',
  'ওকে',
  'জি',
  'yes',
  'ok',
  'okay',
  'sure',
  'haan',
  'han',
  'haa',
  'ha',
  'ji',
  'theek',
  'thik',
  'karo',
  'kar do',
  'हाँ',
  'हां',
  'ठीक',
  'करो',
];

const between = (words: readonly string[]): RegExp =>
  new RegExp(`(?<=\\s)(?:${alternation(words)})(?=\\s)`, 'u');
const NO_RE = between(NO_WORDS);
const YES_RE = between(YES_WORDS);

export type YesNo = 'yes' | 'no' | 'undecided';

/** A spoken answer to an approval question. "No" wins: "করো না" holds a yes word too. */
export function yesNo(text: string): YesNo {
  const t = ` ${nfc(text)
    .toLowerCase()
    .replace(/[.,!?।]/g, ' ')} `;
  if (NO_RE.test(t)) return 'no';
  if (YES_RE.test(t)) return 'yes';
  return 'undecided';
}

// The keyword must end there ("remembered" is not a command).
const REMEMBER_RE = new RegExp(
  `^(?:${alternation(['মনে রাখো', 'মনে রেখো', 'remember'])})(?=[\\s:：,\\-]|$)`,
  'iu',
);
const REMEMBER_SEPARATOR_RE = /^\s*[:：,-]?\s*/u;

/** The note of a "remember …" command, or null when the text is not one. */
export function rememberNote(text: string): string | null {
  const t = nfc(text).trim();
  const m = REMEMBER_RE.exec(t);
  if (!m) return null;
  const note = t.slice(m[0].length).replace(REMEMBER_SEPARATOR_RE, '').trim();
  return note === '' ? null : note;
}

const CLAIM_PHRASES: readonly string[] = [
  'পাঠিয়ে দিলাম',
  'পাঠিয়েছি',
  'পাঠানো হয়েছে',
  'চলে গেছে',
  'সেন্ড করেছি',
  'সেন্ড করে দিয়েছি',
  'করে দিয়েছি',
  'করে দিলাম',
  'করেছি',
  'হয়ে গেছে',
  'সফলভাবে',
  'খুলে দিয়েছি',
  'খুলেছি',
  'লিখে দিয়েছি',
  'টাইপ করেছি',
  'successfully',
  'bhej diya',
  'kar diya',
];

const CLAIM_RE = new RegExp(
  [
    // "পাঠিয়ে দিয়েছি" is often written without the last vowel sign or the space.
    `${escapeRe(nfc('পাঠিয়'))}${escapeRe(nfc('ে'))}? ?${escapeRe(nfc('দিয়েছি'))}`,
    alternation(CLAIM_PHRASES),
    '(?<![\\p{L}\\p{N}])(?:done|sent)(?![\\p{L}\\p{N}])',
  ].join('|'),
  'iu',
);

/** The assistant says something was done or sent. */
export function claimsSuccess(text: string): boolean {
  return CLAIM_RE.test(nfc(text));
}

const HINDI_WORDS: readonly string[] = [
  'karo',
  'karein',
  'kariye',
  'kar do',
  'kardo',
  'hai',
  'hain',
  'haan',
  'nahi',
  'nahin',
  'kya',
  'kyun',
  'achha',
  'accha',
  'acha',
  'mein',
  'mujhe',
  'aap',
  'kijiye',
  'dijiye',
  'chaliye',
  'pratham',
  'pehle',
  'abhi',
  'jaldi',
  'bhi',
  'toh',
  'wala',
  'wali',
  'bolo',
  'batao',
  'dekho',
];

// Letters only: the danda (।) sits in the Devanagari block but ends Bangla and English
// sentences alike, and digits or punctuation say nothing about the language.
const BENGALI_RE = /(?=[\u0980-\u09FF])\p{L}/u;
const DEVANAGARI_OR_ARABIC_RE = /(?=[\u0900-\u097F\u0600-\u06FF])\p{L}/u;
const HINDI_WORD_RE = new RegExp(
  `(?<![\\p{L}\\p{N}])(?:${alternation(HINDI_WORDS)})(?![\\p{L}\\p{N}])`,
  'iu',
);

/** A transcript that was probably heard as Hindi/Urdu; Bengali letters always rule it out. */
export function looksHindi(text: string): boolean {
  if (BENGALI_RE.test(text)) return false;
  if (DEVANAGARI_OR_ARABIC_RE.test(text)) return true;
  return HINDI_WORD_RE.test(text);
}

const SCREEN_WORDS = ['স্ক্রিন', 'স্ক্রীন', 'পর্দা', 'screen'].map(nfc);
const LOOK_WORDS = ['দেখ', 'দ্যাখ', 'তাকাও', 'look', 'see', 'watch', 'check'].map(nfc);

/** The owner asks the assistant to look at the screen ("স্ক্রিন দেখো"). */
export function asksToLookAtScreen(text: string): boolean {
  const t = nfc(text).toLowerCase();
  return SCREEN_WORDS.some((w) => t.includes(w)) && LOOK_WORDS.some((w) => t.includes(w));
}

const BRACKETED_RE = /[([<][^)\]>]*[)\]>]/g;
const ONLY_MARKS_RE = /^[0-9০-৯\s:.,;!?।\-–—'"]*$/u;
// Bangla vowel signs are letters to a reader ("না" is a word of two), so marks count too.
const LETTER_RE = /[\p{L}\p{M}]/gu;

/** A transcript that says nothing: empty, only [music]-style tags, numbers or punctuation. */
export function isNoise(text: string): boolean {
  const t = text.trim().replace(BRACKETED_RE, '').trim();
  if (t === '' || ONLY_MARKS_RE.test(t)) return true;
  return (t.match(LETTER_RE)?.length ?? 0) < 2;
}

export const SPEECH_MAX_CHARS = 1400;
export const SPEECH_MIN_CUT = 700;

/** A reply made fit to be read aloud: no markup or code, and not too long. */
export function textForSpeech(text: string): string {
  const t = text
    .replace(/```[\s\S]*?```/g, ' ')
    .replace(/[*_#`>|]/g, '')
    .replace(/\[([^\]]*)\]\(([^)]*)\)/g, '$1')
    .replace(/\s+/g, ' ')
    .trim();
  if (t.length <= SPEECH_MAX_CHARS) return t;
  const cut = t.slice(0, SPEECH_MAX_CHARS);
  let end = -1;
  for (const mark of ['।', '. ', '? ', '! ']) {
    const at = cut.lastIndexOf(mark);
    if (at >= 0 && at + 1 > end) end = at + 1;
  }
  // Ending at a sentence boundary is only worth it when it keeps at least half of the text.
  return (end > SPEECH_MIN_CUT ? cut.slice(0, end) : cut).trim();
}
