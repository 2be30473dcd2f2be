// The release manifest a stand-in without a release folder publishes: the running version, so
// an update check finds the program up to date instead of failing.
import { readFileSync } from 'node:fs';

/** The program's version from its one source, the host's CMake project line; null if unknown. */
export function runningVersion(file: string, log: (line: string) => void): string | null {
  try {
    const m = /project\(\s*\w+\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(readFileSync(file, 'utf8'));
    if (m) return m[1];
    log(`no project version in ${file}: no default release manifest`);
  } catch (e) {
    log(
      `cannot read ${file} (${e instanceof Error ? e.message : String(e)}): no default release manifest`,
    );
  }
  return null;
}

/**
 * A manifest naming `version` for both desktop targets. Nothing newer is offered, so no program
 * ever downloads from it; the entries only make the manifest complete. The signature text is no
 * minisign signature, so even a program that tried to install from it would refuse.
 */
export function defaultManifest(version: string, baseUrl: string): Record<string, unknown> {
  const entry = {
    url: `${baseUrl}/storage/v1/object/public/releases/desktop/orvo-agent-${version}-setup`,
    signature: 'untrusted comment: the local stand-in publishes no installer',
  };
  return {
    version,
    notes: 'The running version (the local stand-in has no release folder).',
    pub_date: new Date(0).toISOString(),
    platforms: { 'windows-x86_64': entry, 'linux-x86_64': entry },
  };
}
