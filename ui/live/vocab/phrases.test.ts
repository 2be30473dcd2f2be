import { describe, expect, it } from 'vitest';
import {
  asksToLookAtScreen,
  claimsSuccess,
  isNoise,
  isStopPhrase,
  looksHindi,
  rememberNote,
  textForSpeech,
  yesNo,
} from './phrases';

// য় written as one code point (U+09DF) instead of য + nukta, as some keyboards produce it.
const precomposed = (s: string): string => s.replace(/\u09AF\u09BC/g, '\u09DF');

describe('stop phrase', () => {
  it.each([
    ['আচ্ছা থামো।', true],
    ['Thats all!', true],
    ["That's all.", true],
    ['  STOP ', true],
    ['ঠিক আছে, থামো', true],
    ['বিদায়', true],
    [precomposed('বিদায়'), true],
    ['bas karo', true],
    ['रुको', true],
    ['থামো না', false],
    ['please stop', false],
    ['stop it', false],
    ['আচ্ছা', false],
    ['', false],
  ])('%j → %s', (text, expected) => {
    expect(isStopPhrase(text)).toBe(expected);
  });
});

describe('yes / no', () => {
  it.each([
    ['করো না', 'no'],
    ['হ্যাঁ, করো', 'yes'],
    ['দেখি', 'undecided'],
    ['না।', 'no'],
    ['OK.', 'yes'],
    ['okay then', 'yes'],
    ['ঠিক আছে', 'yes'],
    ['haan kar do', 'yes'],
    ['no, cancel that', 'no'],
    ['नहीं', 'no'],
    // parts of words do not count
    ['নাম বলো', 'undecided'],
    ['nothing', 'undecided'],
    ['', 'undecided'],
  ])('%j → %s', (text, expected) => {
    expect(yesNo(text)).toBe(expected);
  });
});

describe('remember', () => {
  it.each([
    ['remember: my car is blue', 'my car is blue'],
    ['Remember - buy milk', 'buy milk'],
    ['remember my pin changed', 'my pin changed'],
    ['মনে রাখো, কাল মিটিং আছে', 'কাল মিটিং আছে'],
    ['  মনে রেখো：চাবি ড্রয়ারে  ', 'চাবি ড্রয়ারে'],
    ['মনে রাখো', null],
    ['remember :', null],
    ['remembered the keys', null],
    ['please remember this', null],
  ])('%j → %j', (text, note) => {
    expect(rememberNote(text)).toBe(note);
  });
});

describe('claims success', () => {
  it.each([
    ['মেসেজটা পাঠিয়ে দিয়েছি।', true],
    ['পাঠিয়েদিয়েছি', true],
    ['পাঠিয় দিয়েছি', true],
    [precomposed('পাঠিয়ে দিয়েছি'), true],
    ['ফাইলটা খুলেছি', true],
    ['Done.', true],
    ['I sent it to him', true],
    ['Completed successfully', true],
    ['message bhej diya', true],
    ['I will open it now', false],
    ['abandoned sentence', false],
    ['খুলছি', false],
  ])('%j → %s', (text, expected) => {
    expect(claimsSuccess(text)).toBe(expected);
  });
});

describe('looks Hindi', () => {
  it.each([
    ['kya haal hai', true],
    ['Kya Haal Hai', true],
    ['kar do please', true],
    ['क्या हाल है', true],
    ['کیا حال ہے', true],
    ['কিয়া হাল হ্যায়', false],
    ['kya হাল hai', false],
    ['open chrome', false],
    // the danda and Arabic comma are punctuation, Bengali digits are not letters
    ['open chrome।', false],
    ['ok، thanks', false],
    ['kya haal hai ৫', true],
    ['khair', false],
    ['', false],
  ])('%j → %s', (text, expected) => {
    expect(looksHindi(text)).toBe(expected);
  });
});

describe('look at the screen', () => {
  it.each([
    ['স্ক্রিনটা দেখো', true],
    ['স্ক্রীনে কী আছে দ্যাখো', true],
    ['পর্দায় তাকাও', true],
    ['Look at my SCREEN', true],
    ['screen', false],
    ['দেখো তো', false],
  ])('%j → %s', (text, expected) => {
    expect(asksToLookAtScreen(text)).toBe(expected);
  });
});

describe('noise', () => {
  it.each([
    ['[music]', true],
    ['(noise) ...', true],
    ['<inaudible>', true],
    ['৫৫', true],
    ['12:30 - 45!', true],
    ['  ', true],
    ['ক', true],
    ['a.', true],
    ['ok', false],
    ['না', false], // consonant + vowel sign: a whole word
    ['হা', false],
    ['[music] হ্যাঁ', false],
    ['(unclosed bracket talk', false],
  ])('%j → %s', (text, expected) => {
    expect(isNoise(text)).toBe(expected);
  });
});

describe('text for speech', () => {
  it.each([
    ['**Hi** _there_ # ok', 'Hi there ok'],
    ['See:\n```js\nrun()\n```\nDone', 'See: Done'],
    ['Open [Orvo site](https://orvo.example/a_b) now', 'Open Orvo site now'],
    ['> quoted | cell `code`', 'quoted cell code'],
    ['  many \n\n  spaces\t here ', 'many spaces here'],
  ])('%j → %j', (text, expected) => {
    expect(textForSpeech(text)).toBe(expected);
  });

  const a = (n: number): string => 'a'.repeat(n);
  it.each([
    ['a sentence end past 700 cuts there', a(800) + '। ' + a(1000), a(800) + '।'],
    [
      'the last of several marks wins',
      a(750) + '? ' + a(100) + '! ' + a(1000),
      a(750) + '? ' + a(100) + '!',
    ],
    [
      'a mark before 700 keeps the hard cut',
      a(600) + '. ' + a(1000),
      (a(600) + '. ' + a(1000)).slice(0, 1400),
    ],
    ['no mark keeps the hard cut', a(2000), a(1400)],
    ['exactly 1400 stays whole', a(700) + '. ' + a(698), a(700) + '. ' + a(698)],
    // The sentence cut must lie beyond character 700: a mark that is character 700 is not.
    [
      'a । that is character 700 keeps the hard cut',
      a(699) + '। ' + a(1000),
      (a(699) + '। ' + a(1000)).slice(0, 1400),
    ],
    ['a । that is character 701 cuts there', a(700) + '। ' + a(1000), a(700) + '।'],
    [
      'a ". " whose dot is character 700 keeps the hard cut',
      a(699) + '. ' + a(1000),
      (a(699) + '. ' + a(1000)).slice(0, 1400),
    ],
    ['a ". " whose dot is character 701 cuts there', a(700) + '. ' + a(1000), a(700) + '.'],
  ])('%s', (_name, text, expected) => {
    expect(textForSpeech(text)).toBe(expected);
  });
});
