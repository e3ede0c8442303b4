// Connected apps, MCP servers, personas and skills.
import { setFault } from './control.js';
import { fail } from '../router.js';

const ok = () => ({ ok: true });

// The tools every connected MCP server of the stand-in lists.
const mcpTools = [
  { name: 'search_notes', description: 'Finds notes that match a query' },
  { name: 'read_note', description: 'Reads one note' },
  { name: 'delete_note', description: 'Deletes a note' },
];

// A server as GET /v1/mcp answers it; the trust rules have their own route.
function mcpView(s) {
  const { trust: _trust, ...view } = s;
  return { ...view, transport: typeof s.config?.url === 'string' ? 'http' : 'stdio' };
}

// Most accounts are keyed by their id; mailbox and calendar accounts by
// their e-mail address.
function accountIs(a, key) {
  return a.account_id !== undefined ? a.account_id === key : a.email === key;
}

function connector(state, name) {
  return state.connectors.find((c) => c.name === name) ?? null;
}

// A persona as the server answers it: whether each recommended and default
// connector is connected comes from the connector records.
function personaView(state, p) {
  const connected = (name) => connector(state, name)?.connected === true;
  const view = { ...p };
  if (Array.isArray(p.recommends))
    view.recommends = p.recommends.map((r) => ({
      ...r,
      connected:
        r.kind === 'connector'
          ? connected(r.ref)
          : (state.mcp ?? []).some(
              (s) => s.name === r.ref && (s.status === 'connected' || s.status === 'running'),
            ),
    }));
  if (Array.isArray(p.default_connections))
    view.default_connections = p.default_connections.map((d) => ({
      ...d,
      connected: connected(d.connector),
    }));
  return view;
}

// A persona that is switched off archives its open sessions, which stay
// listed under the archived view.
function archiveSessionsOf(state, id) {
  for (const s of state.sessions.values()) if (s.agent === id) s.archived = true;
}

const plainId = (text) =>
  String(text)
    .toLowerCase()
    .replace(/\.(git|zip)$/, '')
    .replace(/[^a-z0-9_-]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 40);

// The one source of an install: a GitHub repository address, an absolute
// folder path or the Base64 of a zip bundle; the persona's id comes from the
// repository, folder or file name.
function installSource(body) {
  const given = ['git_url', 'dir', 'zip_b64'].filter((k) => body?.[k] !== undefined);
  if (given.length !== 1) return { error: 'Give exactly one source: git_url, dir or zip_b64.' };
  let id = '';
  let from = '';
  if (given[0] === 'git_url') {
    const m = /^https:\/\/github\.com\/[A-Za-z0-9_.-]+\/([A-Za-z0-9_.-]+?)(?:\.git)?\/?$/.exec(
      String(body.git_url),
    );
    if (!m) return { error: 'Not a GitHub repository address.' };
    id = plainId(m[1]);
    from = String(body.git_url);
  } else if (given[0] === 'dir') {
    const dir = String(body.dir);
    if (!dir.startsWith('/')) return { error: 'The folder must be an absolute path.' };
    id = plainId(dir.replace(/\/+$/, '').split('/').pop() ?? '');
    from = dir;
  } else {
    const bytes = Buffer.from(String(body.zip_b64), 'base64');
    if (bytes.length < 4 || bytes.readUInt32LE(0) !== 0x04034b50)
      return { error: 'Not a zip bundle.' };
    id = plainId(String(body.filename ?? ''));
    from = String(body.filename ?? 'a bundle');
  }
  if (!id) return { error: 'The bundle needs a plain name.' };
  const name = id
    .split(/[-_]/)
    .filter(Boolean)
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(' ');
  return { id, name, from };
}

const slackDirectory = [
  { id: 'U100', name: 'Ada Brook', handle: 'ada', guest: false },
  { id: 'U101', name: 'Ravi Mehta', handle: 'ravi', guest: false },
  { id: 'U102', name: 'Lena Ortiz', handle: 'lena', guest: true },
];

