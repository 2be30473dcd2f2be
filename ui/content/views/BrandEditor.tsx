// One brand's editor: folded to its name until opened (the empty "new" editor is always open),
// every field of the brand, its cast, picture and edit rules, handles and autopilot. Saving
// checks every post-time text first and writes nothing when one cannot be read.
import { useState, type ReactNode } from 'react';
import type { Brand } from '../../backend/api';
import { Button } from '../../widgets';
import {
  BrandSaveError,
  STYLE_MAX,
  formFromBrand,
  planSave,
  writeBrand,
  type BrandForm,
} from '../studio/brandForm';
import type { StudioApi } from '../studio/api';
import { failureText } from '../studio/studio';
import { str } from '../values';
import {
  AUTOPILOT_MODES,
  FOOTAGE_SOURCES,
  LOGO_CORNERS,
  PLATFORMS,
  SFX_LEVELS,
  type AutopilotMode,
  type LogoCorner,
  type SfxLevel,
} from '../vocab';
import { CharactersEditor } from './CharactersEditor';
import { MessageLine, badMsg, okMsg, useAlive, type Msg } from './common';

export const SAVED_TEXT = 'সেভ হয়েছে ✓';

export interface BrandEditorProps {
  api: StudioApi;
  /** The stored brand, or "new" for the empty editor. */
  brand: Brand | 'new';
  /** After a save: the brand's id, and whether it was new. */
  onSaved(id: string, created: boolean): void;
  onDeleted(id: string): void;
  /** Open at once (an existing brand is folded otherwise). */
  startOpen?: boolean;
  /** A message to show when the editor appears (the save note of a just-created brand). */
  initialMessage?: string;
}

function TextField(props: {
  label: string;
  hint: string;
  value: string;
  set(v: string): void;
  rows?: number;
  max?: number;
}) {
  const { label, hint, value, set, rows, max } = props;
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      {rows ? (
        <textarea
          className="input"
          rows={rows}
          placeholder={hint}
          value={value}
          maxLength={max}
          onChange={(e) => set(e.target.value)}
        />
      ) : (
        <input
          className="input"
          placeholder={hint}
          value={value}
          maxLength={max}
          onChange={(e) => set(e.target.value)}
        />
      )}
    </label>
  );
}

