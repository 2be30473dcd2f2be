// A brand's autopilot: its mode as a badge, an extra run on request, a trust reset, and what
// it did today from the newest log record.
import { useCallback, useEffect, useState } from 'react';
import type { Brand } from '../../backend/api';
import { Badge, Button } from '../../widgets';
import type { StudioApi } from '../studio/api';
import {
  AUTOPILOT_NO_LOG,
  AUTOPILOT_OFF_TEXT,
  autopilotBadge,
  logHeadline,
  logLines,
  trustLine,
} from '../studio/panels';
import { actionError, bnClock, failureText } from '../studio/studio';
import { isTrusted } from '../summaries';
import { str, type Rec } from '../values';
import { MessageLine, badMsg, okMsg, useAlive, type Msg } from './common';

export interface AutopilotPanelProps {
  api: StudioApi;
  brand: Brand;
  /** The brand changed on the backend (trust reset): reload it. */
  onBrandChanged(): void;
}

export function AutopilotPanel({ api, brand, onBrandChanged }: AutopilotPanelProps) {
  const alive = useAlive();
  const brandId = str(brand.id);
  const [log, setLog] = useState<Rec[]>([]);
  const [busy, setBusy] = useState<'run' | 'trust' | null>(null);
  const [msg, setMsg] = useState<Msg | null>(null);
  const mode = str(brand.autopilot) || 'off';

  const loadLog = useCallback(async () => {
    try {
      const rows = await api.autopilotLog(brandId, 2);
      if (alive()) setLog(rows);
    } catch {
      // the log is a view only; the panel keeps what it had
    }
  }, [api, brandId, alive]);

  useEffect(() => {
    void loadLog();
  }, [loadLog]);

  const runNow = async (): Promise<void> => {
    setBusy('run');
    setMsg(null);
    try {
      await api.runAutopilot();
      await loadLog();
      if (alive()) setMsg(okMsg('চালানো হয়েছে ✓'));
    } catch (err) {
      if (alive()) setMsg(badMsg(actionError(err, 'সার্ভার আপডেট হলে অটোপাইলট চলবে।', true)));
    } finally {
      if (alive()) setBusy(null);
    }
  };

  const resetTrust = async (): Promise<void> => {
    setBusy('trust');
    setMsg(null);
    try {
      await api.resetTrust(brandId);
      onBrandChanged();
      if (alive()) setMsg(okMsg('ঠিক আছে: আবার প্রতিটা পোস্টের আগে জিজ্ঞেস করবে'));
    } catch (err) {
      if (alive()) setMsg(badMsg(failureText(err)));
    } finally {
      if (alive()) setBusy(null);
    }
  };

  const newest = log[0];
  const trust = trustLine(brand);
  return (
    <section className="studio-section" data-testid="autopilot-panel">
      <div className="studio-section-head">
        <h3>অটোপাইলট</h3>
        <Badge tone={mode === 'off' ? 'neutral' : 'good'}>{autopilotBadge(brand)}</Badge>
        {mode !== 'off' && (
          <Button variant="quiet" disabled={busy !== null} onClick={() => void runNow()}>
            {busy === 'run' ? 'চলছে…' : 'এখনই চালাও'}
          </Button>
        )}
        {mode === 'approve' && isTrusted(brand) && (
          <Button variant="quiet" disabled={busy !== null} onClick={() => void resetTrust()}>
            আবার অনুমতি নিয়ে পোস্ট
          </Button>
        )}
      </div>
      {mode === 'off' && <p className="studio-note">{AUTOPILOT_OFF_TEXT}</p>}
      {trust && <p className="studio-note">{trust}</p>}
      {newest ? (
        <div>
          <div className="studio-row">
            <span>{logHeadline(newest)}</span>
            {newest.paused === true && <Badge tone="warn">থামানো</Badge>}
          </div>
          <ul className="studio-list">
            {logLines(newest).map((l, i) => (
              <li key={i}>
                <span className="mono">{bnClock(l.at)}</span> {l.text}
              </li>
            ))}
          </ul>
        </div>
      ) : (
        <p className="studio-note">{AUTOPILOT_NO_LOG}</p>
      )}
      <MessageLine msg={msg} />
    </section>
  );
}
