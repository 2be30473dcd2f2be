// An assistant answer drawn from its small markup (bold, italics, code, lists, headings). The
// markup is read into blocks first, so a tag inside an answer stays text.
import type { ReactNode } from 'react';
import { parseReply, type Inline } from '../../live/main/markup';

function inline(pieces: readonly Inline[]): ReactNode[] {
  return pieces.map((p, i) =>
    p.kind === 'bold' ? (
      <strong key={i}>{p.text}</strong>
    ) : p.kind === 'italic' ? (
      <em key={i}>{p.text}</em>
    ) : p.kind === 'code' ? (
      <code key={i}>{p.text}</code>
    ) : (
      p.text
    ),
  );
}

export function ReplyText({ text }: { text: string }) {
  return (
    <div className="reply-text">
      {parseReply(text).map((b, i) => {
        switch (b.kind) {
          case 'heading': {
            const H = `h${Math.min(6, Math.max(1, b.level))}` as 'h1';
            return <H key={i}>{inline(b.inline)}</H>;
          }
          case 'bullets':
            return (
              <ul key={i}>
                {b.items.map((item, j) => (
                  <li key={j}>{inline(item)}</li>
                ))}
              </ul>
            );
          case 'numbered':
            return (
              <ol key={i}>
                {b.items.map((item, j) => (
                  <li key={j}>{inline(item)}</li>
                ))}
              </ol>
            );
          default:
            return <p key={i}>{inline(b.inline)}</p>;
        }
      })}
    </div>
  );
}
