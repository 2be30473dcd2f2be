// The owner's business page inside the real program under Xvfb: a lead's call and WhatsApp
// buttons hand their addresses to the host's opener, which passes them on to the system (here a
// recording xdg-open), and each lead reached that way is stored as contacted.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Rest } from '../studioSupport';
import { Desktop, sleep, waitFor } from './harness';
import { click, startOwnerApp, type App } from './support/app';

const PHONE = '01972000001';
const CONTACTED_LABEL = 'যোগাযোগ করেছি';

// Written the way people type numbers: spaces, dashes and a country code or not.
const LEADS = [
  {
    kind: 'lead',
    source: 'orvo-leads',
    external_id: 'call',
    title: 'ওয়েবসাইটের দাম জানতে চায়',
    name: 'রহিম',
    phone: '+880 1712-345678',
  },
  {
    kind: 'lead',
    source: 'orvoshop',
    external_id: 'chat',
    title: 'নতুন দোকান সাইনআপ',
    name: 'করিম স্টোর',
    phone: '01812 345678',
  },
];

const desktop = new Desktop();
let app: App;
let rest: Rest;

beforeAll(async () => {
  await desktop.start();
  // The owner alone has the business page.
  ({ app, rest } = await startOwnerApp(PHONE));
  // Sent to the intake with the account's own key, as an automation sends them.
  const { key } = await app.standIn.control<{ key: string }>('inbox-key', { phone: PHONE });
  const res = await fetch(`${app.standIn.url}/functions/v1/inbox-add`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', 'x-inbox-key': key },
    body: JSON.stringify({ items: LEADS }),
  });
  expect(res.status).toBe(200);
}, 120_000);

afterAll(async () => {
  await app?.close();
  await desktop.stop();
});

async function statuses(): Promise<Record<string, string>> {
  const rows = await rest('owner_inbox?select=external_id,status');
  return Object.fromEntries(rows.map((r) => [String(r.external_id), String(r.status)]));
}

/**
 * Whether the lead `ext` is stored as contacted; when it is not, what was opened, the statuses
 * and the page's error line are thrown, so a timeout says what went wrong.
 */
async function contacted(ext: string): Promise<boolean> {
  const now = await statuses();
  if (now[ext] === 'contacted') return true;
  const error = await app.page.eval<string>(
    `document.querySelector('main.stage .page-error')?.textContent ?? ''`,
  );
  throw new Error(JSON.stringify({ statuses: now, opened: app.run.openedUrls(), error }));
}

/** A JS expression for the visible button `text` in the row of the lead with this id. */
const rowButton = (id: string, text: string) =>
  `[...document.querySelectorAll('.inbox-row[data-id="${id}"] button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && b.offsetParent !== null)`;

/** Whether the page shows the lead with this id as contacted. */
const showsContacted = (id: string) =>
  app.page.eval<boolean>(
    `!!document.querySelector('.inbox-row[data-id="${id}"]')?.textContent.includes(${JSON.stringify(CONTACTED_LABEL)})`,
  );

describe('the business page in the program', () => {
  it('call and WhatsApp reach the system opener with clean addresses and mark the lead contacted', async () => {
    const { page, run } = app;
    const rows = await rest('owner_inbox?select=id,external_id');
    const ids = Object.fromEntries(rows.map((r) => [String(r.external_id), String(r.id)]));
    expect(await statuses()).toEqual({ call: 'new', chat: 'new' });

    await click(page, `document.querySelector('nav.rail .rail-btn[aria-label="ব্যবসা"]')`);
    await click(page, rowButton(ids.call, 'কল'), 'the call button');
    await waitFor('the number handed on', () => run.openedUrls().length >= 1);
    expect(run.openedUrls()).toEqual(['tel:+8801712345678']);
    await waitFor('the called lead contacted', () => contacted('call'));
    expect((await statuses()).chat).toBe('new');
    // The list is read again after the change; a click before it is drawn could land elsewhere.
    await waitFor('the called lead shown as contacted', () => showsContacted(ids.call));

    await click(page, rowButton(ids.chat, 'WhatsApp'), 'the WhatsApp button');
    await waitFor('the chat address handed on', () => run.openedUrls().length >= 2);
    await waitFor('the messaged lead contacted', () => contacted('chat'));
    await waitFor('the messaged lead shown as contacted', () => showsContacted(ids.chat));
    // Nothing further reaches the system after a moment.
    await sleep(500);
    expect(run.openedUrls()).toEqual(['tel:+8801712345678', 'https://wa.me/8801812345678']);
  });
});
