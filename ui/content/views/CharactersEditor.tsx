// The cast of a dialog or story channel: one card per character with its look, manner and
// voice. Voice lists come from the run-wide cache, so a list fetched anywhere shows here.
import { useEffect, useState } from 'react';
import { Button } from '../../widgets';
import { failureText } from '../studio/studio';
import { voiceCache, type ProviderVoice, type VoiceApi } from '../studio/voices';
import {
  GEMINI_VOICES,
  MAX_CHARACTERS,
  PROVIDER_PRESETS,
  VOICE_PROVIDERS,
  emptyCharacter,
  type Character,
} from '../vocab';

const FETCHABLE = new Set(['elevenlabs', 'cartesia']);
const providerName = (id: string): string =>
  id === 'elevenlabs' ? 'ElevenLabs' : id === 'cartesia' ? 'Cartesia' : id;

export const VOICE_LIST_HINT = ' (সেটিংস → কণ্ঠ ও মাইক → ভয়েস চাবি দেখুন)';

function useVoiceLists(): (provider: string) => ProviderVoice[] | undefined {
  const [, bump] = useState(0);
  useEffect(() => voiceCache.subscribe(() => bump((n) => n + 1)), []);
  return (provider) =>
    provider === 'gemini'
      ? GEMINI_VOICES.map((v) => ({ id: v, name: v }))
      : voiceCache.get(provider);
}

interface CardProps {
  api: VoiceApi;
  index: number;
  character: Character;
  voices: ProviderVoice[] | undefined;
  change(next: Character): void;
  remove(): void;
}

