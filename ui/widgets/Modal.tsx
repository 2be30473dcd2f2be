// A dialog over a dimmed page. Only a click that lands on the dimmed area itself closes it, so
// clicks (and text selections that end) inside the box never do.
import { useId, type ReactNode } from 'react';

export const MODAL_CLOSE_TEXT = '✕';

export interface ModalProps {
  title: ReactNode;
  onClose: () => void;
  children?: ReactNode;
}

export function Modal({ title, onClose, children }: ModalProps) {
  const titleId = useId();
  return (
    <div
      className="modal-overlay"
      data-testid="modal-overlay"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="modal-box" role="dialog" aria-modal="true" aria-labelledby={titleId}>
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
