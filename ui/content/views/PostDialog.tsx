// Posting a rendered video now: pick among the brand's connected channels (those not yet
// posted to start ticked), post, and show each platform's result.
import { useState } from 'react';
import type { Channel, Video } from '../../backend/api';
import { Button, Modal } from '../../widgets';
import type { OpenUrl, StudioApi } from '../studio/api';
import {
  NO_RESULTS,
  initialTicks,
  postChoices,
  resultLines,
  type PostResultLine,
} from '../studio/panels';
import { actionError } from '../studio/studio';
import { rec } from '../studio/studio';
import { str } from '../values';
import { MessageLine, badMsg, useAlive, type Msg } from './common';

export interface PostDialogProps {
  api: StudioApi;
  video: Video;
  channels: readonly Channel[];
  openUrl: OpenUrl;
  onClose(): void;
  /** After a post: reload the list. */
  onPosted(): void;
}

export function PostDialog({ api, video, channels, openUrl, onClose, onPosted }: PostDialogProps) {
  const alive = useAlive();
  const choices = postChoices(channels, video);
  const [ticked, setTicked] = useState<string[]>(() => initialTicks(choices));
  const [posting, setPosting] = useState(false);
  const [results, setResults] = useState<PostResultLine[] | null>(null);
  const [msg, setMsg] = useState<Msg | null>(null);
  const title = str(rec(video.plan).title) || str(video.topic);

  const close = (): void => {
    if (!posting) onClose();
  };

  const post = async (): Promise<void> => {
    setPosting(true);
    setMsg(null);
    try {
      const platforms = choices.map((c) => c.platform).filter((p) => ticked.includes(p));
      const reply = await api.postVideo(video.id, platforms);
      if (!alive()) return;
      setResults(resultLines(reply, ' · দেখুন ↗'));
      onPosted();
    } catch (err) {
      if (alive()) setMsg(badMsg(actionError(err, 'সার্ভার আপডেট হলে পোস্ট করা যাবে।')));
    } finally {
      if (alive()) setPosting(false);
    }
  };

  const closeButton = (
    <Button variant="ghost" onClick={close}>
      বন্ধ
    </Button>
  );

  return (
    <Modal title={results ? 'পোস্টের ফল' : 'ভিডিও পোস্ট করবেন?'} onClose={close}>
      <div className="studio-characters" data-testid="post-dialog">
        <b>{title}</b>
        {results ? (
          <>
            {results.length === 0 && <p className="studio-note">{NO_RESULTS}</p>}
            {results.map((r) => (
              <div key={r.platform} className={r.ok ? 'form-ok' : 'form-error'}>
                {r.url ? (
                  <Button variant="link" onClick={() => openUrl(r.url)}>
                    {r.text}
                  </Button>
                ) : (
                  r.text
                )}
              </div>
            ))}
            {closeButton}
          </>
        ) : choices.length === 0 ? (
          <>
            <p className="studio-note">
              এই ব্র্যান্ডের কোনো চ্যানেল এখনো যুক্ত নেই। উপরে &quot;চ্যানেল&quot; অংশে &quot;যুক্ত করো&quot;
              চাপুন।
            </p>
            {closeButton}
          </>
        ) : (
          <>
            <div>কোথায় কোথায় যাবে:</div>
            {choices.map((c) => (
              <label key={c.platform} className="studio-tick">
                <input
                  type="checkbox"
                  checked={ticked.includes(c.platform)}
                  disabled={posting}
                  onChange={(e) =>
                    setTicked((t) =>
                      e.target.checked ? [...t, c.platform] : t.filter((p) => p !== c.platform),
                    )
                  }
                />
                {c.label} {c.account}
                {c.postedBefore && ' · আগে পোস্ট হয়েছে'}
              </label>
            ))}
            <div className="studio-buttons">
              <Button variant="ghost" disabled={posting} onClick={close}>
                না
              </Button>
              <Button
                variant="primary"
                disabled={posting || ticked.length === 0}
                onClick={() => void post()}
              >
                {posting ? 'পোস্ট হচ্ছে…' : 'হ্যাঁ, পোস্ট করো'}
              </Button>
            </div>
          </>
        )}
        <MessageLine msg={msg} />
      </div>
    </Modal>
  );
}
