// Sessions and what belongs to one: messages, attendance, model settings,
// connections, skills, the board, the team, artifacts, folders and sites.
import { fail } from '../router.js';
import { nextId } from '../state.js';

export function sessionRecord(state, id, fields = {}) {
  let session = state.sessions.get(id);
  if (!session) {
    session = {
      session_id: id,
      title: '',
      workspace: '',
      agent: 'trelvin',
      updated_at: new Date().toISOString(),
      pinned: false,
      archived: false,
      messages: [],
      attendance: 'attended',
      roots: [],
      sites: [],
      connections: {},
      artifacts: [],
      board: { space: `space-${id}`, items: [] },
    };
    state.sessions.set(id, session);
  }
  for (const [k, v] of Object.entries(fields)) if (v !== undefined) session[k] = v;
  return session;
}

// Adds an event by the user to a board item's timeline.
function boardEvent(item, fields) {
  const timeline = Array.isArray(item.timeline) ? item.timeline : [];
  const seq = timeline.reduce((top, e) => Math.max(top, Number(e.seq) || 0), 0) + 1;
  item.timeline = [...timeline, { seq, actor: 'you', ts: new Date().toISOString(), ...fields }];
}

// The session as the list shows it, without its message history.
export function listed(session) {
  const { messages, roots, sites, connections, artifacts, board, ...rest } = session;
  return rest;
}

// The folders of a session: its main workspace first, then the added ones.
function rootsOf(session) {
  const primary = session?.workspace
    ? [{ path: session.workspace, label: 'Workspace', writable: true, exists: true, primary: true }]
    : [];
  return [...primary, ...(session?.roots ?? [])];
}

// The sandbox state of a session as the ready frame and site changes report
// it; a test seeds `sandboxed` on the session to run it in a sandbox.
export function sandboxOf(state, session) {
  return {
    state: session?.sandboxed ? 'sandboxed' : 'off',
    provider: session?.sandboxed ? 'openshell' : 'none',
    network: state.sandbox.network,
    sites: state.sandbox.sites,
    session_sites: session?.sites ?? [],
    folders: [],
  };
}

function existing(state, params) {
  return state.sessions.get(params.id) ?? null;
}

