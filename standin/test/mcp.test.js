import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

const find = (list, name) => list.body.servers.find((s) => s.name === name);

test('custom MCP servers: add, test, choose tools, trust rules, sign out and remove', async () => {
  const { request, close } = await start();
  try {
    assert.equal((await request('POST', '/v1/mcp', { name: ' ', config: {} })).body.ok, false);
    assert.equal((await request('POST', '/v1/mcp', { name: 'x', config: 'npx' })).body.ok, false);
    const config = { type: 'http', url: 'https://notes.example/mcp', auth: 'oauth' };
    assert.equal((await request('POST', '/v1/mcp', { name: 'notes', config })).body.ok, true);
    assert.equal((await request('POST', '/v1/mcp', { name: 'notes', config })).body.ok, false);
    let notes = find(await request('GET', '/v1/mcp'), 'notes');
    assert.equal(notes.status, 'stopped');
    assert.equal(notes.transport, 'http');
    assert.equal(notes.trust, undefined);
    assert.equal((await request('GET', '/v1/mcp/notes/tools')).body.ok, false);

    await request('POST', '/v1/mcp/notes/connect');
    notes = find(await request('GET', '/v1/mcp'), 'notes');
    assert.equal(notes.status, 'connected');
    assert.equal(notes.tool_count, 3);
    assert.equal(typeof notes.last_test_at, 'number');
    const tools = (await request('GET', '/v1/mcp/notes/tools')).body;
    assert.equal(tools.ok, true);
    assert.deepEqual(
      tools.tools.map((t) => t.name),
      ['search_notes', 'read_note', 'delete_note'],
    );

    await request('PATCH', '/v1/mcp/notes', {
      include_tools: ['read_note'],
      exclude_tools: ['delete_note'],
      status: 'hacked',
    });
    await request('PATCH', '/v1/mcp/notes', { enabled: false });
    notes = find(await request('GET', '/v1/mcp'), 'notes');
    assert.deepEqual(notes.config.include_tools, ['read_note']);
    assert.deepEqual(notes.config.exclude_tools, ['delete_note']);
    assert.equal(notes.enabled, false);
    assert.equal(notes.status, 'connected');

    await request('POST', '/v1/mcp/notes/signout');
    assert.equal(find(await request('GET', '/v1/mcp'), 'notes').status, 'needs_auth');

    const legacy = { command: 'npx', args: ['srv'], requires_approval: false };
    await request('POST', '/v1/mcp', { name: 'local', config: legacy });
    assert.equal(find(await request('GET', '/v1/mcp'), 'local').transport, 'stdio');
    assert.deepEqual((await request('GET', '/v1/mcp/local/trust')).body, {
      ok: true,
      tools: [],
      legacy_dont_ask: true,
    });
    await request('POST', '/v1/mcp/local/trust/convert');
    let trust = (await request('GET', '/v1/mcp/local/trust')).body;
    assert.equal(trust.legacy_dont_ask, false);
    assert.equal(trust.tools.length, 3);
    await request('DELETE', '/v1/mcp/local/trust/read_note');
    trust = (await request('GET', '/v1/mcp/local/trust')).body;
    assert.deepEqual(trust.tools, ['search_notes', 'delete_note']);

    await request('POST', '/v1/mcp', { name: 'gone', config: { url: 'https://gone.invalid/mcp' } });
    await request('POST', '/v1/mcp/gone/connect');
    const gone = find(await request('GET', '/v1/mcp'), 'gone');
    assert.equal(gone.status, 'error');
    assert.equal(gone.last_error, 'could not reach the server');

    assert.equal((await request('DELETE', '/v1/mcp/notes')).body.ok, true);
    assert.equal((await request('DELETE', '/v1/mcp/notes')).status, 404);
  } finally {
    await close();
  }
});
