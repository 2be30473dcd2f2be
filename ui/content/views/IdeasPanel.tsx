// A brand's ideas and videos: make ideas with AI, approve, render with the automatic fix,
// review, post and reject. While any video renders the list is read again every 5 s, and
// only while the panel is shown.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Brand, Channel, Video } from '../../backend/api';
import { Badge, Button } from '../../widgets';
import { STUDIO_DEFAULT_IDEAS, STUDIO_IDEA_CHOICES, STUDIO_NO_IDEAS, studioIdeas } from '../ideas';
import type { OpenUrl, StudioApi } from '../studio/api';
import {
  RENDER_TIP,
  anyRendering,
  autopilotChip,
  hasVideo,
  isRendering,
  media,
  postedPlatforms,
  renderLabel,
  renderingChip,
  statusLabel,
  reviewFailed,
  renderFailedLine,
  POST_ANYWAY_LABEL,
  totalViews,
  platformLabel,
} from '../studio/panels';
import { bn, failureText, num, rec } from '../studio/studio';
import { VIDEO_REREAD_MS, startRepeat } from '../studio/waits';
import { isRecord, str, type Rec } from '../values';
import { oneDigitStyle } from '../../widgets/locale';
import { MessageLine, VideoPlayer, badMsg, okMsg, plainMsg, useAlive, type Msg } from './common';
import { PostDialog } from './PostDialog';

export interface IdeasPanelProps {
  api: StudioApi;
  brand: Brand;
  channels: readonly Channel[];
  openUrl: OpenUrl;
}

type Format = 'short' | 'long';

export function IdeasPanel({ api, brand, channels, openUrl }: IdeasPanelProps) {
  const alive = useAlive();
  const brandId = str(brand.id);
  const [videos, setVideos] = useState<Video[]>([]);
  const [count, setCount] = useState(STUDIO_DEFAULT_IDEAS);
  const [format, setFormat] = useState<Format>('short');
  const [thinking, setThinking] = useState(false);
  const [msg, setMsg] = useState<Msg | null>(null);
  const [openRow, setOpenRow] = useState<string | null>(null);
  const [posting, setPosting] = useState<Video | null>(null);
  const videosRef = useRef(videos);
  videosRef.current = videos;

  const load = useCallback(async () => {
    try {
      const list = await api.videos(brandId, 50);
      if (alive()) setVideos(list);
    } catch (err) {
      if (alive()) setMsg(badMsg(failureText(err)));
    }
  }, [api, brandId, alive]);

  useEffect(() => {
    void load();
  }, [load]);

  const rendering = anyRendering(videos);
  useEffect(() => {
    if (!rendering) return;
    const r = startRepeat(load, VIDEO_REREAD_MS, () => anyRendering(videosRef.current));
    return () => r.stop();
  }, [rendering, load]);

  const makeIdeas = async (): Promise<void> => {
    setThinking(true);
    setMsg(null);
    try {
      const text = await studioIdeas(api, {
        brand,
        videos,
        count,
        format,
        onProgress: (t) => alive() && setMsg(plainMsg(t)),
        onSaved: load,
      });
      if (alive()) setMsg(okMsg(text));
    } catch (err) {
      const text =
        err instanceof Error && err.message === STUDIO_NO_IDEAS
          ? STUDIO_NO_IDEAS
          : failureText(err);
      if (alive()) setMsg(badMsg(text));
    } finally {
      if (alive()) setThinking(false);
    }
  };

  return (
    <section className="studio-section" data-testid="ideas-panel">
      <div className="studio-section-head">
        <h3>ভিডিও আইডিয়া</h3>
        <select
          className="input"
          style={{ width: 'auto' }}
          aria-label="কয়টা"
          value={count}
          onChange={(e) => setCount(Number(e.target.value))}
        >
          {STUDIO_IDEA_CHOICES.map((n) => (
            <option key={n} value={n}>
              {n}টা
            </option>
          ))}
        </select>
        <select
          className="input"
          style={{ width: 'auto' }}
          aria-label="দৈর্ঘ্য"
          value={format}
          onChange={(e) => setFormat(e.target.value as Format)}
        >
          <option value="short">ছোট (Reels / Shorts / TikTok)</option>
          <option value="long">বড় (YouTube)</option>
        </select>
        <Button variant="primary" disabled={thinking} onClick={() => void makeIdeas()}>
          {thinking ? 'AI ভাবছে…' : '✨ আইডিয়া বানাও'}
        </Button>
      </div>
      <MessageLine msg={msg} />
      {videos.length === 0 && (
        <p className="studio-note">এখনো কোনো আইডিয়া নেই। &quot;আইডিয়া বানাও&quot; চাপুন।</p>
      )}
      {videos.map((v) => (
        <IdeaRow
          key={v.id}
          api={api}
          video={v}
          open={openRow === v.id}
          toggle={() => setOpenRow((o) => (o === v.id ? null : v.id))}
          opened={() => setOpenRow(v.id)}
          reload={load}
          openUrl={openUrl}
          post={() => setPosting(v)}
        />
      ))}
      {posting && (
        <PostDialog
          api={api}
          video={posting}
          channels={channels}
          openUrl={openUrl}
          onClose={() => setPosting(null)}
          onPosted={() => void load()}
        />
      )}
    </section>
  );
}

