// The settings page: profile and memory, microphone, camera, voice and reply behaviour, and the
// account. Every change goes straight into the profile; there is no save button.
import { useEffect, useState, type ReactNode } from 'react';
import type { ApiClient } from '../../backend/api';
import type { Profile, ReplyLanguage } from '../../backend/storage';
import { ReplyPlayer } from '../../live/audio';
import { REPLY_LANGUAGES, VOICES, replyLanguage, voiceOf } from '../../live/vocab';
import { VersionLine } from '../../update';
import { Button, Field, PageHead, Panel, SubTabs, SwitchRow } from '../../widgets';
import { PinChange } from '../login/PinChange';
import type { SettingsTab } from '../main/pageContract';
import { MicPicker } from '../MicPicker';
import { CameraControl } from './CameraControl';
import type { CameraParts } from './cameraTest';
import {
  AGENT_NAME_LABEL,
  CLEAR_HISTORY,
  DEFAULT_AGENT_NAME,
  LISTEN,
  NO_NOTES,
  OPEN_INTEGRATIONS,
  PROFILE_SWITCHES,
  REMOVE_NOTE_LABEL,
  REPLY_LANGUAGE_LABEL,
  SAMPLE_SENTENCE,
  SETTINGS_LABEL,
  SETTINGS_TABS,
  SETTINGS_TITLE,
  SIGN_OUT,
  SIGNED_IN_NUMBER,
  USER_NAME_LABEL,
  VOICE_KEYS_TEXT,
  VOICE_LABEL,
  noteText,
  notesOf,
  removeNote,
  switchOn,
  textField,
} from './settings';
import './pages.css';
import './settings.css';

export interface SamplePlayer {
  play(base64: string, mime?: string): Promise<void>;
}

let pagePlayer: ReplyPlayer | null = null;
/** The page's own reply player, made on first use. */
function defaultPlayer(): SamplePlayer {
  pagePlayer ??= new ReplyPlayer({
    createContext: () => new AudioContext(),
    createAudioElement: () => new Audio(),
    createObjectURL: (blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url) => URL.revokeObjectURL(url),
    target: window,
  });
  return pagePlayer;
}

export interface SettingsPageProps {
  api: Pick<ApiClient, 'speak' | 'setPin' | 'phone'>;
  profile: Profile;
  changeProfile(change: Partial<Profile>): void;
  /** The tab to open on. */
  tab?: SettingsTab;
  owner: boolean;
  clearConversation(): void;
  signOut(): void;
  openIntegrations(card: string): void;
  camera?: CameraParts;
  player?: SamplePlayer;
  /** The microphone picker (the page's own by default). */
  micPicker?: ReactNode;
}

export function SettingsPage(props: SettingsPageProps) {
  const { tab = 'general' } = props;
  const [current, setCurrent] = useState<SettingsTab>(tab);
  // A new request for a tab while the page shows opens that tab.
  useEffect(() => setCurrent(tab), [tab]);

  return (
    <div className="settings-page">
      <PageHead label={SETTINGS_LABEL} title={SETTINGS_TITLE} />
      <div className="settings-tabs">
        <SubTabs items={SETTINGS_TABS} current={current} onSelect={setCurrent} />
      </div>
      {current === 'general' && <GeneralTab {...props} />}
      {current === 'voice' && <VoiceTab {...props} />}
      {current === 'account' && <AccountTab {...props} />}
    </div>
  );
}

function GeneralTab({ profile, changeProfile, clearConversation }: SettingsPageProps) {
  const notes = notesOf(profile);
  return (
    <div className="page-cols">
      <Panel title="PROFILE" subtitle="পরিচয়" icon="user">
        <div className="stack">
          <Field label={USER_NAME_LABEL}>
            <input
              className="input"
              value={textField(profile, 'userName') ?? ''}
              onChange={(e) => changeProfile({ userName: e.target.value })}
            />
          </Field>
          <Field label={AGENT_NAME_LABEL}>
            <input
              className="input"
              value={textField(profile, 'agentName') ?? DEFAULT_AGENT_NAME}
              onChange={(e) => changeProfile({ agentName: e.target.value })}
            />
          </Field>
        </div>
      </Panel>
      <Panel title="MEMORY" subtitle="Orvo যা মনে রেখেছে" icon="layers">
        {notes.length === 0 ? (
          <p className="small-note">{NO_NOTES}</p>
        ) : (
          <ul className="settings-notes">
            {notes.map((note, i) => (
              <li key={i}>
                <span>{noteText(note)}</span>
                <button
                  type="button"
                  className="settings-note-remove"
                  aria-label={`${REMOVE_NOTE_LABEL}: ${noteText(note)}`}
                  onClick={() => changeProfile({ notes: removeNote(notes, i) as string[] })}
                >
                  ✕
                </button>
              </li>
            ))}
          </ul>
        )}
        <Button icon="trash" className="settings-clear" onClick={clearConversation}>
          {CLEAR_HISTORY}
        </Button>
      </Panel>
    </div>
  );
}

