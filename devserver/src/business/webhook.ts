// Calls an automation's webhook: one HTTPS POST of the input as JSON, to an address that was
// checked first, connected to exactly that checked address (a second DNS answer cannot swap
// in an internal one), no redirects followed, a time limit and a cap on the answer's size.
import { request } from 'node:https';
import type { LookupFunction } from 'node:net';
import { rootCertificates } from 'node:tls';
import { addressRefusal, hostAddresses, type ResolvedAddress, type Resolver } from './address';

export const TEXT_NOT_HTTPS = 'অটোমেশনের ঠিকানা https:// দিয়ে শুরু হতে হবে।';
export const TEXT_BAD_ADDRESS = 'অটোমেশনের ঠিকানাটা ঠিক নেই।';
export const TEXT_INTERNAL_ADDRESS =
  'এই ঠিকানায় অটোমেশন চালানো যাবে না: এটা এই কম্পিউটার বা ভেতরের নেটওয়ার্কের ঠিকানা।';
export const TEXT_UNKNOWN_HOST = 'অটোমেশনের ঠিকানার সার্ভারটা খুঁজে পাওয়া গেল না।';

export const WEBHOOK_TIMEOUT_MS = 20_000;
export const MAX_ANSWER_BYTES = 1024 * 1024;

export interface WebhookOptions {
  resolve: Resolver;
  /** Host names (lower case) that may be internal: a local n8n, a test receiver. */
  allowHosts: ReadonlySet<string>;
  /** Extra trusted CA certificates (PEM), besides the system's. */
  ca: string[];
  timeoutMs: number;
}

/** The run reply: `status` is missing when the webhook did not answer. */
export interface RunReply {
  ok: boolean;
  status?: number;
  result: unknown;
}

/** A request refused before anything was sent: the caller answers 400 with the message. */
export class WebhookRefused extends Error {
  constructor(
    message: string,
    readonly detail: string,
  ) {
    super(message);
  }
}

/** Where the request goes: the URL and the one address it connects to. */
export async function checkTarget(
  webhookUrl: string,
  opts: Pick<WebhookOptions, 'resolve' | 'allowHosts'>,
): Promise<{ url: URL; address: ResolvedAddress }> {
  let url: URL;
  try {
    url = new URL(webhookUrl);
  } catch {
    throw new WebhookRefused(TEXT_BAD_ADDRESS, 'not a URL');
  }
  if (url.protocol !== 'https:') throw new WebhookRefused(TEXT_NOT_HTTPS, url.protocol);
  if (url.username || url.password) throw new WebhookRefused(TEXT_BAD_ADDRESS, 'credentials');
  const host = url.hostname.toLowerCase();
  let addresses: ResolvedAddress[];
  try {
    addresses = await hostAddresses(host, opts.resolve);
  } catch {
    throw new WebhookRefused(TEXT_UNKNOWN_HOST, 'no such host');
  }
  if (addresses.length === 0) throw new WebhookRefused(TEXT_UNKNOWN_HOST, 'no addresses');
  if (!opts.allowHosts.has(host)) {
    // Every address is checked: a name with one public and one internal address is refused.
    for (const a of addresses) {
      const why = addressRefusal(a.address);
      if (why) throw new WebhookRefused(TEXT_INTERNAL_ADDRESS, `${why} address`);
    }
  }
  return { url, address: addresses[0] };
}

/** Text up to a byte limit without a broken character at the cut. */
function cutUtf8(buf: Buffer, max: number): string {
  if (buf.length <= max) return buf.toString('utf8');
  let end = max;
  // Step back over continuation bytes so the last character is whole.
  while (end > 0 && (buf[end] & 0xc0) === 0x80) end--;
  return buf.subarray(0, end).toString('utf8');
}

function resultOf(body: Buffer, contentType: string, cut: boolean): unknown {
  const text = cutUtf8(body, MAX_ANSWER_BYTES);
  if (!cut && /\bjson\b/i.test(contentType) && text.trim() !== '') {
    try {
      return JSON.parse(text) as unknown;
    } catch {
      return text;
    }
  }
  return text;
}

/** POSTs `input` to the checked address; never throws for a webhook that fails or is silent. */
export async function callWebhook(
  webhookUrl: string,
  input: Record<string, unknown>,
  opts: WebhookOptions,
): Promise<RunReply> {
  const { url, address } = await checkTarget(webhookUrl, opts);
  const payload = Buffer.from(JSON.stringify(input));
  const pinned: LookupFunction = (_host, options, callback) => {
    if (options.all) callback(null, [address]);
    else callback(null, address.address, address.family);
  };
  return new Promise<RunReply>((resolveReply) => {
    let settled = false;
    const finish = (reply: RunReply): void => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolveReply(reply);
    };
    const req = request(
      url,
      {
        method: 'POST',
        lookup: pinned,
        ca: opts.ca.length > 0 ? [...rootCertificates, ...opts.ca] : undefined,
        agent: false,
        // Only what the webhook needs: never the caller's token, key or cookies.
        headers: {
          'content-type': 'application/json',
          'content-length': String(payload.length),
          accept: 'application/json, text/plain;q=0.9, */*;q=0.5',
          'user-agent': 'orvo-automation/1',
        },
      },
      (res) => {
        const status = res.statusCode ?? 0;
        const chunks: Buffer[] = [];
        let size = 0;
        let cut = false;
        const done = (): void =>
          finish({
            ok: status >= 200 && status < 300,
            status,
            result: resultOf(Buffer.concat(chunks), String(res.headers['content-type'] ?? ''), cut),
          });
        res.on('data', (c: Buffer) => {
          if (cut) return;
          chunks.push(c);
          size += c.length;
          if (size > MAX_ANSWER_BYTES) {
            cut = true;
            res.destroy();
            done();
          }
        });
        res.on('end', done);
        // A connection that breaks mid-answer still reports what came.
        res.on('error', done);
        res.on('close', done);
      },
    );
    const timer = setTimeout(() => {
      req.destroy();
      finish({ ok: false, result: `no answer within ${Math.round(opts.timeoutMs / 1000)} s` });
    }, opts.timeoutMs);
    req.on('error', (e: NodeJS.ErrnoException) => {
      finish({ ok: false, result: `no answer (${e.code ?? e.message})` });
    });
    req.end(payload);
  });
}
