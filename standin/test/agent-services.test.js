import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

test('a coding-agent connection is prepared, started on a listed address and stopped', async () => {
  const { request, close } = await start();
  try {
    const status = (await request('GET', '/v1/tavrel/connections')).body;
    assert.equal(status.running, false);
    assert.equal(status.installed.dsh, false);
    assert.equal(status.qr, undefined);
    const [{ address }] = status.networks;
    const start = (body) => request('POST', '/v1/tavrel/connections/start', body);
    for (const [body, code] of [
      [{ mode: 'dsh', address, directory: '/p' }, 409],
      [{ mode: 'other', address, directory: '/p' }, 400],
      [{ mode: 'opencode', address: '10.9.9.9', directory: '/p' }, 400],
      [{ mode: 'opencode', address, directory: ' ' }, 400],
    ]) {
      assert.equal((await start(body)).status, code, JSON.stringify(body));
    }
    const running = await start({ mode: 'opencode', address, directory: '/home/user/app' });
    assert.equal(running.status, 200);
    assert.equal(running.body.healthy, true);
    assert.match(running.body.qr, /^<svg /);
    assert.equal((await start({ mode: 'opencode', address, directory: '/p' })).status, 409);
    const prepared = await request('POST', '/v1/tavrel/connections/install', {});
    assert.equal(prepared.body.installed.dsh, true);
    const stopped = await request('POST', '/v1/tavrel/connections/stop', {});
    assert.equal(stopped.body.running, false);
    assert.equal(stopped.body.qr, undefined);
  } finally {
    await close();
  }
});

test('without Node.js nothing is prepared or started', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/agent-services', { coding: { node: false } });
    assert.equal((await request('POST', '/v1/tavrel/connections/install', {})).status, 409);
    const body = { mode: 'opencode', address: '192.168.0.2', directory: '/p' };
    assert.equal((await request('POST', '/v1/tavrel/connections/start', body)).status, 409);
  } finally {
    await close();
  }
});

test('Hermes is started with a fresh password, attached by address, found and stopped', async () => {
  const { request, close } = await start();
  try {
    const status = (await request('GET', '/v1/tavrel/hermes')).body;
    assert.equal(status.can_start, true);
    assert.equal((await request('POST', '/v1/tavrel/hermes/credentials', {})).status, 409);
    assert.equal(
      (await request('POST', '/v1/tavrel/hermes/start', { address: '10.9.9.9' })).status,
      400,
    );
    const started = await request('POST', '/v1/tavrel/hermes/start', {
      address: status.networks[0],
    });
    assert.equal(started.body.ready, true);
    assert.equal(started.body.url, 'http://192.168.0.2:9119/');
    assert.equal(started.body.password, undefined);
    const first = (await request('POST', '/v1/tavrel/hermes/credentials', {})).body.password;
    assert.match(first, /^[0-9a-f]{24}$/);
    await request('POST', '/v1/tavrel/hermes/stop', {});
    await request('POST', '/v1/tavrel/hermes/start', { address: status.networks[0] });
    const second = (await request('POST', '/v1/tavrel/hermes/credentials', {})).body.password;
    assert.notEqual(second, first);
    await request('POST', '/v1/tavrel/hermes/stop', {});

    for (const url of ['', 'javascript:alert(1)', 'file:///etc/passwd']) {
      const refused = await request('POST', '/v1/tavrel/hermes/attach', { url });
      assert.equal(refused.status, 400, url);
    }
    const attached = await request('POST', '/v1/tavrel/hermes/attach', {
      url: ' http://192.168.0.9:9119 ',
    });
    assert.deepEqual(
      [attached.body.attached, attached.body.url, attached.body.credentials_available],
      [true, 'http://192.168.0.9:9119/', false],
    );
    assert.equal((await request('POST', '/v1/tavrel/hermes/credentials', {})).status, 409);
    await request('POST', '/v1/tavrel/hermes/stop', {});

    assert.equal((await request('POST', '/v1/tavrel/hermes/discover', {})).status, 404);
    await request('POST', '/__standin/agent-services', {
      hermes: { found: 'http://127.0.0.1:9119/' },
    });
    const found = await request('POST', '/v1/tavrel/hermes/discover', {});
    assert.equal(found.body.attached, true);
  } finally {
    await close();
  }
});

test('a restricted Hermes installation cannot be started here', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/agent-services', {
      hermes: { installation_status: 'restricted' },
    });
    const status = (await request('GET', '/v1/tavrel/hermes')).body;
    assert.equal(status.can_start, false);
    const started = await request('POST', '/v1/tavrel/hermes/start', {
      address: status.networks[0],
    });
    assert.equal(started.status, 409);
  } finally {
    await close();
  }
});

test('agent-service requests need the access token', async () => {
  const { base, close } = await start();
  try {
    for (const path of ['/v1/tavrel/connections', '/v1/tavrel/hermes']) {
      const res = await fetch(base + path, { headers: { 'X-Quillmarsh-Token': 'x'.repeat(64) } });
      assert.equal(res.status, 401, path);
    }
  } finally {
    await close();
  }
});
