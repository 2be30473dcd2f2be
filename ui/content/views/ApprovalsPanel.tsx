// Videos waiting for the owner's approval, read on opening and every 60 s while shown; hidden
// while none wait.
import { useCallback, useEffect, useState } from 'react';
import type { ApprovalRecord } from '../../backend/approval';
import type { OpenUrl, StudioApi } from '../studio/api';
import { bn, failureText } from '../studio/studio';
import { APPROVALS_REREAD_MS, startRepeat } from '../studio/waits';
import { ApprovalCard } from './ApprovalCard';
import { MessageLine, badMsg, useAlive, type Msg } from './common';

export interface ApprovalsPanelProps {
  api: StudioApi;
  openUrl?: OpenUrl;
  /** Only this brand's videos (all brands when not given). */
  brandId?: string;
}

export function ApprovalsPanel({ api, openUrl, brandId }: ApprovalsPanelProps) {
  const alive = useAlive();
  const [list, setList] = useState<ApprovalRecord[]>([]);
  const [msg, setMsg] = useState<Msg | null>(null);

  const load = useCallback(async () => {
    try {
      const all = await api.approvals();
      if (!alive()) return;
      setList(brandId ? all.filter((a) => a.brand_id === brandId) : all);
      setMsg(null);
    } catch (err) {
      if (alive()) setMsg(badMsg(failureText(err)));
    }
  }, [api, brandId, alive]);

  useEffect(() => {
    void load();
    const r = startRepeat(load, APPROVALS_REREAD_MS);
    return () => r.stop();
  }, [load]);

  if (list.length === 0) return <MessageLine msg={msg} />;
  return (
    <section className="studio-section" data-testid="approvals-panel">
      <div className="studio-section-head">
        <h3>অনুমোদনের অপেক্ষায় · {bn(list.length)}</h3>
        <span className="studio-muted">
          Orvo বানিয়েছে আর AI দিয়ে যাচাই করেছে। আপনার &quot;হ্যাঁ&quot; পেলে পোস্ট হবে।
        </span>
      </div>
      {list.map((a) => (
        <ApprovalCard
          key={a.video_id}
          api={api}
          approval={a}
          openUrl={openUrl}
          onDone={() => void load()}
        />
      ))}
      <MessageLine msg={msg} />
    </section>
  );
}
