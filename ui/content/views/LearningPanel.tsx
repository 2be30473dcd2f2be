// What the weekly learning found for one brand, and "learn now".
import { useEffect, useState } from 'react';
import type { Brand } from '../../backend/api';
import { Badge, Button } from '../../widgets';
import type { OpenUrl, StudioApi } from '../studio/api';
import { LEARN_EMPTY, insightView, learnedLine } from '../studio/panels';
import { actionError, bn } from '../studio/studio';
import { isRecord, str, type Rec } from '../values';
import { MessageLine, badMsg, useAlive, type Msg } from './common';

export interface LearningPanelProps {
  api: StudioApi;
  brand: Brand;
  openUrl: OpenUrl;
}

export function LearningPanel({ api, brand, openUrl }: LearningPanelProps) {
  const alive = useAlive();
  const brandId = str(brand.id);
  const storedAt = isRecord(brand.insights) ? str(brand.insights.at) : '';
  const [insights, setInsights] = useState<Rec | null>(
    isRecord(brand.insights) ? brand.insights : null,
  );
  const [busy, setBusy] = useState(false);
  const [msg, setMsg] = useState<Msg | null>(null);

  // The stored insights show again whenever the brand or the time of its insights changes.
  useEffect(() => {
    setInsights(isRecord(brand.insights) ? brand.insights : null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [brandId, storedAt]);

  const learn = async (): Promise<void> => {
    setBusy(true);
    setMsg(null);
    try {
      const reply = await api.learnNow(brandId);
      const list = isRecord(reply) && Array.isArray(reply.brands) ? reply.brands : [];
      const mine = list.find((b): b is Rec => isRecord(b) && b.brand_id === brandId);
      if (alive() && mine && isRecord(mine.insights)) setInsights(mine.insights);
    } catch (err) {
      if (alive()) setMsg(badMsg(actionError(err, 'সার্ভার আপডেট হলে শেখা যাবে।')));
    } finally {
      if (alive()) setBusy(false);
    }
  };

  const view = insights ? insightView(insights) : null;
  return (
    <section className="studio-section" data-testid="learning-panel">
      <div className="studio-section-head">
        <h3>শেখা</h3>
        <span className="studio-muted">{learnedLine(insights)}</span>
        <Button variant="quiet" disabled={busy} onClick={() => void learn()}>
          {busy ? 'শিখছি…' : 'এখনই শেখো'}
        </Button>
      </div>
      {!view && <p className="studio-note">{LEARN_EMPTY}</p>}
      {view?.noteOnly && <p className="studio-note">{view.note}</p>}
      {view && !view.noteOnly && (
        <div className="studio-characters">
          {view.best && (
            <div className="studio-row">
              <span className="studio-row-label">BEST</span>
              <span>
                &quot;{view.best.topic}&quot; · {bn(view.best.views)} ভিউ
              </span>
              {view.best.url && (
                <Button variant="link" onClick={() => openUrl(view.best?.url ?? '')}>
                  দেখুন ↗
                </Button>
              )}
            </div>
          )}
          {view.works.length > 0 && <Block title="WORKS" items={view.works} />}
          {view.avoid.length > 0 && <Block title="AVOID" items={view.avoid} />}
          {view.rules.length > 0 && <Block title="RULES" items={view.rules} numbered />}
          {(view.proven.length > 0 || view.explore.length > 0) && (
            <div className="studio-row">
              <span className="studio-row-label">NEXT</span>
              <span>{view.proven.join(' · ')}</span>
              {view.explore.length > 0 && (
                <>
                  {view.proven.length > 0 && <span> · </span>}
                  <Badge tone="violet">নতুন চেষ্টা</Badge>
                  <span>{view.explore.join(' · ')}</span>
                </>
              )}
            </div>
          )}
          {view.note && <small className="studio-muted">{view.note}</small>}
        </div>
      )}
      <MessageLine msg={msg} />
    </section>
  );
}

function Block({ title, items, numbered }: { title: string; items: string[]; numbered?: boolean }) {
  const List = numbered ? 'ol' : 'ul';
  return (
    <div>
      <div className="studio-row-label">{title}</div>
      <List className="studio-list">
        {items.map((t, i) => (
          <li key={i}>{t}</li>
        ))}
      </List>
    </div>
  );
}
