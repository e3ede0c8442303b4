// Connected apps, MCP servers, personas and skills.
import { fail } from '../router.js';

const ok = () => ({ ok: true });

function connector(state, name) {
  return state.connectors.find((c) => c.name === name) ?? null;
}

export function register({ router }) {
  router.get('/v1/connectors', ({ state }) => ({ connectors: state.connectors }));
  router.get('/v1/connectors/slack/status', () => ({
    connected: false,
    workspaces: [],
    approval_owners: [],
  }));
  router.get('/v1/connectors/github/status', () => ({ connected: false, installations: [] }));
  router.patch('/v1/connectors/gmail/filters', ok);
  router.patch('/v1/connectors/hubspot/hidden-fields', ({ body }) =>
    Array.isArray(body?.hidden_fields) ? { ok: true } : fail(400, 'hidden_fields must be a list'),
  );
  router.get('/v1/connectors/slack/workspaces/:workspace/directory', () => ({ users: [] }));
  router.get('/v1/connectors/slack/workspaces/:workspace/channels', () => ({ channels: [] }));
  router.post('/v1/connectors/slack/workspaces/:workspace/disconnect', ok);
  for (const service of ['slack', 'telegram']) {
    router.post(`/v1/connectors/${service}/approval-owners/add`, ({ body }) =>
      body?.user_id ? { ok: true } : fail(400, 'user_id is required'),
    );
    router.post(`/v1/connectors/${service}/approval-owners/remove`, ok);
  }
  router.post('/v1/connectors/github/installations/:installation/disconnect', ok);
  router.post('/v1/connectors/hubspot/portals/:portal/disconnect', ok);
  router.post('/v1/connectors/hubspot/portals/:portal/default', ok);

  router.post('/v1/connectors/:name/connect', ({ state, params }) => {
    const c = connector(state, params.name);
    if (!c) return { ok: false, error: `Unknown app ${params.name}.` };
    c.connected = true;
    return { ok: true };
  });
  router.post('/v1/connectors/:name/disconnect', ({ state, params }) => {
    const c = connector(state, params.name);
    if (!c) return { ok: false, error: `Unknown app ${params.name}.` };
    c.connected = false;
    return { ok: true };
  });
  router.post('/v1/connectors/:name/connect-managed', ({ state }) =>
    state.cloud.signed_in
      ? { ok: true, authorize_url: 'https://accounts.invalid/authorize' }
      : { ok: false, error: 'Sign in to your account first.' },
  );
  router.post('/v1/connectors/:name/mcp-connect', () => ({
    ok: false,
    error: 'The stand-in has no MCP connection for this app.',
  }));
  router.patch('/v1/connectors/:name/tools', ({ state, params, body }) => {
    const c = connector(state, params.name);
    if (!c) return fail(404, 'Unknown app.');
    c.tools_enabled = body?.enabled !== false;
    return { ok: true };
  });
  router.get('/v1/connectors/:name/handoff-info', () => ({ ok: true, portable: false }));
  router.post('/v1/connectors/:name/delegate', () => ({
    ok: false,
    error: 'Nothing to delegate.',
  }));
  router.post('/v1/connectors/:name/handoff-sealed', ({ body }) =>
    body?.seal_pubkey ? { ok: true } : { ok: false, error: 'seal_pubkey is required' },
  );
  router.post('/v1/connectors/:name/forget-local', ok);
  router.post('/v1/connectors/:name/allow', ({ body }) =>
    body?.user_id ? { ok: true } : fail(400, 'user_id is required'),
  );
  router.post('/v1/connectors/:name/disallow', ok);
  router.post('/v1/connectors/:name/unauthorized/:id', ({ body }) =>
    typeof body?.action === 'string' ? { ok: true } : fail(400, 'action is required'),
  );
  router.post('/v1/connectors/:name/accounts/:account/disconnect', ok);
  router.post('/v1/connectors/:name/accounts/:account/default', ok);

  // MCP servers.
  router.get('/v1/mcp', ({ state }) => ({ servers: state.mcp }));
  router.post('/v1/mcp/config/reveal', ok);
  router.post('/v1/mcp', ({ state, body }) => {
    const name = typeof body?.name === 'string' ? body.name.trim() : '';
    if (!name) return { ok: false, error: 'Give the server a name.' };
    if (state.mcp.some((s) => s.name === name))
      return { ok: false, error: 'A server of that name exists.' };
    state.mcp.push({
      name,
      config: body.config ?? {},
      enabled: true,
      status: 'stopped',
      trust: [],
    });
    return { ok: true };
  });
  const server = (state, name) => state.mcp.find((s) => s.name === name);
  router.patch('/v1/mcp/:name', ({ state, params, body }) => {
    const s = server(state, params.name);
    if (!s) return fail(404, 'No such server.');
    Object.assign(s, body ?? {});
    return { ok: true };
  });
  router.delete('/v1/mcp/:name', ({ state, params }) => {
    const before = state.mcp.length;
    state.mcp = state.mcp.filter((s) => s.name !== params.name);
    return before === state.mcp.length ? fail(404, 'No such server.') : { ok: true };
  });
  router.get('/v1/mcp/:name/tools', ({ state, params }) =>
    server(state, params.name) ? { tools: [] } : fail(404, 'No such server.'),
  );
  router.get('/v1/mcp/:name/trust', ({ state, params }) =>
    server(state, params.name)
      ? { trusted: server(state, params.name).trust }
      : fail(404, 'No such server.'),
  );
  router.delete('/v1/mcp/:name/trust/:tool', ({ state, params }) => {
    const s = server(state, params.name);
    if (!s) return fail(404, 'No such server.');
    s.trust = s.trust.filter((t) => t !== params.tool);
    return { ok: true };
  });
  router.post('/v1/mcp/:name/trust/convert', ok);
  router.post('/v1/mcp/:name/connect', ({ state, params }) => {
    const s = server(state, params.name);
    if (!s) return fail(404, 'No such server.');
    s.status = 'running';
    return { ok: true };
  });
  router.post('/v1/mcp/:name/signout', ok);

  // Personas.
  router.get('/v1/personas', ({ state }) => ({ personas: state.personas, internal: false }));
  router.post('/v1/personas/install', ({ state, body }) => {
    const id = typeof body?.id === 'string' ? body.id : '';
    if (!/^[a-z0-9_-]{1,40}$/.test(id))
      return { ok: false, error: 'The persona needs a plain id.' };
    state.personas.push({
      id,
      name: body.name ?? id,
      enabled: true,
      requires_folder: false,
      models: [],
    });
    return { ok: true, id };
  });
  const persona = (state, id) => state.personas.find((p) => p.id === id);
  router.get(
    '/v1/personas/:id',
    ({ state, params }) => persona(state, params.id) ?? fail(404, 'No such persona.'),
  );
  router.post('/v1/personas/:id', ({ state, params, body }) => {
    const p = persona(state, params.id);
    if (!p) return { ok: false, error: 'No such persona.' };
    Object.assign(p, body ?? {}, { id: p.id });
    return { ok: true };
  });
  router.post('/v1/personas/:id/enable', ({ state, params, body }) => {
    const p = persona(state, params.id);
    if (!p) return { ok: false, error: 'No such persona.' };
    p.enabled = body?.enabled !== false;
    return { ok: true, personas: state.personas };
  });
  router.delete('/v1/personas/:id', ({ state, params }) => {
    const p = persona(state, params.id);
    if (!p) return { ok: false, error: 'No such persona.' };
    if (p.builtin) return { ok: false, error: 'Built-in personas cannot be removed.' };
    state.personas = state.personas.filter((x) => x !== p);
    return { ok: true };
  });
  router.post('/v1/personas/:id/export', ({ state, params, body }) =>
    persona(state, params.id) && typeof body?.dir === 'string'
      ? { ok: true, path: `${body.dir}/${params.id}.zip` }
      : { ok: false, error: 'Cannot export.' },
  );
  router.get('/v1/personas/:id/media/:file', () => fail(404, 'No such file.'));
  router.post('/v1/personas/:id/connections', ({ state, params, body }) => {
    const p = persona(state, params.id);
    if (!p) return { ok: false, error: 'No such persona.' };
    p.connections = { ...p.connections, [String(body?.connector)]: body?.enabled === true };
    return { ok: true };
  });

  // Skills.
  router.get('/v1/skills', ({ state }) => ({ skills: state.skills }));
  router.post('/v1/skills/upload', ({ body }) =>
    typeof body?.data_b64 === 'string' && body.data_b64
      ? {
          token: 'upload-1',
          name: String(body.filename || 'skill').replace(/\.[^.]+$/, ''),
          description: '',
          instructions: '',
          files: [],
        }
      : { ok: false, error: 'Choose a skill file.' },
  );
  router.post('/v1/skills/upload/confirm', ({ state, body }) => {
    if (body?.token !== 'upload-1') return { ok: false, error: 'This upload expired.' };
    state.skills.push({
      name: 'uploaded-skill',
      description: '',
      scope: body.scope ?? 'global',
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
      scope: 'global',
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
