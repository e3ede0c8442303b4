// The cloud account, the organisation's cloud lists, and the product's
// local services (account models, agent-service
// connections); the model library and the studio are in library.js, offline
// translation in translation.js.
import { fail } from '../router.js';
import { nextId } from '../state.js';

// The online models the signed-in account may use, unless a test has set
// another answer (/__standin/account-models): a few catalogue models, one of
// them refused in the user's region.
function accountModelsOf(state) {
  return (
    state.accountModels ?? {
      available: true,
      models: [
        { id: 'openai/gpt-6.2-sol', available: true },
        { id: 'anthropic/claude-opus-5.5', available: true },
        { id: 'google/gemini-4-neon', available: false, reason: 'region_restricted' },
        { id: 'x-ai/grok-4.7', available: true },
        { id: 'z-ai/glm-5.3' },
        { id: 'mistralai/mistral-large-4-0', available: true },
      ],
    }
  );
}

export function register({ router }) {
  router.get('/v1/cloud/status', ({ state }) => ({ ...state.cloud }));
  router.post('/v1/cloud/login', ({ state, body }) => {
    if (state.cloudLogin === 'unavailable') return fail(503, 'Sign-in is not configured.');
    // The stand-in signs in at once, as if the browser flow had finished.
    state.cloud = {
      signed_in: true,
      account: 'person@example.invalid',
      user_id: 'user-1',
      provider: body?.provider ?? 'email',
    };
    return { ok: true };
  });
  router.post('/v1/cloud/logout', ({ state }) => {
    state.cloud = { signed_in: false };
    return { ok: true };
  });
  for (const step of ['start', 'complete', 'cancel']) {
    router.post(`/v1/cloud/native/${step}`, () => fail(404, 'No native sign-in here.'));
  }

  const cloudLists = { connections: [], subscriptions: [], people: [], configurations: [] };
  const needsAccount = (state) =>
    state.cloud.signed_in ? null : fail(401, 'Not signed in to the cloud.');
  const listOf = (state, name) => {
    state.cloudLists = state.cloudLists ?? {};
    state.cloudLists[name] = Array.isArray(state.cloudLists[name]) ? state.cloudLists[name] : [];
    return state.cloudLists[name];
  };
  // A list asked for one connector holds only that connector's entries (a
  // subscription's connector is the part of its source before the colon);
  // people can be narrowed to one scope as well.
  const narrowed = {
    connections: (entry, query) =>
      !query.get('connector') || entry?.connector === query.get('connector'),
    subscriptions: (entry, query) =>
      !query.get('connector') ||
      String(entry?.source ?? '').startsWith(`${query.get('connector')}:`),
    people: (entry, query) =>
      (!query.get('connector') || entry?.connector === query.get('connector')) &&
      (!query.get('scope') || entry?.scope === query.get('scope')),
    configurations: (entry, query) =>
      !query.get('connector') || entry?.connector === query.get('connector'),
  };
  for (const name of Object.keys(cloudLists)) {
    router.get(
      `/v1/cloud/${name}`,
      ({ state, query }) =>
        needsAccount(state) ?? {
          [name]: listOf(state, name).filter((entry) => narrowed[name](entry, query)),
        },
    );
  }
  // Test seed: replaces the named cloud lists of the organisation.
  router.post('/__standin/cloud-lists', ({ state, body }) => {
    for (const name of Object.keys(cloudLists)) {
      if (body?.[name] === undefined) continue;
      if (!Array.isArray(body[name])) return fail(400, `${name} must be a list`);
      listOf(state, name).splice(0, Infinity, ...body[name]);
    }
    return { ok: true };
  });
  const accepted = ({ state }) => needsAccount(state) ?? { ok: true };
  const text = (value) => (typeof value === 'string' ? value : '');
  router.post('/v1/cloud/connections/:id/revoke', accepted);
  // A machine chosen for a scope starts with that machine's default
  // fernwick; a fernwick chosen alone (empty machine) keeps the machine, and
  // no fernwick at all means the default again.
  router.post('/v1/cloud/connections/:id/routing', ({ state, params, body }) => {
    const refused = needsAccount(state);
    if (refused) return refused;
    const connection = listOf(state, 'connections').find((c) => c?.connection_id === params.id);
    if (!connection) return fail(404, 'No such connection.');
    const scope = text(body?.scope);
    if (!scope) return fail(400, 'scope is required');
    connection.routing = connection.routing ?? {};
    const machine = text(body?.machine_id);
    const persona = text(body?.persona);
    if (machine) {
      connection.routing[scope] = { machine_id: machine };
    } else {
      const kept = connection.routing[scope]?.machine_id;
      connection.routing[scope] = {
        ...(kept ? { machine_id: kept } : {}),
        ...(persona ? { persona } : {}),
      };
    }
    return { ok: true };
  });
  // A delegation makes the machine a holder of the connection, and a holder
  // can be removed again; connections the organisation does not list are
  // accepted as they are.
  const connectionOf = (state, id) =>
    listOf(state, 'connections').find((c) => c?.connection_id === id) ?? null;
  router.post('/v1/cloud/connections/:id/delegate', ({ state, params, body }) => {
    const refused = needsAccount(state);
    if (refused) return refused;
    if (!text(body?.seal_pubkey)) return fail(400, 'seal_pubkey is required');
    const connection = connectionOf(state, params.id);
    const machine = text(body?.machine_id);
    if (connection && machine) {
      const holders = Array.isArray(connection.holders) ? connection.holders : [];
      if (!holders.some((h) => h?.machine_id === machine)) holders.push({ machine_id: machine });
      connection.holders = holders;
    }
    return { ok: true, user_id: 'user-1', machine_credential: 'credential' };
  });
  router.delete('/v1/cloud/connections/:id/holders/:machine', ({ state, params }) => {
    const refused = needsAccount(state);
    if (refused) return refused;
    const connection = connectionOf(state, params.id);
    if (Array.isArray(connection?.holders))
      connection.holders = connection.holders.filter((h) => h?.machine_id !== params.machine);
    return { ok: true };
  });
  router.post('/v1/cloud/subscriptions/remove', ({ state, body }) => {
    const refused = needsAccount(state);
    if (refused) return refused;
    const list = listOf(state, 'subscriptions');
    const kept = list.filter((s) => s?.source !== body?.source);
    list.splice(0, Infinity, ...kept);
    return { ok: true };
  });
  const personOf = (body) => ({
    connector: text(body?.connector),
    scope: text(body?.scope),
    member: text(body?.member).trim(),
  });
  const samePerson = (a, b) =>
    a?.connector === b.connector && a?.scope === b.scope && a?.member === b.member;
  router.post('/v1/cloud/people', ({ state, body }) => {
    const refused = needsAccount(state);
    if (refused) return refused;
    const person = personOf(body);
    if (!person.connector || !person.scope || !person.member)
      return fail(400, 'connector, scope and member are required');
    const list = listOf(state, 'people');
    if (!list.some((p) => samePerson(p, person)))
      list.push({ ...person, name: text(body?.name), pinned: false });
    return { ok: true };
  });
  router.post('/v1/cloud/people/remove', ({ state, body }) => {
    const refused = needsAccount(state);
    if (refused) return refused;
    const person = personOf(body);
    const list = listOf(state, 'people');
    // The entry that stands for the user stays: it cannot be removed.
    list.splice(0, Infinity, ...list.filter((p) => p?.pinned === true || !samePerson(p, person)));
    return { ok: true };
  });
  // GitHub configurations. A new one is refused, as the cloud refuses it,
  // when its name is taken on the installation ("name_taken"), when a
  // session already subscribed one of its repositories to mentions
  // ("subscribed"), or when a configuration of the installation already
  // covers one of its repositories with the same event ("held").
  const refusal = (error, heldBy) => fail(409, { error, ...(heldBy ? { held_by: heldBy } : {}) });
  const texts = (value) =>
    Array.isArray(value) ? value.filter((v) => typeof v === 'string') : null;
  const configurationOf = (state, id) =>
    listOf(state, 'configurations').find((c) => c?.config_id === id) ?? null;
  const targetProblem = (target) => {
    if (typeof target !== 'object' || target === null) return 'target is required';
    if (target.kind !== 'new' && target.kind !== 'existing')
      return 'target.kind must be new or existing';
    if (!text(target.machine_id)) return 'target.machine_id is required';
    if (target.kind === 'existing' && !text(target.session_id))
      return 'target.session_id is required';
    return '';
  };
  router.post('/v1/cloud/configurations', ({ state, body }) => {
    const refused = needsAccount(state);
    if (refused) return refused;
    const repos = texts(body?.repos);
    const who = texts(body?.who ?? []);
    const event = text(body?.event);
    const name = event === 'named_mention' ? text(body?.name) : '';
    const installation = String(body?.installation_id ?? '');
    if (body?.connector !== 'github') return fail(400, 'connector must be github');
    if (!installation) return fail(400, 'installation_id is required');
    if (!repos?.length || !who) return fail(400, 'repos and who must be lists of texts');
    if (!['mention', 'named_mention', 'pr_open', 'pr_merge', 'issue_open'].includes(event))
      return fail(400, `Unknown event ${event}.`);
    if (event === 'named_mention' && !/^[a-z0-9][a-z0-9-]{0,31}$/.test(name))
      return fail(400, 'invalid_name');
    const problem = targetProblem(body?.target);
    if (problem) return fail(400, problem);
    const mine = listOf(state, 'configurations').filter(
      (c) => String(c?.installation_id) === installation,
    );
    const sameName = mine.find((c) => c.event === 'named_mention' && name && c.name === name);
    if (sameName) return refusal('name_taken', { configuration: sameName });
    if (event === 'mention') {
      const sources = repos.map((repo) => `github:${repo}`);
      const sub = listOf(state, 'subscriptions').find((s) => sources.includes(s?.source));
      if (sub) return refusal('subscribed', { source: sub.source });
    }
    for (const held of mine) {
      const repo = repos.find((r) => Array.isArray(held.repos) && held.repos.includes(r));
      if (repo && held.event === event && (held.name ?? '') === name)
        return refusal('held', { key: `${repo} · ${event}`, configuration: held });
    }
    const configuration = {
      config_id: nextId(state, 'cfg-'),
      connector: 'github',
      installation_id: installation,
      repos,
      event,
      name,
      who,
      target: body.target,
    };
    listOf(state, 'configurations').push(configuration);
    return { ok: true, configuration };
  });
  // Only who may trigger a configuration and where it goes can change.
  router.post('/v1/cloud/configurations/:id/edit', ({ state, params, body }) => {
    const refused = needsAccount(state);
    if (refused) return refused;
    const configuration = configurationOf(state, params.id);
    if (!configuration) return fail(404, 'not_found');
    const who = texts(body?.who);
    if (!who) return fail(400, 'who must be a list of texts');
    const problem = targetProblem(body?.target);
    if (problem) return fail(400, problem);
    Object.assign(configuration, { who, target: body.target });
    delete configuration.state;
    return { ok: true, configuration };
  });
  router.delete('/v1/cloud/configurations/:id', ({ state, params }) => {
    const refused = needsAccount(state);
    if (refused) return refused;
    const list = listOf(state, 'configurations');
    const at = list.findIndex((c) => c?.config_id === params.id);
    if (at < 0) return fail(404, 'not_found');
    list.splice(at, 1);
    return { ok: true };
  });

  // The deletion request outlives the sign-in: a signed-out user still sees
  // the last one.
  router.get(
    '/v1/tavrel/account/deletion',
    ({ state }) => state.accountDeletion ?? { status: 'none' },
  );
  router.post('/v1/tavrel/account/deletion', ({ state, body }) => {
    if (!state.cloud.signed_in) return fail(401, 'Not signed in.');
    if (body?.confirm !== true || body?.expected_account_id !== state.cloud.user_id)
      return fail(409, { code: 'account_mismatch' });
    state.accountDeletion = {
      status: 'pending',
      request_id: '00000000-0000-4000-8000-000000000001',
      complete_by: new Date(Date.now() + 7 * 86400e3).toISOString(),
      refresh_failed: false,
    };
    return { ok: true, account_changed: false, ...state.accountDeletion };
  });
  router.get('/v1/tavrel/account/models', ({ state }) => {
    if (!state.cloud.signed_in) return fail(401, 'Sign in to use online models.');
    return accountModelsOf(state);
  });
  router.post('/v1/tavrel/account/model', ({ state, body }) => {
    if (!state.cloud.signed_in) return fail(401, 'Sign in to use online models.');
    const list = accountModelsOf(state);
    if (list.available !== true) return fail(403, { code: 'online_not_enabled' });
    const model = String(body?.model ?? '');
    const listed = Array.isArray(list.models) ? list.models : [];
    const entry = listed.find((item) => item?.id === model);
    if (!entry || (entry.available ?? list.available) !== true)
      return fail(404, { code: 'model_unavailable' });
    state.settings.model = `tavrel:${model}`;
    return { ok: true, model_id: `tavrel:${model}` };
  });

  // Paths of the agent services that the stand-in does not serve (their
  // status and actions are in agentServices.js) answer that the service is
  // unavailable, the way the views expect a missing service to answer.
  for (const service of ['connections', 'hermes']) {
    const unavailable = () => fail(503, `The stand-in has no ${service} service.`);
    router.get(`/v1/tavrel/${service}`, unavailable);
    router.get(`/v1/tavrel/${service}/:rest*`, unavailable);
    router.post(`/v1/tavrel/${service}`, unavailable);
    router.post(`/v1/tavrel/${service}/:rest*`, unavailable);
  }
}
