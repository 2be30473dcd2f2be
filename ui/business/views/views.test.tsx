import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { Automation, InboxItem, RunAutomationReply } from '../../backend/api';
import { ApiError } from '../../backend/errors';
import { createPersistence } from '../../backend/storage';
import { memoryStorage } from '../../backend/testkit';
import { BusinessPage } from '../../screens/BusinessPage';
import { ManagerPage } from '../../screens/ManagerPage';
import { acceptableWebhook, testMessage } from './n8n';
import { N8nCard } from './N8nCard';
import { answerSpeaker } from './speakAnswer';
import { inboxItem as item } from '../inboxFixture';

afterEach(cleanup);

function business(items: InboxItem[]) {
  const api = {
    inbox: vi.fn(async () => items),
    setInboxStatus: vi.fn(async () => undefined),
  };
  const openUrl = vi.fn(async () => undefined);
  render(<BusinessPage api={api} openUrl={openUrl} />);
  return { api, openUrl };
}

describe('BusinessPage', () => {
  it('shows pills and rows in order; producer texts stay text; odd rows render', async () => {
    const long = '<b>hi</b> ' + 'ক'.repeat(300);
    business([
      item({ id: 'low', title: 'কম', score: 10, status: 'contacted' }),
      item({ id: 'hot', title: 'গরম দোকান', score: 91, data: { message: long } }),
      item({ id: 'odd', title: undefined as never, score: 'n/a' as never, data: 'x' as never }),
      item({
        id: 'rep',
        kind: 'report',
        title: 'দৈনিক রিপোর্ট',
        data: { text: 'লাইন ১\nলাইন ২' },
      }),
      item({ id: 'appr', kind: 'approval', title: 'no record', data: {} }),
    ]);
    await screen.findByText('গরম দোকান');
    expect(screen.getByText('নতুন 4')).toBeTruthy();
    expect(screen.getByText('গরম 1')).toBeTruthy();
    expect(screen.getByText('অনুমোদনের অপেক্ষায় 1')).toBeTruthy();
    const rows = [...document.querySelectorAll('.inbox-row')].map((r) => r.getAttribute('data-id'));
    expect(rows).toEqual(['hot', 'odd', 'rep', 'low']);
    const message = document.querySelector('[data-id="hot"] .inbox-message')!;
    expect(message.querySelector('b')).toBeNull();
    expect(message.textContent).toBe('“' + long.slice(0, 240) + '”');
    expect(document.querySelector('[data-id="odd"] .score-box')!.textContent).toBe('–');
    expect(document.querySelector('[data-id="rep"] .inbox-text')!.textContent).toBe(
      'লাইন ১\nলাইন ২',
    );
  });

  it('hands an approval record to the studio card, whose completion reloads the list', async () => {
    const video = { video_id: 'v1', brand: 'Ranna Ghor', topic: 'ডিম ভুনা', platforms: ['youtube'] };
    const api = {
      inbox: vi.fn(async () => [
        item({ id: 'lead', score: 95 }),
        item({ id: 'a1', kind: 'approval', data: video }),
        item({ id: 'a2', kind: 'approval', status: 'done', data: { ...video, video_id: 'v2' } }),
      ]),
      setInboxStatus: vi.fn(),
    };
    const seen: string[] = [];
    render(
      <BusinessPage
        api={api}
        openUrl={vi.fn()}
        approvalCard={(record, done) => {
          seen.push(record.video_id);
          return (
            <button type="button" onClick={done}>
              {record.title}
            </button>
          );
        }}
      />,
    );
    const card = await screen.findByText('ডিম ভুনা');
    const rows = [...document.querySelectorAll('.inbox-row')].map((r) => r.getAttribute('data-id'));
    expect(rows).toEqual(['a1', 'lead']);
    expect(new Set(seen)).toEqual(new Set(['v1']));
    expect(screen.getByText('অনুমোদনের অপেক্ষায় 1')).toBeTruthy();
    fireEvent.click(card);
    await waitFor(() => expect(api.inbox).toHaveBeenCalledTimes(2));
  });

  it('calls a new lead: the dialler address, then "contacted"', async () => {
    const { api, openUrl } = business([item({ id: 'n', phone: '+880 1712-345678' })]);
    fireEvent.click(await screen.findByText('কল'));
    await waitFor(() => expect(api.setInboxStatus).toHaveBeenCalledWith('n', 'contacted'));
    expect(openUrl).toHaveBeenCalledWith('tel:+8801712345678');
    expect(api.inbox).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['no item', [], 'open'],
    [
      'leads but none won, on the won tab',
      [item({ id: 'a' }), item({ id: 'b', status: 'lost' })],
      'won',
    ],
  ])(
    'shows the empty state for %s, and the error line of a failed read',
    async (_what, items, tab) => {
      business(items);
      if (tab === 'won') {
        await waitFor(() => expect(document.querySelectorAll('.inbox-row')).toHaveLength(2));
        fireEvent.click(screen.getByText('ক্লায়েন্ট হয়েছে'));
        await waitFor(() => expect(document.querySelectorAll('.inbox-row')).toHaveLength(0));
      }
      expect(await screen.findByText('এখনো কোনো লিড নেই')).toBeTruthy();
      cleanup();
      const api = {
        inbox: vi.fn(async () => {
          throw new ApiError(500, 'error', 'ইনবক্স পড়া যায়নি');
        }),
        setInboxStatus: vi.fn(),
      };
      render(<BusinessPage api={api} openUrl={vi.fn()} />);
      expect((await screen.findByRole('alert')).textContent).toBe('ইনবক্স পড়া যায়নি');
      expect(screen.getByText('লোড হচ্ছে…')).toBeTruthy();
    },
  );
});

