// Routines (scheduled automations) and their runs.
import { fail } from '../router.js';
import { nextId } from '../state.js';
import { broadcastEvent } from './turns.js';

// A five-field cron text: minute, hour, day of month, month and day of week,
// each made of digits, "*", ",", "-" and "/". Anything else is refused, so a
// schedule typed wrong never reaches the list.
const cronField = /^[0-9*,/-]+$/;
export function readCron(value) {
  if (typeof value !== 'string') return null;
  const fields = value.trim().split(/\s+/);
  if (fields.length !== 5 || !fields.every((f) => cronField.test(f))) return null;
  return fields.join(' ');
}

const dayNames = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const restricted = /^(\d{1,2}) (\d{1,2}) \* \* (\*|1-5|0,6|6,0|[0-6])$/;

// The schedule as a sentence and its next run, for the restricted form the
// page writes; other schedules are shown as their cron text.
function describe(cron) {
  const m = restricted.exec(cron);
  if (!m || Number(m[1]) > 59 || Number(m[2]) > 23) return { text: cron, next: 0 };
  const [minute, hour, day] = [Number(m[1]), Number(m[2]), m[3]];
  const at = `${String(hour).padStart(2, '0')}:${String(minute).padStart(2, '0')}`;
  const days =
    day === '*'
      ? [0, 1, 2, 3, 4, 5, 6]
      : day === '1-5'
        ? [1, 2, 3, 4, 5]
        : day.includes(',')
          ? [0, 6]
          : [Number(day)];
  const text =
    day === '*'
      ? `Every day at ${at}`
      : day === '1-5'
        ? `Weekdays at ${at}`
        : day.includes(',')
          ? `Weekends at ${at}`
          : `Every ${dayNames[Number(day)]} at ${at}`;
  const next = new Date();
  next.setSeconds(0, 0);
  for (let i = 0; i < 8 * 24 * 60; i++) {
    next.setMinutes(next.getMinutes() + 1);
    if (next.getMinutes() === minute && next.getHours() === hour && days.includes(next.getDay()))
      return { text, next: Math.round(next.getTime() / 1000) };
  }
  return { text, next: 0 };
}

function view(task) {
  const { runs, cron, ...rest } = task;
  const { text, next } = describe(cron);
  const last = runs[runs.length - 1];
  return {
    ...rest,
    schedule: text,
    schedule_raw: { cron },
    next_run: task.enabled ? next : 0,
    run_count: runs.length,
    last_status: last ? last.status : '',
  };
}

export function register({ router }) {
  router.get('/v1/automations', ({ state }) => ({
    ok: true,
    tasks: [...state.automations.values()].map(view),
  }));
  router.post('/v1/automations', ({ state, body }) => {
    const title = typeof body?.title === 'string' ? body.title.trim() : '';
    if (!title) return { ok: false, error: 'Give the routine a title.' };
    const cron = body.cron === undefined ? '0 9 * * *' : readCron(body.cron);
    if (!cron) return { ok: false, error: 'The schedule is not a valid cron text.' };
    const task = {
      id: nextId(state, 'task-'),
      title,
      instructions: String(body.instructions ?? ''),
      cron,
      enabled: true,
      workspace: body.workspace ?? '',
      agent: body.agent ?? 'trelvin',
      always_allowed: [],
      seen_runs_at: 0,
      runs: [],
    };
    state.automations.set(task.id, task);
    return { ok: true, task: view(task) };
  });
  const task = (state, id) => state.automations.get(id);
  router.get('/v1/automations/:id', ({ state, params }) => {
    const t = task(state, params.id);
    return t ? { ok: true, task: view(t), runs: t.runs } : fail(404, 'No such routine.');
  });
  router.patch('/v1/automations/:id', ({ state, params, body }) => {
    const t = task(state, params.id);
    if (!t) return fail(404, 'No such routine.');
    let cron = t.cron;
    if (body && 'cron' in body) {
      cron = readCron(body.cron);
      if (!cron) return { ok: false, error: 'The schedule is not a valid cron text.' };
    }
    if (body && 'title' in body) {
      if (typeof body.title !== 'string' || !body.title.trim())
        return { ok: false, error: 'Give the routine a title.' };
      t.title = body.title.trim();
    }
    if (body && typeof body.instructions === 'string') t.instructions = body.instructions;
    if (body && typeof body.enabled === 'boolean') t.enabled = body.enabled;
    t.cron = cron;
    if (body?.revoke) t.always_allowed = t.always_allowed.filter((a) => a.entry !== body.revoke);
    return { ok: true };
  });
  router.delete('/v1/automations/:id', ({ state, params }) =>
    state.automations.delete(params.id) ? { ok: true } : fail(404, 'No such routine.'),
  );
  router.post('/v1/automations/:id/seen', ({ state, params }) => {
    const t = task(state, params.id);
    if (!t) return fail(404, 'No such routine.');
    t.seen_runs_at = Math.round(Date.now() / 1000);
    return { ok: true };
  });
  router.post('/v1/automations/:id/run', ({ state, params }) => {
    const t = task(state, params.id);
    if (!t) return { ok: false, error: 'No such routine.' };
    const runId = nextId(state, 'run-');
    const sessionId = `__run__${t.id}-${runId}`;
    t.runs.push({
      run_id: runId,
      session_id: sessionId,
      started_at: Math.round(Date.now() / 1000),
      status: 'running',
      trigger: 'manual',
      artifacts: [],
    });
    broadcastEvent(state, {
      type: 'automation_run_started',
      data: {
        task_title: t.title,
        session_id: sessionId,
        workspace: t.workspace,
        agent: t.agent,
      },
    });
    return {
      ok: true,
      run_id: runId,
      session_id: sessionId,
      workspace: t.workspace,
      agent: t.agent,
      prompt: t.instructions || t.title,
    };
  });
  router.post('/v1/automations/:id/runs/:run/finalize', ({ state, params }) => {
    const run = task(state, params.id)?.runs.find((r) => r.run_id === params.run);
    if (!run) return fail(404, 'No such run.');
    run.status = 'completed';
    return { ok: true };
  });
}
