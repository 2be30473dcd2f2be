// Layout widgets for settings-style pages: labelled fields, switch rows, sub-tabs, page heads.
import { useId, type ReactNode } from 'react';
import { Icon, type IconName } from './Icon';

export interface FieldProps {
  label: ReactNode;
  hint?: ReactNode;
  /** The control; the whole field is its label, so clicking the label focuses it. */
  children: ReactNode;
  className?: string;
}

export function Field({ label, hint, children, className }: FieldProps) {
  return (
    <label className={className ? `field ${className}` : 'field'}>
      <span className="field-label">{label}</span>
      {children}
      {hint && <span className="field-hint">{hint}</span>}
    </label>
  );
}

export interface SwitchRowProps {
  label: ReactNode;
  hint?: ReactNode;
  on: boolean;
  change: (next: boolean) => void;
  disabled?: boolean;
}

export function SwitchRow({ label, hint, on, change, disabled }: SwitchRowProps) {
  const labelId = useId();
  const hintId = useId();
  return (
    <div className="switch-row">
      <div className="switch-text">
        <span id={labelId}>{label}</span>
        {hint && (
          <span id={hintId} className="switch-hint">
            {hint}
          </span>
        )}
      </div>
      <button
        type="button"
        role="switch"
        className="switch"
        aria-checked={on}
        aria-labelledby={labelId}
        aria-describedby={hint ? hintId : undefined}
        disabled={disabled}
        onClick={() => change(!on)}
      >
        <span className="switch-knob" aria-hidden="true" />
      </button>
    </div>
  );
}

export interface SubTabItem<T extends string = string> {
  id: T;
  label: ReactNode;
  icon?: IconName;
}

export interface SubTabsProps<T extends string> {
  items: readonly SubTabItem<T>[];
  current: T;
  onSelect: (id: T) => void;
}

export function SubTabs<T extends string>({ items, current, onSelect }: SubTabsProps<T>) {
  return (
    <div className="subtabs" role="tablist">
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          role="tab"
          className="subtab"
          aria-selected={item.id === current}
          onClick={() => onSelect(item.id)}
        >
          {item.icon && <Icon name={item.icon} size={16} />}
          {item.label}
        </button>
      ))}
    </div>
  );
}

export interface PageHeadProps {
  /** Small English label above the title. */
  label?: string;
  title: ReactNode;
  text?: ReactNode;
  right?: ReactNode;
}

export function PageHead({ label, title, text, right }: PageHeadProps) {
  return (
    <div className="page-head">
      <div className="page-head-main">
        {label && <div className="page-head-label">{label}</div>}
        <h1 className="page-head-title">{title}</h1>
        {text && <p className="page-head-text">{text}</p>}
      </div>
      {right && <div className="page-head-right">{right}</div>}
    </div>
  );
}