function VoiceTab({
  api,
  profile,
  changeProfile,
  owner,
  openIntegrations,
  camera,
  player,
  micPicker,
}: SettingsPageProps) {
  const voice = voiceOf(profile);
  const listen = async (): Promise<void> => {
    try {
      const { audioBase64, mime } = await api.speak(SAMPLE_SENTENCE, voice);
      if (audioBase64) await (player ?? defaultPlayer()).play(audioBase64, mime);
    } catch {
      // a sample that cannot be made or played is not worth a message
    }
  };
  return (
    <div className="page-cols">
      <div className="stack">
        <Panel title="MICROPHONE" subtitle="মাইক" icon="mic">
          {micPicker ?? <MicPicker />}
        </Panel>
        <Panel title="CAMERA" subtitle="ক্যামেরা" icon="camera">
          <CameraControl
            cameraOn={profile.cameraOn === true}
            setCameraOn={(on) => changeProfile({ cameraOn: on })}
            camera={camera}
          />
        </Panel>
      </div>
      <div className="stack">
        <Panel title="VOICE" subtitle="কণ্ঠ ও কথোপকথন" icon="assistant">
          <div className="stack">
            <Field label={VOICE_LABEL}>
              <div className="inline-form">
                <select
                  className="input"
                  value={voice}
                  onChange={(e) => changeProfile({ voice: e.target.value })}
                >
                  {VOICES.map((v) => (
                    <option key={v.id} value={v.id}>
                      {v.label}
                    </option>
                  ))}
                  {!VOICES.some((v) => v.id === voice) && <option value={voice}>{voice}</option>}
                </select>
                <Button icon="play" onClick={() => void listen()}>
                  {LISTEN}
                </Button>
              </div>
            </Field>
            <Field label={REPLY_LANGUAGE_LABEL}>
              <select
                className="input"
                value={replyLanguage(profile)}
                onChange={(e) => changeProfile({ replyLanguage: e.target.value as ReplyLanguage })}
              >
                {REPLY_LANGUAGES.map((l) => (
                  <option key={l.id} value={l.id}>
                    {l.label}
                  </option>
                ))}
              </select>
            </Field>
            {PROFILE_SWITCHES.map((sw) => (
              <SwitchRow
                key={sw.field}
                label={sw.label}
                hint={sw.hint}
                on={switchOn(profile, sw)}
                change={(next) => changeProfile({ [sw.field]: next })}
              />
            ))}
          </div>
        </Panel>
        {owner && (
          <Panel title="VOICE KEYS" subtitle="ভয়েস চাবি" icon="plug">
            <p className="small-note settings-keys-text">{VOICE_KEYS_TEXT}</p>
            <Button icon="plug" onClick={() => openIntegrations('elevenlabs')}>
              {OPEN_INTEGRATIONS}
            </Button>
          </Panel>
        )}
      </div>
    </div>
  );
}

function AccountTab({ api, signOut }: SettingsPageProps) {
  return (
    <div className="page-cols">
      <Panel title="LOGIN" subtitle="PIN" icon="lock">
        <div className="stack">
          {api.phone !== '' && (
            <p className="small-note" data-testid="signed-in-number">
              {SIGNED_IN_NUMBER}
              {api.phone}
            </p>
          )}
          <PinChange api={api} />
        </div>
      </Panel>
      <Panel title="APP" subtitle="অ্যাপ" icon="info">
        <div className="stack settings-app">
          <VersionLine />
          <div>
            <Button variant="danger" icon="logout" onClick={signOut}>
              {SIGN_OUT}
            </Button>
          </div>
        </div>
      </Panel>
    </div>
  );
}
