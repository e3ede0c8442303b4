// The local server never outlives the host: not when the host is killed
// outright, and not when it is asked to end (the same road as the tray's Quit).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import {
  healthStatus,
  processesInGroup,
  isRunning,
  processInfo,
  serverOf,
  sleep,
  startHost,
  waitFor,
  withDirectHost,
} from './harness.mjs';

test('kill -9 of the host leaves no server behind', async () => {
  const host = await startHost();
  try {
    await host.waitForBoot();
    const server = await waitFor('the server process', () => host.serverPid());
    assert.equal(processInfo(server).pgid, server, 'the server leads a process group of its own');
    assert.equal(
      await healthStatus(host.env.QUILLMARSH_PORT),
      401,
      'the server answers (without a token: 401)',
    );
    process.kill(host.pid, 'SIGKILL');
    // A hang guard, not a time limit: a loaded machine only makes it slower.
    await waitFor('the server to end', () => !isRunning(server), {
      intervalMs: 50,
    });
    assert.deepEqual(processesInGroup(server), [], 'nothing of its group is left');
    assert.equal(
      await healthStatus(host.env.QUILLMARSH_PORT),
      null,
      'nothing answers on the port',
    );
  } finally {
    await host.stop();
  }
});

test('a host asked to end exits 0 and takes the server with it', async () => {
  await withDirectHost(async ({ child, port, exited }) => {
    const server = serverOf(child.pid);
    assert.ok(server);
    child.kill('SIGTERM');
    assert.deepEqual(await exited, { code: 0, signal: null });
    // A hang guard, not a time limit: a loaded machine only makes it slower.
    await waitFor('the server to end', () => !isRunning(server), {
      intervalMs: 50,
    });
    assert.equal(await healthStatus(port), null);
  });
});

test('kill -9 of the host ends a server tree whose launcher forks and does not exec', async () => {
  const host = await startHost({ sidecar: 'forking' });
  try {
    await host.waitForBoot();
    const record = `${host.env.TAVREL_TEST_SIDECAR_RECORD}.pids`;
    const pids = await waitFor('the launcher to write its pids', async () =>
      (await readFile(record, 'utf8').catch(() => '')).trim().split(' ').map(Number),
    );
    assert.equal(pids.length, 3);
    const [launcher, server, helper] = pids;
    assert.equal(host.serverPid(), launcher, 'the launcher is the supervised child');
    const supervisor = host.supervisorPid();
    await waitFor('the helper to leave the group', () => processInfo(helper)?.pgid === helper);
    const tree = [supervisor, launcher, server, helper];
    for (const pid of tree) assert.ok(isRunning(pid), `${pid} runs`);
    assert.equal(await healthStatus(host.env.QUILLMARSH_PORT), 401);

    process.kill(host.pid, 'SIGKILL');
    await sleep(2000);
    assert.deepEqual(
      tree.filter((pid) => isRunning(pid)),
      [],
      'nothing of the tree is left 2 s after the kill',
    );
    assert.equal(
      await healthStatus(host.env.QUILLMARSH_PORT),
      null,
      'nothing answers on the port',
    );
  } finally {
    await host.stop();
  }
});

test("a server that ends by itself is reaped and named on the host's standard error", async () => {
  await withDirectHost(async ({ child, home, stderr }) => {
    const server = serverOf(child.pid);
    process.kill(server, 'SIGTERM');
    const line = await waitFor('the exit line', () =>
      stderr()
        .split('\n')
        .find((l) => l.startsWith('[fernwick] the local server ended')),
    );
    const log = `${home}/Tavrel Dazaze/logs/quillmarsh-server.log`;
    assert.match(
      line,
      /^\[fernwick\] the local server ended (with exit code \d+|by signal 15); its log is /,
    );
    assert.ok(line.endsWith(`its log is ${log}`), line);
    assert.equal(processInfo(server), null, 'the server is reaped, not a zombie');
    assert.equal(isRunning(child.pid), true, 'the host goes on');
  });
});
