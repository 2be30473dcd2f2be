// What one account can make the live service do: answers come at the pace of speech, a flood of
// turns closes its socket, a few sockets per account, and (outside test mode) a few idle
// conversations per account are kept for resuming.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { LIVE_PATH, livePlugin } from '../src/live/index';
import {
  CLOSE_BAD_HANDLE,
  CLOSE_TOO_MANY_SOCKETS,
  CLOSE_TOO_MANY_TURNS,
  MAX_SOCKETS_PER_ACCOUNT,
} from '../src/live/service';
import { type Harness, obj, startHarness } from './harness';

interface Live {
  ws: WebSocket;
  /** Every message with its real arrival time. */
  got: { at: number; msg: Record<string, unknown> }[];
  closed: Promise<{ code: number; reason: string }>;
  /** The handle of the setup's resumption update, when it asked for one. */
  handle: string;
}

/** A socket of this account; resolves once its setup is confirmed, or when it is closed. */
async function open(h: Harness, access: string, handle?: string): Promise<Live> {
  const t = obj((await h.call('/functions/v1/live-token', { body: {}, token: access })).json);
  const ws = new WebSocket(
    `${h.base.replace('http', 'ws')}${LIVE_PATH}?access_token=${encodeURIComponent(String(t.token))}`,
  );
  ws.on('error', () => {});
  const got: Live['got'] = [];
  const closed = new Promise<{ code: number; reason: string }>((r) =>
    ws.on('close', (code, reason) => r({ code, reason: reason.toString() })),
  );
  const live: Live = { ws, got, closed, handle: '' };
  await new Promise<void>((resolve) => {
    ws.on('message', (data) => {
      const msg = JSON.parse(data.toString()) as Record<string, unknown>;
      got.push({ at: Date.now(), msg });
      const update = msg.sessionResumptionUpdate as { newHandle?: string } | undefined;
      if (update?.newHandle) {
        live.handle = update.newHandle;
        resolve();
      }
    });
    ws.once('open', () =>
      ws.send(
        JSON.stringify({
          setup: {
            model: `models/${String(t.model)}`,
            sessionResumption: handle ? { handle } : {},
          },
        }),
      ),
    );
    void closed.then(() => resolve());
  });
  return live;
}

const turn = (text: string) =>
  JSON.stringify({
    clientContent: { turns: [{ role: 'user', parts: [{ text }] }], turnComplete: true },
  });

const isOpen = (l: Live) => l.ws.readyState === WebSocket.OPEN;

describe('live sockets in test mode', { timeout: 30_000 }, () => {
  let h: Harness;
  let a: string;
  let b: string;
  beforeAll(async () => {
    h = await startHarness({ plugins: [livePlugin] });
    a = (await h.signIn('01711000201')).access_token;
    b = (await h.signIn('01711000202')).access_token;
    // Answer text turns by itself, as outside test mode.
    await h.call('/__test/live-config', { body: { respond: true } });
  });
  afterAll(() => h.close());

  it('answers a text turn at the pace of speech, not all at once', async () => {
    const l = await open(h, a);
    const sent = Date.now();
    l.ws.send(turn('হ্যালো'));
    while (!l.got.some((g) => obj(g.msg.serverContent ?? {}).turnComplete)) {
      await new Promise((r) => setTimeout(r, 20));
    }
    const done = l.got.find((g) => obj(g.msg.serverContent ?? {}).turnComplete)!;
    expect(done.at - sent).toBeGreaterThanOrEqual(300);
    l.ws.close();
    await l.closed;
  });

  it('closes a socket that sends more turns a second than anyone types', async () => {
    const l = await open(h, a);
    for (let i = 0; i < 50; i++) l.ws.send(turn(`turn ${i}`));
    expect(await l.closed).toEqual({ code: 1008, reason: CLOSE_TOO_MANY_TURNS });
    // A new turn cut the answer short each time: far fewer voice pieces than 50 answers.
    const pieces = l.got.filter((g) => obj(g.msg.serverContent ?? {}).modelTurn).length;
    expect(pieces).toBeLessThan(20);
  });

  it('holds a few sockets per account under a burst of 20; others and later ones open', async () => {
    const burst = await Promise.all(Array.from({ length: 20 }, () => open(h, a)));
    const opened = burst.filter(isOpen);
    expect(opened).toHaveLength(MAX_SOCKETS_PER_ACCOUNT);
    const refused = await Promise.all(burst.filter((l) => !isOpen(l)).map((l) => l.closed));
    expect(refused).toHaveLength(20 - MAX_SOCKETS_PER_ACCOUNT);
    expect(new Set(refused.map((c) => `${c.code} ${c.reason}`))).toEqual(
      new Set([`1008 ${CLOSE_TOO_MANY_SOCKETS}`]),
    );
    // Another account is not affected, and a request is answered at once.
    const other = await open(h, b);
    expect(isOpen(other)).toBe(true);
    const t0 = Date.now();
    expect((await h.call('/rest/v1/profiles?select=id', { token: a })).status).toBe(200);
    expect(Date.now() - t0).toBeLessThan(500);
    // Once one closes, the account may open another.
    opened[0].ws.close();
    await opened[0].closed;
    const again = await open(h, a);
    expect(isOpen(again)).toBe(true);
    for (const l of [...opened, other, again]) l.ws.close();
    await Promise.all([...opened, other, again].map((l) => l.closed));
  });
});

describe('live conversations outside test mode', { timeout: 60_000 }, () => {
  let h: Harness;
  let a: string;
  beforeAll(async () => {
    h = await startHarness({ plugins: [livePlugin], test: false });
    // Without test routes the code comes from the console, where SMS go.
    const phone = '01711000203';
    await h.call('/functions/v1/otp-send', { body: { phone } });
    const code = /Orvo code (\d{6})/.exec(h.lines.find((l) => l.includes(phone)) ?? '')?.[1];
    const r = await h.call('/functions/v1/otp-verify', { body: { phone, code } });
    a = String(obj(r.json).access_token);
  });
  afterAll(() => h.close());

  it('keeps a few idle conversations per account for resuming, the newest', async () => {
    const handles: string[] = [];
    for (let i = 0; i < 25; i++) {
      const l = await open(h, a);
      expect(l.handle).not.toBe('');
      handles.push(l.handle);
      l.ws.close();
      await l.closed;
    }
    await new Promise((r) => setTimeout(r, 600));
    const oldest = await open(h, a, handles[0]);
    const kept = new Promise((r) => setTimeout(() => r('still open'), 3000));
    expect(await Promise.race([oldest.closed, kept])).toEqual({
      code: 1008,
      reason: CLOSE_BAD_HANDLE,
    });
    const newest = await open(h, a, handles.at(-1));
    expect(isOpen(newest)).toBe(true);
    newest.ws.close();
    await newest.closed;
  });
});
