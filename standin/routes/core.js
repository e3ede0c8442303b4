// Health, capabilities, identity, the settings record and its sub-settings,
// memory, the audit log, previews and PDF inspection.
import { randomBytes } from 'node:crypto';
import { DROP, fail } from '../router.js';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function register({ router }) {
  router.get('/v1/health', async ({ state }) => {
    if (state.health.mode === 'down') return DROP;
    if (state.health.mode === 'slow') await sleep(state.health.delayMs);
    return {
      ok: true,
      version: 'standin',
      model: state.settings.model,
      default_workspace: state.defaultWorkspace,
      uptime_s: Math.round((Date.now() - state.startedAt) / 1000),
    };
  });
  router.get('/v1/capabilities', ({ state }) => ({
    mode: 'desktop',
    wallet: state.walletOffered !== false,
    auth: { kind: 'none' },
  }));
  router.get('/v1/me', () => ({
    actor: 'local',
    orgs: [],
    org_id: null,
    policies: { key_push: false },
  }));

  router.get('/v1/settings', ({ state }) => ({ ...state.settings }));
  router.post('/v1/settings/onboarded', ({ state, body }) => {
    state.settings.onboarded = body?.value !== false;
    return { ok: true, onboarded: state.settings.onboarded };
  });
  const assign =
    (keys) =>
    ({ state, body }) => {
      for (const key of keys) if (body && key in body) state.settings[key] = body[key];
      return { ok: true, ...state.settings };
    };
  router.post('/v1/settings/pdf', assign(['pdf_fallback', 'pdf_max_pages', 'pdf_max_mb']));
  router.post(
    '/v1/settings/compaction',
    assign(['compaction_threshold_pct', 'compaction_cap_tokens', 'compaction_model']),
  );
  router.post('/v1/settings/context-bar', assign(['context_bar']));
  router.post('/v1/settings/hide-reasoning', assign(['hide_reasoning_running']));
  router.post('/v1/settings/scratch-base', ({ state, body }) => {
    if (typeof body?.path !== 'string' || !body.path.startsWith('/'))
      return { ok: false, error: 'Choose an absolute folder path.' };
    state.settings.scratch_base = body.path;
    return { ok: true };
  });

  router.get('/v1/memory', ({ state }) => ({ memory: state.memory }));
  router.delete('/v1/memory', ({ state }) => {
    state.memory = [];
    return { ok: true };
  });
  router.get('/v1/memory/settings', ({ state }) => ({ ...state.memorySettings }));
  router.put('/v1/memory/settings', ({ state, body }) => {
    Object.assign(state.memorySettings, body ?? {});
    return { ...state.memorySettings };
  });
  router.patch('/v1/memory/:id', ({ state, params, body }) => {
    const entry = state.memory.find((m) => String(m.id) === params.id);
    if (!entry) return fail(404, 'No such memory.');
    entry.content = String(body?.content ?? '');
    return { ok: true };
  });
  router.delete('/v1/memory/:id', ({ state, params }) => {
    const before = state.memory.length;
    state.memory = state.memory.filter((m) => String(m.id) !== params.id);
    return before === state.memory.length ? fail(404, 'No such memory.') : { ok: true };
  });

  router.get('/v1/messaging/dm-route', ({ state }) =>
    state.dmSession ? { dm_session: state.dmSession } : {},
  );
  router.post('/v1/messaging/dm-route', ({ state, body }) => {
    state.dmSession = body?.session_id || null;
    return { ok: true };
  });

  router.get('/v1/audit', ({ state, query }) => {
    let events = state.audit;
    for (const key of ['session_id', 'connector', 'tool']) {
      const value = query.get(key);
      if (value) events = events.filter((e) => e[key] === value);
    }
    const limit = Number(query.get('limit') || 0);
    return { events: limit > 0 ? events.slice(-limit) : events };
  });

  router.post('/v1/attachments/inspect-pdf', ({ body }) => {
    const url = String(body?.data_url ?? '');
    const comma = url.indexOf(',');
    if (!url.startsWith('data:application/pdf') || comma < 0)
      return { ok: false, error: 'Not a PDF.' };
    let text;
    try {
      text = (
        url.slice(0, comma).endsWith(';base64')
          ? Buffer.from(url.slice(comma + 1), 'base64')
          : Buffer.from(decodeURIComponent(url.slice(comma + 1)), 'latin1')
      ).toString('latin1');
    } catch {
      return { ok: false, error: 'This file is not a readable PDF.' };
    }
    if (!text.startsWith('%PDF-')) return { ok: false, error: 'This file is not a readable PDF.' };
    // Counts the page objects, as a quick stand-in for a real parser.
    const pages = (text.match(/\/Type\s*\/Page(?![a-zA-Z])/g) ?? []).length;
    return { ok: true, pages };
  });

  router.post('/v1/tavrel/previews', ({ state, body }) => {
    if (typeof body?.html !== 'string') return fail(400, 'html is required');
    const id = randomBytes(32).toString('base64url').slice(0, 43);
    state.previews = state.previews ?? new Map();
    state.previews.set(id, body.html);
    return { path: `/_dazaze_preview/${id}` };
  });
}
