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
  for (const name of Object.keys(cloudLists)) {
    router.get(
      `/v1/cloud/${name}`,
      ({ state }) => needsAccount(state) ?? { [name]: state.cloudLists?.[name] ?? [] },
    );
  }
  const accepted = ({ state }) => needsAccount(state) ?? { ok: true };
  router.post('/v1/cloud/connections/:id/revoke', accepted);
  router.post('/v1/cloud/connections/:id/routing', accepted);
  router.post(
    '/v1/cloud/connections/:id/delegate',
    ({ state }) =>
      needsAccount(state) ?? { ok: true, user_id: 'user-1', machine_credential: 'credential' },
  );
  router.delete('/v1/cloud/connections/:id/holders/:machine', accepted);
  router.post('/v1/cloud/subscriptions/remove', accepted);
  router.post('/v1/cloud/people', accepted);
  router.post('/v1/cloud/people/remove', accepted);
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
  for (const service of ['connections', 'translation', 'hermes']) {
    const unavailable = () => fail(503, `The stand-in has no ${service} service.`);
    router.get(`/v1/tavrel/${service}`, unavailable);
    router.get(`/v1/tavrel/${service}/:rest*`, unavailable);
    router.post(`/v1/tavrel/${service}`, unavailable);
    router.post(`/v1/tavrel/${service}/:rest*`, unavailable);
  }
}
