// The organisation's cloud lists that the Slack and GitHub overview reads
// and changes: connections narrowed to one connector, routing per scope,
// people added and removed, subscriptions removed, and the connector records
// and subscriptions of a remote computer seen through its proxy path.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

const seedLists = {
  connections: [
    {
      connection_id: 'c-slack',
      connector: 'slack',
      status: 'connected',
      holders: [{ machine_id: 'cb' }],
      routing: { T1: { machine_id: 'cb', persona: 'chat' } },
    },
    { connection_id: 'c-gh', connector: 'github', status: 'connected', holders: [] },
  ],
  people: [
    { connector: 'slack', scope: 'T1', member: 'U1', name: 'Ann', pinned: true },
    { connector: 'slack', scope: 'T2', member: 'U7', name: '' },
    { connector: 'github', scope: '42', member: 'octo', name: '' },
  ],
  subscriptions: [
    { source: 'slack:T1/C1', machine_id: 'cb', session_id: 's1', title: 'Standup' },
    { source: 'github:acme/app', machine_id: 'cb', session_id: 's2' },
  ],
};

async function signedIn() {
  const server = await start();
  await server.request('POST', '/v1/cloud/login', {});
  await server.request('POST', '/__standin/cloud-lists', seedLists);
  return server;
}

test('cloud lists: each list is narrowed to the connector (and scope) asked for', async () => {
  const { request, close } = await signedIn();
  try {
    const cases = [
      ['/v1/cloud/connections', 'connections', 2],
      ['/v1/cloud/connections?connector=slack', 'connections', 1],
      ['/v1/cloud/people?connector=slack', 'people', 2],
      ['/v1/cloud/people?connector=slack&scope=T2', 'people', 1],
      ['/v1/cloud/people?connector=github', 'people', 1],
      ['/v1/cloud/subscriptions?connector=slack', 'subscriptions', 1],
      ['/v1/cloud/subscriptions?connector=github', 'subscriptions', 1],
      ['/v1/cloud/subscriptions?connector=gmail', 'subscriptions', 0],
    ];
    for (const [path, name, count] of cases) {
      const answer = await request('GET', path);
      assert.equal(answer.status, 200, path);
      assert.equal(answer.body[name].length, count, path);
    }
    const refused = await request('POST', '/__standin/cloud-lists', { people: 'nobody' });
    assert.equal(refused.status, 400);
  } finally {
    await close();
  }
});

test('cloud lists: routing keeps or resets the fernwick by what was chosen', async () => {
  const { request, close } = await signedIn();
  const routingOf = async () =>
    (await request('GET', '/v1/cloud/connections?connector=slack')).body.connections[0].routing;
  try {
    const steps = [
      [
        { scope: 'T1', machine_id: '', persona: 'code' },
        { machine_id: 'cb', persona: 'code' },
      ],
      [{ scope: 'T1', machine_id: '' }, { machine_id: 'cb' }],
      [{ scope: 'T1', machine_id: 'desktop' }, { machine_id: 'desktop' }],
      [{ scope: 'T9', machine_id: '', persona: 'chat' }, { persona: 'chat' }],
    ];
    for (const [body, expected] of steps) {
      const answer = await request('POST', '/v1/cloud/connections/c-slack/routing', body);
      assert.deepEqual(answer.body, { ok: true });
      assert.deepEqual((await routingOf())[body.scope], expected, JSON.stringify(body));
    }
    const unknown = await request('POST', '/v1/cloud/connections/nope/routing', { scope: 'T1' });
    assert.equal(unknown.status, 404);
    const noScope = await request('POST', '/v1/cloud/connections/c-slack/routing', {});
    assert.equal(noScope.status, 400);
  } finally {
    await close();
  }
});

test('cloud lists: people are added once, removed unless pinned; subscriptions removed', async () => {
  const { request, close } = await signedIn();
  const members = async (scope) =>
    (await request('GET', `/v1/cloud/people?connector=slack&scope=${scope}`)).body.people.map(
      (p) => p.member,
    );
  try {
    const add = { connector: 'slack', scope: 'T1', member: ' U5 ', name: '' };
    assert.deepEqual((await request('POST', '/v1/cloud/people', add)).body, { ok: true });
    await request('POST', '/v1/cloud/people', add);
    assert.deepEqual(await members('T1'), ['U1', 'U5']);
    const missing = await request('POST', '/v1/cloud/people', { connector: 'slack', scope: 'T1' });
    assert.equal(missing.status, 400);

    for (const member of ['U5', 'U1']) {
      await request('POST', '/v1/cloud/people/remove', { connector: 'slack', scope: 'T1', member });
    }
    assert.deepEqual(await members('T1'), ['U1']);

    await request('POST', '/v1/cloud/subscriptions/remove', { source: 'slack:T1/C1' });
    const left = (await request('GET', '/v1/cloud/subscriptions')).body.subscriptions;
    assert.deepEqual(
      left.map((s) => s.source),
      ['github:acme/app'],
    );
  } finally {
    await close();
  }
});

test('cloud lists: a signed-out account gets 401 from every change', async () => {
  const { request, close } = await start();
  try {
    const changes = [
      ['/v1/cloud/connections/c-slack/routing', { scope: 'T1' }],
      ['/v1/cloud/people', { connector: 'slack', scope: 'T1', member: 'U1' }],
      ['/v1/cloud/people/remove', { connector: 'slack', scope: 'T1', member: 'U1' }],
      ['/v1/cloud/subscriptions/remove', { source: 'slack:T1' }],
    ];
    for (const [path, body] of changes) {
      assert.equal((await request('POST', path, body)).status, 401, path);
    }
  } finally {
    await close();
  }
});

test('remote computer: its connector records and subscriptions through the proxy path', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/machines', {
      machines: [{ id: 'cb', name: 'Build box', provenance: 'fly' }],
      cloud: true,
    });
    const seeded = await request('POST', '/__standin/machines/cb/access', {
      connectors: [{ name: 'slack', connected: true, workspaces: [{ team_id: 'T1' }] }],
      subscriptions: [{ session_id: 'r1', channel: 'slack:T1/C1', channel_name: 'general' }],
    });
    assert.deepEqual(seeded.body, { ok: true });
    const remote = await request('GET', '/v1/cloud/machines/cb/p/v1/connectors');
    const slack = remote.body.connectors.find((c) => c.name === 'slack');
    assert.equal(slack.connected, true);
    assert.deepEqual(slack.workspaces, [{ team_id: 'T1' }]);
    const subs = await request('GET', '/v1/cloud/machines/cb/p/v1/subscriptions');
    assert.equal(subs.body.subscriptions[0].channel_name, 'general');

    const local = await request('GET', '/v1/connectors');
    assert.equal(local.body.connectors.find((c) => c.name === 'slack').connected, false);
    const listed = await request('GET', '/v1/cloud/machines');
    assert.equal(listed.body.machines[0].provenance, 'fly');
    const unknown = await request('POST', '/__standin/machines/nope/access', {});
    assert.equal(unknown.status, 404);
  } finally {
    await close();
  }
});
