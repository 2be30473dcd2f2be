// A provider's keys: masked inputs that are cleared once saved (only the last four characters
// come back), a test, a delete for keys saved from the app, the voice list of a voice
// provider, the redirect address to copy and the steps to get a key.
import { useEffect, useRef, useState } from 'react';
import type { Row } from '../../backend/api';
import { Button } from '../../widgets';
import type { IntegrationCard } from '../integrations/catalogue';
import {
  KEYS_DELETED,
  KEYS_MISSING_OP,
  KEYS_SAVED,
  anyKeySet,
  fieldStatus,
  hasAppKey,
  keyValues,
  type ProviderKeys,
} from '../integrations/state';
import type { IntegrationsApi, OpenUrl } from '../studio/api';
import { actionError, failureText } from '../studio/studio';
import { voiceCache } from '../studio/voices';
import { isRecord, str } from '../values';
import { MessageLine, badMsg, okMsg, useAlive, type Msg } from './common';

export const COPY_DONE_MS = 1800;

export interface KeyFormProps {
  api: IntegrationsApi;
  card: IntegrationCard;
  keys: ProviderKeys;
  /** The key status the backend returned after a save or delete. */
  onKeys(status: Row): void;
  openUrl: OpenUrl;
}

const VOICE_CARDS = new Set(['elevenlabs', 'cartesia']);

export function KeyForm({ api, card, keys, onKeys, openUrl }: KeyFormProps) {
  const alive = useAlive();
  const provider = card.provider ?? '';
  const blank = (): Record<string, string> =>
    Object.fromEntries(card.fields.map((f) => [f.id, '']));
  const [inputs, setInputs] = useState<Record<string, string>>(blank);
  const [busy, setBusy] = useState<'save' | 'test' | 'delete' | null>(null);
  const [msg, setMsg] = useState<Msg | null>(null);

  const run = async (kind: 'save' | 'test' | 'delete', work: () => Promise<Msg>) => {
    if (busy) return;
    setBusy(kind);
    setMsg(null);
    try {
      const m = await work();
      if (alive()) setMsg(m);
    } catch (err) {
      if (alive()) setMsg(badMsg(actionError(err, KEYS_MISSING_OP)));
    } finally {
      if (alive()) setBusy(null);
    }
  };

  const save = () =>
    run('save', async () => {
      const status = await api.setIntegrationKey(provider, keyValues(inputs));
      onKeys(status);
      if (alive()) setInputs(blank());
      return okMsg(KEYS_SAVED);
    });

  const test = () =>
    run('test', async () => {
      const reply = await api.testIntegrationKey(provider);
      const r = isRecord(reply) ? reply : {};
      return r.ok === true ? okMsg(str(r.message)) : badMsg(str(r.message));
    });

  const remove = () => {
    if (!window.confirm(`${card.name}-এর চাবি মুছে ফেলবেন?`)) return;
    void run('delete', async () => {
      onKeys(await api.deleteIntegrationKey(provider));
      return okMsg(KEYS_DELETED);
    });
  };

  const anySet = anyKeySet(keys);
  const appKey = hasAppKey(keys);
  const allBlank = Object.values(inputs).every((v) => v.trim() === '');
  return (
    <form
      className="studio-characters"
      autoComplete="off"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      {card.fields.map((f) => {
        const status = fieldStatus(card, keys, f.id);
        return (
          <label className="field" key={f.id}>
            <span className="field-label">
              {f.label}
              {status && <span className="studio-muted"> · {status}</span>}
            </span>
            <input
              className="input"
              type="password"
              autoComplete="off"
              spellCheck={false}
              autoCorrect="off"
              autoCapitalize="off"
              name={`${card.id}-${f.id}`}
              placeholder={f.hint}
              value={inputs[f.id] ?? ''}
              onChange={(e) => setInputs((i) => ({ ...i, [f.id]: e.target.value }))}
            />
          </label>
        );
      })}
      <div className="studio-buttons">
        <Button type="submit" variant="primary" disabled={busy !== null || allBlank}>
          {busy === 'save' ? 'সেভ হচ্ছে…' : 'সেভ'}
        </Button>
        <Button variant="ghost" disabled={busy !== null || !anySet} onClick={() => void test()}>
          {busy === 'test' ? 'দেখছি…' : 'পরীক্ষা করো'}
        </Button>
        <Button
          variant="danger"
          disabled={busy !== null || !appKey}
          title={appKey ? 'অ্যাপে রাখা চাবি মুছে ফেলুন' : 'অ্যাপে কোনো চাবি রাখা নেই'}
          onClick={remove}
        >
          {busy === 'delete' ? '…' : 'মুছে ফেলো'}
        </Button>
      </div>
      <MessageLine msg={msg} />
      {VOICE_CARDS.has(card.id) && <VoiceList api={api} card={card} enabled={anySet} />}
      {card.redirect && <RedirectBox url={api.channelCallbackUrl} />}
      {card.steps.length > 0 && (
        <details>
          <summary>চাবি কোথায় পাব?</summary>
          <ol className="studio-list">
            {card.steps.map((s, i) => (
              <li key={i}>{s}</li>
            ))}
          </ol>
          {card.console && (
            <Button variant="link" onClick={() => openUrl(card.console)}>
              {card.console}
            </Button>
          )}
        </details>
      )}
    </form>
  );
}

function VoiceList({
  api,
  card,
  enabled,
}: {
  api: IntegrationsApi;
  card: IntegrationCard;
  enabled: boolean;
}) {
  const provider = card.provider ?? '';
  const [, bump] = useState(0);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const alive = useAlive();
  useEffect(() => voiceCache.subscribe(() => bump((n) => n + 1)), []);
  const list = voiceCache.get(provider);

  const fetchList = async (): Promise<void> => {
    setLoading(true);
    setError('');
    try {
      await voiceCache.fetch(api, provider);
    } catch (err) {
      if (alive()) setError(`${card.name}: ${failureText(err)}`);
    } finally {
      if (alive()) setLoading(false);
    }
  };

  return (
    <div className="studio-characters">
      <Button variant="quiet" disabled={loading || !enabled} onClick={() => void fetchList()}>
        {loading ? 'আনছি…' : 'ভয়েস তালিকা আনো'}
      </Button>
      {error && <div className="form-error">{error}</div>}
      {list && (
        <div className="integ-voice" data-testid={`voices-${provider}`}>
          <div className="studio-note">
            {list.length}টা ভয়েস — কোন চরিত্রের কোন কণ্ঠ, তা ব্র্যান্ড এডিটে বেছে নিন
          </div>
          {list.map((v) => (
            <div key={v.id}>
              {v.name}
              {v.language && ` · ${v.language}`}
              {v.gender && ` · ${v.gender}`} <code>{v.id}</code>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

/** The sign-in redirect address the owner enters in the provider's app, with a copy button. */
export function RedirectBox({ url }: { url: string }) {
  const [state, setState] = useState<'idle' | 'done' | 'refused'>('idle');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async (): Promise<void> => {
    try {
      await navigator.clipboard.writeText(url);
      setState('done');
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setState('idle'), COPY_DONE_MS);
    } catch {
      setState('refused');
    }
  };
  return (
    <div className="field">
      <span className="field-label">Redirect URI (অ্যাপের সেটিংসে এটা বসান)</span>
      <div className="integ-copy">
        <code data-testid="redirect-uri">{url}</code>
        <Button variant="quiet" icon="copy" onClick={() => void copy()}>
          {state === 'done' ? 'কপি হয়েছে' : state === 'refused' ? 'নিজে কপি করুন' : 'কপি'}
        </Button>
      </div>
    </div>
  );
}
