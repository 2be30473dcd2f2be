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
  ['192.0.0.0', 24, 'ipv4', 'protocol assignments'],
  ['192.0.2.0', 24, 'ipv4', 'documentation'],
  ['198.51.100.0', 24, 'ipv4', 'documentation'],
  ['203.0.113.0', 24, 'ipv4', 'documentation'],
  ['198.18.0.0', 15, 'ipv4', 'benchmarking'],
  ['255.255.255.255', 32, 'ipv4', 'broadcast'],
  ['240.0.0.0', 4, 'ipv4', 'reserved'],
  ['::', 128, 'ipv6', 'unspecified'],
  ['::1', 128, 'ipv6', 'loopback'],
  ['::ffff:0:0', 96, 'ipv6', 'IPv4-mapped'],
  // The local-use translation prefix only ever leads into a local network.
  ['64:ff9b:1::', 48, 'ipv6', 'NAT64 (local use)'],
  ['fc00::', 7, 'ipv6', 'private'],
  ['fe80::', 10, 'ipv6', 'link-local'],
  ['fec0::', 10, 'ipv6', 'site-local'],
  ['ff00::', 8, 'ipv6', 'multicast'],
];

/** The 16 bytes of an IPv6 address (isIP already said it is one); a dotted tail is read too. */
function ipv6Bytes(ip: string): number[] {
  const bare = ip.split('%')[0];
  let groups: string[];
  const dotted = /(\d+)\.(\d+)\.(\d+)\.(\d+)$/.exec(bare);
  let head = bare;
  const tail: number[] = [];
  if (dotted) {
    head = bare.slice(0, dotted.index);
    tail.push(...dotted.slice(1, 5).map(Number));
    head = head.endsWith('::') ? head : head.replace(/:$/, '');
  }
  const want = (16 - tail.length) / 2;
  if (head.includes('::')) {
    const [l, r] = head.split('::');
    const left = l === '' ? [] : l.split(':');
    const right = r === '' ? [] : r.split(':');
    groups = [...left, ...Array<string>(want - left.length - right.length).fill('0'), ...right];
  } else {
    groups = head === '' ? [] : head.split(':');
  }
  const bytes = groups.flatMap((g) => {
    const n = parseInt(g, 16);
    return [n >> 8, n & 0xff];
  });
  return [...bytes, ...tail];
}

/**
 * IPv6 forms that carry an IPv4 address (IPv4-compatible ::a.b.c.d, NAT64 64:ff9b::/96, 6to4
 * 2002::/16): the IPv4 address inside, so an internal one is refused in these forms too.
 */
function embeddedIpv4(ip: string): { form: string; v4: string } | null {
  const b = ipv6Bytes(ip);
  const zero = (from: number, to: number) => b.slice(from, to).every((x) => x === 0);
  const v4 = (at: number) => b.slice(at, at + 4).join('.');
  if (zero(0, 12)) return { form: 'IPv4-compatible', v4: v4(12) };
  if (b[0] === 0 && b[1] === 0x64 && b[2] === 0xff && b[3] === 0x9b && zero(4, 12)) {
    return { form: 'NAT64', v4: v4(12) };
  }
  if (b[0] === 0x20 && b[1] === 0x02) return { form: '6to4', v4: v4(2) };
  return null;
}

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
  if (version === 6) {
    const inner = embeddedIpv4(bare);
    const why = inner ? addressRefusal(inner.v4) : null;
    if (inner && why) return `${inner.form} ${why}`;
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
