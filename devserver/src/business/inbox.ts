// Lead intake: automations post new leads with the owner's intake key; each batch is checked
// whole, scored by plain rules (with a Bangla reason and next step) and stored in one
// transaction, merged with earlier leads by (source, external_id) so a lead sent twice keeps the
// owner's status; rows of other kinds are never matched.
import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';
import type Database from 'better-sqlite3';
import { isRecord } from '../jwt';
import type { RestEngine } from '../rest';

export const INBOX_KEY_SCHEMA = `
CREATE TABLE IF NOT EXISTS business_inbox_keys (
  user_id TEXT PRIMARY KEY,
  key TEXT NOT NULL,
  key_sha256 TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL
);`;

export const MAX_ITEMS = 100;
const LIMITS = {
  source: 64,
  external_id: 200,
  title: 300,
  name: 120,
  phone: 40,
  email: 200,
  message: 2000,
} as const;
const MAX_DATA_BYTES = 8192;
const HOT = 70;

export const TEXT_BAD_BATCH = `পাঠানো তথ্যের গঠন ঠিক নেই: {"items": [...]} পাঠান, একবারে ১ থেকে ${MAX_ITEMS}টা লিড।`;

/** Sources of the rows the server files itself (the manager's reports, content approvals). */
export const SERVER_SOURCES: readonly string[] = ['manager', 'content'];
export const TEXT_SERVER_SOURCE = 'এই source সার্ভারের নিজের কাজের জন্য রাখা: অন্য নাম দিন';

const sha256 = (text: string): Buffer => createHash('sha256').update(text).digest();

/** The user's intake key, made on first use. */
export function inboxKeyFor(db: Database.Database, userId: string, now: number): string {
  const found = db.prepare('SELECT key FROM business_inbox_keys WHERE user_id = ?').get(userId) as
    { key: string } | undefined;
  if (found) return found.key;
  const key = 'oik_' + randomBytes(24).toString('base64url');
  db.prepare(
    'INSERT INTO business_inbox_keys (user_id, key, key_sha256, created_at) VALUES (?, ?, ?, ?)',
  ).run(userId, key, sha256(key).toString('hex'), new Date(now).toISOString());
  return key;
}

/** The user a key belongs to, or null; the key itself is compared in constant time. */
export function userOfKey(db: Database.Database, given: string): string | null {
  if (given === '' || given.length > 200) return null;
  const digest = sha256(given);
  const row = db
    .prepare('SELECT user_id, key FROM business_inbox_keys WHERE key_sha256 = ?')
    .get(digest.toString('hex')) as { user_id: string; key: string } | undefined;
  if (!row) return null;
  return timingSafeEqual(sha256(row.key), digest) ? row.user_id : null;
}

export interface Lead {
  source: string;
  external_id: string;
  title: string;
  name: string | null;
  phone: string | null;
  email: string | null;
  data: Record<string, unknown>;
}

function optionalText(v: unknown, max: number): string | null | undefined {
  if (v === undefined || v === null) return null;
  if (typeof v !== 'string' || v.length > max) return undefined;
  const t = v.trim();
  return t === '' ? null : t;
}

/** One item checked; a Bangla reason when it is not a lead we can store. */
function checkItem(v: unknown): Lead | string {
  if (!isRecord(v)) return 'প্রতিটা লিড একটা অবজেক্ট হতে হবে';
  if (v.kind !== undefined && v.kind !== 'lead') return 'kind শুধু "lead" হতে পারে';
  const required = (name: 'source' | 'external_id' | 'title'): string | null => {
    const t = optionalText(v[name], LIMITS[name]);
    return typeof t === 'string' ? t : null;
  };
  const source = required('source');
  const externalId = required('external_id');
  const title = required('title');
  if (!source) return `source লাগবে (${LIMITS.source} অক্ষরের মধ্যে)`;
  if (!externalId) return `external_id লাগবে (${LIMITS.external_id} অক্ষরের মধ্যে)`;
  if (!title) return `title লাগবে (${LIMITS.title} অক্ষরের মধ্যে)`;
  if (SERVER_SOURCES.includes(source)) return TEXT_SERVER_SOURCE;
  const name = optionalText(v.name, LIMITS.name);
  const phone = optionalText(v.phone, LIMITS.phone);
  const email = optionalText(v.email, LIMITS.email);
  const message = optionalText(v.message, LIMITS.message);
  if (name === undefined) return 'name লেখা হতে হবে';
  if (phone === undefined || (phone !== null && !/^\+?[0-9][0-9 ()-]*$/.test(phone))) {
    return 'phone-এ শুধু নম্বর, +, স্পেস, - আর ( ) থাকতে পারে';
  }
  if (email === undefined || (email !== null && !/^[^\s@]+@[^\s@]+$/.test(email))) {
    return 'email ঠিক নেই';
  }
  if (message === undefined) return `message লেখা হতে হবে (${LIMITS.message} অক্ষরের মধ্যে)`;
  const data = v.data === undefined || v.data === null ? {} : v.data;
  if (!isRecord(data) || JSON.stringify(data).length > MAX_DATA_BYTES) {
    return 'data ছোট একটা অবজেক্ট হতে হবে';
  }
  const withMessage = message === null ? { ...data } : { ...data, message };
  return { source, external_id: externalId, title, name, phone, email, data: withMessage };
}

