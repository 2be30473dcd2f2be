// The phone's side of phone requests for the stand-in, and the test script of manager and
// automation replies that the business functions (../business) answer from first.
//
// Stored procedures (signed in, the owner's own rows only):
//   pc_task_add {p_text, p_device?} → the new "queued" request (p_device: only that PC may take it)
//   pc_task_answer {p_id, p_answer} → a request waiting in "confirm" back to "running" with answer
//   pc_task_cancel {p_id} → the request "cancelled" (a finished one stays as it is: 409)
// Test routes (--test only, POST):
//   /__test/phone-script {manager?: [{status, answer?}], automations?: [{ok, status?, result?}],
//     clear?}: queue replies, used before the real work
//   /__test/phone-log {clear?} → {manager: [...], automations: [...]}: what came in
import { isRecord } from '../jwt';
import type { DevContext, PluginFactory } from '../plugin';
import { RestError, type RpcHandler } from '../rest';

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

export interface ManagerReply {
  status: string;
  answer?: string;
}
export interface AutomationReply {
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

/** The phone plugin's queued test replies and its log of what came in, for one server. */
export interface PhoneScript {
  nextManager(): ManagerReply | undefined;
  nextAutomation(): AutomationReply | undefined;
  logManager(entry: Row): void;
  logAutomation(entry: Row): void;
}

const scripts = new WeakMap<DevContext, PhoneScript>();

/**
 * The script of this server's phone plugin (only with --test and the plugin loaded). The
 * business functions take a queued reply from it before doing their real work.
 */
export function phoneScriptOf(ctx: DevContext): PhoneScript | undefined {
  return ctx.test ? scripts.get(ctx) : undefined;
}

export const phonePlugin: PluginFactory = (ctx) => {
  const managerScript: ManagerReply[] = [];
  const automationScript: AutomationReply[] = [];
  const managerLog: Row[] = [];
  const automationLog: Row[] = [];
  scripts.set(ctx, {
    nextManager: () => managerScript.shift(),
    nextAutomation: () => automationScript.shift(),
    logManager: (entry) => push(managerLog, entry),
    logAutomation: (entry) => push(automationLog, entry),
  });

  return {
    name: 'phone',
    rpc: { pc_task_add: pcTaskAdd, pc_task_answer: pcTaskAnswer, pc_task_cancel: pcTaskCancel },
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
    },
  };
};