function allowSender(c, userId, name) {
  c.allowed_users = [...new Set([...(c.allowed_users ?? []), userId])];
  if (typeof name === 'string' && name) {
    c.allowed_user_names = { ...c.allowed_user_names, [userId]: name };
  }
  for (const r of c.recent ?? []) if (r.user_id === userId) r.authorized = true;
}

function installationsOf(c) {
  return Array.isArray(c?.installations) ? c.installations : [];
}

function installationOf(c, id) {
  if (id === undefined || id === null || id === '') return null;
  return installationsOf(c).find((inst) => String(inst.installation_id) === String(id)) ?? null;
}

export function register({ router }) {
  // The older name of `/__standin/faults`, for the connected-apps writes.
  router.post('/__standin/connector-faults', (request) => setFault(request));
  router.get('/v1/connectors', ({ state }) => ({ connectors: state.connectors }));
  router.get('/v1/connectors/slack/status', () => ({
    connected: false,
    workspaces: [],
    approval_owners: [],
  }));
  // The relay's view of GitHub: whether the cloud account is signed in, the
  // relay's state (a record may carry `relay_state` to seed another one) and
  // a token flag per installation (false where the record's installation
  // says `token_ok: false`, as after the App was uninstalled on GitHub).
  router.get('/v1/connectors/github/status', ({ state }) => {
    const c = connector(state, 'github');
    const installs = {};
    for (const inst of installationsOf(c))
      installs[String(inst.installation_id)] = { token_ok: inst.token_ok !== false };
    const relay = { state: typeof c?.relay_state === 'string' ? c.relay_state : 'live' };
    return { connected: c?.connected === true, signed_in: state.cloud.signed_in, relay, installs };
  });
  // Each list is sent whole and replaces the one held; the other is kept.
  router.patch('/v1/connectors/gmail/filters', ({ state, body }) => {
    const c = connector(state, 'gmail');
    if (!c) return { ok: true };
    const filters = { senders: [], labels: [], ...c.filters };
    for (const key of ['senders', 'labels']) {
      if (body?.[key] === undefined) continue;
      if (!Array.isArray(body[key])) return fail(400, `${key} must be a list`);
      filters[key] = body[key].filter((v) => typeof v === 'string');
    }
    c.filters = filters;
    return { ok: true };
  });
  router.patch('/v1/connectors/hubspot/hidden-fields', ({ state, body }) => {
    if (!Array.isArray(body?.hidden_fields)) return fail(400, 'hidden_fields must be a list');
    const c = connector(state, 'hubspot');
    if (c) c.hidden_fields = body.hidden_fields.filter((v) => typeof v === 'string');
    return { ok: true };
  });
  // A small sample directory, the same for every workspace, searched by
  // name or handle as the server's directory is.
  router.get('/v1/connectors/slack/workspaces/:workspace/directory', ({ query }) => {
    const q = (query.get('q') ?? '').toLowerCase();
    const members = slackDirectory.filter(
      (m) => m.name.toLowerCase().includes(q) || m.handle.includes(q),
    );
    return { ok: true, members };
  });
  router.get('/v1/connectors/slack/workspaces/:workspace/channels', () => ({ channels: [] }));
  router.post('/v1/connectors/slack/workspaces/:workspace/disconnect', ok);
  for (const service of ['slack', 'telegram']) {
    router.post(`/v1/connectors/${service}/approval-owners/add`, ({ state, body }) => {
      if (!body?.user_id) return fail(400, 'user_id is required');
      const c = connector(state, service);
      if (c) {
        c.approval_owner_ids = [...new Set([...(c.approval_owner_ids ?? []), body.user_id])];
        if (typeof body.name === 'string') {
          c.approval_owner_names = { ...c.approval_owner_names, [body.user_id]: body.name };
        }
      }
      return { ok: true };
    });
    router.post(`/v1/connectors/${service}/approval-owners/remove`, ({ state, body }) => {
      const c = connector(state, service);
      if (c)
        c.approval_owner_ids = (c.approval_owner_ids ?? []).filter((id) => id !== body?.user_id);
      return { ok: true };
    });
  }
  // Disconnecting an installation stops relaying it here: it leaves the
  // record with the mentions that waited on it.
  router.post(
    '/v1/connectors/github/installations/:installation/disconnect',
    ({ state, params }) => {
      const c = connector(state, 'github');
      if (!installationOf(c, params.installation)) return fail(404, 'No such installation.');
      const other = (id) => String(id) !== params.installation;
      c.installations = c.installations.filter((inst) => other(inst.installation_id));
      c.unauthorized = (c.unauthorized ?? []).filter((m) => other(m.team_id));
      return { ok: true };
    },
  );
  router.post('/v1/connectors/hubspot/portals/:portal/disconnect', ({ state, params }) => {
    const c = connector(state, 'hubspot');
    if (c && Array.isArray(c.portals)) {
      c.portals = c.portals.filter((p) => String(p.hub_id) !== params.portal);
    }
    return { ok: true };
  });
  router.post('/v1/connectors/hubspot/portals/:portal/default', ({ state, params }) => {
    const c = connector(state, 'hubspot');
    for (const p of c?.portals ?? []) p.default = String(p.hub_id) === params.portal;
    return { ok: true };
  });

  // A manual connect checks the required fields as the real server does;
  // the values themselves are secrets and never land in the record.
  router.post('/v1/connectors/:name/connect', ({ state, params, body }) => {
    const c = connector(state, params.name);
    if (!c) return { ok: false, error: `Unknown app ${params.name}.` };
    const values = body?.fields && typeof body.fields === 'object' ? body.fields : {};
    for (const field of Array.isArray(c.fields) ? c.fields : []) {
      const value = values[field.key];
      if (field.required && (typeof value !== 'string' || !value.trim())) {
        return { ok: false, error: `${field.label ?? field.key} is required.` };
      }
    }
    c.connected = true;
    return { ok: true };
  });
  router.post('/v1/connectors/:name/disconnect', ({ state, params }) => {
    const c = connector(state, params.name);
    if (!c) return { ok: false, error: `Unknown app ${params.name}.` };
    c.connected = false;
    return { ok: true };
  });
  // A sign-in for a remote computer lands on that machine at once, as if
  // the user had finished it in the browser.
  router.post('/v1/connectors/:name/connect-managed', ({ state, params, body }) => {
    if (!state.cloud.signed_in)
      return { ok: false, signed_in: false, error: 'Sign in to your account first.' };
    if (typeof body?.machine_id === 'string' && body.machine_id) {
      const target = [...state.machines, ...state.cloudMachines.machines].find(
        (m) => m.id === body.machine_id || `cloud:${m.id}` === body.machine_id,
      );
      const c = target && connector(target.state, params.name);
      if (!c) return { ok: false, error: `No app ${params.name} on that machine.` };
      c.connected = true;
      return { ok: true };
    }
    return { ok: true, authorize_url: 'https://accounts.invalid/authorize' };
  });
  // An app with a hosted sign-in connects at once, as if the browser flow
  // had finished.
  router.post('/v1/connectors/:name/mcp-connect', ({ state, params }) => {
    const c = connector(state, params.name);
    if (!c?.mcp) return { ok: false, error: 'The stand-in has no MCP connection for this app.' };
    c.connected = true;
    return { ok: true };
  });
  // `enabled` is one switch for every tool or a map from tool name to state.
  router.patch('/v1/connectors/:name/tools', ({ state, params, body }) => {
    const c = connector(state, params.name);
    if (!c) return fail(404, 'Unknown app.');
    const enabled = body?.enabled;
    if (enabled && typeof enabled === 'object') {
      for (const tool of Array.isArray(c.tools) ? c.tools : []) {
        if (typeof enabled[tool.name] === 'boolean') tool.enabled = enabled[tool.name];
      }
    } else {
      c.tools_enabled = enabled !== false;
    }
    return { ok: true };
  });
  // Hand-off of a connection to another machine. What a connection can do
  // is seeded on its record as `handoff` (the answer of the hand-off check:
  // `ok`, `portable`, `profiles`, `needs_delegation`, `reason`); without one
  // it cannot be copied.
  router.get(
    '/v1/connectors/:name/handoff-info',
    ({ state, params }) => connector(state, params.name)?.handoff ?? { ok: true, portable: false },
  );
  router.post('/v1/connectors/:name/delegate', ({ state, params, body }) => {
    const c = connector(state, params.name);
    if (c?.handoff?.needs_delegation !== true) return { ok: false, error: 'Nothing to delegate.' };
    if (typeof body?.seal_pubkey !== 'string' || !body.seal_pubkey)
      return { ok: false, error: 'seal_pubkey is required' };
    c.delegations = [...(c.delegations ?? []), { machine_id: body.machine_id ?? '' }];
    return { ok: true };
  });
  // A holder seals its copy to the target's key; it needs the cloud's grant
  // and a connection to hand off.
  router.post('/v1/connectors/:name/handoff-sealed', ({ state, params, body }) => {
    if (!body?.seal_pubkey) return { ok: false, error: 'seal_pubkey is required' };
    if (typeof body.grant?.machine_credential !== 'string' || !body.grant.machine_credential)
      return { ok: false, error: 'a grant is required' };
    const c = connector(state, params.name);
    if (!c?.connected) return { ok: false, error: `${params.name} is not connected here.` };
    const profiles = Array.isArray(c.handoff?.profiles) ? c.handoff.profiles : [params.name];
    const sealed = Buffer.from(JSON.stringify({ connector: params.name, to: body.seal_pubkey }));
    return { ok: true, sealed_b64: sealed.toString('base64'), profiles };
  });
  router.post('/v1/connectors/:name/forget-local', ({ state, params }) => {
    const c = connector(state, params.name);
    if (c) c.connected = false;
    return { ok: true };
  });
  router.post('/v1/connectors/:name/allow', ({ state, params, body }) => {
    if (!body?.user_id) return fail(400, 'user_id is required');
    const c = connector(state, params.name);
    if (c) allowSender(c, body.user_id, body.name);
    return { ok: true };
  });
  // A GitHub login is allowed on one installation, named by `team_id`.
  router.post('/v1/connectors/:name/disallow', ({ state, params, body }) => {
    const c = connector(state, params.name);
    const holder = (params.name === 'github' && installationOf(c, body?.team_id)) || c;
    if (holder)
      holder.allowed_users = (holder.allowed_users ?? []).filter((id) => id !== body?.user_id);
    return { ok: true };
  });
  router.post('/v1/connectors/:name/unauthorized/:id', ({ state, params, body }) => {
    if (typeof body?.action !== 'string') return fail(400, 'action is required');
    const c = connector(state, params.name);
    const parked = (c?.unauthorized ?? []).find((m) => String(m.id) === params.id);
    if (!c || !parked) return { ok: false, error: 'No such message.' };
    c.unauthorized = c.unauthorized.filter((m) => m !== parked);
    if (body.action === 'dismiss') return { ok: true };
    // A GitHub mention allows its sender's login on the installation it
    // came through; other apps keep one list for the whole connection.
    const inst = params.name === 'github' ? installationOf(c, parked.team_id) : null;
    if (inst) {
      const login = parked.user_name || parked.user_id;
      inst.allowed_users = [...new Set([...(inst.allowed_users ?? []), login])];
    } else {
      allowSender(c, parked.user_id, parked.user_name);
    }
    return { ok: true };
  });
  router.post('/v1/connectors/:name/accounts/:account/disconnect', ({ state, params }) => {
    const c = connector(state, params.name);
    if (c && Array.isArray(c.accounts)) {
      c.accounts = c.accounts.filter((a) => !accountIs(a, params.account));
    }
    return { ok: true };
  });
  router.post('/v1/connectors/:name/accounts/:account/default', ({ state, params }) => {
    const c = connector(state, params.name);
    for (const a of c?.accounts ?? []) a.default = accountIs(a, params.account);
    return { ok: true };
  });

  // MCP servers. The stand-in runs nothing: a connect marks the server
  // connected with a fixed tool list, as a real test would report it.
  router.get('/v1/mcp', ({ state }) => ({ servers: state.mcp.map(mcpView) }));
  router.post('/v1/mcp/config/reveal', ok);
  router.post('/v1/mcp', ({ state, body }) => {
    const name = typeof body?.name === 'string' ? body.name.trim() : '';
    if (!name) return { ok: false, error: 'Give the server a name.' };
    if (state.mcp.some((s) => s.name === name))
      return { ok: false, error: 'A server of that name exists.' };
    const config = body?.config;
    if (typeof config !== 'object' || config === null || Array.isArray(config))
      return { ok: false, error: 'The config must be an object.' };
    state.mcp.push({
      name,
      config: { ...config },
      enabled: config.enabled !== false,
      auth: config.auth === 'oauth' ? 'oauth' : undefined,
      status: 'stopped',
      trust: [],
    });
    return { ok: true };
  });
  const server = (state, name) => state.mcp.find((s) => s.name === name);
  router.patch('/v1/mcp/:name', ({ state, params, body }) => {
    const s = server(state, params.name);
    if (!s) return fail(404, 'No such server.');
    if (typeof body?.enabled === 'boolean') s.enabled = body.enabled;
    if (body?.auth === 'oauth') s.auth = 'oauth';
    for (const key of ['include_tools', 'exclude_tools']) {
      if (Array.isArray(body?.[key]))
        s.config[key] = body[key].filter((n) => typeof n === 'string');
    }
    return { ok: true };
  });
  router.delete('/v1/mcp/:name', ({ state, params }) => {
    const before = state.mcp.length;
    state.mcp = state.mcp.filter((s) => s.name !== params.name);
    return before === state.mcp.length ? fail(404, 'No such server.') : { ok: true };
  });
  router.get('/v1/mcp/:name/tools', ({ state, params }) => {
    const s = server(state, params.name);
    if (!s) return fail(404, 'No such server.');
    return s.status === 'connected'
      ? { ok: true, tools: mcpTools }
      : { ok: false, error: 'The server is not connected.' };
  });
  router.get('/v1/mcp/:name/trust', ({ state, params }) => {
    const s = server(state, params.name);
    if (!s) return fail(404, 'No such server.');
    return { ok: true, tools: s.trust, legacy_dont_ask: s.config.requires_approval === false };
  });
  router.delete('/v1/mcp/:name/trust/:tool', ({ state, params }) => {
    const s = server(state, params.name);
    if (!s) return fail(404, 'No such server.');
    s.trust = s.trust.filter((t) => t !== params.tool);
    return { ok: true };
  });
  router.post('/v1/mcp/:name/trust/convert', ({ state, params }) => {
    const s = server(state, params.name);
    if (!s) return fail(404, 'No such server.');
    if (s.config.requires_approval === false) {
      delete s.config.requires_approval;
      s.trust = mcpTools.map((tool) => tool.name);
    }
    return { ok: true };
  });
  router.post('/v1/mcp/:name/connect', ({ state, params }) => {
    const s = server(state, params.name);
    if (!s) return fail(404, 'No such server.');
    s.last_test_at = Date.now() / 1000;
    if (typeof s.config.url === 'string' && s.config.url.includes('.invalid')) {
      s.status = 'error';
      s.last_error = 'could not reach the server';
      return { ok: true };
    }
    s.status = 'connected';
    s.tool_count = mcpTools.length;
    delete s.last_error;
    return { ok: true };
  });
  router.post('/v1/mcp/:name/signout', ({ state, params }) => {
    const s = server(state, params.name);
    if (!s) return fail(404, 'No such server.');
    if (s.auth === 'oauth') s.status = 'needs_auth';
    return { ok: true };
  });

  // Personas.
  router.get('/v1/personas', ({ state }) => ({
    personas: state.personas.map((p) => personaView(state, p)),
    internal: state.personasInternal === true,
  }));
  router.post('/v1/personas/install', ({ state, body }) => {
    const source = installSource(body);
    if (source.error) return { ok: false, error: source.error };
    const existing = persona(state, source.id);
    if (existing?.builtin) return { ok: false, error: `${existing.name} is built in.` };
    const record = {
      id: source.id,
      name: source.name,
      tagline: `Installed from ${source.from}`,
      description: `A fernwick installed from ${source.from}.`,
      enabled: existing ? existing.enabled === true : false,
      surfaced: existing ? existing.surfaced === true : false,
      builtin: false,
      requires_folder: false,
      models: [],
      tools: ['read_file', 'write_file'],
      version: '1.0.0',
      installed_at: new Date().toISOString().slice(0, 10),
    };
    const consent = {
      id: record.id,
      name: record.name,
      description: record.description,
      version: record.version,
      risk: ['read', 'write_local'],
      connectors: [],
      messaging: false,
      mcp: [],
      tools: record.tools,
      recommends: [],
      recommended_mode: 'ask',
    };
    if (existing) {
      consent.replaces = {
        version: existing.version,
        installed_at: existing.installed_at,
        capabilities_grew: false,
      };
      Object.assign(existing, record);
    } else {
      state.personas.push(record);
    }
    return {
      ok: true,
      consent: [consent],
      personas: state.personas.map((p) => personaView(state, p)),
    };
  });
  const persona = (state, id) => state.personas.find((p) => p.id === id);
  router.get('/v1/personas/:id', ({ state, params }) => {
    const p = persona(state, params.id);
    return p ? personaView(state, p) : fail(404, 'No such persona.');
  });
  router.post('/v1/personas/:id', ({ state, params, body }) => {
    const p = persona(state, params.id);
    if (!p) return { ok: false, error: 'No such persona.' };
    const fields = { ...(body ?? {}) };
    if (fields.default === true) {
      if (p.enabled === false) return { ok: false, error: 'Enable it first.' };
      for (const other of state.personas) other.default = false;
    }
    Object.assign(p, fields, { id: p.id });
    if (fields.enabled === false) archiveSessionsOf(state, p.id);
    return { ok: true, personas: state.personas.map((x) => personaView(state, x)) };
  });
  router.post('/v1/personas/:id/enable', ({ state, params, body }) => {
    const p = persona(state, params.id);
    if (!p) return { ok: false, error: 'No such persona.' };
    p.enabled = body?.enabled !== false;
    if (!p.enabled) archiveSessionsOf(state, p.id);
    return { ok: true, personas: state.personas.map((x) => personaView(state, x)) };
  });
  router.delete('/v1/personas/:id', ({ state, params }) => {
    const p = persona(state, params.id);
    if (!p) return { ok: false, error: 'No such persona.' };
    if (p.builtin) return { ok: false, error: 'Built-in personas cannot be removed.' };
    state.personas = state.personas.filter((x) => x !== p);
    return { ok: true };
  });
  router.post('/v1/personas/:id/export', ({ state, params, body }) => {
    const p = persona(state, params.id);
    if (!p) return { ok: false, error: 'No such persona.' };
    if (p.builtin) return { ok: false, error: 'Built-in personas cannot be exported.' };
    if (typeof body?.dir !== 'string' || !body.dir.startsWith('/'))
      return { ok: false, error: 'Choose a folder.' };
    return { ok: true, path: `${body.dir.replace(/\/+$/, '')}/${p.id}.zip` };
  });
  router.get('/v1/personas/:id/media/:file', ({ state, params }) => {
    const data = state.personaMedia?.[params.id]?.[params.file];
    if (typeof data !== 'string') return fail(404, 'No such file.');
    return {
      raw: Buffer.from(data, 'base64'),
      headers: { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' },
    };
  });
  router.post('/v1/personas/:id/connections', ({ state, params, body }) => {
    const p = persona(state, params.id);
    if (!p) return { ok: false, error: 'No such persona.' };
    const name = typeof body?.connector === 'string' ? body.connector : '';
    if (!name) return { ok: false, error: 'Name a connector.' };
    const c = connector(state, name);
    if (!c?.connected) return { ok: false, error: `Connect ${c?.title ?? name} first.` };
    const list = Array.isArray(p.default_connections) ? p.default_connections : [];
    const entry = list.find((d) => d.connector === name);
    if (entry) entry.enabled = body?.enabled === true;
    else list.push({ connector: name, enabled: body?.enabled === true });
    p.default_connections = list;
    return { ok: true, default_connections: personaView(state, p).default_connections };
  });

  // Skills. An upload is held under its token until it is confirmed; the
  // preview's name comes from the file's name.
  router.get('/v1/skills', ({ state }) => ({ skills: state.skills }));
  router.post('/v1/skills/upload', ({ state, body }) => {
    if (typeof body?.data_b64 !== 'string' || !body.data_b64)
      return { ok: false, error: 'Choose a skill file.' };
    const text = Buffer.from(body.data_b64, 'base64').toString('utf8');
    const token = `upload-${++state.counter}`;
    const preview = {
      token,
      name: String(body.filename || 'skill').replace(/\.[^.]+$/, ''),
      description: '',
      instructions: /\.md$/i.test(String(body.filename)) ? text : '',
      files: [String(body.filename || 'SKILL.md')],
    };
    state.skillUploads = { ...(state.skillUploads ?? {}), [token]: preview };
    return preview;
  });
  router.post('/v1/skills/upload/confirm', ({ state, body }) => {
    const preview = state.skillUploads?.[body?.token];
    if (!preview) return { ok: false, error: 'This upload expired.' };
    delete state.skillUploads[body.token];
    state.skills = state.skills.filter((s) => s.name !== preview.name);
    state.skills.push({
      name: preview.name,
      description: preview.description,
      instructions: preview.instructions,
      files: preview.files.length,
      scope: body.scope ?? 'global',
      source: 'local',
      enabled: true,
    });
    return { ok: true };
  });
  router.post('/v1/skills', ({ state, body }) => {
    const name = typeof body?.name === 'string' ? body.name.trim() : '';
    if (!name) return { ok: false, error: 'Give the skill a name.' };
    if (state.skills.some((s) => s.name === name))
      return { ok: false, error: 'A skill of that name exists.' };
    state.skills.push({
      name,
      description: String(body.description ?? ''),
      instructions: String(body.instructions ?? ''),
      files: 0,
      scope: 'global',
      source: 'local',
      enabled: true,
    });
    return { ok: true };
  });
  const skill = (state, name) => state.skills.find((s) => s.name === name);
  router.patch('/v1/skills/:name', ({ state, params, body }) => {
    const s = skill(state, params.name);
    if (!s) return { ok: false, error: 'No such skill.' };
    Object.assign(s, body ?? {}, { name: s.name });
    return { ok: true };
  });
  router.post('/v1/skills/:name/reveal', ({ state, params }) =>
    skill(state, params.name) ? { ok: true } : { ok: false, error: 'No such skill.' },
  );
  router.delete('/v1/skills/:name', ({ state, params }) => {
    const before = state.skills.length;
    state.skills = state.skills.filter((s) => s.name !== params.name);
    return before === state.skills.length ? { ok: false, error: 'No such skill.' } : { ok: true };
  });
}
