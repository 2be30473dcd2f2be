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

/** The enum of an offered tool's string parameter, or null when the tool is not offered. */
function offeredEnum(tools: Json[], tool: string, param: string): string[] | null {
  const fn = tools.map((t) => t.function).find((f) => isRecord(f) && f.name === tool);
  if (!isRecord(fn)) return null;
  const props = isRecord(fn.parameters) ? fn.parameters.properties : undefined;
  const values = isRecord(props) && isRecord(props[param]) ? props[param].enum : undefined;
  return Array.isArray(values) ? values.filter((v): v is string => typeof v === 'string') : [];
}

/**
 * The business commands: "<name> চালাও" runs the owner's automation of that name (only a name
 * the offered tool lists), "ম্যানেজারকে জিজ্ঞেস করো …" asks the manager.
 */
export function businessCall(text: string, tools: Json[]): { name: string; args: Json } | null {
  const ask = /ম্যানেজারকে\s+জিজ্ঞেস\s+করো\s*[:,—-]?\s*(.*)$/su.exec(text.trim());
  const question = ask?.[1].trim() ?? '';
  if (question.replace(/[।.!?…\s]/gu, '') !== '') {
    return { name: 'ask_manager', args: { question } };
  }
  const t = text
    .trim()
    .replace(/[।.!]+$/u, '')
    .trim();
  const run = /^(.+?)\s+চালাও$/u.exec(t);
  if (!run) return null;
  const wanted = run[1].trim().toLowerCase();
  const name = offeredEnum(tools, 'run_automation', 'name')?.find(
    (n) => n.trim().toLowerCase() === wanted,
  );
  return name === undefined ? null : { name: 'run_automation', args: { name, input: {} } };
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
  const said = lastUser && last === lastUser ? textOf(lastUser.content) : null;
  const wanted = said === null ? null : (businessCall(said, req.tools ?? []) ?? commandCall(said));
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
