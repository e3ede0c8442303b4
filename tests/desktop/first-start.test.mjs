// The first start of the program with an empty home: the account settings
// file, the server's command line and environment, its log, and the page
// that boots against it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { startHost, waitFor } from './harness.mjs';

const split = (text) => text.split('\0').filter((s, i, all) => s !== '' || i < all.length - 1);

test('first start with an empty home', async () => {
  const host = await startHost({
    sidecar: 'record',
    env: { NO_PROXY: ' intranet ,,localhost, Intranet', no_proxy: null },
  });
  try {
    await host.waitForBoot();
    const globals = await host.execute(
      'return [window.__FERNWICK_HTTP__, window.__FERNWICK_WS__, window.__FERNWICK_API_TOKEN__, window.__ZEL_PLATFORM__, window.__ZEL_OS_VERSION__, window.__ZEL_NATIVE_APPLE_AUTH__];',
    );
    const port = Number(host.env.QUILLMARSH_PORT);
    assert.equal(globals[0], `http://127.0.0.1:${port}`);
    assert.equal(globals[1], `ws://127.0.0.1:${port}`);
    assert.match(globals[2], /^[0-9a-f]{64}$/);
    assert.deepEqual(globals.slice(3), ['linux', '', false]);

    const config = await readFile(path.join(host.stateDir, 'config.toml'), 'utf8');
    const lines = config.split('\n');
    assert.equal(lines.length, 6, 'five lines, each ending in a line feed');
    assert.equal(lines[5], '');
    assert.deepEqual(
      lines.slice(0, 5).map((l) => l.split(' = ')[0]),
      [
        'cloud_base_url',
        'cloud_auth_domain',
        'cloud_client_id',
        'cloud_audience',
        'cloud_database_connection',
      ],
    );
    assert.match(lines[0], /^cloud_base_url = "https:\/\/.{18}"$/);
    assert.equal(lines[3], lines[0].replace('cloud_base_url', 'cloud_audience'));
    assert.match(lines[2], /^cloud_client_id = "[A-Za-z0-9]{32}"$/);
    assert.equal(lines[4], 'cloud_database_connection = "Username-Password-Authentication"');

    const record = path.join(host.home, 'sidecar-record');
    await waitFor('the sidecar record', () => readFile(`${record}.env`, 'utf8'));
    assert.deepEqual(split(await readFile(`${record}.argv`, 'utf8')), [
      '--host',
      '127.0.0.1',
      '--port',
      String(port),
    ]);
    const env = split(await readFile(`${record}.env`, 'utf8'));
    const merged = 'intranet,localhost,Intranet,127.0.0.1,::1';
    assert.deepEqual(env.slice(-6), [
      'FERNWICK_EXIT_WITH_PARENT=1',
      `FERNWICK_PARENT_PID=${host.pid}`,
      `FERNWICK_API_TOKEN=${globals[2]}`,
      'TAVREL_DAZAZE_BUNDLE=1',
      `no_proxy=${merged}`,
      `NO_PROXY=${merged}`,
    ]);
    assert.ok(
      env.includes(`FERNWICK_STATE_DIR=${host.stateDir}`),
      'the server inherits the state directory',
    );
    assert.ok(env.includes(`HOME=${host.home}`), 'and the rest of the host environment');

    const log = await waitFor('the server log', async () => {
      const text = await host.readLog();
      return text.includes('GET /v1/health') && text;
    });
    assert.match(log, new RegExp(`^\\[standin\\] listening on http://127\\.0\\.0\\.1:${port}\\n`));

    const title = await host.invoke('plugin:window|title');
    assert.deepEqual(title, { ok: true, value: 'Tavrel Dazaze' });
    const shot = await host.screenshot('first-start');
    assert.ok(shot.endsWith('first-start.png'));
  } finally {
    await host.stop();
  }
});
