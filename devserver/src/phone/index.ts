// The phone's side of phone requests, and the manager and automation functions, for the
// stand-in. Nothing here calls out: the manager and automations answer from a script under
// --test and with a fixed, plainly marked answer otherwise.
//
// Stored procedures (signed in, the owner's own rows only):
//   pc_task_add {p_text, p_device?} → the new "queued" request (p_device: only that PC may take it)
//   pc_task_answer {p_id, p_answer} → a request waiting in "confirm" back to "running" with answer
//   pc_task_cancel {p_id} → the request "cancelled" (a finished one stays as it is: 409)
// Functions (signed in):
//   POST /functions/v1/manager {message, request_id} | {run_id} → {status, answer?, run_id?}
//   POST /functions/v1/automation-run {automation_id, input?} → {ok, status?, result}
// Test routes (--test only, POST):
//   /__test/phone-script {manager?: [{status, answer?}], automations?: [{ok, status?, result?}],
//     clear?}: queue replies, used before the fixed ones
//   /__test/phone-log {clear?} → {manager: [...], automations: [...]}: what came in
import { randomUUID } from 'node:crypto';
import { isRecord } from '../jwt';
import type { AuthedUser, FunctionResult, PluginFactory } from '../plugin';
import { RestError, type RpcHandler } from '../rest';

export const TEXT_SIGNED_OUT_PHONE = 'আবার লগইন করুন।';
export const CANNED_MANAGER_PREFIX = 'স্ট্যান্ড-ইন ম্যানেজার (আসল ম্যানেজার যুক্ত নেই): প্রশ্ন পেয়েছি — ';
export const CANNED_AUTOMATION_NOTE = 'stand-in: the webhook was not called';

const MAX_TEXT = 4000;
const LOG_SIZE = 100;
const MANAGER_STATUSES = ['running', 'completed', 'failed'];
/** A request the phone may still cancel. */
const OPEN_STATUSES = ['queued', 'running', 'confirm'];

type Row = Record<string, unknown>;

function text(args: Row, name: string, max = MAX_TEXT): string {
  const v = args[name];
  if (typeof v !== 'string' || v.trim() === '') {
    throw new RestError(400, '22023', `argument ${name} must be a non-empty text`);
  }
  if (v.length > max) throw new RestError(400, '22001', `argument ${name} is too long`);
  return v;
}

/** The caller's own request, or 404. */
function ownTask(ctx: Parameters<RpcHandler>[1], id: string): { __rowid: number; status: string } {
  const found = ctx.db
    .prepare('SELECT rowid AS __rowid, status FROM pc_tasks WHERE id = ? AND user_id = ?')
    .get(id, ctx.user.id) as { __rowid: number; status: string } | undefined;
  if (!found) throw new RestError(404, 'P0002', 'pc task not found');
  return found;
}

export const pcTaskAdd: RpcHandler = (args, ctx) => {
  const body = text(args, 'p_text');
  const device = args.p_device;
  if (device !== undefined && device !== null && typeof device !== 'string') {
    throw new RestError(400, '22023', 'argument p_device must be text');
  }
  return ctx.engine.insertAs('pc_tasks', ctx.user, {
    text: body,
    status: 'queued',
    device_id: typeof device === 'string' && device !== '' ? device : null,
  });
};

export const pcTaskAnswer: RpcHandler = (args, ctx) => {
  const id = text(args, 'p_id', 200);
  if (typeof args.p_answer !== 'boolean') {
    throw new RestError(400, '22023', 'argument p_answer must be true or false');
  }
  const found = ownTask(ctx, id);
  if (found.status !== 'confirm') {
    throw new RestError(
      409,
      '55000',
      `the request is "${found.status}", not waiting for an answer`,
    );
  }
  const { engine } = ctx;
  const row = engine.updateByRowid(
    engine.table('pc_tasks'),
    found.__rowid,
    engine.serverValues('pc_tasks', {
      status: 'running',
      answer: args.p_answer,
      updated_at: engine.nowIso(),
    }),
  );
  return engine.decode('pc_tasks', row);
};

export const pcTaskCancel: RpcHandler = (args, ctx) => {
  const id = text(args, 'p_id', 200);
  const found = ownTask(ctx, id);
  const { engine } = ctx;
  const t = engine.table('pc_tasks');
  if (found.status === 'cancelled')
    return engine.decode('pc_tasks', engine.updateByRowid(t, found.__rowid, {}));
  if (!OPEN_STATUSES.includes(found.status)) {
    throw new RestError(409, '55000', `the request is already "${found.status}"`);
  }
  const row = engine.updateByRowid(
    t,
    found.__rowid,
    engine.serverValues('pc_tasks', { status: 'cancelled', updated_at: engine.nowIso() }),
  );
  return engine.decode('pc_tasks', row);
};

interface ManagerReply {
  status: string;
  answer?: string;
}
interface AutomationReply {
  ok: boolean;
  status?: number;
  result?: unknown;
}

function managerReply(v: unknown): ManagerReply | string {
  if (!isRecord(v) || typeof v.status !== 'string' || !MANAGER_STATUSES.includes(v.status)) {
    return `a manager reply needs status ${MANAGER_STATUSES.join(' | ')}`;
  }
  if (v.answer !== undefined && typeof v.answer !== 'string') return 'answer must be text';
  return { status: v.status, answer: v.answer };
}

