// The offline responder: without an AI server it still understands a few plain commands well
// enough to call the real tools offered in the request, and says plainly what it is.
import { isRecord } from '../jwt';
import type { GatewayRequest, Json } from './gateway';
import { offlineIdeas } from './offlineIdeas';

export const OFFLINE_INTRO = 'আমি অফলাইন মডেল (আসল AI সার্ভার যুক্ত নেই)।';
export const OFFLINE_HELP =
  OFFLINE_INTRO + ' শুধু কয়েকটা সহজ আদেশ বুঝি, যেমন "নোটপ্যাড খোলো" বা "open notepad"।';
export const OFFLINE_NO_TOOL = OFFLINE_INTRO + ' এই কাজের টুল এখন চালু নেই।';

const APP_NAMES: Readonly<Record<string, string>> = {
  নোটপ্যাড: 'notepad',
  ক্যালকুলেটর: 'calc',
  ক্রোম: 'chrome',
  এক্সপ্লোরার: 'explorer',
  পেইন্ট: 'mspaint',
};

function textOf(content: unknown): string {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content
    .map((p) => (isRecord(p) && p.type === 'text' && typeof p.text === 'string' ? p.text : ''))
    .join(' ');
}

/** The tool call a plain command asks for, or null. */
export function commandCall(text: string): { name: string; args: Json } | null {
  const t = text
    .trim()
    .replace(/[।.!]+$/u, '')
    .trim();
  let target: string | null = null;
  const bn = /^(.+?)\s+(খোলো|খুলুন|খোল|চালু করো|চালু কর)$/u.exec(t);
  const en = /^open\s+(.+)$/i.exec(t);
  if (bn) target = bn[1].trim();
  else if (en) target = en[1].trim();
  if (target) {
    if (/^https?:\/\//i.test(target)) return { name: 'open_url', args: { url: target } };
    return { name: 'open', args: { target: APP_NAMES[target] ?? target } };
  }
  if (/screenshot|স্ক্রিনশট/i.test(t)) return { name: 'screenshot', args: {} };
  return null;
}

/** The offline model's next assistant message. */
export function offlineAnswer(req: GatewayRequest, callId: () => string): Json {
  const ideas = offlineIdeas(req);
  if (ideas !== null) return { content: ideas };
  const last = req.messages[req.messages.length - 1];
  if (last?.role === 'tool') {
    const results: string[] = [];
    for (let i = req.messages.length - 1; i >= 0 && req.messages[i].role === 'tool'; i--) {
      const m = req.messages[i];
      const name = typeof m.name === 'string' ? m.name : 'tool';
      results.unshift(`${name}: ${textOf(m.content).slice(0, 200)}`);
    }
    return { content: `${OFFLINE_INTRO} ফলাফল — ${results.join('; ')}` };
  }
  const lastUser = [...req.messages].reverse().find((m) => m.role === 'user');
  const wanted = lastUser && last === lastUser ? commandCall(textOf(lastUser.content)) : null;
  if (!wanted) return { content: OFFLINE_HELP };
  const offered = (req.tools ?? []).some(
    (t) => isRecord(t.function) && t.function.name === wanted.name,
  );
  if (!offered) return { content: OFFLINE_NO_TOOL };
  return {
    content: null,
    tool_calls: [
      {
        id: callId(),
        type: 'function',
        function: { name: wanted.name, arguments: JSON.stringify(wanted.args) },
      },
    ],
  };
}
