// The business functions of the stand-in: running the owner's automations (a real HTTPS call
// to the webhook, guarded against internal addresses) and the business manager. Replies the
// phone plugin's test script queued (/__test/phone-script) are used first.
//
// Functions (signed in):
//   POST /functions/v1/automation-run {automation_id, input?} → {ok, status?, result}
//     The caller's own automation (else 404). 400 with a Bangla message for an address that is
//     not https or points inside (loopback, private, link-local, CGNAT, multicast, unspecified,
//     IPv4-mapped); hosts named in ORVO_AUTOMATION_ALLOW_HOSTS (comma-separated) skip that
//     check. ORVO_AUTOMATION_CA names a PEM file of an extra CA to trust.
//   POST /functions/v1/manager {message, request_id} | {run_id} → {status, answer?, run_id?}
//     One run per request_id; a poll waits up to 5 s for its run. ORVO_AI_BASE_URL's server
//     answers, else the offline answer from the owner's numbers.
//   POST /functions/v1/inbox-add, header x-inbox-key (no apikey: automations hold only the
//     key) {items: [{kind?: "lead", source, external_id, title, name?, phone?, email?,
//     message?, data?}]} → {added, updated, ids}. 1..100 items, checked whole before any is
//     stored; 401 for a wrong key, 400 with a Bangla message for a bad batch.
// Test routes (--test only, POST):
//   /__test/automation-allow {hosts?: [name], ca?: PEM text, clear?} → {hosts}: names that may
//     be internal, and a CA to trust (a test receiver made after the stand-in started)
//   /__test/inbox-key {phone} → {key, user_id}: the account's intake key (made on first use);
//     outside tests `tsx src/business/cli.ts inbox-key --phone …` shows it
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { TEXT_SIGNED_OUT, normalisePhone } from '../auth';
import { upstreamFromEnv, type UpstreamConfig } from '../chat/gateway';
import { jsonTooDeep } from '../json';
import { isRecord } from '../jwt';
import { phoneScriptOf } from '../phone/index';
import type { AuthedUser, FunctionResult, PluginFactory } from '../plugin';
import { systemResolver, type Resolver } from './address';
import { INBOX_KEY_SCHEMA, checkBatch, inboxKeyFor, storeLeads, userOfKey } from './inbox';
import { ManagerRuns, ReportSchedule, answerQuestion } from './manager';
import { WEBHOOK_TIMEOUT_MS, WebhookRefused, callWebhook } from './webhook';

export const TEXT_BAD_RUN =
  'অনুরোধটা ঠিক নেই: automation_id দিতে হবে, আর input হতে হবে একটা অবজেক্ট।';
export const TEXT_NO_AUTOMATION = 'এই অটোমেশনটা পাওয়া গেল না।';
export const TEXT_BAD_QUESTION = 'অনুরোধটা ঠিক নেই: প্রশ্ন (message) বা run_id দিতে হবে।';
export const TEXT_QUESTION_TOO_LONG = 'প্রশ্নটা অনেক লম্বা; ছোট করে জিজ্ঞেস করুন।';
export const TEXT_NO_RUN = 'এই কাজটা পাওয়া গেল না।';
export const TEXT_BAD_INBOX_KEY = 'লিড পাঠানোর চাবি (x-inbox-key) ঠিক নেই।';
export const TEXT_INTAKE_TOO_LARGE = 'একবারে অনেক বেশি তথ্য পাঠানো হয়েছে; ভাগ করে পাঠান।';
export const TEXT_INTAKE_POST_ONLY = 'লিড পাঠাতে POST ব্যবহার করুন।';
export const INBOX_ADD_PATH = '/functions/v1/inbox-add';
export const TEXT_MANAGER_BUSY =
  'আগের কয়েকটা প্রশ্নের উত্তর এখনও তৈরি হচ্ছে। সেগুলো শেষ হলে আবার জিজ্ঞেস করুন।';
