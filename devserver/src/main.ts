// Command line of the stand-in: tsx src/main.ts [--port 54321] [--data DIR] [--test]
//   [--static DIR] [--releases DIR]
import { resolve } from 'node:path';
import { DEFAULT_DATA_DIR, DEFAULT_PORT, startServer, type ServerOptions } from './server';

const USAGE =
  'usage: tsx src/main.ts [--port 54321] [--data DIR] [--test] [--static DIR] [--releases DIR]';

function parseArgs(argv: string[]): ServerOptions {
  const opts: ServerOptions = { port: DEFAULT_PORT };
  const value = (i: number, name: string): string => {
    const v = argv[i + 1];
    if (v === undefined || v.startsWith('--')) throw new Error(`${name} needs a value`);
    return v;
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    switch (a) {
      case '--port': {
        const p = Number(value(i++, a));
        if (!Number.isInteger(p) || p < 0 || p > 65535) throw new Error('--port takes 0..65535');
        opts.port = p;
        break;
      }
      case '--data':
        opts.dataDir = resolve(value(i++, a));
        break;
      case '--static':
        opts.staticDir = resolve(value(i++, a));
        break;
      case '--releases':
        opts.releasesDir = resolve(value(i++, a));
        break;
      case '--test':
        opts.test = true;
        break;
      default:
        throw new Error(`unknown option ${a}`);
    }
  }
  return opts;
}

async function main(): Promise<void> {
  const argv = process.argv.slice(2);
  if (argv.includes('--help') || argv.includes('-h')) {
    console.log(USAGE);
    return;
  }
  let opts: ServerOptions;
  try {
    opts = parseArgs(argv);
  } catch (e) {
    console.error(`${e instanceof Error ? e.message : String(e)}\n${USAGE}`);
    process.exit(2);
  }
  const server = await startServer(opts);
  const dataDir = opts.dataDir ?? DEFAULT_DATA_DIR;
  console.log(`data folder: ${dataDir}${opts.test ? ' (test mode: /__test/ routes on)' : ''}`);
  if (opts.staticDir) console.log(`serving ${opts.staticDir} at ${server.url}/`);
  if (opts.releasesDir) console.log(`release files from ${opts.releasesDir}`);
  // Test harnesses that start the stand-in as a program read the secret from this line.
  if (server.testSecret) console.log(`test secret: ${server.testSecret}`);
  console.log(`orvo devserver listening on ${server.url}`);
  let stopping = false;
  const stop = (): void => {
    if (stopping) return;
    stopping = true;
    server.close().then(
      () => process.exit(0),
      (e: unknown) => {
        console.error(e);
        process.exit(1);
      },
    );
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((e: unknown) => {
  console.error(e instanceof Error ? e.message : e);
  process.exit(1);
});
