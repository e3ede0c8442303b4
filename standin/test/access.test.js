import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

test('session folders: changes answer the new list and keep the main folder', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/sessions', {
      sessions: [{ session_id: 's1', workspace: '/home/me/proj' }],
    });
    const added = await request('POST', '/v1/sessions/s1/roots', {
      path: '/home/me/docs',
      writable: false,
    });
    assert.equal(added.body.ok, true);
    assert.deepEqual(
      added.body.roots.map((r) => [r.path, r.writable, r.primary]),
      [
        ['/home/me/proj', true, true],
        ['/home/me/docs', false, false],
      ],
    );
    const cases = [
      ['POST', '/v1/sessions/s1/roots', { path: 'docs', writable: true }],
      ['POST', '/v1/sessions/s1/roots', { path: '/home/me/proj', writable: false }],
      ['DELETE', `/v1/sessions/s1/roots?path=${encodeURIComponent('/home/me/proj')}`],
    ];
    for (const [method, path, body] of cases) {
      const refused = await request(method, path, body);
      assert.equal(refused.body.ok, false, path);
      assert.match(refused.body.error, /./);
    }
    const removed = await request(
      'DELETE',
      `/v1/sessions/s1/roots?path=${encodeURIComponent('/home/me/docs')}`,
    );
    assert.deepEqual(
      removed.body.roots.map((r) => r.path),
      ['/home/me/proj'],
    );
  } finally {
    await close();
  }
});

test('session sites answer the sandbox state; a bad host is refused', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/sessions', {
      sessions: [{ session_id: 's1', sandboxed: true }],
    });
    const added = await request('POST', '/v1/sessions/s1/sites', {
      host: 'Example.com:443',
    });
    assert.equal(added.body.ok, true);
    assert.equal(added.body.sandbox.state, 'sandboxed');
    assert.deepEqual(added.body.sandbox.session_sites, ['example.com:443']);
    const bad = await request('POST', '/v1/sessions/s1/sites', {
      host: 'a b/c',
    });
    assert.equal(bad.body.ok, false);
    const removed = await request('DELETE', '/v1/sessions/s1/sites?host=example.com%3A443');
    assert.deepEqual(removed.body.sandbox.session_sites, []);
  } finally {
    await close();
  }
});

test('connections list connected apps; a held channel is refused unless moved', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/sessions', {
      sessions: [
        { session_id: 's1', title: 'One' },
        { session_id: 's2', title: 'Two' },
      ],
    });
    await request('POST', '/__standin/access', {
      connectors: [{ name: 'slack', connected: true, detail: 'acme' }],
      journal: [{ case: 'Launch', entries: 3 }],
    });
    await request('POST', '/v1/sessions/s1/connections', {
      connector: 'slack',
      enabled: false,
    });
    const listed = await request('GET', '/v1/sessions/s1/connections');
    assert.deepEqual(listed.body.connected, [
      { connector: 'slack', enabled: false, detail: 'acme' },
    ]);
    assert.deepEqual((await request('GET', '/v1/teams/journal')).body.cases, [
      { case: 'Launch', entries: 3 },
    ]);

    assert.equal(
      (
        await request('POST', '/v1/subscriptions', {
          session_id: 's1',
          channel: 'slack:C1',
        })
      ).body.ok,
      true,
    );
    const held = await request('POST', '/v1/subscriptions', {
      session_id: 's2',
      channel: 'slack:C1',
    });
    assert.equal(held.body.error, 'held');
    assert.deepEqual(held.body.held_by, {
      machine_id: 'desktop',
      title: 'One',
      session_id: 's1',
    });
    assert.equal(held.body.move_allowed, undefined);
    const moved = await request('POST', '/v1/subscriptions', {
      session_id: 's2',
      channel: 'slack:C1',
      move: true,
    });
    assert.equal(moved.body.ok, true);
    assert.deepEqual(
      (await request('GET', '/v1/subscriptions')).body.subscriptions.map((s) => s.session_id),
      ['s2'],
    );

    await request('POST', '/__standin/access', {
      subscriptions: [{ session_id: 's1', channel: 'slack:C2', fixed: true }],
    });
    const fixed = await request('POST', '/v1/subscriptions', {
      session_id: 's2',
      channel: 'slack:C2',
      move: true,
    });
    assert.equal(fixed.body.move_allowed, false);
  } finally {
    await close();
  }
});