function automationReply(v: unknown): AutomationReply | string {
  if (!isRecord(v) || typeof v.ok !== 'boolean') return 'an automation reply needs ok: bool';
  if (v.status !== undefined && (typeof v.status !== 'number' || !Number.isInteger(v.status))) {
    return 'status must be an integer';
  }
  return { ok: v.ok, status: v.status as number | undefined, result: v.result };
}

function push<T>(list: T[], item: T): void {
  list.push(item);
  if (list.length > LOG_SIZE) list.splice(0, list.length - LOG_SIZE);
}

const fail = (status: number, error: string, message: string): FunctionResult => ({
  status,
  body: { error, message },
});

export const phonePlugin: PluginFactory = (ctx) => {
  const managerScript: ManagerReply[] = [];
  const automationScript: AutomationReply[] = [];
  const managerLog: Row[] = [];
  const automationLog: Row[] = [];
  /** Runs the manager still owes an answer for, by run id → the question. */
  const runs = new Map<string, { user: string; message: string }>();

  const manager = (body: unknown, user: AuthedUser): FunctionResult => {
    if (!isRecord(body)) return fail(400, 'invalid_request', 'bad request');
    let message: string;
    if (typeof body.run_id === 'string') {
      const run = runs.get(body.run_id);
      if (!run || run.user !== user.id) return fail(404, 'not_found', 'no such run');
      message = run.message;
    } else if (typeof body.message === 'string' && body.message.trim() !== '') {
      if (body.message.length > MAX_TEXT) return fail(400, 'invalid_request', 'too long');
      message = body.message;
    } else {
      return fail(400, 'invalid_request', 'message or run_id is required');
    }
    if (ctx.test) push(managerLog, { at: ctx.now(), user_id: user.id, body });
    const scripted = ctx.test ? managerScript.shift() : undefined;
    const reply = scripted ?? { status: 'completed', answer: CANNED_MANAGER_PREFIX + message };
    if (reply.status === 'running') {
      const runId = typeof body.run_id === 'string' ? body.run_id : randomUUID();
      runs.set(runId, { user: user.id, message });
      return { body: { status: 'running', run_id: runId } };
    }
    if (typeof body.run_id === 'string') runs.delete(body.run_id);
    return { body: { status: reply.status, answer: reply.answer ?? null } };
  };

  const automationRun = (body: unknown, user: AuthedUser): FunctionResult => {
    if (!isRecord(body) || typeof body.automation_id !== 'string') {
      return fail(400, 'invalid_request', 'automation_id is required');
    }
    const input = body.input === undefined ? {} : body.input;
    if (!isRecord(input)) return fail(400, 'invalid_request', 'input must be an object');
    const found = ctx.db
      .prepare('SELECT id, name, enabled FROM automations WHERE id = ? AND user_id = ?')
      .get(body.automation_id, user.id) as
      { id: string; name: string; enabled: number } | undefined;
    if (!found) return fail(404, 'not_found', 'no such automation');
    if (ctx.test)
      push(automationLog, { at: ctx.now(), user_id: user.id, automation_id: found.id, input });
    const scripted = ctx.test ? automationScript.shift() : undefined;
    const reply = scripted ?? {
      ok: true,
      status: 200,
      result: { automation: found.name, input, note: CANNED_AUTOMATION_NOTE },
    };
    return { body: reply };
  };

  const signedIn =
    (fn: (body: unknown, user: AuthedUser) => FunctionResult) =>
    (req: { user: AuthedUser | null; body: unknown }): FunctionResult =>
      req.user ? fn(req.body, req.user) : fail(401, 'unauthorized', TEXT_SIGNED_OUT_PHONE);

  return {
    name: 'phone',
    rpc: { pc_task_add: pcTaskAdd, pc_task_answer: pcTaskAnswer, pc_task_cancel: pcTaskCancel },
    functions: { manager: signedIn(manager), 'automation-run': signedIn(automationRun) },
    testRoutes: {
      'phone-script': (req) => {
        const b = isRecord(req.body) ? req.body : {};
        if (b.clear === true) {
          managerScript.length = 0;
          automationScript.length = 0;
        }
        const m: ManagerReply[] = [];
        for (const e of Array.isArray(b.manager) ? b.manager : []) {
          const r = managerReply(e);
          if (typeof r === 'string') return { status: 400, body: { error: r } };
          m.push(r);
        }
        const a: AutomationReply[] = [];
        for (const e of Array.isArray(b.automations) ? b.automations : []) {
          const r = automationReply(e);
          if (typeof r === 'string') return { status: 400, body: { error: r } };
          a.push(r);
        }
        managerScript.push(...m);
        automationScript.push(...a);
        return { body: { manager: managerScript.length, automations: automationScript.length } };
      },
      'phone-log': (req) => {
        const out = { manager: [...managerLog], automations: [...automationLog] };
        if (isRecord(req.body) && req.body.clear === true) {
          managerLog.length = 0;
          automationLog.length = 0;
        }
        return { body: out };
      },
    },
    reset: () => {
      managerScript.length = 0;
      automationScript.length = 0;
      managerLog.length = 0;
      automationLog.length = 0;
      runs.clear();
    },
  };
};
