// The integrations page: one card per service, grouped by category, with its state. The owner
// sees every card; any other account only the n8n card. Opened at a card, the page scrolls it
// to the middle and highlights it for a moment.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ApiClient, Automation, Row } from '../backend/api';
import { LeadIntakeBox } from '../business/views/LeadIntakeBox';
import { N8nCard } from '../business/views/N8nCard';
import { Badge, PageHead, Pill } from '../widgets';
import { type IntegrationCard } from '../content/integrations/catalogue';
import { driveState, type DriveState } from '../content/integrations/connect';
import {
  KEYS_STATUS_404,
  anyKeySet,
  cardState,
  chipText,
  groupCards,
  noMatchText,
  pillText,
  providerKeys,
  searchCards,
  visibleCards,
  type CardState,
} from '../content/integrations/state';
import type { IntegrationsApi, OpenUrl } from '../content/studio/api';
import { failureText, isMissingOperation } from '../content/studio/studio';
import { DriveCard } from '../content/views/DriveCard';
import { KeyForm } from '../content/views/KeyForm';
import '../content/views/studio.css';

export const FOCUS_DELAY_MS = 60;
export const FOCUS_END_MS = 2600;

export type IntegrationsPageApi = IntegrationsApi &
  Pick<ApiClient, 'runAutomation' | 'deleteAutomation' | 'addAutomation' | 'inboxAddUrl'>;

export interface IntegrationsPageProps {
  api: IntegrationsPageApi;
  owner: boolean;
  automations: readonly Automation[];
  onAutomationsChanged(): void;
  openUrl: OpenUrl;
  /** The card to bring into view, or none. */
  focus: string | null;
}

const CHIP_TONE: Record<CardState, 'good' | 'violet' | 'warn'> = {
  connected: 'good',
  server: 'violet',
  missing: 'warn',
};

export function IntegrationsPage(props: IntegrationsPageProps) {
  const { api, owner, automations, onAutomationsChanged, openUrl, focus } = props;
  const [keys, setKeys] = useState<Row>({});
  const [keysNote, setKeysNote] = useState('');
  const [drive, setDrive] = useState<DriveState | null>(null);
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState<string | null>(focus);
  const cardRefs = useRef(new Map<string, HTMLElement>());

  const readStatus = useCallback(async () => {
    const [k, s] = await Promise.allSettled([api.integrationKeys(), api.setupStatus()]);
    if (k.status === 'fulfilled') {
      setKeys(k.value);
      setKeysNote('');
    } else {
      setKeysNote(isMissingOperation(k.reason) ? KEYS_STATUS_404 : failureText(k.reason));
    }
    setDrive(s.status === 'fulfilled' ? driveState(s.value) : { ok: false, note: '' });
  }, [api]);

  useEffect(() => {
    if (owner) void readStatus();
  }, [owner, readStatus]);

  useEffect(() => {
    if (!focus) return;
    setHighlight(focus);
    const scroll = setTimeout(() => {
      cardRefs.current.get(focus)?.scrollIntoView({ behavior: 'smooth', block: 'center' });
    }, FOCUS_DELAY_MS);
    const end = setTimeout(() => setHighlight(null), FOCUS_END_MS);
    return () => {
      clearTimeout(scroll);
      clearTimeout(end);
    };
  }, [focus]);

  const facts = { keys, driveOk: drive?.ok === true, automations: automations.length };
  const cards = visibleCards(owner);
  const done = cards.filter((c) => cardState(c, facts) !== 'missing').length;
  const shown = searchCards(cards, query);
  const googleMissing = !anyKeySet(providerKeys(keys, 'google_oauth'));

  const body = (card: IntegrationCard) => {
    if (card.provider) {
      return (
        <KeyForm
          api={api}
          card={card}
          keys={providerKeys(keys, card.provider)}
          onKeys={setKeys}
          openUrl={openUrl}
        />
      );
    }
    if (card.id === 'drive') {
      return (
        <DriveCard
          api={api}
          drive={drive}
          googleMissing={googleMissing}
          onDrive={setDrive}
          openUrl={openUrl}
        />
      );
    }
    if (card.id === 'n8n') {
      return <N8nCard api={api} list={automations} onChange={onAutomationsChanged} />;
    }
    if (card.id === 'lead_webhook') return <LeadIntakeBox url={api.inboxAddUrl} />;
    return null;
  };

  return (
    <div className="stack" data-testid="integrations-page">
      <PageHead
        label="INTEGRATIONS"
        title="ইন্টিগ্রেশন"
        text={
          owner
            ? 'সব সংযোগ এক জায়গায়: একবার বসালেই হলো। চাবি একবার সেভ করলে আর দেখা যায় না, চ্যাটে কখনো চাবি লিখবেন না।'
            : 'n8n-এর workflow এখানে রাখুন।'
        }
        right={
          <Pill tone={done === cards.length ? 'on' : 'plain'} dot lit={done === cards.length}>
            {pillText(cards.length, done)}
          </Pill>
        }
      />
      {keysNote && <div className="form-error">{keysNote}</div>}
      <div className="integ-search">
        <input
          className="input"
          type="search"
          aria-label="খুঁজুন"
          placeholder="খুঁজুন: YouTube, ভয়েস, n8n…"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
      </div>
      {shown.length === 0 && <p className="studio-note">{noMatchText(query)}</p>}
      {groupCards(shown).map(({ category, cards: group }) => (
        <section key={category.id}>
          <div className="integ-category-head">
            <h2>{category.title}</h2>
            <span className="studio-muted">{category.subtitle}</span>
          </div>
          <div className="integ-cards">
            {group.map((card) => {
              const state = cardState(card, facts);
              return (
                <article
                  key={card.id}
                  id={`integration-${card.id}`}
                  data-testid={`card-${card.id}`}
                  ref={(el) => {
                    if (el) cardRefs.current.set(card.id, el);
                    else cardRefs.current.delete(card.id);
                  }}
                  className={highlight === card.id ? 'integ-card focused' : 'integ-card'}
                >
                  <div className="integ-card-head">
                    <span
                      className="integ-mark"
                      style={{ background: card.accent }}
                      aria-hidden="true"
                    >
                      {card.mark}
                    </span>
                    <div>
                      <div className="integ-card-name">{card.name}</div>
                      <div className="studio-muted">{card.use}</div>
                    </div>
                  </div>
                  <div className="studio-row">
                    <Badge tone={CHIP_TONE[state]}>
                      {chipText(card, state, automations.length)}
                    </Badge>
                    {card.notUsedYet && <Badge tone="neutral">এখনো ব্যবহার হয় না</Badge>}
                  </div>
                  {body(card)}
                  {card.note && <p className="studio-note">ⓘ {card.note}</p>}
                </article>
              );
            })}
          </div>
        </section>
      ))}
    </div>
  );
}
