import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import {
  EmptyState,
  Icon,
  ICON_NAMES,
  Modal,
  SubTabs,
  SwitchRow,
  orbScale,
  toBanglaDigits,
  toLatinDigits,
} from '.';
import type { OrbState } from '.';

afterEach(cleanup);

describe('Modal', () => {
  function open() {
    const onClose = vi.fn();
    render(
      <Modal title="অনুমতি" onClose={onClose}>
        <button type="button">ঠিক আছে</button>
      </Modal>,
    );
    return onClose;
  }

  it('closes on a click on the dimmed area', () => {
    const onClose = open();
    fireEvent.click(screen.getByTestId('modal-overlay'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stays open on clicks inside the box', () => {
    const onClose = open();
    fireEvent.click(screen.getByRole('dialog'));
    fireEvent.click(screen.getByText('ঠিক আছে'));
    fireEvent.click(screen.getByText('অনুমতি'));
    expect(onClose).not.toHaveBeenCalled();
  });

  it('closes from its ✕ button and is named by its title', () => {
    const onClose = open();
    expect(screen.getByRole('dialog', { name: 'অনুমতি' })).toBeTruthy();
    fireEvent.click(screen.getByText('✕'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('SwitchRow', () => {
  it.each([true, false])('is announced as a switch in state %s and asks for the opposite', (on) => {
    const change = vi.fn();
    render(<SwitchRow label="ক্যামেরা" hint="লাইভে ছবি যাবে" on={on} change={change} />);
    const sw = screen.getByRole('switch', { name: 'ক্যামেরা' });
    expect(sw.getAttribute('aria-checked')).toBe(String(on));
    fireEvent.click(sw);
    expect(change).toHaveBeenCalledWith(!on);
  });

  it('shows the label alone when there is no hint', () => {
    const { container } = render(<SwitchRow label="হেডফোন" on={false} change={() => {}} />);
    expect(container.querySelector('.switch-hint')).toBeNull();
    expect(screen.getByRole('switch').getAttribute('aria-describedby')).toBeNull();
  });

  it('ignores clicks while disabled', () => {
    const change = vi.fn();
    render(<SwitchRow label="PC" on={false} change={change} disabled />);
    fireEvent.click(screen.getByRole('switch'));
    expect(change).not.toHaveBeenCalled();
  });
});

describe('EmptyState', () => {
  it('without text shows only the icon and the title', () => {
    const { container } = render(<EmptyState title="কিছু নেই" />);
    expect(container.querySelector('.empty-text')).toBeNull();
    expect(container.querySelector('[data-icon="spark"]')).not.toBeNull();
    expect(screen.getByText('কিছু নেই')).toBeTruthy();
  });
});

describe('SubTabs', () => {
  it('marks the current tab and reports choices', () => {
    const onSelect = vi.fn();
    render(
      <SubTabs
        items={[
          { id: 'general', label: 'সাধারণ' },
          { id: 'account', label: 'অ্যাকাউন্ট', icon: 'user' },
        ]}
        current="account"
        onSelect={onSelect}
      />,
    );
    expect(screen.getByRole('tab', { name: 'অ্যাকাউন্ট' }).getAttribute('aria-selected')).toBe(
      'true',
    );
    expect(screen.getByRole('tab', { name: 'সাধারণ' }).getAttribute('aria-selected')).toBe('false');
    fireEvent.click(screen.getByRole('tab', { name: 'সাধারণ' }));
    expect(onSelect).toHaveBeenCalledWith('general');
  });
});

describe('Icon', () => {
  it.each(ICON_NAMES)('%s is a hidden line drawing at stroke 1.7', (name) => {
    const { container } = render(<Icon name={name} />);
    const svg = container.querySelector('svg');
    expect(svg?.getAttribute('aria-hidden')).toBe('true');
    expect(svg?.getAttribute('stroke-width')).toBe('1.7');
    expect(svg?.getAttribute('width')).toBe('18');
  });
});

describe('orb scale', () => {
  it.each<[OrbState, number, boolean, number]>([
    ['listening', 0, false, 1],
    ['listening', 0.05, false, 1.2],
    ['listening', 0.5, false, 1.35],
    ['listening', 0.5, true, 1],
    ['listening', Number.NaN, false, 1],
    ['listening', -1, false, 1],
    ['speaking', 0.5, false, 1],
    ['idle', 0.5, false, 1],
  ])('%s at level %s (reduced %s) -> %s', (state, level, reduced, scale) => {
    expect(orbScale(state, level, reduced)).toBeCloseTo(scale, 10);
  });
});

describe('Bangla digits', () => {
  it('maps each Latin digit to the same position of the Bangla digits', () => {
    expect(toBanglaDigits('0123456789 / ID 42x')).toBe('০১২৩৪৫৬৭৮৯ / ID ৪২x');
  });

  it('maps each Bangla digit back to the Latin digit of its value, and only digits', () => {
    expect(toLatinDigits('০১২৩৪৫৬৭৮৯ / ID ৪২x')).toBe('0123456789 / ID 42x');
    expect(toLatinDigits('অ০ক৯')).toBe('অ0ক9');
  });
});
