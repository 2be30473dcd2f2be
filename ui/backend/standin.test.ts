// @vitest-environment node
// The real API client against the backend stand-in: every table and procedure request the
// client makes must be accepted as sent, and its replies must shape into the results the
// screens read. Catches drift between the two sides that the fake-fetch tests cannot see.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, TEST_SECRET_HEADER, type RunningServer } from '../../devserver/src/server';
import { ApiError, createApiClient, type ApiClient, type Session } from './api';
import { createPersistence } from './storage';
import { memoryStorage, type MemoryStorage } from './testkit';

let server: RunningServer;
let dataDir: string;
let storage: MemoryStorage;
let api: ApiClient;

const stored = (): Session => JSON.parse(storage.map.get('ov.session')!) as Session;

beforeAll(async () => {
  dataDir = mkdtempSync(join(tmpdir(), 'orvo-client-'));
  server = await startServer({ port: 0, dataDir, test: true, plugins: [], log: () => {} });
  storage = memoryStorage();
  api = createApiClient({
    apiUrl: server.url,
    anonKey: server.anonKey,
    store: createPersistence(storage).session,
  });
  const phone = '01711111111';
  await api.sendCode(phone);
  const sms = (await (
    await fetch(`${server.url}/__test/sms?phone=${phone}`, {
      method: 'POST',
      headers: { [TEST_SECRET_HEADER]: server.testSecret ?? '' },
    })
  ).json()) as { code: string };
  expect(await api.verifyCode(phone, sms.code)).toEqual({ newUser: true });
});

afterAll(async () => {
  await server?.close();
  rmSync(dataDir, { recursive: true, force: true });
});

describe('the client against the stand-in', () => {
  it('signs in, sets a PIN and reads the owner flag', async () => {
    expect(stored().user_id).toBe(api.userId);
    await api.setPin('123456');
    expect(await api.isOwner()).toBe(true);
  });

  it('phone requests: heartbeat, list, read, claim and update', async () => {
    await api.pcHeartbeat('dev-1', 'Windows PC', '0.1.0');
    await api.pcHeartbeat('dev-1', 'Windows PC', '0.1.1');
    expect(await api.pcTasks()).toEqual([]);
    expect(await api.pcTask('nope')).toBeNull();
    expect(await api.claimPcTask('dev-1')).toBeNull();
    // The phone's side, written as the server would.
    server.ctx.rest.insertAs('pc_tasks', { id: api.userId! }, { text: 'খোলো' });
    const task = await api.claimPcTask('dev-1');
    expect(task).toMatchObject({ text: 'খোলো', status: 'running' });
    expect(await api.updatePcTask(task!.id, 'done', 'খুলেছি')).toMatchObject({
      status: 'done',
      result: 'খুলেছি',
    });
    expect(await api.pcTask(task!.id)).toMatchObject({ status: 'done' });
    expect((await api.pcTasks(5)).map((t) => t.id)).toEqual([task!.id]);
  });

  it('automations, inbox and diagnostics', async () => {
    const added = await api.addAutomation({
      name: 'n',
      description: 'd',
      webhook_url: 'https://h/w',
    });
    expect((await api.automations()).map((a) => a.name)).toEqual(['n']);
    await api.deleteAutomation(added!.id);
    expect(await api.automations()).toEqual([]);
    const item = server.ctx.rest.insertAs('owner_inbox', { id: api.userId! }, { title: 'লিড' });
    expect((await api.inbox({ onlyOpen: true, limit: 150 })).map((i) => i.title)).toEqual(['লিড']);
    await api.setInboxStatus(String(item.id), 'won');
    expect(await api.inbox({ onlyOpen: true })).toEqual([]);
    expect(await api.inbox()).toHaveLength(1);
    await api.diag('report', { a: 1 }, 'dev-1');
    expect(server.ctx.db.prepare('SELECT kind, device FROM app_diag').all()).toEqual([
      { kind: 'report', device: 'dev-1' },
    ]);
  });

  it('content: brands, channels, videos, approvals, trust and the autopilot log', async () => {
    const brand = await api.saveBrand({ name: 'B', insights: { x: 1 }, trusted_at: 'x' });
    const id = brand!.id!;
    // An update sends back the whole stored row, as the studio does.
    const [row] = await api.brands();
    expect(await api.saveBrand({ ...row, name: 'B2' }, id)).toMatchObject({ id, name: 'B2' });
    await api.saveChannel(id, 'youtube', '@a');
    await api.saveChannel(id, 'youtube', '@b');
    expect((await api.channels(id)).map((c) => [c.platform, c.handle])).toEqual([
      ['youtube', '@b'],
    ]);
    await api.addVideos(id, 'short', [
      { topic: 't1', hook: 'h1', title: 'T1' },
      { topic: 't2', hook: 'h2', caption: 'c' },
    ]);
    const videos = await api.videos(id);
    expect(videos.map((v) => [v.topic, v.status, v.plan])).toEqual([
      ['t2', 'idea', { caption: 'c' }],
      ['t1', 'idea', { title: 'T1' }],
    ]);
    await api.setVideoStatus(videos[0].id, 'approved');
    expect((await api.videos(id, 1))[0].status).toBe('approved');
    server.ctx.db
      .prepare("UPDATE content_videos SET autopilot = ? WHERE topic = 't1'")
      .run(JSON.stringify({ state: 'waiting' }));
    server.ctx.db.prepare('UPDATE content_channels SET connected = 1').run();
    expect(await api.approvals()).toMatchObject([
      { topic: 't1', brand: 'B2', title: 'T1', platforms: ['youtube'] },
    ]);
    await api.resetTrust(id);
    expect((await api.brands())[0]).toMatchObject({ trusted_at: null });
    expect(await api.autopilotLog(id)).toEqual([]);
    await api.deleteBrand(id);
    expect(await api.brands()).toEqual([]);
  });

  it('refreshes a stale token, retries a refused one once, and signs out when refused', async () => {
    api.setSession({ ...stored(), expires_at: 0 });
    const before = stored().refresh_token;
    await api.pcTasks();
    expect(stored().refresh_token).not.toBe(before);
    api.setSession({ ...stored(), access_token: 'not.a.token' });
    await api.pcTasks();
    expect(stored().access_token).not.toBe('not.a.token');
    api.setSession({ ...stored(), access_token: 'not.a.token', refresh_token: 'gone' });
    const err = await api.pcTasks().catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ status: 401, code: 'session_expired' });
    expect(storage.map.has('ov.session')).toBe(false);
  });
});
