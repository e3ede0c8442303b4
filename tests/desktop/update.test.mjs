// The release commands through the real bridge of the real window, against
// the loopback HTTPS release service that this test build's release check is
// fixed to (its port and certificate authority are build settings of the
// test build): the record of a newer release, nothing newer, the release page
// handed to the system's browser, and the codes of a failing service.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import {
  buildDir,
  installRecordingBrowser,
  makeHome,
  repoRoot,
  startHost,
  waitFor,
} from './harness.mjs';

function buildSetting(name) {
  const cache = readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
  const line = cache.split('\n').find((l) => l.startsWith(`${name}:`));
  if (!line) throw new Error(`${buildDir} is not a test build: no ${name}`);
  return line.slice(line.indexOf('=') + 1);
}

// The test service of the release check's own tests, spoken to over its
// standard input and output.
async function startReleaseService() {
  const port = buildSetting('TAVREL_TEST_RELEASE_HOST').split(':').at(-1);
  const child = spawn(
    process.execPath,
    [
      path.join(repoRoot, 'src/updates/tests/release_server.mjs'),
      '--port',
      port,
      '--ca-out',
      buildSetting('TAVREL_TEST_RELEASE_CA'),
    ],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(JSON.parse(line)));
  const next = () => new Promise((resolve) => waiting.push(resolve));
  const ready = await next();
  if (!ready.ready) throw new Error(`release service: ${ready.error}`);
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const command = (value) => {
    const answer = next();
    child.stdin.write(`${JSON.stringify(value)}\n`);
    return answer;
  };
  return {
    respond: (status, body) =>
      command({ op: 'respond', status, body_base64: Buffer.from(body).toString('base64') }),
    stats: () => command({ op: 'stats' }),
    stop: async () => {
      child.stdin.end();
      await exited;
    },
  };
}

test('the release commands reach the release service and answer the page', async () => {
  const site = buildSetting('TAVREL_RELEASE_LINK_HOST');
  const link = `https://www.${site}/worker/linux?channel=stable`;
  const release = (version) => JSON.stringify({ version, notes: 'Faster start.', url: link });
  const home = await makeHome();
  const opened = await installRecordingBrowser(home, ['https']);
  const service = await startReleaseService();
  let serviceRunning = true;
  const host = await startHost({ home });
  try {
    await host.waitForBoot();

    await service.respond(200, release('1.0.7'));
    const newer = await host.invoke('check_for_update');
    assert.deepEqual(newer, {
      ok: true,
      value: { version: '1.0.7', notes: 'Faster start.', url: link },
    });
    // The driver hands objects back with their keys sorted, so the order
    // the page sees is read inside the page.
    const keys = await host.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__FERNWICK_NATIVE__.invoke('check_for_update').then(
         (value) => done(Object.keys(value)), (error) => done(String(error)));`,
    );
    assert.deepEqual(keys, ['version', 'notes', 'url']);
    assert.ok(
      (await service.stats()).paths.includes('GET /v1/releases/dazaze/stable'),
      'the release path was asked',
    );

    assert.deepEqual(await host.invoke('install_update'), { ok: true, value: null });
    await waitFor('the release page to reach the browser', async () => (await opened()).length);
    assert.deepEqual(await opened(), [link]);

    await service.respond(200, release('1.0.6'));
    assert.deepEqual(await host.invoke('check_for_update'), { ok: true, value: null });
    assert.deepEqual(await host.invoke('install_update'), {
      ok: false,
      error: 'No newer release is available.',
    });
    for (const name of ['download_update', 'clear_pending_update']) {
      assert.deepEqual(await host.invoke(name), { ok: true, value: null }, name);
    }

    await service.respond(503, release('1.0.7'));
    assert.deepEqual(await host.invoke('check_for_update'), { ok: false, error: 'UPDATE_SERVICE' });

    await service.stop();
    serviceRunning = false;
    assert.deepEqual(await host.invoke('check_for_update'), { ok: false, error: 'UPDATE_NETWORK' });
    assert.deepEqual(await host.invoke('install_update'), { ok: false, error: 'UPDATE_NETWORK' });
    assert.deepEqual(await opened(), [link], 'nothing else was opened');
  } finally {
    await host.stop();
    if (serviceRunning) await service.stop();
  }
});
