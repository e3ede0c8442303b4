// A second run in the same home keeps the previous log as ".old"; a start
// while the program runs hands over to it and ends with exit code 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { childrenOf, makeHome, runDirect, startHost, waitFor } from './harness.mjs';

test('second start', async () => {
  const home = await makeHome();
  try {
    const first = await startHost({ home });
    await first.waitForBoot();
    const firstPort = first.env.QUILLMARSH_PORT;
    await first.stop({ keepHome: true });

    const host = await startHost({ home });
    try {
      await host.waitForBoot();
      const old = await host.readLog('quillmarsh-server.log.old');
      assert.match(old, new RegExp(`listening on http://127\\.0\\.0\\.1:${firstPort}\\n`));
      const current = await waitFor('the new log', async () => {
        const text = await host.readLog();
        return text.includes('listening') && text;
      });
      assert.match(
        current,
        new RegExp(
          `^\\[standin\\] listening on http://127\\.0\\.0\\.1:${host.env.QUILLMARSH_PORT}\\n`,
        ),
      );

      assert.deepEqual(await host.invoke('plugin:window|hide'), { ok: true, value: null });
      assert.deepEqual(await host.invoke('plugin:window|is_visible'), { ok: true, value: false });
      const childrenBefore = childrenOf(host.pid).length;

      const second = await runDirect(host.binary, host.env, ['--some', 'argument']);
      assert.equal(second.code, 0, second.output);
      assert.equal(second.signal, null);

      await waitFor(
        'the first window to be shown',
        async () => (await host.invoke('plugin:window|is_visible')).value === true,
      );
      assert.equal(
        childrenOf(host.pid).length,
        childrenBefore,
        'the second start launched nothing',
      );
      await host.screenshot('second-start');
    } finally {
      await host.stop({ keepHome: true });
    }
  } finally {
    await rm(home, { recursive: true, force: true });
  }
});

test('a start with another runtime folder, or none, hands over to the instance of its state directory', async () => {
  const host = await startHost();
  try {
    await host.waitForBoot();
    const log = await waitFor('the log', async () => {
      const text = await host.readLog();
      return text.includes('listening') && text;
    });
    const server = host.serverPid();
    for (const runtime of ['another', 'none']) {
      assert.deepEqual(await host.invoke('plugin:window|hide'), { ok: true, value: null });
      const env = { ...host.env };
      if (runtime === 'another') {
        env.XDG_RUNTIME_DIR = path.join(host.home, 'other-run');
        await mkdir(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
      } else {
        delete env.XDG_RUNTIME_DIR;
      }
      const second = await runDirect(host.binary, env);
      assert.equal(second.code, 0, `${runtime}: ${second.output}`);
      await waitFor(
        `${runtime}: the first window to be shown`,
        async () => (await host.invoke('plugin:window|is_visible')).value === true,
      );
      assert.equal(host.serverPid(), server, `${runtime}: the same one server`);
      assert.deepEqual(
        childrenOf(host.pid).filter((p) => p.comm === 'tavrel-guard').length,
        1,
        `${runtime}: one supervised server`,
      );
      assert.equal(await host.readLog(), log, `${runtime}: the live log is untouched`);
      assert.equal(
        existsSync(path.join(host.stateDir, 'logs', 'quillmarsh-server.log.old')),
        false,
      );
    }
  } finally {
    await host.stop();
  }
});
