// The cloud account, the organisation's cloud lists, and the product's
// local services (account models, translation, agent-service
// connections); the model library and the studio are in library.js.
import { fail } from '../router.js';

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
    configurations: () => true,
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
  router.post(
    '/v1/cloud/connections/:id/delegate',
    ({ state }) =>
      needsAccount(state) ?? { ok: true, user_id: 'user-1', machine_credential: 'credential' },
  );
  router.delete('/v1/cloud/connections/:id/holders/:machine', accepted);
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
  router.post(
    '/v1/cloud/configurations',
    ({ state, body }) =>
      needsAccount(state) ?? { ok: true, configuration: { id: 'cfg-1', ...(body ?? {}) } },
  );
  router.post(
    '/v1/cloud/configurations/:id/edit',
    ({ state, params, body }) =>
      needsAccount(state) ?? { ok: true, configuration: { id: params.id, ...(body ?? {}) } },
  );
  router.delete('/v1/cloud/configurations/:id', accepted);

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

  // Services whose inner working the stand-in leaves out answer that they
  // are unavailable, the way the views expect a missing service to answer.
  for (const service of ['connections', 'hermes']) {
    const unavailable = () => fail(503, `The stand-in has no ${service} service.`);
    router.get(`/v1/tavrel/${service}`, unavailable);
    router.get(`/v1/tavrel/${service}/:rest*`, unavailable);
    router.post(`/v1/tavrel/${service}`, unavailable);
    router.post(`/v1/tavrel/${service}/:rest*`, unavailable);
  }
}
