// The local server never outlives the host: not when the host is killed
// outright, and not when it is asked to end (the same road as the tray's Quit).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { spawn } from 'node:child_process';
import {
  childrenOf,
  hostEnvironment,
  processesInGroup,
  isRunning,
  makeHome,
  prepareAppFolder,
  processInfo,
  startHost,
  waitFor,
} from './harness.mjs';
import { freePort } from './webdriver.mjs';

const answers = (port) =>
  fetch(`http://127.0.0.1:${port}/v1/health`).then(
    (r) => r.status,
    () => null,
  );

test('kill -9 of the host leaves no server behind', async () => {
  const host = await startHost();
  try {
    await host.waitForBoot();
    const server = await waitFor('the server process', () => host.serverPid());
    assert.equal(processInfo(server).pgid, server, 'the server leads a process group of its own');
    assert.equal(
      await answers(host.env.QUILLMARSH_PORT),
      401,
      'the server answers (without a token: 401)',
    );
    process.kill(host.pid, 'SIGKILL');
    // A hang guard, not a time limit: a loaded machine only makes it slower.
    await waitFor('the server to end', () => !isRunning(server), { intervalMs: 50 });
    assert.deepEqual(processesInGroup(server), [], 'nothing of its group is left');
    assert.equal(await answers(host.env.QUILLMARSH_PORT), null, 'nothing answers on the port');
  } finally {
    await host.stop();
  }
});

test('a host asked to end exits 0 and takes the server with it', async () => {
  const home = await makeHome();
  try {
    const { binary } = await prepareAppFolder(home);
    const port = await freePort();
    const child = spawn(binary, [], {
      env: hostEnvironment(home, { QUILLMARSH_PORT: port }),
      stdio: 'ignore',
    });
    const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));
    await waitFor('the server to answer', async () => (await answers(port)) === 401, {
      timeoutMs: 30000,
    });
    const server = childrenOf(child.pid).find((p) => !p.comm.startsWith('WebKit'))?.pid;
    assert.ok(server);
    child.kill('SIGTERM');
    assert.deepEqual(await exited, { code: 0, signal: null });
    // A hang guard, not a time limit: a loaded machine only makes it slower.
    await waitFor('the server to end', () => !isRunning(server), { intervalMs: 50 });
    assert.equal(await answers(port), null);
  } finally {
    await rm(home, { recursive: true, force: true });
  }
});