describe('n8n card', () => {
  it.each([
    ['https://n8n.example.com/webhook/abc', true],
    ['  https://hooks.example.org  ', true],
    ['http://n8n.example.com/webhook', false],
    ['https://localhost/webhook', false],
    ['https://host/a.b', false],
    ['https://my host.com', false],
    ['', false],
  ])('webhook %j acceptable: %s', (url, ok) => {
    expect(acceptableWebhook(url)).toBe(ok);
  });

  it.each([
    [{ ok: true, status: 200, result: { a: 1, b: 'x' } }, 'চলেছে ✓ উত্তর: {"a":1,"b":"x"}'],
    [{ ok: true, status: 200 }, 'চলেছে ✓ উত্তর: '],
    [{ ok: true, status: 200, result: null }, 'চলেছে ✓ উত্তর: null'],
    [{ ok: true, result: 'y'.repeat(200) }, 'চলেছে ✓ উত্তর: "' + 'y'.repeat(119)],
    [{ ok: false, status: 500 }, 'চলেনি (500)। n8n-এ workflow চালু (Active) আছে কি না দেখুন।'],
    [{ ok: false }, 'চলেনি (উত্তর নেই)। n8n-এ workflow চালু (Active) আছে কি না দেখুন।'],
    [{ ok: false, status: 0 }, 'চলেনি (উত্তর নেই)। n8n-এ workflow চালু (Active) আছে কি না দেখুন।'],
  ])('test reply %j says %j', (reply, text) => {
    expect(testMessage(reply as RunAutomationReply)).toBe(text);
  });

  const list: Automation[] = [
    { id: 'a1', name: 'অর্ডার রিপোর্ট', description: 'আজকের অর্ডার', webhook_url: 'x', enabled: true },
  ];

  it('tests, adds and deletes with one busy flag, reporting each change', async () => {
    let finish!: (r: RunAutomationReply) => void;
    const api = {
      runAutomation: vi.fn(() => new Promise<RunAutomationReply>((r) => (finish = r))),
      addAutomation: vi.fn(async () => null),
      deleteAutomation: vi.fn(async () => {
        throw new TypeError('Failed to fetch');
      }),
    };
    const onChange = vi.fn();
    render(<N8nCard api={api} list={list} onChange={onChange} />);
    fireEvent.click(screen.getByText('পরীক্ষা'));
    expect(api.runAutomation).toHaveBeenCalledWith('a1', { test: true });
    expect((screen.getByText('মুছুন').closest('button') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish({ ok: true, status: 200, result: { rows: 2 } }));
    expect(screen.getByText('চলেছে ✓ উত্তর: {"rows":2}')).toBeTruthy();
    expect(onChange).toHaveBeenCalledTimes(1);

    const add = screen.getByText('যোগ করুন').closest('button') as HTMLButtonElement;
    fireEvent.change(screen.getByPlaceholderText('নাম, যেমন: অর্ডার রিপোর্ট'), {
      target: { value: ' স্টক ' },
    });
    fireEvent.change(screen.getByPlaceholderText('Webhook URL: https://…'), {
      target: { value: 'http://n8n.example.com/w' },
    });
    expect(add.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('Webhook URL: https://…'), {
      target: { value: ' https://n8n.example.com/w ' },
    });
    expect(add.disabled).toBe(false);
    await act(async () => fireEvent.click(add));
    expect(api.addAutomation).toHaveBeenCalledWith({
      name: 'স্টক',
      description: '',
      webhook_url: 'https://n8n.example.com/w',
    });
    expect(screen.getByText('যোগ হয়েছে। এখন "পরীক্ষা" চেপে দেখুন।')).toBeTruthy();
    expect((screen.getByPlaceholderText('নাম, যেমন: অর্ডার রিপোর্ট') as HTMLInputElement).value).toBe(
      '',
    );
    expect(onChange).toHaveBeenCalledTimes(2);

    await act(async () => fireEvent.click(screen.getByText('মুছুন')));
    expect(screen.getByText('নেটওয়ার্কে সমস্যা। আবার চেষ্টা করুন।')).toBeTruthy();
    expect(onChange).toHaveBeenCalledTimes(2);
  });
});

describe('ManagerPage', () => {
  it('asks a quick question, shows "…" while awaited, then the answer that can be heard', async () => {
    let answer!: (text: string) => void;
    const askManager = vi.fn(
      (_q: string, onWait?: () => void) =>
        new Promise<string>((r) => {
          onWait?.();
          answer = r;
        }),
    );
    const speak = vi.fn();
    const store = createPersistence(memoryStorage()).managerTurns;
    render(<ManagerPage api={{ askManager }} speak={speak} store={store} />);
    fireEvent.click(await screen.findByText('আজকের রিপোর্ট'));
    expect(askManager.mock.calls[0][0]).toBe(
      'আজকের রিপোর্টটা সংক্ষেপে বলো: সংখ্যা, সবচেয়ে জরুরি ৩টা জিনিস, আর আমার কাজ।',
    );
    expect(screen.getByText('গবেষণা চলছে, একটু সময় লাগছে…')).toBeTruthy();
    expect(screen.getByText('…')).toBeTruthy();
    expect((screen.getByText('নতুন কী শিখেছ?') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answer('**৩টা** কাজ:\n- এক\n- দুই'));
    expect(screen.getByText('৩টা').tagName).toBe('STRONG');
    expect(document.querySelectorAll('.manager-page .reply li')).toHaveLength(2);
    fireEvent.click(screen.getByText('শুনুন'));
    expect(speak).toHaveBeenCalledWith('**৩টা** কাজ:\n- এক\n- দুই');
    expect(store.load()).toHaveLength(1);
  });
});

describe('answerSpeaker', () => {
  it.each([
    [' Puck ', 'Puck'],
    [undefined, 'Kore'],
    ['  ', 'Kore'],
  ])('speaks the spoken form in voice %j → %s and plays it', async (voice, used) => {
    const speak = vi.fn(async () => ({ audioBase64: 'QUFB', mime: 'audio/wav' }));
    const play = vi.fn(async () => undefined);
    await answerSpeaker({ speak }, voice, play)('**তিনটা** জিনিস');
    expect(speak).toHaveBeenCalledWith(expect.not.stringContaining('**'), used);
    expect(play).toHaveBeenCalledWith('data:audio/wav;base64,QUFB');
  });

  it('leaves a failed speech unspoken without throwing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const play = vi.fn();
    const speak = vi.fn(async () => {
      throw new ApiError(500, 'error', 'x');
    });
    await expect(answerSpeaker({ speak }, '', play)('উত্তর')).resolves.toBeUndefined();
    expect(play).not.toHaveBeenCalled();
    warn.mockRestore();
  });
});
