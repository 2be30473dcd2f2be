import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createPersistence } from '../../backend/storage';
import { memoryStorage } from '../../backend/testkit';
import { createConversationStore } from '../../live/conversation/store';
import { ApprovalDialog } from './ApprovalDialog';
import { ConsolePanel } from './ConsolePanel';
import { levelSource, useConversationState } from './useConversation';
import {
  APPROVAL_NO,
  APPROVAL_TITLE,
  APPROVAL_YES,
  INPUT_PLACEHOLDER,
  SEND_TIP,
  greeting,
} from './texts';

afterEach(cleanup);

function setup() {
  const store = createConversationStore({
    persistence: createPersistence(memoryStorage()),
    userId: 'u',
  });
  const chat = {
    send: vi.fn(async () => undefined),
    microphone: vi.fn(async () => undefined),
    say: vi.fn(),
    dispose: vi.fn(),
  };
  render(
    <>
      <ConsolePanel conversation={{ store, chat }} />
      <ApprovalDialog store={store} />
    </>,
  );
  return { store, chat };
}

describe('console', () => {
  it('sends on Enter, not on Shift + Enter, and only with text', () => {
    const { store, chat } = setup();
    const input = screen.getByPlaceholderText(INPUT_PLACEHOLDER);
    expect(screen.getByLabelText(SEND_TIP)).toHaveProperty('disabled', true);
    fireEvent.change(input, { target: { value: 'নোটপ্যাড খোলো' } });
    expect(store.get().input).toBe('নোটপ্যাড খোলো');
    fireEvent.keyDown(input, { key: 'Enter', shiftKey: true });
    expect(chat.send).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(chat.send).toHaveBeenCalledTimes(1);
  });

  it('shows history, the action line and the notice from the store', () => {
    const { store } = setup();
    act(() => {
      store.addHistory('user', 'হ্যালো');
      store.addHistory('assistant', 'বলুন');
      store.set({ action: 'খুলছি: notepad', notice: 'নেটওয়ার্কে সমস্যা।', thinking: true });
    });
    expect(screen.getByText('YOU')).toBeTruthy();
    expect(screen.getByText('ORVO')).toBeTruthy();
    expect(screen.getByTestId('action-line').textContent).toBe('⚙ খুলছি: notepad');
    expect(screen.getByTestId('notice').textContent).toBe('নেটওয়ার্কে সমস্যা।');
    expect(screen.getByLabelText(SEND_TIP)).toHaveProperty('disabled', true);
  });

  it.each([
    [11, '', 'শুভ সকাল!'],
    [16, 'রহিম', 'শুভ দুপুর, রহিম!'],
    [19, '', 'শুভ সন্ধ্যা!'],
    [20, '', 'শুভ রাত্রি!'],
  ])('at %i h with name %j greets %s', (h, name, text) => {
    expect(greeting(h, name)).toBe(text);
  });
});

describe('approval dialog', () => {
  it.each([
    ['its no button', () => fireEvent.click(screen.getByText(APPROVAL_NO)), false],
    ['its yes button', () => fireEvent.click(screen.getByText(APPROVAL_YES)), true],
    ['✕', () => fireEvent.click(screen.getByText('✕')), false],
    ['a click outside', () => fireEvent.click(screen.getByTestId('modal-overlay')), false],
  ])('answered by %s', async (_, act2, yes) => {
    const { store } = setup();
    let answer: Promise<boolean> = Promise.resolve(false);
    act(() => {
      answer = store.askApproval('এই ফাইলে লিখব (আগের লেখা থাকলে মুছে যাবে): a.txt');
    });
    expect(screen.getByText(APPROVAL_TITLE)).toBeTruthy();
    expect(screen.getByTestId('approval-label').textContent).toContain('a.txt');
    act(act2);
    expect(await answer).toBe(yes);
    expect(screen.queryByText(APPROVAL_TITLE)).toBeNull();
  });
});

describe('reading the store', () => {
  it('re-renders a view for a change of state but not for the microphone level alone', () => {
    const store = createConversationStore({
      persistence: createPersistence(memoryStorage()),
      userId: 'u',
    });
    const seen: string[] = [];
    function View() {
      const s = useConversationState(store);
      seen.push(s.notice);
      return <span>{s.notice}</span>;
    }
    render(<View />);
    const renders = seen.length;
    act(() => {
      for (let i = 1; i <= 20; i++) store.set({ level: i / 20 });
    });
    expect(seen.length).toBe(renders);
    // The orb reads the level itself, and gets the latest one.
    expect(levelSource(store).get()).toBe(1);
    act(() => store.set({ notice: 'নেটওয়ার্কে সমস্যা।', level: 0.2 }));
    expect(seen.length).toBe(renders + 1);
    expect(screen.getByText('নেটওয়ার্কে সমস্যা।')).toBeTruthy();
    expect(levelSource(store).get()).toBe(0.2);
  });
});
