// The command page: SYSTEM and ACTIVITY on the left, the NEURAL FLOW of capabilities wired to
// the orb with the live controls, and the AGENT OFFICE whose rooms light up with the work.
import { useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { ConversationState, ConversationStore } from '../../live/conversation/store';
import type { LiveController } from '../../live/orchestration/liveController';
import type { MainExtras } from '../../live/main/page';
import {
  ACTIVITY_COLOURS,
  HINT_IDLE,
  HINT_IN_CALL,
  LIVE_TIP,
  STATE_WORDS,
  assistantState,
  litAreas,
  liveButtonDisabled,
  liveButtonText,
  qualityLine,
  voiceHint,
  type Lit,
} from '../../live/main/state';
import { Icon, Panel, formatClock, type IconName } from '../../widgets';
import { levelSource, useConversationState } from '../command/useConversation';
import { OrbCanvas } from './OrbCanvas';
import { PanelBoundary } from './PanelBoundary';
import type { MainActions } from './pageContract';
import {
  ACTIVITY_CLEAR,
  ACTIVITY_EMPTY,
  ACTIVITY_SHOWN,
  CAMERA_OFF_TEXT,
  CAMERA_OFF_TIP,
  CAMERA_ON_TEXT,
  CAMERA_ON_TIP,
  LIVE_PRESS,
  LIVE_RUNNING,
  NODE_LABELS,
  OFF,
  ON,
  PREVIEW_CAPTION,
  ROOM,
  ROW_AGENT,
  ROW_AUTO,
  ROW_BRANDS,
  ROW_LIVE,
  ROW_PC,
  STOP_VOICE_TEXT,
  UNKNOWN,
  WORKING,
  countText,
} from './texts';

export interface CommandPageProps {
  store: ConversationStore;
  live: Pick<LiveController, 'toggle' | 'view' | 'subscribe'>;
  extras: MainExtras;
  microphone(): void;
  actions: Pick<MainActions, 'openSettings' | 'openPage' | 'openIntegrations' | 'toggle'>;
}

/** A clock for the 15-second busy rule: it ticks only while a request runs. */
function useSecondClock(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setNow(Date.now());
    if (!active) return;
    const h = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(h);
  }, [active]);
  return now;
}

// formatClock shares one formatter for every row: building one per call (toLocaleTimeString)
// costs about a millisecond each, thirty rows on every render of the page.
const activityTime = (t: number): string => formatClock(t);

