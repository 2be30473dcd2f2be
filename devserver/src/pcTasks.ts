// Stored procedures of the phone-request queue: a PC claims one waiting request and reports
// its progress; a request cancelled on the phone stays cancelled.
import { RestError, type RpcHandler } from './rest';

/** Statuses a PC may write; "queued" and "cancelled" belong to the phone. */
const PC_WRITABLE = ['running', 'confirm', 'done', 'failed'];

function text(args: Record<string, unknown>, name: string, required: boolean): string | null {
  const v = args[name];
  if (v === undefined || v === null) {
    if (!required) return null;
    throw new RestError(400, '22023', `argument ${name} is required`);
  }
  if (typeof v !== 'string') throw new RestError(400, '22023', `argument ${name} must be text`);
  return v;
}

export const pcTaskClaim: RpcHandler = (args, { db, user, engine }) => {
  const device = text(args, 'p_device', true)!;
  if (device.trim() === '') throw new RestError(400, '22023', 'argument p_device is empty');
  const next = db
    .prepare(
      `SELECT rowid AS __rowid FROM pc_tasks
       WHERE user_id = ? AND status = 'queued' AND (device_id IS NULL OR device_id = ?)
       ORDER BY created_at, rowid LIMIT 1`,
    )
    .get(user.id, device) as { __rowid: number } | undefined;
  if (!next) return [];
  const now = engine.nowIso();
  const row = engine.updateByRowid(
    engine.table('pc_tasks'),
    next.__rowid,
    engine.serverValues('pc_tasks', {
      status: 'running',
      device_id: device,
      claimed_at: now,
      updated_at: now,
      answer: null,
    }),
  );
  return [engine.decode('pc_tasks', row)];
};

export const pcTaskUpdate: RpcHandler = (args, { db, user, engine }) => {
  const id = text(args, 'p_id', true)!;
  const status = text(args, 'p_status', true)!;
  const note = text(args, 'p_text', false);
  if (!PC_WRITABLE.includes(status)) {
    throw new RestError(400, '22023', `invalid status "${status}"`, null, PC_WRITABLE.join(', '));
  }
  const found = db
    .prepare('SELECT rowid AS __rowid, status FROM pc_tasks WHERE id = ? AND user_id = ?')
    .get(id, user.id) as { __rowid: number; status: string } | undefined;
  if (!found) throw new RestError(404, 'P0002', 'pc task not found');
  const t = engine.table('pc_tasks');
  if (found.status === 'cancelled') {
    return engine.decode('pc_tasks', engine.updateByRowid(t, found.__rowid, {}));
  }
  const changes: Record<string, unknown> = { status, updated_at: engine.nowIso() };
  if (note !== null) changes.result = note;
  // A new question must not be answered by the reply to an earlier one.
  if (status === 'confirm') changes.answer = null;
  const row = engine.updateByRowid(t, found.__rowid, engine.serverValues('pc_tasks', changes));
  return engine.decode('pc_tasks', row);
};