export function register({ router }) {
  router.get('/v1/sessions', ({ state, query }) => {
    const workspace = query.get('workspace');
    const sessions = [...state.sessions.values()]
      // A session the page has only opened a socket for, or set a flag on,
      // is not listed until something was said in it.
      .filter((s) => s.title || s.messages.length)
      .filter((s) => !workspace || s.workspace === workspace)
      .sort((a, b) => String(b.updated_at).localeCompare(String(a.updated_at)))
      .map(listed);
    return { sessions };
  });
  router.get('/v1/sessions/:id/messages', ({ state, params }) => ({
    messages: existing(state, params)?.messages ?? [],
  }));
  router.patch('/v1/sessions/:id', ({ state, params, body }) => {
    const session = existing(state, params);
    if (!session) return fail(404, 'No such session.');
    for (const key of ['title', 'pinned', 'archived'])
      if (body && key in body) session[key] = body[key];
    return { ok: true, session: listed(session) };
  });
  router.delete('/v1/sessions/:id', ({ state, params }) => {
    if (!state.sessions.delete(params.id)) return fail(404, 'No such session.');
    state.inbox = state.inbox.filter((item) => item.session_id !== params.id);
    return { ok: true };
  });

  router.get('/v1/sessions/:id/unattended', ({ state, params }) => {
    const attendance = existing(state, params)?.attendance ?? 'attended';
    return { attendance, unattended: attendance !== 'attended' };
  });
  router.post('/v1/sessions/:id/unattended', ({ state, params, body }) => {
    const session = sessionRecord(state, params.id);
    if (body && typeof body.attendance === 'string') {
      if (!['attended', 'inbox', 'auto'].includes(body.attendance))
        return fail(400, 'Unknown attendance.');
      session.attendance = body.attendance;
    } else if (body && typeof body.unattended === 'boolean') {
      session.attendance = body.unattended ? 'inbox' : 'attended';
    }
    return { ok: true, attendance: session.attendance };
  });

  router.get('/v1/sessions/:id/model-settings', ({ state, params, query }) => {
    const saved = state.modelSettings?.[params.id] ?? {};
    const model = query.get('model') || state.settings.model;
    // Tests may give a model its own controls (null for none) in
    // `state.modelControls`; the others offer both settings.
    const own = state.modelControls?.[model];
    return {
      model,
      controls:
        own !== undefined
          ? own
          : {
              thinking: { support: 'supported', default: false },
              reasoning: {
                support: 'supported',
                levels: ['low', 'medium', 'high'],
                default: 'medium',
              },
            },
      thinking: saved.thinking ?? null,
      reasoning_effort: saved.reasoning_effort ?? null,
    };
  });
  router.post('/v1/sessions/:id/model-settings', ({ state, params, body }) => {
    state.modelSettings = state.modelSettings ?? {};
    const saved = (state.modelSettings[params.id] = {
      ...state.modelSettings[params.id],
      ...(body ?? {}),
    });
    return {
      ok: true,
      thinking: saved.thinking ?? null,
      reasoning_effort: saved.reasoning_effort ?? null,
    };
  });

  // The session's sources: every connected app, on unless the session
  // switched it off, and the apps a test marked as recommended for it.
  router.get('/v1/sessions/:id/connections', ({ state, params }) => {
    const session = existing(state, params);
    const toggles = session?.connections ?? {};
    return {
      connected: state.connectors
        .filter((c) => c.connected || c.name in toggles)
        .map((c) => ({
          connector: c.name,
          enabled: toggles[c.name] ?? true,
          ...(c.detail ? { detail: c.detail } : {}),
        })),
      recommended: session?.recommended ?? [],
    };
  });
  router.post('/v1/sessions/:id/connections', ({ state, params, body }) => {
    const session = sessionRecord(state, params.id);
    if (body?.clear) delete session.connections[body.connector];
    else session.connections[String(body?.connector)] = body?.enabled === true;
    return { ok: true };
  });
  router.get('/v1/sessions/:id/skills', ({ state }) => ({ skills: state.skills }));
  router.get('/v1/sessions/:id/project-menu', ({ state, params, query }) => {
    const kind = query.get('kind');
    if (kind !== 'memory' && kind !== 'board') return fail(400, 'kind must be memory or board');
    const session = existing(state, params);
    const bound = session?.bindings?.[kind] ?? null;
    // The project the server derives from the session's folder.
    const derived = session?.workspace
      ? { kind: 'folder', label: session.workspace, full: session.workspace }
      : null;
    return { named: state.projects?.[kind] ?? [], bound, derived };
  });
  router.put('/v1/sessions/:id/bindings', ({ state, params, body }) => {
    const session = sessionRecord(state, params.id);
    session.bindings = { ...session.bindings, [String(body?.kind)]: body?.name ?? null };
    return { ok: true };
  });
  router.post('/v1/sessions/:id/project-name', ({ state, body }) => {
    const name = typeof body?.name === 'string' ? body.name.trim() : '';
    if (!name) return { ok: false, error: 'Enter a name.' };
    state.projects = state.projects ?? {};
    const list = (state.projects[String(body.kind)] = state.projects[String(body.kind)] ?? []);
    if (!list.some((p) => p.name === name)) list.push({ name });
    return { ok: true };
  });

  // Board.
  router.get(
    '/v1/sessions/:id/board',
    ({ state, params }) => existing(state, params)?.board ?? { space: '', items: [] },
  );
  router.get('/v1/sessions/:id/board/item', ({ state, params, query }) => {
    // Item ids are numbers on a real board; seeded ones may be texts.
    const item = existing(state, params)?.board.items.find(
      (i) => String(i.id) === query.get('id'),
    );
    return item ?? fail(404, 'No such item.');
  });
  // A seeded board's `attachments` maps a name to {`type`, `data_b64`}: the
  // bytes are served under the media type given, as a server might label them.
  router.get('/v1/sessions/:id/board/attachment', ({ state, params, query }) => {
    const file = existing(state, params)?.board.attachments?.[query.get('name') ?? ''];
    if (typeof file?.data_b64 !== 'string') return fail(404, 'No such attachment.');
    return {
      raw: Buffer.from(file.data_b64, 'base64'),
      headers: { 'Content-Type': String(file.type ?? 'application/octet-stream') },
    };
  });
  router.post('/v1/sessions/:id/board/comment', ({ state, params, body }) => {
    const item = existing(state, params)?.board.items.find((i) => String(i.id) === String(body?.item));
    if (!item) return { ok: false, error: 'No such item.' };
    item.comments = [
      ...(item.comments ?? []),
      { body: String(body.body ?? ''), at: Date.now() / 1000 },
    ];
    boardEvent(item, { kind: 'comment', body: String(body.body ?? '') });
    return { ok: true };
  });
  router.post('/v1/sessions/:id/board/transition', ({ state, params, body }) => {
    const item = existing(state, params)?.board.items.find((i) => String(i.id) === String(body?.item));
    if (!item) return { ok: false, error: 'No such item.' };
    item.state = String(body.to);
    boardEvent(item, { kind: 'moved', to: item.state, body: String(body.comment ?? '') });
    return { ok: true };
  });

  // Teams: the stand-in runs no teams, so a summary exists only for a team
  // seeded through the control surface.
  router.get('/v1/teams/journal', ({ state }) => ({ cases: state.teamJournal ?? [] }));
  router.get(
    '/v1/teams/:team/summary',
    ({ state, params }) => state.teams?.[params.team] ?? fail(404, 'No such team.'),
  );
  // The team chat log: its members are the lead and the workers of a seeded
  // summary; a message from the page posts as the user.
  router.get('/v1/teams/:team/chat', ({ state, params }) => {
    const workers = state.teams?.[params.team]?.workers ?? [];
    return {
      members: [{ name: 'lead' }, ...workers.map((w) => ({ name: String(w.actor ?? '') }))],
      messages: state.teamChat?.[params.team] ?? [],
    };
  });
  router.post('/v1/teams/:team/chat', ({ state, params, body }) => {
    const text = typeof body?.text === 'string' ? body.text.trim() : '';
    if (!text) return fail(400, 'A chat message needs text.');
    state.teamChat = state.teamChat ?? {};
    const list = (state.teamChat[params.team] = state.teamChat[params.team] ?? []);
    list.push({
      seq: list.length + 1,
      author: 'you',
      author_role: 'user',
      text,
      ts: new Date().toISOString(),
    });
    return { ok: true };
  });

  // Artifacts.
  router.get('/v1/sessions/:id/artifacts', ({ state, params }) => ({
    artifacts: existing(state, params)?.artifacts ?? [],
  }));
  router.get('/v1/sessions/:id/artifacts/read', ({ state, params, query }) => {
    const artifact = existing(state, params)?.artifacts.find((a) => a.path === query.get('path'));
    if (!artifact) return { error: 'No such file.' };
    // A seeded file may carry what the server reads for it: its own kind
    // ("pdf", "sheet", "folder", "dazaze", ...), a data address, the entries
    // of a folder or a read error. Fields it lacks are left out.
    const answer = { kind: artifact.kind ?? 'text' };
    if (typeof artifact.read_error === 'string') answer.error = artifact.read_error;
    if (typeof artifact.data_url === 'string') answer.data_url = artifact.data_url;
    if (Array.isArray(artifact.entries)) answer.entries = artifact.entries;
    if (typeof artifact.content === 'string') answer.content = artifact.content;
    else if (!answer.data_url && !answer.entries) answer.content = '';
    return answer;
  });
  router.post('/v1/sessions/:id/artifacts/reveal', ({ state, params, body }) => {
    const artifact = existing(state, params)?.artifacts.find((a) => a.path === body?.path);
    return artifact ? { ok: true } : { ok: false, error: 'No such file.' };
  });

  // Folders and sites of the session. Every change answers the new list
  // (or the new sandbox state); the main folder stays read-write and cannot
  // be removed.
  router.get('/v1/sessions/:id/roots', ({ state, params }) => ({
    roots: rootsOf(existing(state, params)),
  }));
  router.post('/v1/sessions/:id/roots', ({ state, params, body }) => {
    const session = sessionRecord(state, params.id);
    const folder = typeof body?.path === 'string' ? body.path.trim() : '';
    if (!folder.startsWith('/')) return { ok: false, error: 'Give the full path of a folder.' };
    if (folder === session.workspace)
      return { ok: false, error: 'The main workspace is always read-write.' };
    session.roots = [
      ...session.roots.filter((r) => r.path !== folder),
      {
        path: folder,
        label: folder.split('/').filter(Boolean).pop() ?? folder,
        writable: body.writable === true,
        exists: true,
        primary: false,
      },
    ];
    return { ok: true, roots: rootsOf(session) };
  });
  router.delete('/v1/sessions/:id/roots', ({ state, params, query }) => {
    const session = sessionRecord(state, params.id);
    if (query.get('path') === session.workspace)
      return { ok: false, error: 'The main workspace cannot be removed.' };
    session.roots = session.roots.filter((r) => r.path !== query.get('path'));
    return { ok: true, roots: rootsOf(session) };
  });
  router.post('/v1/sessions/:id/sites', ({ state, params, body }) => {
    const session = sessionRecord(state, params.id);
    const host = typeof body?.host === 'string' ? body.host.trim().toLowerCase() : '';
    if (!host) return { ok: false, error: 'host is required' };
    if (!/^[a-z0-9.-]+(:[0-9]{1,5})?$/.test(host))
      return { ok: false, error: `${host} is not a host name.` };
    if (!session.sites.includes(host)) session.sites.push(host);
    return { ok: true, sandbox: sandboxOf(state, session) };
  });
  router.delete('/v1/sessions/:id/sites', ({ state, params, query }) => {
    const session = sessionRecord(state, params.id);
    session.sites = session.sites.filter((h) => h !== query.get('host'));
    return { ok: true, sandbox: sandboxOf(state, session) };
  });
}
