// The live service outside test mode: only short summaries of what arrives are kept, and a
// closed socket is forgotten at once (a long-running stand-in must not grow with its traffic).
import { afterAll, beforeAll, expect, it } from 'vitest';
import WebSocket from 'ws';
import { LIVE_PATH, LiveService } from '../src/live/index';
import type { PluginFactory } from '../src/plugin';
import { type Harness, list, obj, startHarness } from './harness';

let h: Harness;
let service: LiveService;

const plainLive: PluginFactory = (ctx) => {
  service = new LiveService({ ...ctx, test: false });
  return {
    name: 'live',
    upgrade: (req, socket, head, url) => service.upgrade(req, socket, head, url),
    close: () => service.close(),
  };
};

beforeAll(async () => {
  h = await startHarness({ plugins: [plainLive] });
});
afterAll(() => h.close());

it('keeps summaries without bodies and forgets closed sockets', async () => {
  const user = await h.signIn('01711000009');
  const t = service.issueToken(user.user_id, 'Kore', 'bn', false);
  const ws = new WebSocket(
    `${h.base.replace('http', 'ws')}${LIVE_PATH}?access_token=${encodeURIComponent(t.token)}`,
  );
  const closed = new Promise<void>((resolve) => ws.on('close', () => resolve()));
  await new Promise<void>((resolve) => {
    ws.once('open', () =>
      ws.send(JSON.stringify({ setup: { model: `models/${t.model}`, sessionResumption: {} } })),
    );
    ws.once('message', () => resolve());
  });
  const long = 'অ'.repeat(50_000);
  ws.send(
    JSON.stringify({ clientContent: { turns: [{ role: 'user', parts: [{ text: long }] }] } }),
  );
  ws.send(JSON.stringify({ toolResponse: { functionResponses: [{ id: 'a', response: {} }] } }));
  const received = () => list(list(service.log().conversations)[0]?.received ?? []);
  await expect.poll(() => received().length).toBe(3);
  expect(received().map((r) => [r.kind, r.message])).toEqual([
    ['setup', undefined],
    ['text', undefined],
    ['tool_response', undefined],
  ]);
  expect(received()[1].text).toBe('অ'.repeat(200));
  expect(list(service.log().connections)).toHaveLength(1);

  ws.close(1000);
  await closed;
  await expect.poll(() => list(service.log().connections)).toEqual([]);
  // The conversation stays resumable by its handle for a while.
  expect(obj(list(service.log().conversations)[0]).handles).toHaveLength(1);
});
