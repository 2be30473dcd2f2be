// The business manager of the stand-in: questions answered by the configured AI server (or,
// without one, by an offline answer built from the owner's real numbers that says it is
// offline), and the reports it files on the stand-in's clock: the daily brief at 07:30 and
// the weekly plan on Saturday at 09:00, Bangladesh time.
import { randomUUID } from 'node:crypto';
import type Database from 'better-sqlite3';
import { forwardChat, type UpstreamConfig } from '../chat/gateway';
import type { DevContext } from '../plugin';

export const MANAGER_OFFLINE_INTRO =
  'আমি অফলাইন ম্যানেজার (আসল AI সার্ভার যুক্ত নেই), তাই গবেষণা করতে পারি না।';

const DHAKA_OFFSET_MS = 6 * 3600_000;
const DAY_MS = 24 * 3600_000;
const BRIEF_AT_MIN = 7 * 60 + 30;
const PLAN_AT_MIN = 9 * 60;
const SATURDAY = 6;
const HOT_SCORE = 70;
/** Finished runs are kept this long for late polls, then forgotten. */
const RUN_KEEP_MS = 15 * 60_000;
const MAX_RUNS = 2000;
/** Questions one account may have running at once; each holds a link to the AI server. */
export const MAX_RUNNING_PER_ACCOUNT = 3;

export interface Counts {
  newLeads: number;
  hotLeads: number;
  contacted: number;
  won: number;
  unreadReports: number;
  waitingApprovals: number;
  automations: number;
  openPhoneTasks: number;
}

/** The owner's own numbers, read from the stored rows. */
export function ownerCounts(db: Database.Database, userId: string): Counts {
  const one = (sql: string, ...args: unknown[]): number =>
    (db.prepare(sql).get(userId, ...args) as { n: number }).n;
  const inbox = 'SELECT count(*) AS n FROM owner_inbox WHERE user_id = ? AND ';
  return {
    newLeads: one(inbox + "kind = 'lead' AND status = 'new'"),
    hotLeads: one(inbox + "kind = 'lead' AND status = 'new' AND score >= ?", HOT_SCORE),
    contacted: one(inbox + "kind = 'lead' AND status = 'contacted'"),
    won: one(inbox + "kind = 'lead' AND status = 'won'"),
    unreadReports: one(inbox + "kind = 'report' AND status <> 'done'"),
    waitingApprovals: one(inbox + "kind = 'approval' AND status = 'new'"),
    automations: one('SELECT count(*) AS n FROM automations WHERE user_id = ? AND enabled = 1'),
    openPhoneTasks: one(
      "SELECT count(*) AS n FROM pc_tasks WHERE user_id = ? AND status IN ('queued', 'running', 'confirm')",
    ),
  };
}

export function countsText(c: Counts): string {
  return [
    `- নতুন লিড: ${c.newLeads} (গরম ${c.hotLeads})`,
    `- যোগাযোগ করা লিড: ${c.contacted}`,
    `- ক্লায়েন্ট হয়েছে: ${c.won}`,
    `- না-পড়া রিপোর্ট: ${c.unreadReports}`,
    `- অনুমোদনের অপেক্ষায়: ${c.waitingApprovals}`,
    `- চালু অটোমেশন: ${c.automations}`,
    `- ফোন থেকে আসা খোলা কাজ: ${c.openPhoneTasks}`,
  ].join('\n');
}

/** The most pressing step for these numbers. */
function nextStep(c: Counts): string {
  if (c.hotLeads > 0) return `গরম ${c.hotLeads}টা নতুন লিডকে আজই ফোন করুন।`;
  if (c.newLeads > 0) return `নতুন ${c.newLeads}টা লিড দেখে যোগাযোগ করুন।`;
  if (c.waitingApprovals > 0) return `অনুমোদনের অপেক্ষায় থাকা ${c.waitingApprovals}টা কনটেন্ট দেখুন।`;
  if (c.contacted > 0) return `যোগাযোগ করা ${c.contacted}টা লিডের খোঁজ নিন।`;
  return 'নতুন লিড আনতে n8n-এর লিড workflow চালু আছে কি না দেখুন।';
}

