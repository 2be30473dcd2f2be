// Reads the deployment config the same way for Vite, the stand-in and the scripts.
import { readFileSync, existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export function loadDeployment() {
  const base = process.env.ORVO_DEPLOYMENT ?? resolve(root, 'config/deployment.json');
  const cfg = JSON.parse(readFileSync(base, 'utf8'));
  const local = resolve(root, '.orvo-dev/deployment.local.json');
  if (existsSync(local)) Object.assign(cfg, JSON.parse(readFileSync(local, 'utf8')));
  // Test harnesses build a bundle against their own stand-in (port, anon key).
  if (process.env.ORVO_DEPLOYMENT_OVERRIDE) {
    Object.assign(cfg, JSON.parse(process.env.ORVO_DEPLOYMENT_OVERRIDE));
  }
  return cfg;
}

export const repoRoot = root;