export const TEXT_AUTOMATION_BUSY = 'আপনার কয়েকটা অটোমেশন এখন চলছে। সেগুলো শেষ হলে আবার চালান।';

const MAX_QUESTION = 4000;
const MAX_REQUEST_ID = 200;
const MAX_INPUT_BYTES = 1024 * 1024;
const POLL_WAIT_MS = 5000;
const TICK_MS = 1000;
const MAX_INTAKE_BYTES = 512 * 1024;
/** Webhook calls one account may have open at once. */
export const MAX_AUTOMATION_RUNS_PER_ACCOUNT = 3;

export interface BusinessOptions {
  /** The AI server for the manager; by default from the environment. */
  upstream?: UpstreamConfig | null;
  /** The resolver for webhook host names (tests map names to loopback). */
  resolve?: Resolver;
  /** Host names that may be internal; by default ORVO_AUTOMATION_ALLOW_HOSTS. */
  allowHosts?: string[];
  /** Path of an extra CA (PEM); by default ORVO_AUTOMATION_CA. */
  caFile?: string;
  webhookTimeoutMs?: number;
  pollWaitMs?: number;
  tickMs?: number;
}

function fail(status: number, error: string, message: string): FunctionResult {
  return { status, body: { error, message } };
}

function sendJson(res: ServerResponse, status: number, body: unknown): void {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'content-type': 'application/json; charset=utf-8',
    'content-length': String(Buffer.byteLength(text)),
  });
  res.end(text);
}

