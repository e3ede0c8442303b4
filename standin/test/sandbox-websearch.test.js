import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

test('sandbox settings: saves answer the whole configuration; bad values are refused', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/sandbox', { platform: 'darwin' });
    const first = await request('GET', '/v1/settings/sandbox');
    assert.equal(first.body.platform, 'darwin');
    assert.deepEqual(
      first.body.credential_presets.map((p) => p.name),
      ['ssh', 'gh', 'aws', 'npm'],
    );

    const cases = [
      [{ provider: 'seatbelt' }, true],
      [{ provider: 'openshell' }, false],
      [{ provider: 'nope' }, false],
      [{ network_hosts: ['api.example.com:8443', '*.example.org:443'] }, true],
      [{ network_hosts: ['example.com'] }, false],
      [{ credentials: [{ name: 'gh', enabled: true }] }, true],
      [{ credentials: [{ name: 'x', path: '/etc/passwd', enabled: true }] }, false],
      [{ toolchains: [{ name: 'zig', path: '~/../zig', enabled: true }] }, false],
      [{ network_profile: 'open', provider: 'direct' }, false],
    ];
    for (const [body, ok] of cases) {
      const answer = await request('POST', '/v1/settings/sandbox', body);
      assert.equal(answer.body.ok, ok, JSON.stringify(body));
      if (!ok) assert.ok(answer.body.error, JSON.stringify(body));
    }
    const now = await request('GET', '/v1/settings/sandbox');
    assert.equal(now.body.provider, 'seatbelt');
    assert.deepEqual(now.body.network_hosts, ['api.example.com:8443', '*.example.org:443']);
    assert.deepEqual(now.body.credentials, [
      {
        name: 'gh',
        path: '~/.config/gh/hosts.yml',
        kind: 'file',
        label: 'credential',
        enabled: true,
        shipped: true,
      },
    ]);
    assert.ok(!now.body.credential_presets.some((p) => p.name === 'gh'));
  } finally {
    await close();
  }
});

test('OpenShell setup: the job runs a layer per read, ends done and makes the type usable', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/sandbox', { platform: 'linux' });
    assert.equal((await request('GET', '/v1/settings/sandbox/setup')).body.status, 'idle');
    const readiness = await request('GET', '/v1/settings/sandbox/readiness');
    assert.equal(readiness.body.all_ok, false);
    const started = await request('POST', '/v1/settings/sandbox/setup');
    assert.equal(started.body.status, 'running');
    const seen = [];
    for (let i = 0; i < 3; i++)
      seen.push((await request('GET', '/v1/settings/sandbox/setup')).body);
    assert.deepEqual(
      seen.map((j) => [j.status, j.progress.layers_done]),
      [
        ['running', 1],
        ['running', 2],
        ['done', 3],
      ],
    );
    const config = await request('GET', '/v1/settings/sandbox');
    assert.equal(config.body.providers.find((p) => p.name === 'openshell').usable, true);
    assert.equal(
      (await request('POST', '/v1/settings/sandbox', { provider: 'openshell' })).body.ok,
      true,
    );
    assert.equal((await request('POST', '/v1/settings/sandbox/windows/setup')).body.ok, false);
  } finally {
    await close();
  }
});

test('web search: a required key before the choice, a tested key, the fetch option', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/web-search', {
      env: { you: 'YOU_API_KEY' },
    });
    const first = await request('GET', '/v1/web-search');
    assert.equal(first.body.provider, 'duckduckgo');
    assert.deepEqual(
      first.body.providers.map((p) => [p.name, p.key_source]),
      [
        ['duckduckgo', 'none'],
        ['you', 'env'],
        ['brave', 'none'],
      ],
    );
    assert.equal((await request('POST', '/v1/web-search', { provider: 'brave' })).body.ok, false);
    const bad = await request('PUT', '/v1/web-search/keys/brave', {
      api_key: 'bad-key-123',
    });
    assert.equal(bad.body.ok, false);
    assert.match(bad.body.error, /test search/);
    const good = await request('PUT', '/v1/web-search/keys/brave', {
      api_key: 'k'.repeat(20),
    });
    assert.equal(good.body.providers.find((p) => p.name === 'brave').key_source, 'store');
    assert.ok(!JSON.stringify(good.body).includes('k'.repeat(20)));
    assert.equal((await request('POST', '/v1/web-search', { provider: 'brave' })).body.ok, true);
    const fetchRefused = await request('POST', '/v1/web-search/fetch-via-provider', {
      enabled: true,
    });
    assert.equal(fetchRefused.body.ok, false);
    await request('POST', '/v1/web-search', { provider: 'you' });
    const fetched = await request('POST', '/v1/web-search/fetch-via-provider', {
      enabled: true,
    });
    assert.equal(fetched.body.fetch_via_provider, true);
    assert.equal((await request('DELETE', '/v1/web-search/keys/nope')).status, 404);
  } finally {
    await close();
  }
});