/** The whole batch, or the first problem as a Bangla message (nothing is stored then). */
export function checkBatch(body: unknown): Lead[] | string {
  if (!isRecord(body) || !Array.isArray(body.items)) return TEXT_BAD_BATCH;
  const { items } = body;
  if (items.length === 0 || items.length > MAX_ITEMS) return TEXT_BAD_BATCH;
  const leads: Lead[] = [];
  for (let i = 0; i < items.length; i++) {
    const r = checkItem(items[i]);
    if (typeof r === 'string') return `লিড ${i + 1}: ${r}।`;
    leads.push(r);
  }
  return leads;
}

const SOURCE_WEIGHT: Readonly<Record<string, [number, string]>> = {
  'orvo-leads': [15, 'ওয়েবসাইটের ফর্ম নিজে পূরণ করেছে'],
  whatsapp: [15, 'নিজে WhatsApp-এ যোগাযোগ করেছে'],
  orvoshop: [10, 'OrvoShop-এ নিবন্ধন করেছে'],
  facebook: [5, 'Facebook থেকে এসেছে'],
};

const INTENT = /দাম|অর্ডার|কিনতে|কিনব|কত\s*টাকা|ডেলিভারি|জরুরি|price|order|buy|quote|urgent/i;

export interface Score {
  score: number;
  reason: string;
  next_step: string;
}

/** The rule score of a lead: contact details, where it came from, and what it asked. */
export function scoreLead(lead: Lead): Score {
  let score = 20;
  const why: string[] = [];
  const digits = (lead.phone ?? '').replace(/\D/g, '');
  const mobile = /^(?:88)?01[3-9]\d{8}$/.test(digits);
  if (mobile) {
    score += 30;
    why.push('মোবাইল নম্বর আছে');
  } else if (digits.length >= 6) {
    score += 15;
    why.push('ফোন নম্বর আছে');
  }
  if (lead.email) {
    score += 10;
    why.push('ইমেইল আছে');
  }
  if (lead.name) score += 5;
  const weight = SOURCE_WEIGHT[lead.source];
  if (weight) {
    score += weight[0];
    why.push(weight[1]);
  }
  const message = typeof lead.data.message === 'string' ? lead.data.message : '';
  if (INTENT.test(`${lead.title} ${message}`)) {
    score += 25;
    why.push('কেনার আগ্রহ দেখিয়েছে');
  } else if (message.trim() !== '') {
    score += 5;
    why.push('নিজে বার্তা লিখেছে');
  }
  score = Math.min(100, score);
  if (why.length === 0) why.push('যোগাযোগের তথ্য কম');
  let next: string;
  if (digits.length >= 6 && score >= HOT)
    next = 'আজই ফোন করুন: কী চান জেনে দাম আর ডেলিভারির কথা বলুন।';
  else if (mobile) next = 'WhatsApp-এ পরিচয় দিয়ে ছোট একটা মেসেজ পাঠান।';
  else if (digits.length >= 6) next = 'ফোন করে প্রয়োজনটা জেনে নিন।';
  else if (lead.email) next = 'ইমেইলে পরিচয় দিয়ে যোগাযোগ করুন।';
  else next = 'যোগাযোগের তথ্য নেই: যেখান থেকে এসেছে সেখানে খোঁজ নিন।';
  return { score, reason: why.join('; '), next_step: next };
}

/** Stores a checked batch in one transaction; a lead seen before is updated, its status kept. */
export function storeLeads(
  db: Database.Database,
  rest: RestEngine,
  userId: string,
  leads: Lead[],
): { added: number; updated: number; ids: string[] } {
  const t = rest.table('owner_inbox');
  let added = 0;
  let updated = 0;
  const ids: string[] = [];
  db.transaction(() => {
    for (const lead of leads) {
      const values = { ...lead, ...scoreLead(lead) };
      const found = db
        .prepare(
          "SELECT rowid AS __rowid, id FROM owner_inbox WHERE user_id = ? AND kind = 'lead' AND source = ? AND external_id = ?",
        )
        .get(userId, lead.source, lead.external_id) as { __rowid: number; id: string } | undefined;
      if (found) {
        rest.updateByRowid(
          t,
          found.__rowid,
          rest.serverValues('owner_inbox', { ...values, updated_at: rest.nowIso() }),
        );
        if (!ids.includes(found.id)) updated++;
        ids.push(found.id);
      } else {
        const row = rest.insertAs(
          'owner_inbox',
          { id: userId },
          {
            ...values,
            kind: 'lead',
            status: 'new',
          },
        );
        added++;
        ids.push(row.id as string);
      }
    }
  })();
  return { added, updated, ids };
}
