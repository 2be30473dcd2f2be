// Which addresses an automation's webhook may point at. A webhook address comes from the
// owner's own row, but anyone who can write that row must not reach this machine or its
// network through the stand-in, so internal addresses are refused before anything is sent.
import { lookup as dnsLookup } from 'node:dns/promises';
import { BlockList, isIP } from 'node:net';

export interface ResolvedAddress {
  address: string;
  family: 4 | 6;
}

/** Host name → all its addresses (the default uses the system resolver). */
export type Resolver = (host: string) => Promise<ResolvedAddress[]>;

const RANGES: readonly [string, number, 'ipv4' | 'ipv6', string][] = [
  ['0.0.0.0', 8, 'ipv4', 'unspecified'],
  ['127.0.0.0', 8, 'ipv4', 'loopback'],
  ['10.0.0.0', 8, 'ipv4', 'private'],
  ['172.16.0.0', 12, 'ipv4', 'private'],
  ['192.168.0.0', 16, 'ipv4', 'private'],
  ['169.254.0.0', 16, 'ipv4', 'link-local'],
  ['100.64.0.0', 10, 'ipv4', 'shared (CGNAT)'],
  ['224.0.0.0', 4, 'ipv4', 'multicast'],
  ['::', 128, 'ipv6', 'unspecified'],
  ['::1', 128, 'ipv6', 'loopback'],
  ['::ffff:0:0', 96, 'ipv6', 'IPv4-mapped'],
  ['fc00::', 7, 'ipv6', 'private'],
  ['fe80::', 10, 'ipv6', 'link-local'],
  ['ff00::', 8, 'ipv6', 'multicast'],
];

const lists = RANGES.map(([net, prefix, type, kind]) => {
  const list = new BlockList();
  list.addSubnet(net, prefix, type);
  return { list, type, kind };
});

/** Why an IP address may not be called ("loopback", "private", ...), or null when it may. */
export function addressRefusal(ip: string): string | null {
  const bare = ip.startsWith('[') && ip.endsWith(']') ? ip.slice(1, -1) : ip;
  const version = isIP(bare);
  if (version === 0) return 'not an address';
  const type = version === 4 ? 'ipv4' : 'ipv6';
  for (const r of lists) {
    if (r.type === type && r.list.check(bare, type)) return r.kind;
  }
  return null;
}

export const systemResolver: Resolver = async (host) => {
  const found = await dnsLookup(host, { all: true, order: 'ipv4first' });
  return found.map((a) => ({ address: a.address, family: a.family === 6 ? 6 : 4 }));
};

/** The addresses a URL host name stands for: an IP literal as itself, a name resolved. */
export async function hostAddresses(
  hostname: string,
  resolve: Resolver,
): Promise<ResolvedAddress[]> {
  const bare =
    hostname.startsWith('[') && hostname.endsWith(']') ? hostname.slice(1, -1) : hostname;
  const version = isIP(bare);
  if (version !== 0) return [{ address: bare, family: version === 6 ? 6 : 4 }];
  return resolve(bare);
}
