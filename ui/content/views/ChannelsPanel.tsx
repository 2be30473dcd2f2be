// A brand's social channels and their sign-in links. The link opens in the system browser;
// the panel then re-reads the channels every 5 s until the link is made, fails or 120 s pass,
// and stops re-reading when it closes.
import { useEffect, useRef, useState } from 'react';
import type { Brand, Channel } from '../../backend/api';
import { Button } from '../../widgets';
import {
  channelMark,
  channelOutcome,
  needsSetupError,
  readConnectReply,
  setupNotice,
  type ChannelOutcome,
  type SetupNotice,
} from '../integrations/connect';
import type { OpenUrl, StudioApi } from '../studio/api';
import { linkStateText } from '../studio/panels';
import { actionError } from '../studio/studio';
import { startWait, type Stoppable } from '../studio/waits';
import { str } from '../values';
import { PLATFORMS } from '../vocab';
import { MessageLine, badMsg, okMsg, plainMsg, type Msg } from './common';

export interface ChannelsPanelProps {
  api: StudioApi;
  brand: Brand;
  channels: readonly Channel[];
  /** A fresh read of the channels (the wait's re-reads); the workspace keeps the list. */
  onChannels(list: Channel[]): void;
  openUrl: OpenUrl;
  openIntegrations(card: string): void;
}

export function ChannelsPanel(props: ChannelsPanelProps) {
  const { api, brand, channels, openUrl, openIntegrations } = props;
  const brandId = str(brand.id);
  const [asking, setAsking] = useState<string | null>(null);
  const [waiting, setWaiting] = useState<string | null>(null);
  const [msg, setMsg] = useState<Msg | null>(null);
  const [notice, setNotice] = useState<SetupNotice | null>(null);
  const wait = useRef<Stoppable | null>(null);
  const onChannels = useRef(props.onChannels);
  onChannels.current = props.onChannels;
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      wait.current?.stop();
    };
  }, []);

  const connect = async (platform: string, label: string): Promise<void> => {
    const before = channelMark(channels.find((c) => c.platform === platform));
    setAsking(platform);
    setMsg(null);
    setNotice(null);
    let reply: unknown;
    try {
      reply = await api.connectChannel(brandId, platform);
    } catch (err) {
      if (!alive.current) return;
      setAsking(null);
      const missing = needsSetupError(err);
      if (missing) return setNotice(setupNotice(missing, platform));
      return setMsg(badMsg(actionError(err, 'সার্ভার আপডেট হলে চ্যানেল যুক্ত করা যাবে।')));
    }
    if (!alive.current) return;
    setAsking(null);
    const answer = readConnectReply(reply);
    if (answer.kind === 'needs_setup') return setNotice(setupNotice(answer.missing, platform));
    if (answer.kind === 'error') return setMsg(badMsg(answer.text));
    openUrl(answer.url);
    setMsg(plainMsg('ব্রাউজারে লগইন করে অনুমতি দিন। শেষ হলে এখানে নিজে থেকে দেখাবে…'));
    setWaiting(platform);
    wait.current?.stop();
    wait.current = startWait<ChannelOutcome>({
      check: async () => {
        const list = await api.channels(brandId);
        if (alive.current) onChannels.current(list);
        return channelOutcome(
          before,
          list.find((c) => c.platform === platform),
        );
      },
      done: (outcome) => {
        if (!alive.current) return;
        setWaiting(null);
        if (outcome === null) {
          setMsg(badMsg('এখনো যুক্ত হয়নি। ব্রাউজারে লগইন শেষ করে আবার "যুক্ত করো" চাপুন।'));
        } else if (outcome.ok) {
          setMsg(okMsg(`${label} যুক্ত হয়েছে ✓`));
        } else {
          setMsg(badMsg(`যুক্ত হয়নি: ${outcome.error}`));
        }
      },
    });
  };

  return (
    <section className="studio-section" data-testid="channels-panel">
      <div className="studio-section-head">
        <h3>চ্যানেল</h3>
        <span className="studio-muted">
          যুক্ত থাকলে Orvo আপনার &quot;হ্যাঁ&quot; পেয়ে সেখানে পোস্ট করবে
        </span>
      </div>
      {PLATFORMS.map((p) => {
        const ch = channels.find((c) => c.platform === p.id);
        const connected = ch?.connected === true;
        const error = str(ch?.last_error);
        return (
          <div className="studio-row" key={p.id} data-testid={`channel-${p.id}`}>
            <span className="studio-row-label">{p.label}</span>
            <span title={!connected && error ? error : undefined}>{linkStateText(ch)}</span>
            {p.id === 'instagram' && !connected && (
              <span className="studio-muted">Facebook যুক্ত করলে সাথের Instagram-ও যুক্ত হয়</span>
            )}
            <Button
              variant={connected ? 'quiet' : 'ghost'}
              disabled={asking !== null || waiting === p.id}
              onClick={() => void connect(p.id, p.label)}
            >
              {asking === p.id
                ? 'লিংক আনছি…'
                : waiting === p.id
                  ? 'অপেক্ষা করছি…'
                  : connected
                    ? 'আবার যুক্ত করো'
                    : 'যুক্ত করো'}
            </Button>
          </div>
        );
      })}
      {notice && (
        <div className="studio-row" data-testid="setup-notice">
          <span className="form-error">{notice.text}</span>
          <Button variant="primary" onClick={() => openIntegrations(notice.card)}>
            ইন্টিগ্রেশন খুলুন →
          </Button>
        </div>
      )}
      <MessageLine msg={msg} />
    </section>
  );
}
