// automation-run refuses every internal address form over real HTTP, as a literal in the
// webhook address and as a name that resolves to it; nothing is ever sent to them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ResolvedAddress } from '../src/business/address';
import { createBusinessPlugin } from '../src/business/index';
import { TEXT_INTERNAL_ADDRESS } from '../src/business/webhook';
import { type Harness, list, obj, startHarness } from './harness';

const FORMS: [string, string][] = [
  ['IPv4-compatible', '::127.0.0.1'],
  ['NAT64', '64:ff9b::a00:1'],
  ['NAT64 local use', '64:ff9b:1::808:808'],
  ['6to4', '2002:a9fe:a9fe::1'],
  ['site-local', 'fec0::1'],
  ['IETF protocol assignments', '192.0.0.170'],
  ['TEST-NET-1', '192.0.2.10'],
  ['benchmarking', '198.18.0.1'],
  ['TEST-NET-2', '198.51.100.10'],
  ['TEST-NET-3', '203.0.113.10'],
  ['reserved', '240.0.0.1'],
  ['broadcast', '255.255.255.255'],
];

let h: Harness;
let token: string;
const looked: string[] = [];

beforeAll(async () => {
  const resolve = async (host: string): Promise<ResolvedAddress[]> => {
    looked.push(host);
    const ip = FORMS.find((_, i) => host === `form${i}.test`)?.[1];
    if (!ip) throw Object.assign(new Error(`no such host ${host}`), { code: 'ENOTFOUND' });
    return [{ address: ip, family: ip.includes(':') ? 6 : 4 }];
  };
  h = await startHarness({
    plugins: [createBusinessPlugin({ upstream: null, resolve, allowHosts: [] })],
  });
  token = (await h.signIn('01711000801')).access_token;
});
afterAll(async () => h?.close());

async function run(webhookUrl: string) {
  const made = await h.call('/rest/v1/automations', {
    token,
    headers: { prefer: 'return=representation' },
    body: { name: 'হুক', webhook_url: webhookUrl },
  });
  const id = String(list(made.json)[0].id);
  return h.call('/functions/v1/automation-run', { token, body: { automation_id: id } });
}

describe('automation-run refuses internal address forms', () => {
  it.each(FORMS.map(([form, ip], i) => [form, ip, i] as const))('%s (%s)', async (_form, ip, i) => {
    const literal = ip.includes(':') ? `[${ip}]` : ip;
    for (const url of [`https://${literal}/hook`, `https://form${i}.test/hook`]) {
      const r = await run(url);
      expect(r.status, url).toBe(400);
      expect(obj(r.json).message, url).toBe(TEXT_INTERNAL_ADDRESS);
    }
    expect(looked).toContain(`form${i}.test`);
  });
});
