// Small status widgets whose colours follow the shared colour roles: green for working order,
// amber for something to do, violet for what is still to come, rose for errors.
import type { ReactNode } from 'react';
import { Card } from './Panel';
import { Icon, type IconName } from './Icon';

export type BadgeTone = 'neutral' | 'good' | 'warn' | 'violet' | 'bad';

export function Badge({ tone = 'neutral', children }: { tone?: BadgeTone; children?: ReactNode }) {
  return <span className={`badge tone-${tone}`}>{children}</span>;
}

export type PillTone = 'plain' | 'on' | 'warn' | 'bad' | 'gold';

export interface PillProps {
  tone?: PillTone;
  /** Show a state dot before the text. */
  dot?: boolean;
  /** The dot glows in the pill's colour (a live state); unlit it stays dim. */
  lit?: boolean;
  children?: ReactNode;
}

export function Pill({ tone = 'plain', dot, lit, children }: PillProps) {
  return (
    <span className={`pill tone-${tone}`}>
      {dot && <span className={lit ? 'pill-dot lit' : 'pill-dot'} aria-hidden="true" />}
      {children}
    </span>
  );
}

export interface EmptyStateProps {
  icon?: IconName;
  title: ReactNode;
  text?: ReactNode;
  children?: ReactNode;
}

export function EmptyState({ icon = 'spark', title, text, children }: EmptyStateProps) {
  return (
    <div className="empty">
      <div className="empty-icon">
        <Icon name={icon} size={22} />
      </div>
      <div className="empty-title">{title}</div>
      {text && <div className="empty-text">{text}</div>}
      {children}
    </div>
  );
}

export const COMING_SOON_BADGE = 'আসছে';

export function ComingSoonCard({
  title,
  points,
}: {
  title: ReactNode;
  points: readonly ReactNode[];
}) {
  return (
    <Card>
      <div className="soon-title">
        <Badge tone="violet">{COMING_SOON_BADGE}</Badge>
        <span>{title}</span>
      </div>
      {points.length > 0 && (
        <ul className="soon-points">
          {points.map((p, i) => (
            <li key={i}>{p}</li>
          ))}
        </ul>
      )}
    </Card>
  );
}
