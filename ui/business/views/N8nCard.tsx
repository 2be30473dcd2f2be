// The n8n card: the owner's automations with a test run and delete, and the form that adds one.
// One busy flag and one message line serve all three actions.
import { useState, type FormEvent } from 'react';
import type { ApiClient, Automation } from '../../backend/api';
import { errorText, TEXT_NETWORK_RETRY } from '../../backend/errors';
import { Button } from '../../widgets';
import {
  acceptableWebhook,
  ADD_LABEL,
  ADDED,
  DELETE_LABEL,
  DELETED,
  DESCRIPTION_PLACEHOLDER,
  N8N_NOTE,
  NAME_PLACEHOLDER,
  TEST_INPUT,
  TEST_LABEL,
  testMessage,
  URL_PLACEHOLDER,
} from './n8n';
import './business.css';

interface Message {
  text: string;
  ok: boolean;
}

export interface N8nCardProps {
  api: Pick<ApiClient, 'runAutomation' | 'deleteAutomation' | 'addAutomation'>;
  list: readonly Automation[];
  /** Runs after each successful action so the main screen reloads the list. */
  onChange: () => void;
}

export function N8nCard({ api, list, onChange }: N8nCardProps) {
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [url, setUrl] = useState('');

  const run = async (action: () => Promise<Message>): Promise<void> => {
    if (busy) return;
    setBusy(true);
    try {
      setMessage(await action());
      onChange();
    } catch (err) {
      setMessage({ text: errorText(err, TEXT_NETWORK_RETRY), ok: false });
    } finally {
      setBusy(false);
    }
  };

  const canAdd = !busy && name.trim() !== '' && acceptableWebhook(url);
  const add = (e: FormEvent): void => {
    e.preventDefault();
    if (!canAdd) return;
    void run(async () => {
      await api.addAutomation({
        name: name.trim(),
        description: description.trim(),
        webhook_url: url.trim(),
      });
      setName('');
      setDescription('');
      setUrl('');
      return { text: ADDED, ok: true };
    });
  };

  return (
    <div className="n8n-card">
      <p className="n8n-note">{N8N_NOTE}</p>
      {list.length > 0 && (
        <div className="n8n-list">
          {list.map((a) => (
            <div className="n8n-row" key={a.id} data-id={a.id}>
              <span className="n8n-row-text">
                <strong>{a.name}</strong>
                {a.description ? <span className="n8n-row-desc"> — {a.description}</span> : null}
              </span>
              <Button
                icon="play"
                disabled={busy}
                onClick={() =>
                  void run(async () => {
                    const reply = await api.runAutomation(a.id, TEST_INPUT);
                    return { text: testMessage(reply), ok: reply.ok === true };
                  })
                }
              >
                {TEST_LABEL}
              </Button>
              <Button
                icon="trash"
                variant="danger"
                disabled={busy}
                onClick={() =>
                  void run(async () => {
                    await api.deleteAutomation(a.id);
                    return { text: DELETED, ok: true };
                  })
                }
              >
                {DELETE_LABEL}
              </Button>
            </div>
          ))}
        </div>
      )}
      <form className="n8n-form" onSubmit={add}>
        <input
          className="input"
          value={name}
          placeholder={NAME_PLACEHOLDER}
          onChange={(e) => setName(e.target.value)}
        />
        <input
          className="input"
          value={description}
          placeholder={DESCRIPTION_PLACEHOLDER}
          onChange={(e) => setDescription(e.target.value)}
        />
        <input
          className="input"
          value={url}
          placeholder={URL_PLACEHOLDER}
          inputMode="url"
          onChange={(e) => setUrl(e.target.value)}
        />
        <Button type="submit" variant="primary" icon="plus" disabled={!canAdd}>
          {ADD_LABEL}
        </Button>
      </form>
      {message && (
        <p className="n8n-message" style={{ color: message.ok ? 'var(--neon)' : 'var(--rose)' }}>
          {message.text}
        </p>
      )}
    </div>
  );
}
