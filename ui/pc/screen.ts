// Questions about a screen picture, answered by a vision model as a small JSON object.
import type { PcBackend } from './types';

export const JSON_ONLY = 'Answer with JSON only, no other text.';

export type ScreenAnswer = Record<string, unknown>;

/** The JSON object in a model's reply; anything unreadable is the empty object. */
export function parseScreenAnswer(reply: string): ScreenAnswer {
  const start = reply.indexOf('{');
  const end = reply.lastIndexOf('}');
  if (start < 0 || end < start) return {};
  try {
    const v: unknown = JSON.parse(reply.slice(start, end + 1));
    return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as ScreenAnswer) : {};
  } catch {
    return {};
  }
}

/** Asks the vision model about a picture. A failing chat call is passed on. */
export async function askScreen(
  backend: Pick<PcBackend, 'chat'>,
  picture: string,
  question: string,
): Promise<ScreenAnswer> {
  const reply = await backend.chat(
    [
      {
        role: 'user',
        content: [
          { type: 'text', text: `${question}\n${JSON_ONLY}` },
          { type: 'image_url', image_url: { url: picture } },
        ],
      },
    ],
    { model: 'orvo-fast', feature: 'pc_control', maxTokens: 200 },
  );
  return parseScreenAnswer(typeof reply?.text === 'string' ? reply.text : '');
}
