// A second run in the same home keeps the previous log as ".old"; a start
// while the program runs hands over to it and ends with exit code 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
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
