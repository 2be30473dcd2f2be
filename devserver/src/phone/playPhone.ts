// Plays the owner's phone against the stand-in by hand: send a task to the PC, watch it, answer
// its question, cancel it.
//
//   npx tsx devserver/src/phone/playPhone.ts --phone 01711000001 [--pin 1234] COMMAND
//     add "TEXT" [--device ID]   send a task (to one PC with --device)
//     list                        the newest requests
//     show ID                     one request
//     answer ID yes|no            answer the PC's question
//     cancel ID                   cancel a request
//     watch ID                    print every change until the request is finished
//   --url URL (default http://127.0.0.1:54321), --data DIR (where the stand-in keeps its anon
//   key, default .orvo-dev), --token TOKEN or ORVO_PHONE_TOKEN instead of signing in.
// Without --pin and --token it asks for the SMS code the stand-in prints on its console.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline/promises';
import { fileURLToPath } from 'node:url';

export interface PhoneIo {
  print(line: string): void;
  ask(question: string): Promise<string>;
  sleep(ms: number): Promise<void>;
}

interface Options {
  url: string;
  anonKey: string;
  token: string;
}

const FINISHED = ['done', 'failed', 'cancelled'];
const WATCH_MS = 1000;

async function request(
  o: Pick<Options, 'url' | 'anonKey'>,
  path: string,
  body?: unknown,
  token?: string,
) {
  const headers: Record<string, string> = { apikey: o.anonKey, 'content-type': 'application/json' };
  if (token) headers.authorization = `Bearer ${token}`;
  const res = await fetch(o.url + path, {
    method: body === undefined ? 'GET' : 'POST',
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  const json: unknown = text === '' ? null : JSON.parse(text);
  if (!res.ok) {
    const msg = (json as { message?: unknown } | null)?.message;
    throw new Error(`${res.status}: ${typeof msg === 'string' ? msg : text}`);
  }
  return json;
}

function describe(row: unknown): string {
  const r = (Array.isArray(row) ? row[0] : row) as Record<string, unknown> | null;
  if (!r) return '(none)';
  const result = r.result ? ` — ${String(r.result)}` : '';
  const answer = r.answer === null || r.answer === undefined ? '' : ` [answer ${String(r.answer)}]`;
  return `${String(r.id)}  ${String(r.status)}${answer}  ${String(r.text)}${result}`;
}

async function signIn(
  o: Pick<Options, 'url' | 'anonKey'>,
  phone: string,
  pin: string | undefined,
  io: PhoneIo,
): Promise<string> {
  if (pin !== undefined) {
    const s = (await request(o, '/functions/v1/pin-login', { phone, pin })) as {
      access_token: string;
    };
    return s.access_token;
  }
  await request(o, '/functions/v1/otp-send', { phone });
  const code = (await io.ask('SMS code (printed on the stand-in console): ')).trim();
  const s = (await request(o, '/functions/v1/otp-verify', { phone, code })) as {
    access_token: string;
  };
  return s.access_token;
}

/** Runs one command; returns the exit code. */
export async function playPhone(argv: string[], io: PhoneIo, env = process.env): Promise<number> {
  const flags = new Map<string, string>();
  const words: string[] = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i].startsWith('--')) flags.set(argv[i].slice(2), argv[++i] ?? '');
    else words.push(argv[i]);
  }
  const url = flags.get('url') ?? 'http://127.0.0.1:54321';
  let anonKey = flags.get('anon-key') ?? '';
  if (!anonKey) {
    const file = join(flags.get('data') ?? '.orvo-dev', 'keys.json');
    anonKey = (JSON.parse(readFileSync(file, 'utf8')) as { anonKey: string }).anonKey;
  }
  const base = { url, anonKey };
  let token = flags.get('token') ?? env.ORVO_PHONE_TOKEN ?? '';
  const [command, ...rest] = words;
  const rpc = (name: string, body: unknown) => request(base, `/rest/v1/rpc/${name}`, body, token);
  const read = (id: string) =>
    request(base, `/rest/v1/pc_tasks?id=eq.${encodeURIComponent(id)}&select=*`, undefined, token);

  const usage = (): number => {
    io.print(
      'usage: playPhone --phone NUMBER [--pin PIN] add TEXT | list | show ID | answer ID yes|no | cancel ID | watch ID',
    );
    return 2;
  };
  if (!command) return usage();
  if (!token) {
    const phone = flags.get('phone');
    if (!phone) return usage();
    token = await signIn(base, phone, flags.get('pin'), io);
  }

  switch (command) {
    case 'add':
      if (!rest[0]) return usage();
      io.print(
        describe(
          await rpc('pc_task_add', {
            p_text: rest.join(' '),
            p_device: flags.get('device') ?? null,
          }),
        ),
      );
      return 0;
    case 'list': {
      const rows = await request(
        base,
        '/rest/v1/pc_tasks?select=*&order=created_at.desc&limit=15',
        undefined,
        token,
      );
      for (const r of rows as unknown[]) io.print(describe(r));
      return 0;
    }
    case 'show':
      if (!rest[0]) return usage();
      io.print(describe(await read(rest[0])));
      return 0;
    case 'answer': {
      const [id, word] = rest;
      if (!id || (word !== 'yes' && word !== 'no')) return usage();
      io.print(describe(await rpc('pc_task_answer', { p_id: id, p_answer: word === 'yes' })));
      return 0;
    }
    case 'cancel':
      if (!rest[0]) return usage();
      io.print(describe(await rpc('pc_task_cancel', { p_id: rest[0] })));
      return 0;
    case 'watch': {
      if (!rest[0]) return usage();
      let last = '';
      for (;;) {
        const row = await read(rest[0]);
        const line = describe(row);
        if (line !== last) io.print(line);
        last = line;
        const status = (Array.isArray(row) ? (row[0] as { status?: unknown }) : null)?.status;
        if (typeof status !== 'string' || FINISHED.includes(status)) return 0;
        await io.sleep(WATCH_MS);
      }
    }
    default:
      return usage();
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const rl = createInterface({ input: process.stdin, output: process.stdout });
  playPhone(process.argv.slice(2), {
    print: (l) => console.log(l),
    ask: (q) => rl.question(q),
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  })
    .then((code) => {
      rl.close();
      process.exitCode = code;
    })
    .catch((e: unknown) => {
      rl.close();
      console.error(e instanceof Error ? e.message : String(e));
      process.exitCode = 1;
    });
}