interface RowProps {
  api: StudioApi;
  video: Video;
  open: boolean;
  toggle(): void;
  opened(): void;
  reload(): Promise<void>;
  openUrl: OpenUrl;
  post(): void;
}

function IdeaRow({ api, video, open, toggle, opened, reload, openUrl, post }: RowProps) {
  const alive = useAlive();
  const [busy, setBusy] = useState<'render' | 'review' | 'status' | null>(null);
  const [msg, setMsg] = useState<Msg | null>(null);
  const m = media(video);
  const review = rec(m.review);
  const reviewed = typeof review.overall === 'number';
  const auto = autopilotChip(video);
  const views = totalViews(video);
  const posted = postedPlatforms(video);
  const plan = rec(video.plan);
  const ready = m.status === 'ready';

  const act = async (kind: 'render' | 'review' | 'status', run: () => Promise<void>) => {
    setBusy(kind);
    setMsg(null);
    try {
      await run();
    } catch (err) {
      if (alive()) setMsg(badMsg(failureText(err)));
    } finally {
      if (alive()) setBusy(null);
    }
  };

  const render = () =>
    act('render', async () => {
      await api.renderVideo(video.id, true);
      await reload();
      opened();
    });
  const reviewNow = () =>
    act('review', async () => {
      const reply = await api.reviewVideo(video.id, true);
      if (isRecord(reply) && reply.next != null && alive()) {
        setMsg(plainMsg('দুর্বল দৃশ্য ঠিক করে আবার বানানো হচ্ছে…'));
      }
      await reload();
    });
  const setStatus = (status: string) =>
    act('status', async () => {
      await api.setVideoStatus(video.id, status);
      await reload();
    });

  return (
    <div className="studio-idea" data-testid="idea-row" data-video={video.id}>
      <button type="button" className="studio-idea-head" onClick={toggle} aria-expanded={open}>
        {str(m.thumb_url) && <img className="studio-thumb" src={str(m.thumb_url)} alt="" />}
        <Badge>{statusLabel(video)}</Badge>
        {isRendering(video) && <Badge tone="warn">{renderingChip(video)}</Badge>}
        {reviewed && (
          <Badge tone={review.verdict === 'pass' ? 'good' : 'bad'}>AI {num(review.overall)}</Badge>
        )}
        {auto && (
          <span title={auto.note}>
            <Badge tone="violet">{auto.text}</Badge>
          </span>
        )}
        {views !== null && <Badge>ভিউ {bn(views)}</Badge>}
        <span>
          <b>{str(video.topic)}</b> — {str(video.hook)}
        </span>
      </button>
      {open && (
        <div className="studio-characters">
          {ready && str(m.video_url) && (
            <VideoPlayer url={str(m.video_url)} poster={str(m.thumb_url) || null} />
          )}
          {m.status === 'failed' && (
            <div className="form-error">{renderFailedLine(str(m.error))}</div>
          )}
          {str(m.scene_images_error) && (
            <div className="studio-note">
              কিছু দৃশ্যের AI ছবি হয়নি ({str(m.scene_images_error)}); ওগুলো রঙিন কার্ড হিসেবে আছে।
            </div>
          )}
          {posted.map((p) => {
            const url = str(rec(rec(video.posts)[p]).url);
            const metric = isRecord(video.metrics) ? rec(video.metrics[p]) : null;
            return (
              <Button key={p} variant="link" disabled={!url} onClick={() => openUrl(url)}>
                {platformLabel(p)} ↗
                {metric && ` ভিউ ${bn(num(metric.views))} · লাইক ${bn(num(metric.likes))}`}
              </Button>
            );
          })}
          {reviewed && <ReviewBox review={review} />}
          {str(plan.title) && (
            <div>
              <b>টাইটেল:</b> {str(plan.title)}
            </div>
          )}
          {str(plan.why) && (
            <div>
              <b>কেন চলবে:</b> {str(plan.why)}
            </div>
          )}
          <SceneTable scenes={plan.scenes} />
          {str(plan.needs_from_owner) && (
            <div>
              <b>আপনাকে শুট/রেকর্ড করতে হবে:</b> {str(plan.needs_from_owner)}
            </div>
          )}
          {(str(plan.caption) || Array.isArray(plan.hashtags)) && (
            <div>
              <b>ক্যাপশন:</b> {str(plan.caption)}{' '}
              {Array.isArray(plan.hashtags) ? plan.hashtags.map(String).join(' ') : ''}
            </div>
          )}
        </div>
      )}
      <div className="studio-buttons">
        {video.status === 'idea' && (
          <Button
            variant="quiet"
            disabled={busy !== null}
            onClick={() => void setStatus('approved')}
          >
            ✓ অনুমোদন
          </Button>
        )}
        <Button
          variant="ghost"
          title={RENDER_TIP}
          disabled={busy !== null || isRendering(video)}
          onClick={() => void render()}
        >
          {renderLabel(video)}
        </Button>
        {ready && (
          <Button variant="quiet" disabled={busy !== null} onClick={() => void reviewNow()}>
            {busy === 'review' ? 'যাচাই হচ্ছে…' : '🤖 শুধু AI যাচাই'}
          </Button>
        )}
        {hasVideo(video) && (
          <Button
            variant={reviewFailed(video) ? 'ghost' : 'primary'}
            disabled={busy !== null}
            onClick={post}
          >
            {reviewFailed(video)
              ? POST_ANYWAY_LABEL
              : posted.length > 0
                ? 'আরও জায়গায় পোস্ট করো'
                : 'পোস্ট করো'}
          </Button>
        )}
        {video.status !== 'rejected' && video.status !== 'posted' && (
          <Button
            variant="danger"
            disabled={busy !== null}
            onClick={() => void setStatus('rejected')}
          >
            বাদ দিন
          </Button>
        )}
      </div>
      <MessageLine msg={msg} />
    </div>
  );
}

