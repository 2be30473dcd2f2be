// Panel: the cut-corner container every page is built from. Card: a plain rounded box.
import type { ReactNode } from 'react';
import { Icon, type IconName } from './Icon';

export type PanelTone = 'neon' | 'violet' | 'cyan' | 'amber';

export interface PanelProps {
  /** English title, shown in upper-case monospaced letters. */
  title?: string;
  /** Bangla subtitle after the title. */
  subtitle?: string;
  icon?: IconName;
  tone?: PanelTone;
  actions?: ReactNode;
  /** No inner space around the body (lists and maps that draw to the edge). */
  flush?: boolean;
  className?: string;
  children?: ReactNode;
}

export function Panel({
  title,
  subtitle,
  icon,
  tone = 'neon',
  actions,
  flush,
  className,
  children,
}: PanelProps) {
  const classes = ['panel', `tone-${tone}`];
  if (flush) classes.push('flush');
  if (className) classes.push(className);
  const hasHead = Boolean(title || subtitle || icon || actions);
  return (
    <section className={classes.join(' ')}>
      {hasHead && (
        <header className="panel-head">
          {icon && <Icon name={icon} size={14} />}
          <div className="panel-title">
            {title && <span className="panel-title-en">{title}</span>}
            {subtitle && <span className="panel-title-bn">· {subtitle}</span>}
          </div>
          {actions && <div className="panel-actions">{actions}</div>}
        </header>
      )}
      <div className="panel-body">{children}</div>
    </section>
  );
}

export interface CardProps {
  title?: ReactNode;
  icon?: IconName;
  actions?: ReactNode;
  glow?: boolean;
  className?: string;
  children?: ReactNode;
}

export function Card({ title, icon, actions, glow, className, children }: CardProps) {
  const classes = ['card'];
  if (glow) classes.push('glow');
  if (className) classes.push(className);
  const hasHead = Boolean(title || icon || actions);
  return (
    <div className={classes.join(' ')}>
      {hasHead && (
        <div className="card-head">
          {icon && <Icon name={icon} size={16} />}
          {title && <span className="card-title">{title}</span>}
          {actions && <div className="card-actions">{actions}</div>}
        </div>
      )}
      {children}
    </div>
  );
}