function CharacterCard({ api, index, character: c, voices, change, remove }: CardProps) {
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const provider = c.voice?.provider ?? '';
  const list = voices ?? [];
  const current = c.voice && c.voice.voice_id !== '' ? c.voice : null;
  const currentListed = current !== null && list.some((v) => v.id === current.voice_id);
  const fetchVoices = async (): Promise<void> => {
    setLoading(true);
    setError('');
    try {
      await voiceCache.fetch(api, provider);
    } catch (err) {
      setError(`${providerName(provider)}: ${failureText(err)}${VOICE_LIST_HINT}`);
    } finally {
      setLoading(false);
    }
  };
  return (
    <fieldset className="studio-frame" data-testid="character-card">
      <legend>
        চরিত্র {index + 1}
        {c.name.trim() !== '' && `: ${c.name.trim()}`}
      </legend>
      <div className="studio-grid">
        <label className="field">
          <span className="field-label">নাম</span>
          <input
            className="input"
            maxLength={60}
            placeholder="যেমন: মামা"
            value={c.name}
            onChange={(e) => change({ ...c, name: e.target.value })}
          />
        </label>
        <label className="field">
          <span className="field-label">ছবির ফাইলের নাম (ঐচ্ছিক)</span>
          <input
            className="input"
            maxLength={80}
            placeholder="যেমন: mama (mama.png, mama-hasi.png)"
            value={c.picture_hint}
            onChange={(e) => change({ ...c, picture_hint: e.target.value })}
          />
        </label>
      </div>
      <label className="field">
        <span className="field-label">চেহারা</span>
        <textarea
          className="input"
          rows={2}
          maxLength={600}
          placeholder="বয়স, মুখ, চুল, পোশাক, রং — প্রতিটা ছবিতে একই থাকবে"
          value={c.look}
          onChange={(e) => change({ ...c, look: e.target.value })}
        />
      </label>
      <label className="field">
        <span className="field-label">কথা আর আচরণ</span>
        <textarea
          className="input"
          rows={2}
          maxLength={600}
          placeholder="কীভাবে কথা বলে, প্রিয় কথা, রাগ/মজা, অভ্যাস"
          value={c.personality}
          onChange={(e) => change({ ...c, personality: e.target.value })}
        />
      </label>
      <div className="studio-grid">
        <label className="field">
          <span className="field-label">কণ্ঠ কোথা থেকে</span>
          <select
            className="input"
            value={provider}
            onChange={(e) =>
              change({
                ...c,
                voice: e.target.value === '' ? null : { provider: e.target.value, voice_id: '' },
              })
            }
          >
            <option value="">ডিফল্ট (ব্র্যান্ডের ক্রম অনুযায়ী)</option>
            {VOICE_PROVIDERS.map((p) => (
              <option key={p.id} value={p.id}>
                {p.label}
              </option>
            ))}
          </select>
        </label>
        {provider !== '' && (
          <label className="field">
            <span className="field-label">কণ্ঠ</span>
            <select
              className="input"
              value={current?.voice_id ?? ''}
              onChange={(e) => {
                const v = list.find((x) => x.id === e.target.value);
                if (!v) return change({ ...c, voice: { provider, voice_id: '' } });
                change({
                  ...c,
                  voice: { provider, voice_id: v.id, ...(v.name !== v.id ? { name: v.name } : {}) },
                });
              }}
            >
              <option value="">— বেছে নিন —</option>
              {current && !currentListed && (
                <option value={current.voice_id}>{current.name ?? current.voice_id}</option>
              )}
              {list.map((v) => (
                <option key={v.id} value={v.id}>
                  {v.name}
                  {v.language ? ` (${v.language})` : ''}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>
      {FETCHABLE.has(provider) && (
        <Button variant="quiet" disabled={loading} onClick={() => void fetchVoices()}>
          {loading ? 'আনছি…' : 'ভয়েস তালিকা আনো'}
        </Button>
      )}
      {error && <div className="form-error">{error}</div>}
      <Button variant="danger" onClick={remove}>
        চরিত্রটা বাদ দিন
      </Button>
    </fieldset>
  );
}

export interface CharactersEditorProps {
  api: VoiceApi;
  characters: Character[];
  preset: string;
  change(characters: Character[]): void;
  changePreset(preset: string): void;
}

export function CharactersEditor({
  api,
  characters,
  preset,
  change,
  changePreset,
}: CharactersEditorProps) {
  const voicesOf = useVoiceLists();
  return (
    <div className="studio-characters">
      <p className="studio-note">
        দুই বা তার বেশি চরিত্রের সংলাপ বা গল্পের চ্যানেলের জন্য: AI প্রতিটা দৃশ্যে কে কথা বলবে তা লিখবে, আর
        প্রতিটা লাইন সেই চরিত্রের কণ্ঠে পড়া হবে। Drive-এর &quot;ক্যারেক্টার&quot; ফোল্ডারে চরিত্রের নামে
        ছবি রাখলে প্রতিটা ভিডিওতে চরিত্রটা একই রকম দেখাবে।
      </p>
      {characters.map((c, i) => (
        <CharacterCard
          key={i}
          api={api}
          index={i}
          character={c}
          voices={c.voice ? voicesOf(c.voice.provider) : undefined}
          change={(next) => change(characters.map((x, j) => (j === i ? next : x)))}
          remove={() => change(characters.filter((_, j) => j !== i))}
        />
      ))}
      <Button
        variant="ghost"
        disabled={characters.length >= MAX_CHARACTERS}
        onClick={() => change([...characters, emptyCharacter()])}
      >
        + চরিত্র যোগ করুন
      </Button>
      <label className="field">
        <span className="field-label">AI কণ্ঠ কোন সেবা থেকে (আগে যেটা, না পেলে পরেরটা)</span>
        <select className="input" value={preset} onChange={(e) => changePreset(e.target.value)}>
          {PROVIDER_PRESETS.map((p) => (
            <option key={p.id} value={p.id}>
              {p.label}
            </option>
          ))}
        </select>
        <span className="field-hint">
          যে সেবার চাবি সেট নেই বা কোটা শেষ, সেটা বাদ দিয়ে পরেরটা নেবে। চরিত্রের নিজের কণ্ঠের সেবা
          সবসময় আগে চেষ্টা হয়।
        </span>
      </label>
    </div>
  );
}
