// Reading an answer aloud from a page: the backend's speech of the answer's spoken form, in the
// owner's chosen voice, played once. A failure only leaves the answer unspoken.
import type { ApiClient } from '../../backend/api';
import { DEFAULT_SPEECH_VOICE } from '../../live/chat/controller';
import { textForSpeech } from '../../live/vocab';

export type PlayAudio = (src: string) => Promise<void>;

const playElement: PlayAudio = (src) => new Audio(src).play();

export function answerSpeaker(
  api: Pick<ApiClient, 'speak'>,
  voice: unknown,
  play: PlayAudio = playElement,
): (text: string) => Promise<void> {
  return async (text) => {
    const speech = textForSpeech(text);
    if (!speech) return;
    const chosen = typeof voice === 'string' && voice.trim() !== '' ? voice.trim() : '';
    try {
      const r = await api.speak(speech, chosen || DEFAULT_SPEECH_VOICE);
      await play(`data:${r.mime};base64,${r.audioBase64}`);
    } catch (err) {
      console.warn('the answer could not be spoken', err);
    }
  };
}
