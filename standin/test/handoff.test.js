// Connections on remote computers: sealed connects and sign-in grants land
// on the machine, a connection held here or on another machine is copied
// or moved through the hand-off endpoints, and the cloud connection's
// holders follow delegations and removals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

async function withMachines() {
  const server = await start();
  await server.request('POST', '/__standin/machines', {
    machines: [
      { id: 'box1', name: 'Box one' },
      { id: 'box2', name: 'Box two' },
    ],
    cloud: true,
  });
  return server;
}

const connectorsOn = async (request, id) =>
  (await request('GET', `/v1/cloud/machines/${id}/p/v1/connectors`)).body.connectors;
const connected = async (request, id, name) =>
  (await connectorsOn(request, id)).find((c) => c.name === name)?.connected === true;

test('sealed connects and sign-in grants connect the app on the machine', async () => {
  const { request, close } = await withMachines();
  try {
    const cases = [
      ['connect-sealed', 'gmail', { sealed_b64: 'U0VBTEVE' }, 200, true],
      ['managed-grant-sealed', 'slack', { sealed_b64: 'R1JBTlQ=' }, 200, true],
      ['connect-sealed', 'github', {}, 200, false],
      ['managed-grant-sealed', 'github', {}, 400, false],
    ];
    for (const [step, name, body, status, ok] of cases) {
      const answer = await request(
        'POST',
        `/v1/cloud/machines/box1/connectors/${name}/${step}`,
        body,
      );
      assert.equal(answer.status, status, `${step} ${name}`);
      assert.equal(await connected(request, 'box1', name), ok, `${step} ${name}`);
    }
    const gmail = (await connectorsOn(request, 'box1')).find((c) => c.name === 'gmail');
    assert.equal(gmail.sealed_envelope, 'U0VBTEVE');
    assert.equal(await connected(request, 'box2', 'gmail'), false);
    const unknown = await request(
      'POST',
      '/v1/cloud/machines/box1/connectors/nope/connect-sealed',
      {
        sealed_b64: 'QQ==',
      },
    );
    assert.equal(unknown.body.ok, false);
  } finally {
    await close();
  }
});

test('a browser sign-in for a machine connects the app there once signed in', async () => {
  const { request, close } = await withMachines();
  try {
    const body = { machine_id: 'cloud:box1', machine_name: 'Box one' };
    const refused = await request('POST', '/v1/connectors/slack/connect-managed', body);
    assert.equal(refused.body.ok, false);
    await request('POST', '/v1/cloud/login', {});
    const started = await request('POST', '/v1/connectors/slack/connect-managed', body);
    assert.equal(started.body.ok, true);
    assert.equal(await connected(request, 'box1', 'slack'), true);
  } finally {
    await close();
  }
});

test('a connection held here is delegated, deployed as profiles and forgotten', async () => {
  const { request, close } = await withMachines();
  try {
    const info = await request('GET', '/v1/connectors/github/handoff-info');
    assert.deepEqual(info.body, { ok: true, portable: false });
    const handoff = { ok: true, portable: true, profiles: ['github:me'], needs_delegation: true };
    await request('POST', '/__standin/access', {
      connectors: [{ name: 'github', connected: true, handoff }],
    });
    assert.deepEqual((await request('GET', '/v1/connectors/github/handoff-info')).body, handoff);
    const unsealed = await request('POST', '/v1/connectors/github/delegate', {});
    assert.equal(unsealed.body.ok, false);
    const delegated = await request('POST', '/v1/connectors/github/delegate', {
      seal_pubkey: 'K',
      machine_id: 'box1',
    });
    assert.equal(delegated.body.ok, true);
    const nothing = await request('POST', '/v1/connectors/slack/delegate', { seal_pubkey: 'K' });
    assert.equal(nothing.body.ok, false);

    await request('POST', '/v1/cloud/machines/box1/secrets', { profiles: ['github:me'] });
    assert.equal(await connected(request, 'box1', 'github'), true);
    await request('POST', '/v1/connectors/github/forget-local');
    const local = (await request('GET', '/v1/connectors')).body.connectors;
    assert.equal(local.find((c) => c.name === 'github').connected, false);
  } finally {
    await close();
  }
});

test('a holder seals its copy for the target, and the cloud tracks the holders', async () => {
  const { request, close } = await withMachines();
  try {
    await request('POST', '/v1/cloud/login', {});
    await request('POST', '/__standin/cloud-lists', {
      connections: [
        { connection_id: 'c-gh', connector: 'github', holders: [{ machine_id: 'box2' }] },
      ],
    });
    await request('POST', '/__standin/machines/box2/access', {
      connectors: [{ name: 'github', connected: true }],
    });
    const holders = async () =>
      (await request('GET', '/v1/cloud/connections')).body.connections[0].holders.map(
        (h) => h.machine_id,
      );
    const grant = await request('POST', '/v1/cloud/connections/c-gh/delegate', {
      seal_pubkey: 'K',
      machine_id: 'box1',
    });
    assert.equal(grant.body.ok, true);
    assert.deepEqual(await holders(), ['box2', 'box1']);
    assert.equal((await request('POST', '/v1/cloud/connections/c-gh/delegate', {})).status, 400);

    const path = '/v1/cloud/machines/box2/p/v1/connectors/github/handoff-sealed';
    const cases = [
      [{ grant: { machine_credential: 'mc' } }, false],
      [{ seal_pubkey: 'K', grant: {} }, false],
      [{ seal_pubkey: 'K', grant: { user_id: 'u', machine_credential: 'mc' } }, true],
    ];
    for (const [body, ok] of cases) assert.equal((await request('POST', path, body)).body.ok, ok);
    const sealed = (await request('POST', path, cases[2][0])).body;
    assert.deepEqual(sealed.profiles, ['github']);
    assert.ok(sealed.sealed_b64);
    const notHeld = await request(
      'POST',
      '/v1/cloud/machines/box1/p/v1/connectors/github/handoff-sealed',
      cases[2][0],
    );
    assert.equal(notHeld.body.ok, false);

    await request('POST', '/v1/cloud/machines/box1/secrets', {
      sealed_b64: sealed.sealed_b64,
      profiles: sealed.profiles,
      hashes: {},
    });
    assert.equal(await connected(request, 'box1', 'github'), true);
    await request('POST', '/v1/cloud/machines/box2/p/v1/connectors/github/forget-local');
    assert.equal(await connected(request, 'box2', 'github'), false);
    await request('DELETE', '/v1/cloud/connections/c-gh/holders/box2');
    assert.deepEqual(await holders(), ['box1']);
  } finally {
    await close();
  }
});
