// The small markup of the assistant's replies, read into blocks and inline pieces that the
// console turns into elements. Nothing here produces HTML: a tag in a reply stays text.

export type Inline =
  | { kind: 'text'; text: string }
  | { kind: 'bold'; text: string }
  | { kind: 'italic'; text: string }
  | { kind: 'code'; text: string };

export type Block =
  | { kind: 'paragraph'; inline: Inline[] }
  | { kind: 'heading'; level: number; inline: Inline[] }
  | { kind: 'bullets'; items: Inline[][] }
  | { kind: 'numbered'; items: Inline[][]; bangla: boolean };

const BULLET_RE = /^\s*[-*•] (.*)$/;
const NUMBERED_RE = /^\s*([0-9০-৯]+)[.)] (.*)$/;
const HEADING_RE = /^\s*(#{1,6}) (.*)$/;

// Bold (** or __), then code, then italic (* not followed by a space), left to right. Each
// piece stops at the next marker character, so a long line with stray markers stays linear.
const INLINE_RE = /\*\*([^*]+)\*\*|__([^_]+)__|`([^`]+)`|\*(?! )([^*]+)\*/g;

export function parseInline(line: string): Inline[] {
  const out: Inline[] = [];
  let last = 0;
  for (const m of line.matchAll(INLINE_RE)) {
    const at = m.index;
    if (at > last) out.push({ kind: 'text', text: line.slice(last, at) });
    if (m[1] !== undefined) out.push({ kind: 'bold', text: m[1] });
    else if (m[2] !== undefined) out.push({ kind: 'bold', text: m[2] });
    else if (m[3] !== undefined) out.push({ kind: 'code', text: m[3] });
    else out.push({ kind: 'italic', text: m[4] });
    last = at + m[0].length;
  }
  if (last < line.length) out.push({ kind: 'text', text: line.slice(last) });
  return out;
}

/** Reads a reply line by line; consecutive list lines of one kind form one list. */
export function parseReply(text: string): Block[] {
  const blocks: Block[] = [];
  for (const line of text.split(/\r?\n/)) {
    const prev = blocks[blocks.length - 1];
    const bullet = BULLET_RE.exec(line);
    if (bullet) {
      const inline = parseInline(bullet[1]);
      if (prev?.kind === 'bullets') prev.items.push(inline);
      else blocks.push({ kind: 'bullets', items: [inline] });
      continue;
    }
    const numbered = NUMBERED_RE.exec(line);
    if (numbered) {
      const inline = parseInline(numbered[2]);
      // A list numbered in Bangla digits is shown with Bangla numbers.
      if (prev?.kind === 'numbered') prev.items.push(inline);
      else blocks.push({ kind: 'numbered', items: [inline], bangla: /[০-৯]/.test(numbered[1]) });
      continue;
    }
    const heading = HEADING_RE.exec(line);
    if (heading) {
      blocks.push({ kind: 'heading', level: heading[1].length, inline: parseInline(heading[2]) });
      continue;
    }
    if (line.trim() !== '') blocks.push({ kind: 'paragraph', inline: parseInline(line) });
  }
  return blocks;
}
