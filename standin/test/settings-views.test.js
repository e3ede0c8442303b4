import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

test('trusted workspaces: listed with their allowances, trusted and revoked by path', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/trusted', {
      workspaces: [
        { workspace: '/home/me/site', requested_commands: ['npm test', 'make'], exists: false },
        { workspace: '' },
      ],
    });
    const listed = await request('GET', '/v1/workspaces/trusted');
    assert.deepEqual(listed.body.workspaces, [
      { workspace: '/home/me/site', requested_commands: ['npm test', 'make'], exists: false },
    ]);
    await request('POST', '/v1/workspaces/trust', { path: '/home/me/notes', trusted: true });
    await request('POST', '/v1/workspaces/trust', { path: '/home/me/site', trusted: false });
    const after = await request('GET', '/v1/workspaces/trusted');
    assert.deepEqual(after.body.workspaces, [
      { workspace: '/home/me/notes', requested_commands: [], exists: true },
    ]);
    const refused = await request('POST', '/v1/workspaces/trust', { trusted: false });
    assert.equal(refused.body.ok, false);
  } finally {
    await close();
  }
});
