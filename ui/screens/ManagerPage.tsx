// The manager page: quick questions and a form for the business manager, and its answers newest
// first, each of which can be read aloud. The state lives in the manager page controller.
import type { FormEvent } from 'react';
import type { ApiClient } from '../backend/api';
import { persistence } from '../backend/storage';
import {
  createManagerPage,
  MANAGER_QUICK_QUESTIONS,
  type ManagerTurnStore,
} from '../business/manager';
import { usePageController } from '../business/views/usePageController';
import '../business/views/business.css';
import { Button, EmptyState, PageHead, Panel, formatDateTime } from '../widgets';
import { AssistantText } from './command/AssistantText';

export const MANAGER_LABEL = 'MANAGER';
export const MANAGER_TITLE = 'ম্যানেজার';
export const MANAGER_TEXT =
  'Orvo Manager সার্ভারে ২৪ ঘণ্টা কাজ করে: প্রতিদিন সকাল ৭:৩০-এ রিপোর্ট, শনিবার সকাল ৯টায় সাপ্তাহিক পরিকল্পনা। টাকা খরচ বা কিছু বদলানোর আগে আপনার অনুমতি নেয়। মুখেও জিজ্ঞেস করা যায়: "Hey Orvo, ম্যানেজারকে জিজ্ঞেস করো…"';
export const ASK_PLACEHOLDER = 'ম্যানেজারকে জিজ্ঞেস করুন…';
export const YOU_LABEL = 'আপনি:';
export const AWAITED = '…';
export const LISTEN_LABEL = 'শুনুন';
export const SEND_LABEL = 'পাঠান';
export const NO_ANSWERS_TITLE = 'এখনো কিছু জিজ্ঞেস করা হয়নি';
export const NO_ANSWERS_TEXT =
  'উপরের একটা প্রশ্নে চাপ দিন বা নিজে লিখুন। ম্যানেজারের উত্তর এখানে জমা থাকবে, শুনতেও পারবেন।';

export interface ManagerPageProps {
  api: Pick<ApiClient, 'askManager'>;
  /** The main screen's spoken-reply function. */
  speak: (text: string) => unknown;
  /** Where the turns are kept; the PC's own store by default. */
  store?: ManagerTurnStore;
}

export function ManagerPage({ api, speak, store }: ManagerPageProps) {
  const [state, page] = usePageController(() =>
    createManagerPage({
      askManager: (q, onWait) => api.askManager(q, onWait),
      store: store ?? persistence.managerTurns,
    }),
  );
  const busy = state?.busy ?? false;
  const input = state?.input ?? '';
  const submit = (e: FormEvent): void => {
    e.preventDefault();
    void page?.ask();
  };

  return (
    <div className="stack manager-page">
      <PageHead label={MANAGER_LABEL} title={MANAGER_TITLE} text={MANAGER_TEXT} />
      <Panel title="ASK" subtitle="জিজ্ঞেস করুন" icon="chart">
        <div className="manager-quick">
          {MANAGER_QUICK_QUESTIONS.map((q) => (
            <Button key={q.label} disabled={busy} onClick={() => void page?.ask(q.question)}>
              {q.label}
            </Button>
          ))}
        </div>
        <form className="inline-form" onSubmit={submit}>
          <input
            className="input"
            value={input}
            placeholder={ASK_PLACEHOLDER}
            disabled={busy}
            onChange={(e) => page?.setInput(e.target.value)}
          />
          <Button
            type="submit"
            variant="primary"
            icon="send"
            aria-label={SEND_LABEL}
            disabled={busy || input.trim() === ''}
          />
        </form>
        {state?.status ? <p className="manager-status">{state.status}</p> : null}
      </Panel>
      {state && state.turns.length === 0 && (
        <EmptyState icon="chart" title={NO_ANSWERS_TITLE} text={NO_ANSWERS_TEXT} />
      )}
      {[...(state?.turns ?? [])].reverse().map((turn, i) => (
        <Panel key={`${turn.at}-${i}`} title="ANSWER" subtitle={formatDateTime(turn.at)}>
          <p className="manager-question">
            <strong>{YOU_LABEL}</strong> {turn.q}
          </p>
          {turn.a === null ? (
            <p>{AWAITED}</p>
          ) : (
            <>
              <AssistantText text={turn.a} />
              <Button icon="play" onClick={() => void speak(turn.a ?? '')}>
                {LISTEN_LABEL}
              </Button>
            </>
          )}
        </Panel>
      ))}
    </div>
  );
}
