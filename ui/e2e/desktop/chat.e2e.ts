// The text chat in the real program under Xvfb: a typed request whose scripted answer asks for
// a PC tool runs it through the host's dispatcher and script runner (the stand-in shell answers
// in PowerShell's place) and the shell's output goes back to the model; the camera look takes a
// picture from Chromium's fake camera inside the program.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { describePicture } from '../../../devserver/src/live/pictures';
import { Desktop, waitFor } from './harness';
import { button, click, showsText, signIn, startApp, typeRequest, type App } from './support/app';

interface Message {
  role: string;
  content: unknown;
}
interface AiLog {
  requests: { messages: Message[] }[];
}

const desktop = new Desktop();
let app: App;
let dir: string;

/** A one-frame 640 × 480 Y4M for Chromium's fake camera. */
function cameraFile(): string {
  const path = join(dir, 'camera.y4m');
  const frame = [Buffer.from('FRAME\n'), Buffer.alloc(640 * 480, 120), Buffer.alloc(640 * 240, 90)];
  writeFileSync(
    path,
    Buffer.concat([Buffer.from('YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg\n'), ...frame]),
  );
  return path;
}

const control = <T>(route: string, body: unknown = {}) => app.standIn.control<T>(route, body);

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'orvo-desktop-chat-'));
  await desktop.start();
  // `open` gets its target in OV_NAME; the shell echoes it back as the tool's output.
  app = await startApp({
    shellScript: 'ifenv OV_NAME env OV_NAME|ifenv OV_NAME done|throw not scripted',
    chromiumFlags: [
      '--use-fake-device-for-media-stream',
      `--use-file-for-fake-video-capture=${cameraFile()}`,
    ],
  });
  // PC control on, the camera left off.
  await signIn(app, '01952000001', { pcControl: true, simpleMode: 1 });
}, 120_000);

afterAll(async () => {
  await app?.close();
  await desktop.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

/** Scripts the model's answers and sends `request`; the log once `finalText` is on screen. */
async function chat(request: string, replies: unknown[], finalText: string): Promise<AiLog> {
  await control('ai-log', { clear: true });
  await control('ai-script', { clear: true, replies });
  await typeRequest(app.page, request);
  await waitFor(`"${finalText}"`, () => showsText(app.page, finalText), 30_000);
  return control<AiLog>('ai-log');
}

const toolOutputs = (r: AiLog['requests'][number]) =>
  r.messages.filter((m) => m.role === 'tool').map((m) => m.content);

function pictures(log: AiLog): string[] {
  return log.requests
    .flatMap((r) => r.messages)
    .flatMap((m) => (Array.isArray(m.content) ? (m.content as unknown[]) : []))
    .map((p) => (p as { image_url?: { url: string } }).image_url?.url)
    .filter((u): u is string => typeof u === 'string');
}

describe('text chat in the program', () => {
  it('a typed "open" request reaches the shell with its target and the output goes back to the model', async () => {
    const log = await chat(
      'নোটপ্যাড খোলো',
      [
        { tool_calls: [{ name: 'open', arguments: { target: 'notepad' } }] },
        { content: 'নোটপ্যাড খুলেছি।' },
      ],
      'নোটপ্যাড খুলেছি।',
    );
    expect(log.requests).toHaveLength(2);
    expect(toolOutputs(log.requests[1])).toEqual(['notepad']);
    const activity = await app.page.eval<string>(
      `document.querySelector('[data-testid="activity"]')?.innerText ?? ''`,
    );
    expect(activity).toContain('✓ খুলছি: notepad');
  });

  it('the camera look asks first, then the model gets a 640 × 480 JPEG from the camera', async () => {
    await control('ai-log', { clear: true });
    await control('ai-script', {
      clear: true,
      replies: [{ tool_calls: [{ name: 'camera_look', arguments: {} }] }, { content: 'দেখলাম।' }],
    });
    await typeRequest(app.page, 'আমাকে দেখো');
    await waitFor('the camera question', () => showsText(app.page, 'ক্যামেরা চালু করে আপনাকে দেখব?'));
    await click(app.page, button('হ্যাঁ, করো'), 'the yes button');
    await waitFor('the answer', () => showsText(app.page, 'দেখলাম।'), 30_000);
    const urls = pictures(await control<AiLog>('ai-log'));
    expect(urls).toHaveLength(1);
    const [head, data] = urls[0].split(',');
    expect(head).toBe('data:image/jpeg;base64');
    expect(describePicture(Buffer.from(data, 'base64'))).toEqual({
      format: 'jpeg',
      width: 640,
      height: 480,
    });
  });
});
