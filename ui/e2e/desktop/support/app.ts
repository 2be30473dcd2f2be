// The whole signed-in program under Xvfb against a stand-in in test mode: the stand-in listens
// where the built front end looks for its backend and accepts the anon key baked into it; PC
// tools go to the stand-in shell, which runs `shellScript` in place of every PowerShell text.
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startStandIn, type StandIn } from '../../harness/standin';
import { ownerRest, type Rest } from '../../studioSupport';
import { HOST_BIN, HostRun, pageReady, waitFor, type Cdp } from '../harness';

export const STAND_IN_SHELL =
  process.env.ORVO_STAND_IN_SHELL ?? join(HOST_BIN, '..', 'test-bin', 'orvo_stand_in_shell');

export const PIN = '482915';
export const INPUT_PLACEHOLDER = 'Orvo-কে বলুন…';

export interface App {
  run: HostRun;
  page: Cdp;
  standIn: StandIn;
  close(): Promise<void>;
}

interface Baked {
  backendUrl: string;
  anonKey: string;
}

/** The backend address and anon key the embedded front end was built with. */
async function bakedDeployment(page: Cdp): Promise<Baked> {
  await page.send('Page.enable');
  const tree = (await page.send('Page.getResourceTree')) as {
    frameTree: { frame: { id: string }; resources: { url: string; type: string }[] };
  };
  const { frame, resources } = tree.frameTree;
  for (const r of resources.filter((x) => x.type === 'Script')) {
    const { content } = (await page.send('Page.getResourceContent', {
      frameId: frame.id,
      url: r.url,
    })) as { content: string };
    const m = /backendUrl:"([^"]*)",anonKey:"([^"]*)"/.exec(content);
    if (m) return { backendUrl: m[1], anonKey: m[2] };
  }
  throw new Error('the embedded front end names no backend');
}

/**
 * A front end built without an anon key (no local deployment file) cannot reach any backend;
 * before its scripts run, its requests to the backend get the stand-in's key, as a deployment
 * with that key would send them.
 */
function anonKeyShim(backendUrl: string, anonKey: string): string {
  return `(() => {
    const base = ${JSON.stringify(backendUrl)};
    const key = ${JSON.stringify(anonKey)};
    const inner = window.fetch.bind(window);
    window.fetch = (input, init) => {
      const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
      if (!url.startsWith(base)) return inner(input, init);
      const headers = new Headers(init?.headers ?? (input instanceof Request ? input.headers : undefined));
      if (headers.get('apikey') === '') headers.set('apikey', key);
      if (/^Bearer\\s*$/.test(headers.get('authorization') ?? '')) headers.set('authorization', 'Bearer ' + key);
      return inner(input, { ...init, headers });
    };
  })();`;
}

/**
 * Starts the program (its page at the sign-in screen), then the stand-in where that page looks
 * for it, and reloads the page so that it starts against the stand-in.
 */
export async function startApp(
  opts: { shellScript?: string; chromiumFlags?: string[]; env?: Record<string, string> } = {},
): Promise<App> {
  for (const f of [HOST_BIN, STAND_IN_SHELL]) {
    if (!existsSync(f)) throw new Error(`build the host and its tests first: ${f} is missing`);
  }
  const run = new HostRun();
  const env: Record<string, string> = {
    ORVO_POWERSHELL: STAND_IN_SHELL,
    QTWEBENGINE_CHROMIUM_FLAGS: [
      '--disable-gpu',
      '--disable-background-networking',
      ...(opts.chromiumFlags ?? []),
    ].join(' '),
    ...opts.env,
  };
  if (opts.shellScript !== undefined) env.ORVO_STAND_IN_SCRIPT = opts.shellScript;
  await run.start([], env);
  const page = await run.page();
  let standIn: StandIn | undefined;
  try {
    await pageReady(page);
    const baked = await bakedDeployment(page);
    const port = Number(new URL(baked.backendUrl).port);
    // A key baked in is accepted as it is; without one the stand-in's own is handed in.
    standIn = await startStandIn(baked.anonKey ? { port, anonKey: baked.anonKey } : { port });
    if (!baked.anonKey) {
      await page.send('Page.addScriptToEvaluateOnNewDocument', {
        source: anonKeyShim(baked.backendUrl, standIn.anonKey),
      });
    }
    await page.send('Page.reload', { ignoreCache: true });
    await pageReady(page);
  } catch (err) {
    page.close();
    await run.kill();
    rmSync(run.home, { recursive: true, force: true });
    await standIn?.close();
    throw err;
  }
  const s = standIn;
  return {
    run,
    page,
    standIn: s,
    async close() {
      page.close();
      await run.kill();
      rmSync(run.home, { recursive: true, force: true });
      await s.close();
    },
  };
}

