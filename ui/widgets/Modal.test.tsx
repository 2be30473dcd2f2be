import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { Modal } from './Modal';

afterEach(cleanup);

function Page({ onClose }: { onClose: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        খুলুন
      </button>
      {open && (
        <Modal
          title="অনুমতি দেবেন?"
          onClose={() => {
            onClose();
            setOpen(false);
          }}
        >
          <button type="button">না</button>
          <button type="button">হ্যাঁ</button>
        </Modal>
      )}
    </>
  );
}

describe('Modal keyboard', () => {
  it('takes focus, keeps Tab inside, closes on Escape and gives focus back', () => {
    const onClose = vi.fn();
    render(<Page onClose={onClose} />);
    const opener = screen.getByText('খুলুন');
    opener.focus();
    fireEvent.click(opener);
    const no = screen.getByText('না');
    const yes = screen.getByText('হ্যাঁ');
    const close = screen.getByLabelText('বন্ধ করুন');
    expect(document.activeElement).toBe(no);

    yes.focus();
    fireEvent.keyDown(yes, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(close, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(yes);
    // a plain Tab between two inner controls is left to the browser
    no.focus();
    fireEvent.keyDown(no, { key: 'Tab' });
    expect(document.activeElement).toBe(no);

    fireEvent.keyDown(no, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});
