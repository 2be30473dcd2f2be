// The live service stand-in as a plugin of the dev server.
//
// POST /functions/v1/live-token (signed in) {voice?, language?, plain?}
//   → {token, model, expires_at, window_seconds, plain}. A plain token (asked with `plain`, or
//   with the language "auto") is not pinned to a voice and language.
// WebSocket at LIVE_PATH?access_token=TOKEN: the first message must be the setup for the
//   token's model; it is confirmed with `setupComplete` and, when it asks for resumption, a
//   resumption handle. A setup carrying a handle continues that handle's conversation.
// Test routes (--test only):
//   /__test/live-config  {model?, window_seconds?, refuse?: levels, autoHandle?, respond?}
//   /__test/live-send    {connection?, steps: [{type, ..., binary?}]}: heard, said, audio
//                        (24 kHz pieces; with pace: true streamed in real time, optionally
//                        pausing gapMs at gapAtMs), wait (ms), turn_done, interrupted, tool_call, tool_cancel, go_away
//                        (timeLeft; the socket is closed when it runs out unless closeAfter is
//                        false), resume, error, raw, drop (code, or none for a dead link)
//   /__test/live-log     connections and conversations with everything received, and what
//                        scripts sent with real send times
//   /__test/live-mic     {conversation?}: a conversation's microphone audio (the newest with
//                        audio when none is named) as a 16 kHz WAV in base64, with every
//                        piece's real arrival time, size and type
//   /__test/live-pictures {conversation?}: every picture received (of that conversation), with
//                        its real arrival time, declared type, the type its bytes are and its
//                        pixel size
import { TEXT_BAD_REQUEST, TEXT_SIGNED_OUT } from '../auth';
import { isRecord } from '../jwt';
import type { FunctionResult, PluginFactory } from '../plugin';
import { SETUP_LEVELS, checkScript, type SetupLevel } from './protocol';
import { LiveService } from './service';

export { LIVE_PATH } from './protocol';
export { LiveService } from './service';

const LANGUAGES = ['bn', 'en', 'auto'];
const MAX_WINDOW_SECONDS = 24 * 3600;

function fail(status: number, error: string, message: string): FunctionResult {
  return { status, body: { error, message } };
}

export const livePlugin: PluginFactory = (ctx) => {
  const service = new LiveService(ctx);
  return {
    name: 'live',
    functions: {
      'live-token': (req) => {
        if (!req.user) return fail(401, 'unauthorized', TEXT_SIGNED_OUT);
        const body = req.body === undefined || req.body === null ? {} : req.body;
        if (!isRecord(body)) return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
        const { voice, language, plain } = body;
        if (voice !== undefined && (typeof voice !== 'string' || voice.length > 64)) {
          return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
        }
        if (language !== undefined && !LANGUAGES.includes(language as string)) {
          return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
        }
        if (plain !== undefined && typeof plain !== 'boolean')
          return fail(400, 'invalid_request', TEXT_BAD_REQUEST);
        const isPlain = plain === true || language === 'auto';
        const reply = service.issueToken(
          req.user.id,
          isPlain ? '' : ((voice as string | undefined) ?? 'Kore'),
          isPlain ? null : ((language as string | undefined) ?? null),
          isPlain,
        );
        return { body: reply };
      },
    },
    testRoutes: {
      'live-config': (req) => {
        const body = isRecord(req.body) ? req.body : {};
        const next = { ...service.config };
        if (body.model !== undefined) {
          if (typeof body.model !== 'string' || body.model === '')
            return { status: 400, body: { error: 'model must be a text' } };
          next.model = body.model;
        }
        if (body.window_seconds !== undefined) {
          const w = body.window_seconds;
          if (typeof w !== 'number' || !(w > 0) || w > MAX_WINDOW_SECONDS) {
            return { status: 400, body: { error: 'window_seconds out of range' } };
          }
          next.windowSeconds = w;
        }
        if (body.refuse !== undefined) {
          if (
            !Array.isArray(body.refuse) ||
            body.refuse.some((l) => !SETUP_LEVELS.includes(l as SetupLevel))
          ) {
            return { status: 400, body: { error: 'refuse must list setup levels' } };
          }
          next.refuse = [...(body.refuse as SetupLevel[])];
        }
        for (const flag of ['autoHandle', 'respond'] as const) {
          if (body[flag] === undefined) continue;
          if (typeof body[flag] !== 'boolean')
            return { status: 400, body: { error: `${flag} must be true or false` } };
          next[flag] = body[flag];
        }
        service.config = next;
        return { body: next };
      },
      'live-send': (req) => {
        const body = isRecord(req.body) ? req.body : {};
        const checked = checkScript(body.steps);
        if ('error' in checked) return { status: 400, body: { error: checked.error } };
        if (body.connection !== undefined && typeof body.connection !== 'string') {
          return { status: 400, body: { error: 'connection must be a text' } };
        }
        const conn = service.target(body.connection as string | undefined);
        if (!conn) return { status: 409, body: { error: 'no open live connection' } };
        const { handles } = service.play(conn, checked.steps);
        return { body: { connection: conn.id, handles } };
      },
      'live-log': () => ({ body: service.log() }),
      'live-pictures': (req) => {
        const body = isRecord(req.body) ? req.body : {};
        if (body.conversation !== undefined && typeof body.conversation !== 'string') {
          return { status: 400, body: { error: 'conversation must be a text' } };
        }
        return {
          body: { pictures: service.pictureNotes(body.conversation as string | undefined) },
        };
      },
      'live-mic': (req) => {
        const body = isRecord(req.body) ? req.body : {};
        if (body.conversation !== undefined && typeof body.conversation !== 'string') {
          return { status: 400, body: { error: 'conversation must be a text' } };
        }
        const kept = service.micAudio(body.conversation as string | undefined);
        if (!kept) return { status: 404, body: { error: 'no microphone audio' } };
        return {
          body: {
            conversation: kept.conversation,
            wav: kept.wav.toString('base64'),
            pieces: kept.pieces,
          },
        };
      },
    },
    upgrade: (req, socket, head, url) => service.upgrade(req, socket, head, url),
    reset: () => service.reset(),
    close: () => service.close(),
  };
};