function Row({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="sys-row">
      <span>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

function CameraPreview({ stream }: { stream: MediaStream }) {
  const [video, setVideo] = useState<HTMLVideoElement | null>(null);
  useEffect(() => {
    if (video) video.srcObject = stream;
  }, [video, stream]);
  return (
    <figure className="cam-preview">
      <video ref={setVideo} muted autoPlay playsInline />
      <figcaption>{PREVIEW_CAPTION}</figcaption>
    </figure>
  );
}

interface NodeItem {
  id: keyof typeof NODE_LABELS;
  lit: boolean;
  status: string;
  open?: () => void;
}

export function CommandPage({ store, live, extras, microphone, actions }: CommandPageProps) {
  const s = useConversationState(store);
  const orbLevel = useMemo(() => levelSource(store), [store]);
  const view = useSyncExternalStore(live.subscribe, live.view, live.view);
  const now = useSecondClock(s.thinking);
  const state = assistantState({
    liveRunning: s.liveRunning,
    liveConnecting: s.liveConnecting,
    liveSpeaking: view.speaking,
    voice: s.voice,
    thinking: s.thinking,
  });
  const word = STATE_WORDS[state];
  const lit: Lit = litAreas({
    thinking: s.thinking,
    activity: s.activity,
    action: s.action,
    now,
    voice: s.voice,
    liveRunning: s.liveRunning,
    newLeads: extras.newLeads,
  });
  const pcOn = s.profile.pcControl === true;
  const autoCount = s.automations.length;
  const brands = extras.brandCount;
  const notes = Array.isArray(s.profile.notes) ? s.profile.notes.length : 0;
  const liveDisabled = liveButtonDisabled(s);
  const quality = qualityLine(s.liveRunning, view.quality);
  const hint = voiceHint(s.voice, s.conversationLoop);
  const cameraOn = s.profile.cameraOn === true;

  const nodes: NodeItem[] = [
    {
      id: 'voice',
      lit: lit.voice,
      status: lit.voice ? 'ON' : 'OFF',
      open: () => actions.openSettings(),
    },
    { id: 'memory', lit: lit.memory, status: String(notes) },
    { id: 'pc', lit: lit.pc, status: pcOn ? 'ON' : 'OFF', open: () => actions.openPage('devices') },
    {
      id: 'auto',
      lit: lit.auto,
      status: String(autoCount),
      open: () => actions.openIntegrations('n8n'),
    },
  ];
  if (s.owner) {
    nodes.push({
      id: 'content',
      lit: lit.content,
      status: brands === null ? UNKNOWN : String(brands),
      open: () => actions.openPage('content'),
    });
  }

  const rooms: {
    id: string;
    icon: IconName;
    name: string;
    sub: string;
    lit: boolean;
    work?: string;
    open: () => void;
  }[] = [
    {
      id: 'voice',
      icon: 'mic',
      name: ROOM.voice.name,
      sub: ROOM.voice.sub,
      lit: lit.voice,
      work: ROOM.voice.work,
      open: () => actions.openSettings(),
    },
    {
      id: 'pc',
      icon: 'monitor',
      name: ROOM.pc.name,
      sub: pcOn ? ROOM.pc.on : ROOM.pc.off,
      lit: lit.pc,
      work: s.action ? ROOM.pc.work : undefined,
      open: () => actions.openPage('devices'),
    },
    {
      id: 'auto',
      icon: 'automation',
      name: ROOM.auto.name,
      sub: ROOM.auto.sub(autoCount),
      lit: lit.auto,
      open: () => actions.openIntegrations('n8n'),
    },
  ];
  if (s.owner) {
    rooms.push(
      {
        id: 'content',
        icon: 'studio',
        name: ROOM.content.name,
        sub: ROOM.content.sub(brands),
        lit: lit.content,
        open: () => actions.openPage('content'),
      },
      {
        id: 'biz',
        icon: 'business',
        name: ROOM.biz.name,
        sub: ROOM.biz.sub(extras.newLeads),
        lit: lit.biz,
        work: ROOM.biz.work(extras.newLeads),
        open: () => actions.openPage('business'),
      },
    );
  }
  rooms.push({
    id: 'phone',
    icon: 'phone',
    name: ROOM.phone.name,
    sub: ROOM.phone.sub,
    lit: lit.phone,
    open: () => actions.openPage('devices'),
  });

  return (
    <div className="command-page" data-testid="command-page">
      <div className="command-left">
        <PanelBoundary>
          <Panel title="SYSTEM" subtitle="অবস্থা" icon="shield">
            <div className="sys-rows" data-testid="system-panel">
              <Row label={ROW_AGENT} value={word} />
              <Row label={ROW_PC} value={pcOn ? ON : OFF} />
              <Row label={ROW_LIVE} value={s.liveRunning ? LIVE_RUNNING : LIVE_PRESS} />
              <Row label={ROW_AUTO} value={countText(autoCount)} />
              {s.owner && <Row label={ROW_BRANDS} value={countText(brands)} />}
            </div>
          </Panel>
        </PanelBoundary>
        <ActivityPanel store={store} activity={s.activity} />
      </div>
      <div className="command-right">
        <PanelBoundary>
          <Panel title="NEURAL FLOW" subtitle="সক্ষমতা" icon="workflow">
            <div className="flow">
              <svg
                className="flow-wires"
                viewBox="0 0 100 100"
                preserveAspectRatio="none"
                aria-hidden="true"
              >
                {nodes.map((n, i) => {
                  const y = ((i + 0.5) / nodes.length) * 100;
                  return (
                    <path
                      key={n.id}
                      className={n.lit ? 'wire lit' : 'wire'}
                      d={`M 38 ${y} C 52 ${y}, 52 50, 66 50`}
                      vectorEffect="non-scaling-stroke"
                    />
                  );
                })}
              </svg>
              <div className="flow-nodes">
                {nodes.map((n) => (
                  <button
                    key={n.id}
                    type="button"
                    className={n.lit ? 'flow-node lit' : 'flow-node'}
                    data-node={n.id}
                    disabled={!n.open}
                    onClick={n.open}
                  >
                    <span className="flow-label">{NODE_LABELS[n.id]}</span>
                    <span className="flow-status">{n.status}</span>
                  </button>
                ))}
              </div>
              <div className="orb-area">
                <OrbCanvas state={state} level={orbLevel} />
                <div className="orb-word" data-testid="state-word">
                  {'● ' + word}
                </div>
                {hint && (
                  <div className="orb-hint" data-testid="voice-hint">
                    {hint}
                  </div>
                )}
                <div className="orb-hint">{s.liveRunning ? HINT_IN_CALL : HINT_IDLE}</div>
                <div className="orb-buttons">
                  <button
                    type="button"
                    className={s.liveRunning ? 'live-btn on' : 'live-btn'}
                    title={LIVE_TIP}
                    disabled={liveDisabled}
                    onClick={() => void live.toggle()}
                    data-testid="live-button"
                  >
                    {s.liveRunning && <Icon name="stop" size={14} />}
                    {liveButtonText(s)}
                  </button>
                  <button
                    type="button"
                    className={cameraOn ? 'cam-btn on' : 'cam-btn'}
                    title={cameraOn ? CAMERA_ON_TIP : CAMERA_OFF_TIP}
                    onClick={() => actions.toggle('cameraOn')}
                  >
                    <Icon name="camera" size={14} />
                    {cameraOn ? CAMERA_ON_TEXT : CAMERA_OFF_TEXT}
                  </button>
                  {s.voice !== 'off' && (
                    <button type="button" className="stop-btn" onClick={microphone}>
                      <Icon name="stop" size={14} />
                      {STOP_VOICE_TEXT}
                    </button>
                  )}
                </div>
                {quality && (
                  <div className="orb-quality" role="status">
                    {quality}
                  </div>
                )}
                {s.liveRunning && view.preview && <CameraPreview stream={view.preview} />}
              </div>
            </div>
          </Panel>
        </PanelBoundary>
        <PanelBoundary>
          <Panel title="AGENT OFFICE" subtitle="এজেন্ট অফিস" icon="users">
            <div className="office" data-testid="office">
              {rooms.map((r) => (
                <button
                  key={r.id}
                  type="button"
                  className={r.lit ? 'room lit' : 'room'}
                  data-room={r.id}
                  onClick={r.open}
                >
                  <span className="room-head">
                    <Icon name={r.icon} size={14} />
                    <span className="room-name">{r.name}</span>
                  </span>
                  <span className="room-sub">{r.sub}</span>
                  <span className="room-floor" aria-hidden="true">
                    <span className="room-agent" />
                    <span className="room-desk" />
                    <span className="room-desk" />
                    <span className="room-desk" />
                  </span>
                  {r.lit && <span className="room-badge">{r.work ?? WORKING}</span>}
                </button>
              ))}
            </div>
          </Panel>
        </PanelBoundary>
      </div>
    </div>
  );
}

/**
 * The ACTIVITY panel. Should an entry still fail to show, the clear button stays under the
 * failure line, and clearing gives the panel a fresh try.
 */
export function ActivityPanel({
  store,
  activity,
}: {
  store: Pick<ConversationStore, 'clearActivity'>;
  activity: ConversationState['activity'];
}) {
  const clear = () => store.clearActivity();
  return (
    <PanelBoundary
      resetKey={activity}
      recover={activity.length > 0 ? { label: ACTIVITY_CLEAR, run: clear } : undefined}
    >
      <Panel
        title="ACTIVITY"
        subtitle="কার্যক্রম"
        icon="layers"
        actions={
          activity.length > 0 ? (
            <button type="button" className="text-btn" onClick={clear}>
              {ACTIVITY_CLEAR}
            </button>
          ) : undefined
        }
      >
        <ActivityList activity={activity} />
      </Panel>
    </PanelBoundary>
  );
}

// Its own component, so that a row which cannot be drawn fails inside the boundary.
function ActivityList({ activity }: { activity: ConversationState['activity'] }) {
  if (activity.length === 0) return <p className="activity-empty">{ACTIVITY_EMPTY}</p>;
  return (
    <ul className="activity-list" data-testid="activity">
      {activity.slice(0, ACTIVITY_SHOWN).map((a, i) => (
        <li key={`${a.t}-${i}`}>
          <span className="activity-dot" style={{ background: ACTIVITY_COLOURS[a.kind] }} />
          <span className="activity-text">{a.text}</span>
          <time>{activityTime(a.t)}</time>
        </li>
      ))}
    </ul>
  );
}
