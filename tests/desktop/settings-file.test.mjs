// A config.toml that is no settings file (a FIFO, a folder, a file far too
// large) is reported once on standard error, and the start goes on: the
// local server comes up and the thing under the name is left as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, rm, stat, writeFile } from 'node:fs/promises';
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { hostEnvironment, makeHome, prepareAppFolder, waitFor } from './harness.mjs';
import { freePort } from './webdriver.mjs';

const answers = (port) =>
  fetch(`http://127.0.0.1:${port}/v1/health`).then(
    (r) => r.status,
    () => null,
  );

const cases = [
  {
    name: 'a FIFO',
    make: (file) => execFileSync('mkfifo', [file]),
    error: 'not a regular file',
    kind: (s) => s.isFIFO(),
  },
  {
    name: 'a folder',
    make: (file) => mkdir(file),
    error: 'Is a directory (os error 21)',
    kind: (s) => s.isDirectory(),
  },
  {
    name: 'a 2 MiB file',
    make: (file) => writeFile(file, '#'.repeat(2 * 1024 * 1024)),
    error: 'larger than 1048576 bytes',
    kind: (s) => s.isFile() && s.size === 2 * 1024 * 1024,
  },
];

for (const c of cases) {
  test(`config.toml as ${c.name}: the start completes with the error line`, async () => {
    const home = await makeHome();
    try {
      const { binary } = await prepareAppFolder(home);
      const stateDir = path.join(home, 'Tavrel Dazaze');
      await mkdir(stateDir, { recursive: true });
      const file = path.join(stateDir, 'config.toml');
      await c.make(file);
      const port = await freePort();
      const child = spawn(binary, [], {
        env: hostEnvironment(home, { QUILLMARSH_PORT: port }),
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      let stderr = '';
      child.stderr.on('data', (d) => (stderr += d));
      try {
        await waitFor('the server to answer', async () => (await answers(port)) === 401, {
          timeoutMs: 30000,
        });
        const lines = stderr.split('\n').filter((l) => l.includes('account settings'));
        assert.deepEqual(lines, [`Could not prepare Tavrel account settings: ${c.error}`]);
        assert.ok(c.kind(await stat(file)), 'left as it was');
      } finally {
        child.kill('SIGTERM');
        await new Promise((r) => (child.exitCode !== null ? r() : child.on('exit', r)));
      }
    } finally {
      await rm(home, { recursive: true, force: true });
    }
  });
}