const MANAGER_INSTRUCTION =
  "You are Orvo Manager, the business manager of a small business owner in Bangladesh. Answer in Bangla, briefly and concretely. Base what you say on the owner's numbers below; do not invent figures. Ask before anything that spends money or changes something.\nThe owner's numbers now:\n";

export type RunStatus = 'running' | 'completed' | 'failed';

export interface Answer {
  status: 'completed' | 'failed';
  answer: string | null;
}

/** One question's answer: from the AI server when configured, else offline from the numbers. */
export async function answerQuestion(
  db: Database.Database,
  userId: string,
  question: string,
  upstream: UpstreamConfig | null,
  log: (line: string) => void,
): Promise<Answer> {
  const counts = ownerCounts(db, userId);
  if (!upstream) {
    return {
      status: 'completed',
      answer: `${MANAGER_OFFLINE_INTRO} আপনার হিসাব থেকে যা দেখছি:\n${countsText(counts)}\n\nএখনকার কাজ: ${nextStep(counts)}`,
    };
  }
  try {
    const reply = await forwardChat(upstream, {
      model: 'orvo-fast',
      feature: 'chat',
      messages: [
        { role: 'system', content: MANAGER_INSTRUCTION + countsText(counts) },
        { role: 'user', content: question },
      ],
      tools: undefined,
      max_tokens: 1024,
    });
    const choice = (reply.choices as unknown[])[0] as
      { message?: { content?: unknown } } | undefined;
    const content = choice?.message?.content;
    return { status: 'completed', answer: typeof content === 'string' ? content : '' };
  } catch (e) {
    log(`manager: the AI server failed (${e instanceof Error ? e.message : String(e)})`);
    return { status: 'failed', answer: null };
  }
}

interface Run {
  id: string;
  user: string;
  status: RunStatus;
  answer: string | null;
  /** Settles when the run is no longer running. */
  done: Promise<void>;
  finishedAt: number | null;
}

/** The manager's runs: one per (user, request_id), polled by run id. */
export class ManagerRuns {
  private readonly runs = new Map<string, Run>();
  private readonly byRequest = new Map<string, string>();

  constructor(
    private readonly answer: (user: string, question: string) => Promise<Answer>,
    private readonly pollWaitMs: number,
  ) {}

  /**
   * The run of this request, started now unless the request was seen before; null when the
   * account already has its share of runs going.
   */
  start(user: string, requestId: string | null, question: string): Run | null {
    this.prune();
    const key = requestId === null ? null : `${user}\n${requestId}`;
    const seen = key === null ? undefined : this.byRequest.get(key);
    const existing = seen === undefined ? undefined : this.runs.get(seen);
    if (existing) return existing;
    let mine = 0;
    for (const r of this.runs.values()) if (r.user === user && r.status === 'running') mine++;
    if (mine >= MAX_RUNNING_PER_ACCOUNT) return null;
    const run: Run = {
      id: randomUUID(),
      user,
      status: 'running',
      answer: null,
      done: Promise.resolve(),
      finishedAt: null,
    };
    run.done = this.answer(user, question).then(
      (a) => this.finish(run, a),
      () => this.finish(run, { status: 'failed', answer: null }),
    );
    this.runs.set(run.id, run);
    if (key !== null) this.byRequest.set(key, run.id);
    return run;
  }

  /** The caller's own run, or undefined (another account's run counts as missing). */
  get(user: string, runId: string): Run | undefined {
    const run = this.runs.get(runId);
    return run && run.user === user ? run : undefined;
  }

  /** The run's reply after waiting up to the poll time for it to finish. */
  async reply(run: Run): Promise<Record<string, unknown>> {
    if (run.status === 'running') {
      let timer: NodeJS.Timeout | undefined;
      const waited = new Promise<void>((r) => {
        timer = setTimeout(r, this.pollWaitMs);
      });
      await Promise.race([run.done, waited]);
      clearTimeout(timer);
    }
    if (run.status === 'running') return { status: 'running', run_id: run.id };
    return { status: run.status, answer: run.answer, run_id: run.id };
  }

