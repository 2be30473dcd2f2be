import { describe, expect, it } from 'vitest';
import { parseInline, parseReply } from './markup';

const t = (text: string) => ({ kind: 'text', text });

describe('reply markup', () => {
  it('reads lists, headings and paragraphs line by line', () => {
    expect(
      parseReply('## কাজের তালিকা\n- দুধ\n* ডিম\n• রুটি\n\n১. প্রথম\n2) দ্বিতীয়\nশেষ কথা\n#নয় শিরোনাম'),
    ).toEqual([
      { kind: 'heading', level: 2, inline: [t('কাজের তালিকা')] },
      { kind: 'bullets', items: [[t('দুধ')], [t('ডিম')], [t('রুটি')]] },
      { kind: 'numbered', items: [[t('প্রথম')], [t('দ্বিতীয়')]], bangla: true },
      { kind: 'paragraph', inline: [t('শেষ কথা')] },
      { kind: 'paragraph', inline: [t('#নয় শিরোনাম')] },
    ]);
  });

  it.each([
    [
      '**জোর** আর __এটাও__',
      [{ kind: 'bold', text: 'জোর' }, t(' আর '), { kind: 'bold', text: 'এটাও' }],
    ],
    ['*x* বাঁকা', [{ kind: 'italic', text: 'x' }, t(' বাঁকা')]],
    ['2 * 3 * 4', [t('2 * 3 * 4')]],
    ['চালান `npm test` এখন', [t('চালান '), { kind: 'code', text: 'npm test' }, t(' এখন')]],
    ['`**না**`', [{ kind: 'code', text: '**না**' }]],
  ])('inline %j', (line, pieces) => {
    expect(parseInline(line)).toEqual(pieces);
  });

  it('keeps markup-looking text as plain text', () => {
    const evil = '<img src=x onerror=alert(1)>';
    expect(parseReply(evil)).toEqual([{ kind: 'paragraph', inline: [t(evil)] }]);
  });

  it('numbers a list in the digits it was written with', () => {
    expect(parseReply('1) a\n2) b')).toEqual([
      { kind: 'numbered', items: [[t('a')], [t('b')]], bangla: false },
    ]);
  });

  it('"* x" at the start of a line is a list, not italic', () => {
    expect(parseReply('* x')).toEqual([{ kind: 'bullets', items: [[t('x')]] }]);
  });

  it('reads a 100,000-character reply quickly', () => {
    const long = ('**a** `b` *c* ' + 'শব্দ '.repeat(20) + '\n- item\n')
      .repeat(800)
      .slice(0, 100_000);
    const start = performance.now();
    const blocks = parseReply(long);
    expect(performance.now() - start).toBeLessThan(500);
    expect(blocks.length).toBeGreaterThan(1000);
    const stray = '** __ `'.repeat(15_000);
    const at = performance.now();
    expect(
      parseInline(stray)
        .map((p) => p.text)
        .join(''),
    ).toContain('__');
    expect(performance.now() - at).toBeLessThan(500);
  });
});
