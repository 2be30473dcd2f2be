// A dialog over a dimmed page. Only a click that lands on the dimmed area itself closes it, so
// clicks (and text selections that end) inside the box never do. While open it holds the
// keyboard: focus moves into the box, Tab cycles inside it, Escape closes it like ✕, and focus
// goes back to where it was once the dialog is gone.
import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from 'react';

export const MODAL_CLOSE_TEXT = '✕';

export interface ModalProps {
  title: ReactNode;
  onClose: () => void;
  children?: ReactNode;
}

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(FOCUSABLE)];
}

export function Modal({ title, onClose, children }: ModalProps) {
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const el = box.current;
    if (el) {
      // The body's first control (for a question, its safe answer), else the box itself.
      const body = el.querySelector<HTMLElement>('.modal-body');
      ((body && focusables(body)[0]) ?? el).focus();
    }
    return () => {
      if (before && before.isConnected) before.focus();
    };
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
      return;
    }
    if (e.key !== 'Tab' || !box.current) return;
    const inside = focusables(box.current);
    if (inside.length === 0) {
      e.preventDefault();
      return;
    }
    const first = inside[0];
    const last = inside[inside.length - 1];
    const active = document.activeElement;
    const outside = !box.current.contains(active);
    if (e.shiftKey && (active === first || outside)) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (active === last || outside)) {
      e.preventDefault();
      first.focus();
    }
  };

  return (
    <div
      className="modal-overlay"
      data-testid="modal-overlay"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      onKeyDown={onKeyDown}
    >
      <div
        ref={box}
        className="modal-box"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <div className="modal-head">
          <span id={titleId}>{title}</span>
          <button type="button" className="modal-close" aria-label="বন্ধ করুন" onClick={onClose}>
            {MODAL_CLOSE_TEXT}
          </button>
        </div>
        <div className="modal-body">{children}</div>
      </div>
    </div>
  );
}