  clear(): void {
    this.runs.clear();
    this.byRequest.clear();
  }

  private finish(run: Run, a: Answer): void {
    run.status = a.status;
    run.answer = a.answer;
    run.finishedAt = Date.now();
  }

  private prune(): void {
    const old = Date.now() - RUN_KEEP_MS;
    for (const [id, run] of this.runs) {
      if (this.runs.size <= MAX_RUNS && (run.finishedAt === null || run.finishedAt > old)) continue;
      if (run.status === 'running') continue;
      this.runs.delete(id);
    }
    for (const [key, id] of this.byRequest) if (!this.runs.has(id)) this.byRequest.delete(key);
  }
}

/** The calendar date in Bangladesh (YYYY-MM-DD) at this instant. */
export function dhakaDate(ms: number): string {
  return new Date(ms + DHAKA_OFFSET_MS).toISOString().slice(0, 10);
}

/**
 * The latest instant at or before `now` that is `minute` minutes into a Bangladesh day (only
 * on `weekday`, 0 = Sunday, when given).
 */
export function lastDue(now: number, minute: number, weekday?: number): number {
  const local = now + DHAKA_OFFSET_MS;
  let day = Math.floor(local / DAY_MS) * DAY_MS;
  for (let i = 0; i < 8; i++, day -= DAY_MS) {
    const at = day + minute * 60_000;
    if (at > local) continue;
    if (weekday !== undefined && new Date(day).getUTCDay() !== weekday) continue;
    return at - DHAKA_OFFSET_MS;
  }
  return Number.NEGATIVE_INFINITY;
}

/**
 * Files the daily brief and the weekly plan for every owner when the stand-in's clock passes
 * their times. Only a time passed while running counts (like a timed job: a stand-in started
 * at noon files the next morning's brief, not this morning's), and each report is filed once.
 */
export class ReportSchedule {
  private last: number | null = null;

  constructor(private readonly ctx: DevContext) {}

  tick(): void {
    const now = this.ctx.now();
    const last = this.last;
    this.last = now;
    if (last === null || now <= last) return;
    const brief = lastDue(now, BRIEF_AT_MIN);
    if (brief > last) this.fileAll('brief', brief);
    const plan = lastDue(now, PLAN_AT_MIN, SATURDAY);
    if (plan > last) this.fileAll('plan', plan);
  }

  reset(): void {
    this.last = null;
  }

  private fileAll(kind: 'brief' | 'plan', at: number): void {
    const owners = this.ctx.db.prepare('SELECT id FROM profiles WHERE is_owner = 1').all() as {
      id: string;
    }[];
    for (const { id } of owners) this.file(kind, id, dhakaDate(at));
  }

  private file(kind: 'brief' | 'plan', userId: string, date: string): void {
    const { db, rest } = this.ctx;
    const externalId = `${kind}-${date}`;
    const exists = db
      .prepare(
        "SELECT 1 FROM owner_inbox WHERE user_id = ? AND kind = 'report' AND source = 'manager' AND external_id = ?",
      )
      .get(userId, externalId);
    if (exists) return;
    const c = ownerCounts(db, userId);
    const step = nextStep(c);
    const text =
      kind === 'brief'
        ? `আজকের হিসাব:\n${countsText(c)}\n\nআজকের প্রথম কাজ: ${step}`
        : `এই সপ্তাহের শুরুতে অবস্থা:\n${countsText(c)}\n\nএই সপ্তাহে: ${step} খরচের কিছু করার আগে আমি আপনার অনুমতি নেব।`;
    rest.insertAs(
      'owner_inbox',
      { id: userId },
      {
        kind: 'report',
        source: 'manager',
        external_id: externalId,
        title: kind === 'brief' ? `সকালের রিপোর্ট — ${date}` : `সাপ্তাহিক পরিকল্পনা — ${date}`,
        status: 'new',
        next_step: step,
        data: { text },
      },
    );
    this.ctx.log(`manager: filed ${externalId} for an owner`);
  }
}
