// The console: the conversation, the action line, the running coding tasks, the notice, and
// the input with the microphone, live and send buttons.
import { useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import './console.css';
import { agentName } from '../../live/vocab';
import type { Conversation } from '../../live/conversation/session';
import {
  CONSOLE_LIVE_STOP_TIP,
  CONSOLE_LIVE_TIP,
  canSend as sendAllowed,
  codeTaskLine,
  liveButtonDisabled,
} from '../../live/main/state';
import { Icon, Panel } from '../../widgets';
import { AssistantText } from './AssistantText';
import {
  CLEAR_HISTORY_TIP,
  CONSOLE_SUBTITLE,
  CONSOLE_TITLE,
  FOLD_TIP,
  INPUT_PLACEHOLDER,
  MIC_TIP,
  SEND_TIP,
  UNFOLD_TIP,
  YOU_TAG,
  emptyConsoleText,
  greeting,
} from './texts';
import { useConversationState } from './useConversation';

export interface ConsolePanelProps {
  conversation: Pick<Conversation, 'store' | 'chat'>;
  /** Starts or stops the live call; without it the console has no live button. */
  toggleLive?: () => void;
  codeTasks?: readonly { task: string; started: number }[];
  inputRef?: RefObject<HTMLTextAreaElement | null>;
  /** Folded to its title bar, so a small window keeps its room for the page. */
  folded?: boolean;
  /** Without it the console has no fold button. */
  setFolded?: (folded: boolean) => void;
}

const MINUTE_MS = 60_000;

/** The clock of the coding-task lines: it ticks only while there are tasks to count. */
function useMinuteClock(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    setNow(Date.now());
    const h = setInterval(() => setNow(Date.now()), MINUTE_MS / 4);
    return () => clearInterval(h);
  }, [active]);
  return now;
}

export function ConsolePanel({
  conversation,
  toggleLive,
  codeTasks = [],
  inputRef,
  folded = false,
  setFolded,
}: ConsolePanelProps) {
  const { store, chat } = conversation;
  const s = useConversationState(store);
  const logEnd = useRef<HTMLDivElement>(null);
  const agent = agentName(s.profile);
  const now = useMinuteClock(codeTasks.length > 0);

  useEffect(() => {
    logEnd.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [s.history, folded]);

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void chat.send();
    }
  };
  const canSend = sendAllowed(s.thinking, s.input);
  const liveDisabled = liveButtonDisabled({
    liveRunning: s.liveRunning,
    liveConnecting: s.liveConnecting,
    thinking: s.thinking,
    voice: s.voice,
  });
  const liveTip = s.liveRunning ? CONSOLE_LIVE_STOP_TIP : CONSOLE_LIVE_TIP;

  return (
    <Panel
      title={CONSOLE_TITLE}
      subtitle={CONSOLE_SUBTITLE}
      icon="assistant"
      className={folded ? 'console-folded' : undefined}
      actions={
        <>
          {s.history.length > 0 && !folded && (
            <button
              type="button"
              className="icon-btn"
              title={CLEAR_HISTORY_TIP}
              aria-label={CLEAR_HISTORY_TIP}
              onClick={() => store.clearHistory()}
            >
              <Icon name="trash" size={16} />
            </button>
          )}
          {setFolded && (
            <button
              type="button"
              className="icon-btn console-fold"
              title={folded ? UNFOLD_TIP : FOLD_TIP}
              aria-label={folded ? UNFOLD_TIP : FOLD_TIP}
              aria-expanded={!folded}
              onClick={() => setFolded(!folded)}
            >
              <Icon name="chevron" size={16} />
            </button>
          )}
        </>
      }
    >
      <div className="console-log" data-testid="console-log">
        {s.history.length === 0 ? (
          <div className="console-empty">
            <strong>{greeting(new Date().getHours(), String(s.profile.userName ?? ''))}</strong>
            <p>{emptyConsoleText(agent)}</p>
          </div>
        ) : (
          s.history.map((e, i) => (
            <div key={i} className={`console-entry from-${e.role}`} data-role={e.role}>
              <span className="console-tag">
                {e.role === 'user' ? YOU_TAG : agent.toUpperCase()}
              </span>
              <div className="console-text">
                {e.role === 'assistant' ? <AssistantText text={e.content} /> : e.content}
              </div>
            </div>
          ))
        )}
        {s.thinking && (
          <div className="console-typing" aria-label="…" data-testid="typing">
            <span />
            <span />
            <span />
          </div>
        )}
        {s.action && (
          <div className="console-action" data-testid="action-line">
            {'⚙ ' + s.action}
          </div>
        )}
        {codeTasks.map((t, i) => (
          <div key={i} className="console-code-task" data-testid="code-task-line">
            {codeTaskLine(t.task, t.started, now)}
          </div>
        ))}
        <div ref={logEnd} />
      </div>
      {s.notice && (
        <div className="console-notice" role="status" data-testid="notice">
          {s.notice}
        </div>
      )}
      <div className="console-input-row">
        <textarea
          ref={inputRef}
          className="input console-input"
          rows={1}
          placeholder={INPUT_PLACEHOLDER}
          value={s.input}
          onChange={(e) => store.set({ input: e.target.value })}
          onKeyDown={onKey}
        />
        <button
          type="button"
          className={`icon-btn console-mic voice-${s.voice}`}
          title={MIC_TIP}
          aria-label={MIC_TIP}
          disabled={s.voice === 'transcribing'}
          onClick={() => void chat.microphone()}
        >
          <Icon name={s.voice === 'off' ? 'mic' : 'stop'} size={18} />
        </button>
        {toggleLive && (
          <button
            type="button"
            className={`icon-btn console-live${s.liveRunning ? ' on' : ''}`}
            title={liveTip}
            aria-label={liveTip}
            disabled={liveDisabled}
            onClick={toggleLive}
          >
            {s.liveRunning ? <Icon name="stop" size={18} /> : s.liveConnecting ? '…' : '⚡'}
          </button>
        )}
        <button
          type="button"
          className="icon-btn console-send"
          title={SEND_TIP}
          aria-label={SEND_TIP}
          disabled={!canSend}
          onClick={() => void chat.send()}
        >
          <Icon name="send" size={18} />
        </button>
      </div>
    </Panel>
  );
}
