// The subtitle file that burns texts into the cards. libass shapes Bangla correctly (ffmpeg's
// drawtext on Debian 12 breaks conjuncts), so every text goes through an ASS file.

/** A text as it must appear, never read as ASS markup. */
export function assText(text: string): string {
  return (
    text
      // The sequences libass reads as line breaks or hard spaces stay visible: a word joiner
      // between the backslash and the letter keeps them literal.
      .replace(/\\([Nnh])/g, '\\\u2060$1')
      // Braces would start an override block, and whatever is inside would vanish.
      .replace(/[{}]/g, (b) => `\\${b}`)
      .replace(/\r\n?|\n/g, '\\N')
  );
}

/** h:mm:ss.cc as ASS writes times. */
export function assTime(seconds: number): string {
  const cs = Math.max(0, Math.round(seconds * 100));
  const h = Math.floor(cs / 360000);
  const m = Math.floor((cs % 360000) / 6000);
  const s = Math.floor((cs % 6000) / 100);
  const c = cs % 100;
  const two = (n: number): string => String(n).padStart(2, '0');
  return `${h}:${two(m)}:${two(s)}.${two(c)}`;
}

export type LogoCorner = 'tl' | 'tr' | 'bl' | 'br' | 'off';

/** Numpad alignment of each corner. */
const CORNER_ALIGN: Record<Exclude<LogoCorner, 'off'>, number> = { tl: 7, tr: 9, bl: 1, br: 3 };

export interface AssCard {
  start: number;
  end: number;
  text: string;
}

export interface AssLayout {
  width: number;
  height: number;
  cards: readonly AssCard[];
  logo: { text: string; corner: LogoCorner; opacity: number };
  font: string;
}

/** Text size and side margin for a frame; the review's line length follows from them. */
export function textMetrics(width: number, height: number): { size: number; margin: number } {
  return {
    size: Math.round(Math.min(width, height) * 0.085),
    margin: Math.round(width * 0.074),
  };
}

export function assDocument(l: AssLayout): string {
  const { size, margin } = textMetrics(l.width, l.height);
  const logoSize = Math.round(size * 0.55);
  const logoMargin = Math.round(Math.min(l.width, l.height) * 0.045);
  const head = [
    '[Script Info]',
    'ScriptType: v4.00+',
    `PlayResX: ${l.width}`,
    `PlayResY: ${l.height}`,
    'WrapStyle: 0',
    'ScaledBorderAndShadow: yes',
    '',
    '[V4+ Styles]',
    'Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding',
    `Style: Card,${l.font},${size},&H00FFFFFF,&H00FFFFFF,&H00101010,&H80000000,1,0,0,0,100,100,0,0,1,${Math.max(1, Math.round(size / 16))},0,5,${margin},${margin},0,1`,
    `Style: Logo,${l.font},${logoSize},&H00FFFFFF,&H00FFFFFF,&H00303030,&H00303030,1,0,0,0,100,100,0,0,3,${Math.round(logoSize / 3)},0,${l.logo.corner === 'off' ? 9 : CORNER_ALIGN[l.logo.corner]},${logoMargin},${logoMargin},${logoMargin},1`,
    '',
    '[Events]',
    'Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text',
  ];
  const events = l.cards
    .filter((c) => c.text.trim() !== '')
    .map(
      (c) => `Dialogue: 0,${assTime(c.start)},${assTime(c.end)},Card,,0,0,0,,${assText(c.text)}`,
    );
  const end = l.cards.length > 0 ? l.cards[l.cards.length - 1].end : 0;
  if (l.logo.corner !== 'off' && l.logo.text.trim() !== '' && end > 0) {
    const alpha = Math.round((1 - Math.min(1, Math.max(0, l.logo.opacity))) * 255)
      .toString(16)
      .toUpperCase()
      .padStart(2, '0');
    events.push(
      `Dialogue: 1,${assTime(0)},${assTime(end)},Logo,,0,0,0,,{\\alpha&H${alpha}&}${assText(l.logo.text)}`,
    );
  }
  return [...head, ...events, ''].join('\n');
}
