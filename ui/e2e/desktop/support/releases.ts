// Signed test releases for the update tests, laid out as the stand-in serves them
// (`--releases DIR`): DIR/desktop/latest.json and the installer next to it.
import { execFileSync } from 'node:child_process';
import { appendFileSync, chmodSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '../../../..');

/** The program built by scripts/build-update-test-host.sh and the key pair it trusts. */
export const UPDATE_HOST_BIN =
  process.env.ORVO_UPDATE_HOST_BIN ?? join(repo, 'build/host-update-test/orvo-agent');
export const UPDATE_KEYS_DIR = process.env.ORVO_UPDATE_KEYS ?? join(repo, 'build/update-test/keys');
/** The backend address that test program was built with. */
export const UPDATE_BACKEND_PORT = 54329;

export const RELEASES_DIR_PATH = '/storage/v1/object/public/releases/desktop';
export const MANIFEST_PATH = `${RELEASES_DIR_PATH}/latest.json`;

export interface KeyPair {
  pub: string;
  secret: string;
}

export const trustedKey = (): KeyPair => ({
  pub: join(UPDATE_KEYS_DIR, 'update.pub'),
  secret: join(UPDATE_KEYS_DIR, 'update.key'),
});

/** A fresh minisign key pair without a password. */
export function makeKeyPair(dir: string): KeyPair {
  mkdirSync(dir, { recursive: true });
  const pair = { pub: join(dir, 'update.pub'), secret: join(dir, 'update.key') };
  execFileSync('minisign', ['-G', '-f', '-W', '-p', pair.pub, '-s', pair.secret], {
    stdio: 'ignore',
  });
  return pair;
}

export interface ReleaseOptions {
  /** The folder the stand-in serves with --releases. */
  dir: string;
  version: string;
  /** Base URL of the stand-in, as the manifest names the installer. */
  baseUrl: string;
  signWith: KeyPair;
  /** The file the installer writes the version into when it runs. */
  marker: string;
  /** Change the installer after signing it. */
  tamper?: boolean;
  platform?: string;
}

/** Writes the installer, its signature and latest.json; returns the installer's name. */
export function writeRelease(o: ReleaseOptions): string {
  const folder = join(o.dir, 'desktop');
  mkdirSync(folder, { recursive: true });
  const name = `orvo-agent-${o.version}-setup.sh`;
  const installer = join(folder, name);
  // The stand-in installer only records that it ran.
  writeFileSync(installer, `#!/bin/sh\nprintf '%s\\n' '${o.version}' > '${o.marker}'\n`);
  chmodSync(installer, 0o755);
  const sig = `${installer}.minisig`;
  execFileSync(
    'minisign',
    ['-S', '-s', o.signWith.secret, '-m', installer, '-x', sig, '-t', `file:${name}`],
    { stdio: 'ignore' },
  );
  if (o.tamper) appendFileSync(installer, 'echo changed after signing\n');
  const signature = readFileSync(sig, 'utf8');
  const manifest = {
    version: o.version,
    notes: `test release ${o.version}`,
    pub_date: new Date().toISOString(),
    platforms: {
      [o.platform ?? 'linux-x86_64']: {
        url: `${o.baseUrl}${RELEASES_DIR_PATH}/${name}`,
        signature,
      },
    },
  };
  writeFileSync(join(folder, 'latest.json'), JSON.stringify(manifest, null, 2));
  return name;
}

/** The next minor version after `v` ("0.1.58" → "0.2.0"). */
export function nextMinor(v: string): string {
  const [major, minor] = v.split('.').map(Number);
  return `${major}.${minor + 1}.0`;
}
