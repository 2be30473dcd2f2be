import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { buildMap } from '../map';
import { contextWith } from '../map/testFixtures';
import {
  WorkflowDetails,
  type WorkflowDetailsApi,
  type WorkflowDetailsProps,
} from './WorkflowDetails';
import {
  brandSummary,
  firstCharacter,
  goTarget,
  learnedRules,
  testReplyText,
} from './workflowTexts';

afterEach(cleanup);

describe('workflow texts', () => {
  it.each([
    [{ ok: true, status: 200 }, 'চলেছে ✓'],
    [{ ok: false, status: 500 }, 'চলেনি (500)। n8n-এ workflow চালু আছে কি না দেখুন।'],
    [{ ok: false, status: 0 }, 'চলেনি (উত্তর নেই)। n8n-এ workflow চালু আছে কি না দেখুন।'],
    [{ ok: 'yes' }, 'চলেনি (উত্তর নেই)। n8n-এ workflow চালু আছে কি না দেখুন।'],
    [null, 'চলেনি (উত্তর নেই)। n8n-এ workflow চালু আছে কি না দেখুন।'],
  ])('automation reply %j → %s', (reply, text) => {
    expect(testReplyText(reply)).toBe(text);
  });

  it('brand lines: Bangla posts per day, a whole first letter, rules that are texts', () => {
    expect(brandSummary({ niche: 'রান্না', mode: 'full_ai', posts_per_day: '12' })).toBe(
      'রান্না · পুরো AI · দিনে ১২টা পোস্ট',
    );
    expect(brandSummary({ mode: 'weird' })).toBe('— · হিউম্যান টাচ · দিনে ১টা পোস্ট');
    expect([
      firstCharacter({ name: ' ক্ষীর' }),
      firstCharacter({ name: '' }),
      firstCharacter(null),
    ]).toEqual(['ক্ষী', '?', '?']);
    expect(learnedRules({ insights: { rules: ['a', 3, '', 'b'] } })).toEqual(['a', 'b']);
    expect(learnedRules({ insights: 'none' })).toEqual([]);
  });

  it.each([
    ['automation', 'integrations:n8n'],
    ['settings', 'settings:general'],
    ['devices', 'devices'],
    ['start', 'start'],
  ] as const)('go %s → %s', (page, target) => {
    expect(goTarget(page)).toBe(target);
  });
});

describe('WorkflowDetails', () => {
  const map = buildMap(
    contextWith({
      automations: [{ id: '7', name: '<img src=x>', description: '', enabled: true }],
    }),
  );
  const props = (change: Partial<WorkflowDetailsProps>): WorkflowDetailsProps => ({
    api: { runAutomation: vi.fn() } as unknown as WorkflowDetailsApi,
    map,
    selection: { kind: 'node', id: 'inbox' },
    brands: [],
    pcControl: true,
    cameraOn: false,
    setSwitch: vi.fn(),
    select: vi.fn(),
    goPage: vi.fn(),
    close: vi.fn(),
    brandSaved: vi.fn(),
    brandDeleted: vi.fn(),
    ...change,
  });

  it('a node that is gone says so', () => {
    render(<WorkflowDetails {...props({ selection: { kind: 'node', id: 'auto-gone' } })} />);
    expect(screen.getByText('এটা আর নেই।')).toBeTruthy();
  });

  it('names with markup stay text; chips select their node', () => {
    const p = props({ selection: { kind: 'node', id: 'auto-7' } });
    const { container } = render(<WorkflowDetails {...p} />);
    expect(container.querySelector('img')).toBeNull();
    expect(screen.getByRole('heading').textContent).toBe('<img src=x> n8n workflow');
    fireEvent.click(screen.getByRole('button', { name: 'n8n' }));
    expect(p.select).toHaveBeenCalledWith('server:n8n');
  });

  it('the switch sets the value opposite to the one shown', () => {
    const p = props({ selection: { kind: 'node', id: 'camera' } });
    render(<WorkflowDetails {...p} />);
    fireEvent.click(screen.getByRole('switch'));
    expect(p.setSwitch).toHaveBeenCalledWith('cameraOn', true);
  });

  it('a brand not loaded yet shows the waiting line', () => {
    render(<WorkflowDetails {...props({ selection: { kind: 'brand', id: 'b9' } })} />);
    expect(screen.getByText('দেখছি…')).toBeTruthy();
  });
});
