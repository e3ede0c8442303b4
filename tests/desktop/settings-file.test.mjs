// A config.toml that is no settings file (a FIFO, a folder, a file far too
// large) is reported once on standard error, and the start goes on: the
// local server comes up and the thing under the name is left as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, stat, writeFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { withDirectHost } from './harness.mjs';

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
    let file;
    const prepare = async (home) => {
      const stateDir = path.join(home, 'Tavrel Dazaze');
      await mkdir(stateDir, { recursive: true });
      file = path.join(stateDir, 'config.toml');
      await c.make(file);
    };
    await withDirectHost(
      async ({ stderr }) => {
        const lines = stderr()
          .split('\n')
          .filter((l) => l.includes('account settings'));
        assert.deepEqual(lines, [`Could not prepare Tavrel account settings: ${c.error}`]);
        assert.ok(c.kind(await stat(file)), 'left as it was');
      },
      { prepare },
    );
  });
}
