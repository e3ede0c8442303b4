// Routines (scheduled automations) and their runs.
import { fail } from '../router.js';
import { nextId } from '../state.js';
import { broadcastEvent } from './turns.js';

function view(task) {
  const { runs, ...rest } = task;
  return rest;
}

export function register({ router }) {
  router.get('/v1/automations', ({ state }) => ({
    ok: true,
    tasks: [...state.automations.values()].map(view),
  }));
  router.post('/v1/automations', ({ state, body }) => {
    const title = typeof body?.title === 'string' ? body.title.trim() : '';
    if (!title) return { ok: false, error: 'Give the routine a title.' };
    const task = {
      id: nextId(state, 'task-'),
      title,
      instructions: String(body.instructions ?? ''),
      cron: String(body.cron ?? '0 9 * * *'),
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
    for (const key of ['title', 'instructions', 'cron', 'enabled'])
      if (body && key in body) t[key] = body[key];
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
      data: { task_title: t.title, session_id: sessionId, workspace: t.workspace, agent: t.agent },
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
