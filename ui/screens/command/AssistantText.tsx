// The assistant's reply as elements: lists, headings, bold, italic and code from its small
// markup. Every piece is a text node, so markup in a reply can only ever show as text.
import { memo, type ReactNode } from 'react';
import { parseReply, type Inline } from '../../live/main/markup';

function pieces(inline: Inline[]): ReactNode[] {
  return inline.map((p, i) => {
    switch (p.kind) {
      case 'bold':
        return <strong key={i}>{p.text}</strong>;
      case 'italic':
        return <em key={i}>{p.text}</em>;
      case 'code':
        return <code key={i}>{p.text}</code>;
      default:
        return p.text;
    }
  });
}

const HEADINGS = ['h3', 'h3', 'h4', 'h5', 'h6', 'h6'] as const;

export const AssistantText = memo(function AssistantText({ text }: { text: string }) {
  return (
    <div className="reply">
      {parseReply(text).map((b, i) => {
        switch (b.kind) {
          case 'heading': {
            const H = HEADINGS[b.level - 1];
            return <H key={i}>{pieces(b.inline)}</H>;
          }
          case 'bullets':
            return (
              <ul key={i}>
                {b.items.map((item, j) => (
                  <li key={j}>{pieces(item)}</li>
                ))}
              </ul>
            );
          case 'numbered':
            return (
              <ol key={i} className={b.bangla ? 'bangla' : undefined}>
                {b.items.map((item, j) => (
                  <li key={j}>{pieces(item)}</li>
                ))}
              </ol>
            );
          default:
            return <p key={i}>{pieces(b.inline)}</p>;
        }
      })}
    </div>
  );
});
