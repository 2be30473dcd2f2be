// Sending a WhatsApp message from the desktop app, step by step, checking the screen with a
// vision model after each step that matters. Every result says honestly what was seen, so the
// assistant cannot claim a message went out when it did not.
import { firstChars, trimArg } from './args';
import { normalisePhone } from './phone';
import type { ScreenAnswer } from './screen';
import { failureText } from './types';

export interface WhatsAppIo {
  /** One host tool, straight to the host (no minimising, no diagnostics). */
  tool(name: string, args: Record<string, unknown>): Promise<string>;
  ask(picture: string, question: string): Promise<ScreenAnswer>;
  sleep(ms: number): Promise<void>;
}

export const NO_RECIPIENT = 'whom to write to is needed';

// Waits for the desktop app: opening by link is slower than a search that is already on screen.
const WAIT_AFTER_LINK_OPEN = 2500;
const WAIT_AFTER_APP_OPEN = 2200;
const WAIT_AFTER_FOCUS = 400;
const WAIT_AFTER_SEARCH_KEY = 400;
const WAIT_AFTER_SEARCH_TEXT = 1600;
const WAIT_AFTER_RESULT_CLICK = 1200;
const WAIT_AFTER_BOX_CLICK = 300;
const WAIT_AFTER_TYPING = 400;
const WAIT_AFTER_ENTER = 1600;

const CHAT_OPEN_QUESTION =
  'Is a WhatsApp chat open now? Reply {"open": true, "name": "<chat header name>"} or {"open": false, "seen": "<short>"}.';
const CHAT_OPEN_AFTER_SEARCH_QUESTION =
  'Is a WhatsApp chat open now (chat header at the top of the right side, a message box at the bottom)? Reply {"open": true, "name": "<name in the chat header>"} or {"open": false, "seen": "<short>"}.';
const INPUT_BOX_QUESTION =
  'Where is the message input box ("Type a message") at the bottom of the open WhatsApp chat? Reply {"x": <0-1000>, "y": <0-1000>}.';

const searchQuestion = (to: string): string =>
  `This is WhatsApp on Windows after searching chats for "${to}". Find the chat result whose name best matches "${to}" in the results list on the left. Reply {"found": true, "x": <0-1000>, "y": <0-1000>, "name": "<name shown>"} with the centre of that result row (x, y as share of the screen width/height, 0..1000), or {"found": false, "seen": "<what is on the screen, short>"}.`;

const sentQuestion = (text: string): string =>
  `Look at the open WhatsApp chat. Is this message visible as just sent by the user (a bubble on the right side): "${firstChars(text, 200)}"? Reply {"sent": true, "chat": "<chat name>"} or {"sent": false, "seen": "<short: what is on the screen instead>"}.`;

const answerText = (a: ScreenAnswer, key: string): string => {
  const v = a[key];
  return typeof v === 'string' ? v.trim() : '';
};
const seenOf = (a: ScreenAnswer): string => answerText(a, 'seen') || 'unclear';
const isCoordinate = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

const openedText = (a: ScreenAnswer): string => {
  const name = answerText(a, 'name');
  return `OPENED and checked: the chat${name ? ` with ${name}` : ''} is open.`;
};

/** Sends (or, with an empty text, only opens) a chat; every step is written to `trace`. */
export async function whatsAppSend(
  io: WhatsAppIo,
  toRaw: string,
  text: string,
  trace: string[],
): Promise<string> {
  const to = trimArg(toRaw);
  if (to === '') throw new Error(NO_RECIPIENT);
  const openOnly = trimArg(text) === '';

  const tool = async (name: string, args: Record<string, unknown>): Promise<string> => {
    try {
      const result = await io.tool(name, args);
      trace.push(`${name}: ${result.startsWith('data:') ? 'picture' : firstChars(result, 80)}`);
      return result;
    } catch (err) {
      const message = failureText(err);
      trace.push(`${name} ✗ ${firstChars(message, 120)}`);
      throw new Error(message);
    }
  };

  const look = async (question: string): Promise<ScreenAnswer> => {
    const picture = await tool('screenshot', {});
    const answer = await io.ask(picture, question);
    trace.push(`look: ${firstChars(JSON.stringify(answer), 160)}`);
    return answer;
  };

  const bringToFront = async (): Promise<void> => {
    // WhatsApp may already be in front, or titled differently; the screen checks decide.
    await tool('focus_window', { name: 'WhatsApp' }).catch(() => undefined);
    await io.sleep(WAIT_AFTER_FOCUS);
  };

  const phone = normalisePhone(to);
  if (phone !== null) {
    const link =
      `whatsapp://send?phone=${phone}` + (openOnly ? '' : `&text=${encodeURIComponent(text)}`);
    await tool('open', { target: link });
    await io.sleep(WAIT_AFTER_LINK_OPEN);
    await bringToFront();
    if (openOnly) {
      const a = await look(CHAT_OPEN_QUESTION);
      if (a.open !== true) {
        throw new Error(`NOT OPENED: the chat with ${to} did not open (seen: ${seenOf(a)}).`);
      }
      return openedText(a);
    }
  } else {
    try {
      await tool('open', { target: 'whatsapp:' });
    } catch {
      await tool('open', { target: 'WhatsApp' });
    }
    await io.sleep(WAIT_AFTER_APP_OPEN);
    await bringToFront();
    await tool('press_keys', { keys: 'ctrl+f' });
    await io.sleep(WAIT_AFTER_SEARCH_KEY);
    await tool('type_text', { text: to });
    await io.sleep(WAIT_AFTER_SEARCH_TEXT);

    const found = await look(searchQuestion(to));
    if (found.found !== true || !isCoordinate(found.x) || !isCoordinate(found.y)) {
      throw new Error(
        `NOT SENT: no chat named "${to}" was found in WhatsApp search (seen: ${seenOf(found)}). Ask the owner for the exact saved name or the phone number.`,
      );
    }
    await tool('click', { x: found.x, y: found.y });
    await io.sleep(WAIT_AFTER_RESULT_CLICK);

    const chat = await look(CHAT_OPEN_AFTER_SEARCH_QUESTION);
    if (chat.open !== true) {
      throw new Error(`NOT SENT: the chat with "${to}" did not open (seen: ${seenOf(chat)}).`);
    }
    if (openOnly) return openedText(chat);

    const box = await look(INPUT_BOX_QUESTION);
    if (isCoordinate(box.x) && isCoordinate(box.y)) {
      await tool('click', { x: box.x, y: box.y });
      await io.sleep(WAIT_AFTER_BOX_CLICK);
    }
    await tool('type_text', { text });
    await io.sleep(WAIT_AFTER_TYPING);
  }

  await tool('press_keys', { keys: 'enter' });
  await io.sleep(WAIT_AFTER_ENTER);
  const sent = await look(sentQuestion(text));
  if (sent.sent !== true) {
    throw new Error(
      `NOT SENT: after pressing Enter the message is not visible in a WhatsApp chat (seen: ${seenOf(sent)}). Tell the owner it was not sent.`,
    );
  }
  const chatName = answerText(sent, 'chat');
  return `SENT and checked on the screen: the message is visible in the chat${chatName ? ` with ${chatName}` : ''}.`;
}
