// The five button styles. Disabled buttons are native-disabled, so they ignore clicks and
// keyboard activation alike; the stylesheet makes them half transparent.
import type { ButtonHTMLAttributes, ReactNode } from 'react';
import { Icon, type IconName } from './Icon';

export type ButtonVariant = 'primary' | 'ghost' | 'quiet' | 'danger' | 'link';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  icon?: IconName;
  block?: boolean;
  children?: ReactNode;
}

export function Button({
  variant = 'ghost',
  icon,
  block,
  className,
  type,
  children,
  ...rest
}: ButtonProps) {
  const classes = ['btn', `btn-${variant}`];
  if (block) classes.push('btn-block');
  if (className) classes.push(className);
  return (
    <button type={type ?? 'button'} className={classes.join(' ')} {...rest}>
      {icon && <Icon name={icon} size={16} />}
      {children}
    </button>
  );
}
