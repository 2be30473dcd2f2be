// One video waiting for the owner's decision: the video, its texts per platform, and the four
// answers. The business inbox shows the same card for its approval items.
import { useEffect, useRef, useState } from 'react';
import type { ApiClient } from '../../backend/api';
import type { ApprovalRecord } from '../../backend/approval';
import { Badge, Button } from '../../widgets';
import {
  decisionMessage,
  platformLabel,
  resultLines,
  type Decision,
  type PostResultLine,
} from '../studio/panels';
import { bn, failureText, isMissingOperation } from '../studio/studio';
import type { OpenUrl } from '../studio/api';
import { isRecord } from '../values';
import { MessageLine, VideoPlayer, badMsg, okMsg, type Msg } from './common';

export const CARD_CLOSE_MS = 1200;
export const DECIDE_MISSING = 'সার্ভার আপডেট হলে এটা কাজ করবে।';

export interface ApprovalCardProps {
  api: Pick<ApiClient, 'decide'>;
  approval: ApprovalRecord;
  /** The card is finished (decided and closed): the list reloads. */
  onDone(): void;
  openUrl?: OpenUrl;
}

const BUSY_TEXT: Record<Decision, string> = {
  approve: 'হচ্ছে…',
  now: 'পোস্ট হচ্ছে…',
  redo: '…',
  reject: '…',
};

export function ApprovalCard({ api, approval: a, onDone, openUrl }: ApprovalCardProps) {
  const [tab, setTab] = useState(a.platforms[0] ?? '');
  const [busy, setBusy] = useState<Decision | null>(null);
  const [results, setResults] = useState<PostResultLine[] | null>(null);
  const [msg, setMsg] = useState<Msg | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useRef(true);
  const done = useRef(onDone);
  done.current = onDone;

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  const none = a.platforms.length === 0;
  const finished = results !== null || msg?.tone === 'ok';

  const decide = async (d: Decision): Promise<void> => {
    if (d === 'now') {
      const where = a.platforms.map(platformLabel).join(', ');
      if (!window.confirm(`"${a.title}" এখনই ${where}-এ পোস্ট করবেন?`)) return;
    }
    setBusy(d);
    setMsg(null);
    try {
      const action = d === 'now' ? 'approve' : d;
      const reply = await api.decide(a.video_id, action, d === 'now' ? 'now' : 'next');
      if (!alive.current) return;
      if (isRecord(reply) && Array.isArray(reply.results)) {
        setResults(resultLines(reply, ' ↗'));
        return;
      }
      setMsg(okMsg(decisionMessage(d, reply)));
      timer.current = setTimeout(() => done.current(), CARD_CLOSE_MS);
    } catch (err) {
      if (!alive.current) return;
      setMsg(badMsg(isMissingOperation(err, true) ? DECIDE_MISSING : failureText(err)));
    } finally {
      if (alive.current) setBusy(null);
    }
  };

  const text = a.texts[tab];
  const disabled = busy !== null || finished;
  return (
    <div className="studio-approval studio-frame" data-testid="approval-card">
      <div>
        {a.video_url ? (
          <VideoPlayer url={a.video_url} poster={a.thumb_url} />
        ) : (
          <div className="studio-note">ভিডিও নেই</div>
        )}
      </div>
      <div className="studio-characters">
        <div className="studio-row">
          <b>{a.title}</b>
          <Badge tone="violet">{a.brand}</Badge>
          {a.score !== null && (
            <Badge tone={a.score >= 75 ? 'good' : 'warn'}>AI {bn(a.score)}/১০০</Badge>
          )}
        </div>
        {a.summary && <div className="studio-note">{a.summary}</div>}
        {none ? (
          <div className="studio-note">
            এই ব্র্যান্ডের কোনো চ্যানেল যুক্ত নেই: আগে &quot;যুক্ত করো&quot; চাপুন।
          </div>
        ) : (
          <>
            <div className="studio-tabs" role="tablist">
              {a.platforms.map((p) => (
                <button
                  key={p}
                  type="button"
                  role="tab"
                  className="studio-tab"
                  aria-selected={p === tab}
                  onClick={() => setTab(p)}
                >
                  {platformLabel(p)}
                </button>
              ))}
            </div>
            {text && (
              <div className="studio-pre">
                {tab === 'youtube' && text.title !== undefined && (
                  <div>
                    <b>টাইটেল:</b> {text.title}
                  </div>
                )}
                {text.text}
              </div>
            )}
          </>
        )}
        {results ? (
          <>
            {results.map((r) => (
              <div key={r.platform} className={r.ok ? 'form-ok' : 'form-error'}>
                {r.url && openUrl ? (
                  <Button variant="link" onClick={() => openUrl(r.url)}>
                    {r.text}
                  </Button>
                ) : (
                  r.text
                )}
              </div>
            ))}
            <Button variant="primary" onClick={() => done.current()}>
              ঠিক আছে
            </Button>
          </>
        ) : (
          <div className="studio-buttons">
            <Button
              variant="primary"
              title="ব্র্যান্ডের পরের পোস্টের সময়ে যাবে"
              disabled={disabled || none}
              onClick={() => void decide('approve')}
            >
              {busy === 'approve' ? BUSY_TEXT.approve : 'হ্যাঁ, পোস্ট করো'}
            </Button>
            <Button variant="ghost" disabled={disabled || none} onClick={() => void decide('now')}>
              {busy === 'now' ? BUSY_TEXT.now : 'এখনই পোস্ট'}
            </Button>
            <Button variant="quiet" disabled={disabled} onClick={() => void decide('redo')}>
              {busy === 'redo' ? BUSY_TEXT.redo : 'আবার বানাও'}
            </Button>
            <Button variant="danger" disabled={disabled} onClick={() => void decide('reject')}>
              {busy === 'reject' ? BUSY_TEXT.reject : 'বাদ দাও'}
            </Button>
          </div>
        )}
        <MessageLine msg={msg} />
      </div>
    </div>
  );
}