/** The centre of the first visible element matching the selector, or null. */
function centreOf(page: Cdp, selectorJs: string): Promise<{ x: number; y: number } | null> {
  return page.eval(`(() => {
    const el = (${selectorJs});
    if (!el || el.offsetParent === null) return null;
    el.scrollIntoView({ block: 'center' });
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
}

/** Clicks the first visible element matching `selectorJs` (a JS expression) with the mouse. */
export async function click(page: Cdp, selectorJs: string, what = selectorJs): Promise<void> {
  const at = await waitFor(what, () => centreOf(page, selectorJs), 15_000);
  const base = { x: at.x, y: at.y, button: 'left', clickCount: 1 };
  await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: at.x, y: at.y });
  await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...base });
  await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...base });
}

const byPlaceholder = (text: string) =>
  `document.querySelector('[placeholder=${JSON.stringify(text).replace(/'/g, "\\'")}]')`;

/** A visible button whose text is exactly `text`. */
export const button = (text: string) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && b.offsetParent !== null)`;

/** Types into the field with this placeholder as a keyboard would (the field keeps its text). */
export async function typeInto(page: Cdp, placeholder: string, text: string): Promise<void> {
  await click(page, byPlaceholder(placeholder), `the field "${placeholder}"`);
  await page.send('Input.insertText', { text });
}

export async function pressEnter(page: Cdp): Promise<void> {
  const key = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 };
  await page.send('Input.dispatchKeyEvent', { type: 'keyDown', text: '\r', ...key });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
}

/** Whether some element's own text is exactly `text`. */
export const showsText = (page: Cdp, text: string) =>
  page.eval<boolean>(
    `[...document.querySelectorAll('body *')].some((el) => el.textContent.trim() === ${JSON.stringify(text)} && el.children.length === 0)`,
  );

/**
 * Makes an account, signs it in on the login screen and waits for the console; `profile` is
 * stored (as the settings page would) and the page reloaded with it. The account's user id.
 */
export async function signIn(
  app: App,
  phone: string,
  profile: Record<string, unknown>,
): Promise<string> {
  const { userId } = await app.standIn.createAccount(phone, PIN);
  const { page } = app;
  await typeInto(page, 'মোবাইল নম্বর: 01XXXXXXXXX', phone);
  await typeInto(page, 'PIN ••••••', PIN);
  await click(page, button('লগইন'), 'the sign-in button');
  await waitFor('the console', () => page.eval<boolean>(`!!${byPlaceholder(INPUT_PLACEHOLDER)}`));
  await page.eval(`localStorage.setItem('ov.profile', ${JSON.stringify(JSON.stringify(profile))})`);
  await page.send('Page.reload');
  await pageReady(page);
  await waitFor('the console', () => page.eval<boolean>(`!!${byPlaceholder(INPUT_PLACEHOLDER)}`));
  return userId;
}

/** Types a request into the console and sends it with Enter. */
export async function typeRequest(page: Cdp, text: string): Promise<void> {
  await typeInto(page, INPUT_PLACEHOLDER, text);
  await pressEnter(page);
}

/**
 * Signs in the first account of a fresh stand-in, which is the owner's, with an empty profile;
 * its access token, for the owner's own calls to the backend.
 */
async function signInOwner(app: App, phone: string): Promise<string> {
  await signIn(app, phone, {});
  const login = await app.standIn.fn<{ access_token: string }>('pin-login', { phone, pin: PIN });
  return login.body.access_token;
}

/** The program with its owner signed in, the owner's access token and REST as the owner. */
export async function startOwnerApp(
  phone: string,
): Promise<{ app: App; token: string; rest: Rest }> {
  const app = await startApp();
  try {
    const token = await signInOwner(app, phone);
    return { app, token, rest: ownerRest(app.standIn, token) };
  } catch (err) {
    await app.close();
    throw err;
  }
}
