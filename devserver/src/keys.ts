// The stand-in's own signing secret and public anon key, made on first start and kept in the
// data folder (never in the repo, never printed).
import { randomBytes } from 'node:crypto';
import { chmodSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { isRecord, signJwt } from './jwt';

export interface Keys {
  secret: Buffer;
  anonKey: string;
}

const KEYS_FILE = 'keys.json';
/** A hosted backend's anon key is 169 characters long; ours has the same shape. */
const ANON_KEY_LENGTH = 169;
const TEN_YEARS_S = 10 * 365 * 24 * 3600;

export function makeAnonKey(secret: Buffer, nowMs: number): string {
  const iat = Math.floor(nowMs / 1000);
  const base = { ref: '', role: 'anon', iat, exp: iat + TEN_YEARS_S };
  // Pad the project reference so the token has the usual length (header and signature are
  // fixed-size; base64url of a multiple of 3 bytes has no ragged end).
  const bareJson = JSON.stringify(base).length;
  const headLen = 36;
  const sigLen = 43;
  const payloadChars = ANON_KEY_LENGTH - headLen - sigLen - 2;
  const refLen = Math.max(0, (payloadChars * 3) / 4 - bareJson);
  const ref = randomBytes(refLen).toString('hex').slice(0, refLen);
  return signJwt({ ...base, ref }, secret);
}

export function loadOrCreateKeys(dataDir: string, nowMs: number): Keys {
  const file = join(dataDir, KEYS_FILE);
  if (existsSync(file)) {
    const raw: unknown = JSON.parse(readFileSync(file, 'utf8'));
    if (isRecord(raw) && typeof raw.jwtSecret === 'string' && typeof raw.anonKey === 'string') {
      return { secret: Buffer.from(raw.jwtSecret, 'base64'), anonKey: raw.anonKey };
    }
    throw new Error(`${file} is damaged; remove it to make new keys`);
  }
  const secret = randomBytes(48);
  const anonKey = makeAnonKey(secret, nowMs);
  writeFileSync(file, JSON.stringify({ jwtSecret: secret.toString('base64'), anonKey }, null, 2), {
    mode: 0o600,
  });
  chmodSync(file, 0o600);
  return { secret, anonKey };
}

/** Lets a front end built afterwards carry this stand-in's anon key (config/load.mjs reads it). */
export function writeDeploymentLocal(dataDir: string, anonKey: string): void {
  const file = join(dataDir, 'deployment.local.json');
  let current: Record<string, unknown> = {};
  if (existsSync(file)) {
    try {
      const raw: unknown = JSON.parse(readFileSync(file, 'utf8'));
      if (isRecord(raw)) current = raw;
    } catch {
      // A broken file is replaced; it only ever holds values we can make again.
    }
  }
  if (current.anonKey === anonKey) return;
  writeFileSync(file, JSON.stringify({ ...current, anonKey }, null, 2) + '\n');
}
