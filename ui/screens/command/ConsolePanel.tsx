// The console: the conversation, the action line, the notice, and the input with the
// microphone and send buttons.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import './console.css';
import { agentName } from '../../live/vocab';
import type { Conversation } from '../../live/conversation/session';
import { Icon, Panel } from '../../widgets';
import {
  CLEAR_HISTORY_TIP,
  CONSOLE_SUBTITLE,
  CONSOLE_TITLE,
  INPUT_PLACEHOLDER,
  MIC_TIP,
  SEND_TIP,
  YOU_TAG,
  emptyConsoleText,
  greeting,
} from './texts';
import { useConversationState } from './useConversation';

export function ConsolePanel({
  conversation,
}: {
  conversation: Pick<Conversation, 'store' | 'chat'>;
}) {
  const { store, chat } = conversation;
  const s = useConversationState(store);
  const logEnd = useRef<HTMLDivElement>(null);
  const agent = agentName(s.profile);

  useEffect(() => {
    logEnd.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [s.history]);

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void chat.send();
    }
  };
  const canSend = !s.thinking && s.input.trim() !== '';

  return (
    <Panel
      title={CONSOLE_TITLE}
      subtitle={CONSOLE_SUBTITLE}
      icon="assistant"
      actions={
        s.history.length > 0 ? (
          <button
            type="button"
            className="icon-btn"
            title={CLEAR_HISTORY_TIP}
            aria-label={CLEAR_HISTORY_TIP}
            onClick={() => store.clearHistory()}
          >
            <Icon name="trash" size={16} />
          </button>
        ) : undefined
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
              <div className="console-text">{e.content}</div>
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
        <div ref={logEnd} />
      </div>
      {s.notice && (
        <div className="console-notice" role="status" data-testid="notice">
          {s.notice}
        </div>
      )}
      <div className="console-input-row">
        <textarea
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