/** The request body, or null when it is larger than `max` (the rest is not read). */
function readLimited(req: IncomingMessage, max: number): Promise<Buffer | null> {
  return new Promise((resolveBody, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (c: Buffer) => {
      size += c.length;
      if (size > max) {
        req.removeAllListeners('data');
        req.resume();
        resolveBody(null);
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolveBody(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function hostList(text: string | undefined): string[] {
  return (text ?? '')
    .split(',')
    .map((h) => h.trim().toLowerCase())
    .filter((h) => h !== '');
}

export function createBusinessPlugin(options: BusinessOptions = {}): PluginFactory {
  return (ctx) => {
    const upstream = options.upstream === undefined ? upstreamFromEnv() : options.upstream;
    const configuredHosts = options.allowHosts ?? hostList(process.env.ORVO_AUTOMATION_ALLOW_HOSTS);
    const allowHosts = new Set(configuredHosts.map((h) => h.toLowerCase()));
    const caFile = options.caFile ?? process.env.ORVO_AUTOMATION_CA?.trim();
    // A missing or unreadable CA file stops the start: running without it would fail later
    // with a less clear certificate error.
    const configuredCa = caFile ? [readFileSync(caFile, 'utf8')] : [];
    const ca = [...configuredCa];
    /** Back to the hosts and CA of the environment (test routes may have added more). */
    const restoreSettings = (): void => {
      allowHosts.clear();
      for (const h of configuredHosts) allowHosts.add(h);
      ca.splice(0, ca.length, ...configuredCa);
    };
    const webhookOpts = {
      resolve: options.resolve ?? systemResolver,
      allowHosts,
      ca,
      timeoutMs: options.webhookTimeoutMs ?? WEBHOOK_TIMEOUT_MS,
    };
    const runs = new ManagerRuns(
      (user, question) => answerQuestion(ctx.db, user, question, upstream, ctx.log),
      options.pollWaitMs ?? POLL_WAIT_MS,
    );
    /** Runs a test script answered, with the question: later polls take the next reply. */
    const scriptedRuns = new Map<string, { user: string; question: string }>();
    /** Webhook calls open per account. */
    const hooksOpen = new Map<string, number>();
    const schedule = new ReportSchedule(ctx);
    const timer = setInterval(() => {
      try {
        schedule.tick();
      } catch (e) {
        // A failed filing is tried again at the next report time; the stand-in keeps running.
        ctx.log(`manager: could not file a report (${e instanceof Error ? e.message : String(e)})`);
      }
    }, options.tickMs ?? TICK_MS);
    timer.unref();

    const automationRun = async (body: unknown, user: AuthedUser): Promise<FunctionResult> => {
      if (!isRecord(body) || typeof body.automation_id !== 'string' || body.automation_id === '') {
        return fail(400, 'invalid_request', TEXT_BAD_RUN);
      }
      const input = body.input === undefined || body.input === null ? {} : body.input;
      if (!isRecord(input) || JSON.stringify(input).length > MAX_INPUT_BYTES) {
        return fail(400, 'invalid_request', TEXT_BAD_RUN);
      }
      const found = ctx.db
        .prepare('SELECT id, webhook_url FROM automations WHERE id = ? AND user_id = ?')
        .get(body.automation_id, user.id) as { id: string; webhook_url: string } | undefined;
      if (!found) return fail(404, 'not_found', TEXT_NO_AUTOMATION);
      const script = phoneScriptOf(ctx);
      script?.logAutomation({ at: ctx.now(), user_id: user.id, automation_id: found.id, input });
      const scripted = script?.nextAutomation();
      if (scripted) return { body: scripted };
      const open = hooksOpen.get(user.id) ?? 0;
      if (open >= MAX_AUTOMATION_RUNS_PER_ACCOUNT) return fail(429, 'busy', TEXT_AUTOMATION_BUSY);
      hooksOpen.set(user.id, open + 1);
      try {
        const reply = await callWebhook(found.webhook_url, input, webhookOpts);
        // The address itself may carry the workflow's secret path: only the outcome is logged.
        ctx.log(`automation-run: ${found.id} → ${reply.status ?? 'no answer'}`);
        return { body: reply };
      } catch (e) {
        if (!(e instanceof WebhookRefused)) throw e;
        ctx.log(`automation-run: ${found.id} refused (${e.detail})`);
        return fail(400, 'address_refused', e.message);
      } finally {
        const left = (hooksOpen.get(user.id) ?? 1) - 1;
        if (left <= 0) hooksOpen.delete(user.id);
        else hooksOpen.set(user.id, left);
      }
    };

    const manager = async (body: unknown, user: AuthedUser): Promise<FunctionResult> => {
      if (!isRecord(body)) return fail(400, 'invalid_request', TEXT_BAD_QUESTION);
      const script = phoneScriptOf(ctx);
      script?.logManager({ at: ctx.now(), user_id: user.id, body });
      if (typeof body.run_id === 'string') {
        const earlier = scriptedRuns.get(body.run_id);
        if (earlier && earlier.user === user.id) {
          const next = script?.nextManager();
          if (next?.status === 'running')
            return { body: { status: 'running', run_id: body.run_id } };
          scriptedRuns.delete(body.run_id);
          if (next) return { body: { status: next.status, answer: next.answer ?? null } };
          // The script ran out mid-run: the real manager answers the same question.
          const run = runs.start(user.id, body.run_id, earlier.question);
          if (!run) return fail(429, 'busy', TEXT_MANAGER_BUSY);
          return { body: await runs.reply(run) };
        }
        const run = runs.get(user.id, body.run_id);
        if (!run) return fail(404, 'not_found', TEXT_NO_RUN);
        return { body: await runs.reply(run) };
      }
      const { message } = body;
      if (typeof message !== 'string' || message.trim() === '') {
        return fail(400, 'invalid_request', TEXT_BAD_QUESTION);
      }
      if (message.length > MAX_QUESTION)
        return fail(400, 'invalid_request', TEXT_QUESTION_TOO_LONG);
      const requestId = body.request_id;
      if (
        requestId !== undefined &&
        requestId !== null &&
        (typeof requestId !== 'string' || requestId.length > MAX_REQUEST_ID)
      ) {
        return fail(400, 'invalid_request', TEXT_BAD_QUESTION);
      }
      const scripted = script?.nextManager();
      if (scripted?.status === 'running') {
        const runId = randomUUID();
        scriptedRuns.set(runId, { user: user.id, question: message });
        return { body: { status: 'running', run_id: runId } };
      }
      if (scripted) return { body: { status: scripted.status, answer: scripted.answer ?? null } };
      const run = runs.start(user.id, typeof requestId === 'string' ? requestId : null, message);
      if (!run) return fail(429, 'busy', TEXT_MANAGER_BUSY);
      return { body: await runs.reply(run) };
    };

    const intake = async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
      if (req.method !== 'POST') {
        sendJson(res, 405, { error: 'method_not_allowed', message: TEXT_INTAKE_POST_ONLY });
        return;
      }
      const raw = await readLimited(req, MAX_INTAKE_BYTES);
      if (raw === null) {
        sendJson(res, 413, { error: 'too_large', message: TEXT_INTAKE_TOO_LARGE });
        return;
      }
      const key = req.headers['x-inbox-key'];
      const userId = typeof key === 'string' ? userOfKey(ctx.db, key) : null;
      if (!userId) {
        sendJson(res, 401, { error: 'invalid_key', message: TEXT_BAD_INBOX_KEY });
        return;
      }
      let body: unknown;
      try {
        body = jsonTooDeep(raw) ? undefined : (JSON.parse(raw.toString('utf8')) as unknown);
      } catch {
        body = undefined;
      }
      const leads = checkBatch(body);
      if (typeof leads === 'string') {
        sendJson(res, 400, { error: 'invalid_items', message: leads });
        return;
      }
      const stored = storeLeads(ctx.db, ctx.rest, userId, leads);
      ctx.log(`inbox-add: ${stored.added} added, ${stored.updated} updated`);
      sendJson(res, 200, stored);
    };

    const signedIn =
      (fn: (body: unknown, user: AuthedUser) => Promise<FunctionResult>) =>
      (req: { user: AuthedUser | null; body: unknown }): Promise<FunctionResult> | FunctionResult =>
        req.user ? fn(req.body, req.user) : fail(401, 'unauthorized', TEXT_SIGNED_OUT);

    return {
      name: 'business',
      schema: INBOX_KEY_SCHEMA,
      http: async (req, res, url) => {
        if (url.pathname !== INBOX_ADD_PATH) return false;
        await intake(req, res);
        return true;
      },
      functions: {
        'automation-run': signedIn(automationRun),
        manager: signedIn(manager),
      },
      testRoutes: {
        'inbox-key': (req) => {
          const phone = normalisePhone(isRecord(req.body) ? req.body.phone : undefined);
          const user = phone
            ? (ctx.db.prepare('SELECT id FROM auth_users WHERE phone = ?').get(phone) as
                { id: string } | undefined)
            : undefined;
          if (!user) return { status: 404, body: { error: 'no such account' } };
          return { body: { key: inboxKeyFor(ctx.db, user.id, ctx.now()), user_id: user.id } };
        },
        'automation-allow': (req) => {
          const b = isRecord(req.body) ? req.body : {};
          const hosts = b.hosts === undefined ? [] : b.hosts;
          if (!Array.isArray(hosts) || !hosts.every((h) => typeof h === 'string' && h !== '')) {
            return { status: 400, body: { error: 'hosts must be a list of host names' } };
          }
          if (b.ca !== undefined && (typeof b.ca !== 'string' || !b.ca.includes('CERTIFICATE'))) {
            return { status: 400, body: { error: 'ca must be PEM text' } };
          }
          if (b.clear === true) restoreSettings();
          for (const h of hosts as string[]) allowHosts.add(h.toLowerCase());
          if (typeof b.ca === 'string') ca.push(b.ca);
          return { body: { hosts: [...allowHosts] } };
        },
      },
      reset: () => {
        restoreSettings();
        runs.clear();
        scriptedRuns.clear();
        schedule.reset();
      },
      close: () => clearInterval(timer),
    };
  };
}

export const businessPlugin: PluginFactory = createBusinessPlugin();