function ReviewBox({ review }: { review: Rec }) {
  const scenes = Array.isArray(review.scenes) ? review.scenes.filter(isRecord) : [];
  return (
    <div className="studio-frame" data-testid="review-box">
      <div>
        AI যাচাই: {bn(num(review.overall))}/১০০{' '}
        {review.verdict === 'pass' ? '✓ পোস্টের যোগ্য' : '✗ ঠিক করা দরকার'}
        {typeof review.round === 'number' && ` · রাউন্ড ${bn(review.round)}`}
      </div>
      {str(review.summary) && (
        <div className="studio-note">{oneDigitStyle(str(review.summary))}</div>
      )}
      {scenes.map((s, i) => {
        const score = num(s.score);
        const weak = score < 75;
        const issues = Array.isArray(s.issues) ? s.issues.map(String).join(' · ') : '';
        const fix = str(rec(s.fix).on_screen_text);
        // The proposed on-screen text is quoted as it will be drawn, digits and all.
        return (
          <div key={i} className={weak ? 'form-error' : 'studio-muted'}>
            {oneDigitStyle(`দৃশ্য ${num(s.index) + 1} · ${score} ${issues}`)}
            {weak && fix && ` → "${fix}"`}
          </div>
        );
      })}
    </div>
  );
}

function SceneTable({ scenes }: { scenes: unknown }) {
  const rows = Array.isArray(scenes) ? scenes.filter(isRecord) : [];
  if (rows.length === 0) return null;
  const cell = (s: Rec, key: string): string => {
    const v = s[key];
    return typeof v === 'string' || typeof v === 'number' ? String(v) : '';
  };
  return (
    <div className="studio-table-wrap">
      <table className="studio-table">
        <thead>
          <tr>
            <th>সেকেন্ড</th>
            <th>দৃশ্য</th>
            <th>লেখা</th>
            <th>কথা</th>
            <th>সাউন্ড</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((s, i) => (
            <tr key={i}>
              <td>{cell(s, 'seconds')}</td>
              <td>{cell(s, 'visual')}</td>
              <td>{cell(s, 'on_screen_text')}</td>
              <td>{cell(s, 'voice')}</td>
              <td>{cell(s, 'sound')}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
