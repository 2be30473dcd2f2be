// Shows an account's lead intake key, to put into the n8n workflow that posts leads:
//   tsx src/business/cli.ts inbox-key --phone 01XXXXXXXXX [--data DIR]
// The key is made on first use and printed here only; the stand-in never writes it to its log.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import Database from 'better-sqlite3';
import { normalisePhone } from '../auth';
import { DEFAULT_DATA_DIR } from '../server';
import { INBOX_KEY_SCHEMA, inboxKeyFor } from './inbox';

const USAGE = 'usage: tsx src/business/cli.ts inbox-key --phone 01XXXXXXXXX [--data DIR]';

export interface CliIo {
  print(line: string): void;
  error(line: string): void;
}

/** Runs the command; returns the exit code. */
export function businessCli(argv: string[], io: CliIo): number {
  let phone: string | null = null;
  let dataDir = DEFAULT_DATA_DIR;
  const [command, ...rest] = argv;
  for (let i = 0; i < rest.length; i++) {
    const value = rest[i + 1];
    if (rest[i] === '--phone' && value !== undefined) phone = normalisePhone(rest[++i]);
    else if (rest[i] === '--data' && value !== undefined) dataDir = resolve(rest[++i]);
    else {
      io.error(USAGE);
      return 2;
    }
  }
  if (command !== 'inbox-key' || phone === null) {
    io.error(USAGE);
    return 2;
  }
  const file = resolve(dataDir, 'devserver.sqlite');
  if (!existsSync(file)) {
    io.error(`no stand-in data in ${dataDir}: start the stand-in once first`);
    return 1;
  }
  const db = new Database(file);
  try {
    const user = db.prepare('SELECT id FROM auth_users WHERE phone = ?').get(phone) as
      { id: string } | undefined;
    if (!user) {
      io.error(`no account with the number ${phone}: sign in once first`);
      return 1;
    }
    db.exec(INBOX_KEY_SCHEMA);
    io.print(inboxKeyFor(db, user.id, Date.now()));
    return 0;
  } finally {
    db.close();
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = businessCli(process.argv.slice(2), {
    print: (l) => console.log(l),
    error: (l) => console.error(l),
  });
}
