// GitHub in the stand-in: the relay's status with its token flags, the
// installations' allowed logins and waiting mentions, and the cloud's
// event configurations with their refusals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

const relayed = {
  name: 'github',
  connected: true,
  mode: 'relay',
  installations: [
    { installation_id: 7, account_login: 'acme', repo_selection: 'all', allowed_users: ['octo'] },
    { installation_id: 8, account_login: 'beta', token_ok: false, allowed_users: [] },
  ],
  unauthorized: [
    { id: 'p1', user_id: 'u5', user_name: 'mona', team_id: '8', text: 'look' },
    { id: 'p2', user_id: 'u6', user_name: 'hub', team_id: '8', text: 'hi' },
    { id: 'p3', user_id: 'u7', team_id: '7', text: 'yo' },
  ],
};

const github = async (request) =>
  (await request('GET', '/v1/connectors')).body.connectors.find((c) => c.name === 'github');

test('github: status, logins, waiting mentions and installations', async () => {
  const { request, close } = await start();
  try {
    const fresh = await github(request);
    assert.deepEqual([fresh.connected, fresh.installations, fresh.unauthorized], [false, [], []]);
    await request('POST', '/__standin/access', { connectors: [relayed] });
    assert.deepEqual((await request('GET', '/v1/connectors/github/status')).body, {
      connected: true,
      signed_in: false,
      relay: { state: 'live' },
      installs: { 7: { token_ok: true }, 8: { token_ok: false } },
    });

    await request('POST', '/v1/connectors/github/unauthorized/p1', { action: 'allow_deliver' });
    await request('POST', '/v1/connectors/github/unauthorized/p2', { action: 'dismiss' });
    await request('POST', '/v1/connectors/github/disallow', { user_id: 'octo', team_id: '7' });
    let record = await github(request);
    assert.deepEqual(
      record.installations.map((i) => i.allowed_users),
      [[], ['mona']],
    );
    assert.deepEqual(
      record.unauthorized.map((m) => m.id),
      ['p3'],
    );

    const missing = await request('POST', '/v1/connectors/github/installations/99/disconnect');
    assert.equal(missing.status, 404);
    await request('POST', '/v1/connectors/github/installations/7/disconnect');
    record = await github(request);
    assert.deepEqual(
      record.installations.map((i) => i.installation_id),
      [8],
    );
    assert.deepEqual(record.unauthorized, []);
  } finally {
    await close();
  }
});

test('github configurations: create, refusals, edit and delete', async () => {
  const { request, close } = await start();
  try {
    const target = { kind: 'new', machine_id: 'desktop', approval_mode: 'auto-approve' };
    const add = (fields) =>
      request('POST', '/v1/cloud/configurations', {
        connector: 'github',
        installation_id: '7',
        who: [],
        target,
        ...fields,
      });
    assert.equal((await add({ repos: ['acme'], event: 'mention' })).status, 401);
    await request('POST', '/v1/cloud/login', {});
    await request('POST', '/__standin/cloud-lists', {
      subscriptions: [{ source: 'github:acme/docs', machine_id: 'desktop', session_id: 's1' }],
    });

    const made = await add({ repos: ['acme'], event: 'mention' });
    assert.equal(made.status, 200);
    const id = made.body.configuration.config_id;
    assert.match(id, /^cfg-/);
    await add({ repos: ['acme/site'], event: 'named_mention', name: 'reviewer' });

    const cases = [
      [{ repos: ['acme/api'], event: 'named_mention', name: 'reviewer' }, 409, 'name_taken'],
      [{ repos: ['acme/docs', 'acme/x'], event: 'mention' }, 409, 'subscribed'],
      [{ repos: ['beta', 'acme'], event: 'mention' }, 409, 'held'],
      [{ repos: ['acme/site'], event: 'named_mention', name: '-bad' }, 400, 'invalid_name'],
      [{ repos: [], event: 'mention' }, 400, 'repos and who must be lists of texts'],
      [{ repos: ['acme'], event: 'push' }, 400, 'Unknown event push.'],
      [
        { repos: ['z'], event: 'pr_open', target: { kind: 'existing', machine_id: 'desktop' } },
        400,
        'target.session_id is required',
      ],
    ];
    for (const [fields, status, error] of cases) {
      const answer = await add(fields);
      assert.equal(answer.status, status, error);
      const detail = answer.body.detail;
      assert.equal(typeof detail === 'string' ? detail : detail.error, error);
    }
    const subscribed = await add({ repos: ['acme/docs'], event: 'mention' });
    assert.deepEqual(subscribed.body.detail.held_by, { source: 'github:acme/docs' });
    const held = await add({ repos: ['acme'], event: 'mention' });
    assert.equal(held.body.detail.held_by.key, 'acme · mention');
    // Another installation and another event are free.
    assert.equal((await add({ repos: ['acme'], event: 'pr_open' })).status, 200);
    assert.equal(
      (await add({ repos: ['acme'], event: 'mention', installation_id: '8' })).status,
      200,
    );

    const existing = { kind: 'existing', machine_id: 'desktop', session_id: 's1', title: 'T' };
    const edited = await request('POST', `/v1/cloud/configurations/${id}/edit`, {
      who: ['octo'],
      target: existing,
      repos: ['changed'],
    });
    assert.deepEqual(edited.body.configuration.repos, ['acme']);
    assert.deepEqual(edited.body.configuration.who, ['octo']);
    const list = await request('GET', '/v1/cloud/configurations?connector=github');
    assert.equal(list.body.configurations.length, 4);
    assert.deepEqual(list.body.configurations[0].target, existing);
    assert.deepEqual(
      (await request('GET', '/v1/cloud/configurations?connector=slack')).body.configurations,
      [],
    );

    assert.equal((await request('DELETE', `/v1/cloud/configurations/${id}`)).status, 200);
    assert.equal((await request('DELETE', `/v1/cloud/configurations/${id}`)).status, 404);
    assert.equal(
      (await request('POST', `/v1/cloud/configurations/${id}/edit`, { who: [], target })).status,
      404,
    );
  } finally {
    await close();
  }
});