function Choice<T extends string>(props: {
  label: ReactNode;
  value: T;
  options: readonly { id: T; label: string }[];
  set(v: T): void;
}) {
  return (
    <label className="field">
      <span className="field-label">{props.label}</span>
      <select
        className="input"
        value={props.value}
        onChange={(e) => props.set(e.target.value as T)}
      >
        {props.options.map((o) => (
          <option key={o.id} value={o.id}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

function NumberField(props: {
  label: string;
  value: string;
  set(v: string): void;
  max: number;
  step?: number;
  hint?: string;
}) {
  return (
    <label className="field">
      <span className="field-label">{props.label}</span>
      <input
        className="input"
        type="number"
        min={0}
        max={props.max}
        step={props.step ?? 1}
        value={props.value}
        onChange={(e) => props.set(e.target.value)}
      />
      {props.hint && <span className="field-hint">{props.hint}</span>}
    </label>
  );
}

const KINDS = [
  { id: 'human_touch', label: 'হিউম্যান টাচ (আয়ের চ্যানেল: নিজের কণ্ঠ, আসল সাউন্ড)' },
  { id: 'full_ai', label: 'পুরো AI (আয় লক্ষ্য না)' },
];
const LANGUAGES = [
  { id: 'bn', label: 'বাংলা' },
  { id: 'bn+en', label: 'বাংলা + ইংরেজি মিশিয়ে' },
  { id: 'en', label: 'English' },
];
const MODE_OPTIONS = AUTOPILOT_MODES.map((m) => ({ id: m.id, label: `${m.label} — ${m.note}` }));

export function BrandEditor({
  api,
  brand,
  onSaved,
  onDeleted,
  startOpen,
  initialMessage,
}: BrandEditorProps) {
  const isNew = brand === 'new';
  const stored = isNew ? null : brand;
  const storedId = stored ? str(stored.id) : '';
  const alive = useAlive();
  const [open, setOpen] = useState(isNew || Boolean(startOpen));
  const [form, setForm] = useState<BrandForm>(() => formFromBrand(stored));
  const [saving, setSaving] = useState(false);
  const [msg, setMsg] = useState<Msg | null>(initialMessage ? okMsg(initialMessage) : null);

  const set = <K extends keyof BrandForm>(key: K, value: BrandForm[K]): void =>
    setForm((f) => ({ ...f, [key]: value }));

  const unfold = async (): Promise<void> => {
    setForm(formFromBrand(stored));
    setOpen(true);
    if (!storedId) return;
    try {
      const channels = await api.channels(storedId);
      if (alive()) setForm((f) => ({ ...f, handles: formFromBrand(stored, channels).handles }));
    } catch (err) {
      if (alive()) setMsg(badMsg(failureText(err)));
    }
  };

  const save = async (): Promise<void> => {
    const checked = planSave(form, stored);
    if (!checked.ok) return setMsg(badMsg(checked.error));
    setSaving(true);
    setMsg(null);
    try {
      const id = await writeBrand(api, checked.plan, storedId || null);
      if (!alive()) return;
      setMsg(okMsg(SAVED_TEXT));
      onSaved(id, isNew);
    } catch (err) {
      if (alive()) setMsg(badMsg(err instanceof BrandSaveError ? err.message : failureText(err)));
    } finally {
      if (alive()) setSaving(false);
    }
  };

  const remove = async (): Promise<void> => {
    const name = str(stored?.name);
    if (!storedId || !window.confirm(`"${name}" আর এর সব আইডিয়া মুছে ফেলবেন?`)) return;
    try {
      await api.deleteBrand(storedId);
      if (alive()) onDeleted(storedId);
    } catch (err) {
      if (alive()) setMsg(badMsg(failureText(err)));
    }
  };

  if (!open) {
    return (
      <div className="studio-editor folded">
        <h2 className="studio-brand-name">{str(stored?.name)}</h2>
        <div className="studio-muted">{str(stored?.niche)}</div>
        <Button variant="ghost" onClick={() => void unfold()}>
          ব্র্যান্ড এডিট
        </Button>
        <MessageLine msg={msg} />
      </div>
    );
  }

  const logoOff = form.logo === 'off';
  return (
    <form
      className="studio-editor"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <div className="studio-grid">
        <TextField label="নাম" hint="চ্যানেলের নাম" value={form.name} set={(v) => set('name', v)} />
        <TextField
          label="বিষয় (niche)"
          hint="যেমন: বাংলা রান্না, টেক টিপস"
          value={form.niche}
          set={(v) => set('niche', v)}
        />
        <TextField
          label="দর্শক"
          hint="কারা দেখবে"
          value={form.audience}
          set={(v) => set('audience', v)}
        />
        <TextField
          label="বলার ধরন"
          hint="মজার / সিরিয়াস / বন্ধুর মতো"
          value={form.tone}
          set={(v) => set('tone', v)}
        />
        <Choice label="ধরন" value={form.mode} options={KINDS} set={(v) => set('mode', v)} />
        <Choice
          label="ভাষা"
          value={form.language}
          options={LANGUAGES}
          set={(v) => set('language', v)}
        />
      </div>
      <TextField
        label="চ্যানেলের ক্যারেক্টার / উপস্থাপক"
        hint="নাম, চেহারা, কথার ধরন, পোশাক, বিশেষ অভ্যাস — প্রতিটা ভিডিওতে একই থাকবে"
        rows={3}
        value={form.character}
        set={(v) => set('character', v)}
      />
      <TextField
        label="যে হুক কাজ করে"
        hint="যেমন: '৯৯% মানুষ এটা ভুল করে…', আগে-পরে তুলনা"
        rows={2}
        value={form.hooks}
        set={(v) => set('hooks', v)}
      />
      <div className="studio-grid">
        <TextField
          label="Google Drive ফোল্ডারের লিংক"
          hint="লোগো, ক্যারেক্টার, সাউন্ড, মিম, মিউজিক"
          value={form.drive_folder}
          set={(v) => set('drive_folder', v)}
        />
        <TextField
          label="যা কখনো নয়"
          hint="বিষয় বা শব্দ"
          value={form.banned}
          set={(v) => set('banned', v)}
        />
        <NumberField
          label="দিনে কয়টা পোস্ট"
          max={20}
          value={form.posts_per_day}
          set={(v) => set('posts_per_day', v)}
        />
      </div>

      <h3 className="studio-subhead">চরিত্র (সংলাপ / গল্পের চ্যানেল)</h3>
      <CharactersEditor
        api={api}
        characters={form.characters}
        preset={form.voice_preset}
        change={(c) => set('characters', c)}
        changePreset={(p) => set('voice_preset', p)}
      />

      <h3 className="studio-subhead">ভিডিওর ছবি আর এডিট</h3>
      <div className="studio-grid">
        <Choice
          label="দৃশ্যের ছবি কোথা থেকে"
          value={form.footage_source}
          options={FOOTAGE_SOURCES}
          set={(v) => set('footage_source', v)}
        />
        <TextField
          label="AI ছবির স্টাইল"
          hint="যেমন: উজ্জ্বল কার্টুন / আসল ছবির মতো, নরম আলো"
          max={STYLE_MAX}
          value={form.style}
          set={(v) => set('style', v)}
        />
        <Choice<LogoCorner>
          label="লোগো কোথায়"
          value={form.logo}
          options={LOGO_CORNERS}
          set={(v) => set('logo', v)}
        />
        <label className="field">
          <span className="field-label">লোগো কতটা স্পষ্ট: {form.logo_opacity}%</span>
          <input
            type="range"
            min={20}
            max={100}
            step={5}
            disabled={logoOff}
            value={form.logo_opacity}
            onChange={(e) => set('logo_opacity', Number(e.target.value))}
          />
        </label>
        <Choice<SfxLevel>
          label="সাউন্ড ইফেক্ট"
          value={form.sfx}
          options={SFX_LEVELS}
          set={(v) => set('sfx', v)}
        />
      </div>
      <label className="studio-tick">
        <input
          type="checkbox"
          checked={form.memes}
          onChange={(e) => set('memes', e.target.checked)}
        />{' '}
        মজার জায়গায় মিম / রিঅ্যাকশন (১-২ সেকেন্ড)
      </label>
      <label className="studio-tick">
        <input
          type="checkbox"
          checked={form.host_picture}
          onChange={(e) => set('host_picture', e.target.checked)}
        />{' '}
        উপস্থাপক কথা বললে কোণে তার ছবি
      </label>
      <p className="studio-note">
        AI প্রতিটা দৃশ্যের জন্য একটা ছবি বানায়। Drive-এর &quot;ক্যারেক্টার&quot; ফোল্ডারে উপস্থাপকের ছবি
        রাখলে AI-এর ছবিতেও উপস্থাপক একই রকম দেখাবে।
      </p>

      <div className="studio-grid">
        {PLATFORMS.map((p) => (
          <TextField
            key={p.id}
            label={p.label}
            hint="লিংক বা @নাম"
            value={form.handles[p.id]}
            set={(v) => set('handles', { ...form.handles, [p.id]: v })}
          />
        ))}
      </div>

      <fieldset className="studio-frame">
        <legend>অটোপাইলট (Orvo নিজে বানাবে আর পোস্ট করবে)</legend>
        <Choice<AutopilotMode>
          label="কীভাবে চলবে"
          value={form.autopilot}
          options={MODE_OPTIONS}
          set={(v) => set('autopilot', v)}
        />
        <div className="studio-grid">
          <NumberField
            label="কয়টা ভালো ভিডিও অনুমোদনের পর নিজে পোস্ট করবে"
            max={100}
            value={form.trusted_after}
            set={(v) => set('trusted_after', v)}
            hint="০ দিলে সবসময় আপনাকে জিজ্ঞেস করবে"
          />
          <NumberField
            label="দিনে AI খরচের সীমা (ডলার)"
            max={100}
            step={0.1}
            value={form.budget_usd_day}
            set={(v) => set('budget_usd_day', v)}
            hint="সীমা শেষ হলে সেদিন আর নতুন ভিডিও বানাবে না (তৈরি ভিডিও পোস্ট হবে)"
          />
          {PLATFORMS.map((p) => (
            <TextField
              key={p.id}
              label={`${p.label}: পোস্টের সময়`}
              hint="12:30, 19:30, 21:30"
              value={form.post_times[p.id]}
              set={(v) => set('post_times', { ...form.post_times, [p.id]: v })}
            />
          ))}
        </div>
        <p className="studio-note">
          সময় বাংলাদেশের, সকাল ৭টা থেকে রাত সাড়ে ১১টার মধ্যে। &quot;দিনে কয়টা পোস্ট&quot; যতটা, শেষের
          দিকের ততগুলো সময় ব্যবহার হবে (সন্ধ্যায় ভিউ বেশি)।
        </p>
      </fieldset>

      <div className="studio-buttons">
        <Button type="submit" variant="primary" disabled={saving || form.name.trim() === ''}>
          {saving ? 'সেভ হচ্ছে…' : 'সেভ করুন'}
        </Button>
        {!isNew && (
          <>
            <Button variant="ghost" onClick={() => setOpen(false)}>
              বন্ধ
            </Button>
            <Button variant="danger" onClick={() => void remove()}>
              মুছুন
            </Button>
          </>
        )}
      </div>
      <MessageLine msg={msg} />
    </form>
  );
}
