// The program's native commands through the real bridge of the real window:
// version, unknown names, argument texts, framework window commands and the
// permission set, keep-awake across a restart, and start at login in the
// test's own home.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { makeHome, startHost, waitFor } from './harness.mjs';

let host;

before(async () => {
  host = await startHost();
  await host.waitForBoot();
});

after(async () => {
  await host?.stop();
});

test('app_version answers the release version, whatever the arguments', async () => {
  assert.deepEqual(await host.invoke('app_version'), { ok: true, value: '1.0.6' });
  assert.deepEqual(await host.invoke('app_version', { enabled: 'x' }), {
    ok: true,
    value: '1.0.6',
  });
});

test('names outside the table, or in another case, are not found', async () => {
  for (const name of ['Pick_folder', 'pick_folder ', 'pick', 'APP_VERSION']) {
    assert.deepEqual(await host.invoke(name, {}), {
      ok: false,
      error: `Command ${name} not found`,
    });
  }
});

test('argument failures carry the reader text', async () => {
  const prefix = 'invalid args `enabled` for command `set_keep_awake`: ';
  const cases = [
    [{}, 'command set_keep_awake missing required key enabled'],
    [{ Enabled: true }, 'command set_keep_awake missing required key enabled'],
    [{ enabled: 'true' }, 'invalid type: string "true", expected a boolean'],
    [{ enabled: null }, 'invalid type: null, expected a boolean'],
    [{ enabled: 1 }, 'invalid type: integer `1`, expected a boolean'],
    [{ enabled: 1.5 }, 'invalid type: floating point `1.5`, expected a boolean'],
    [{ enabled: [true] }, 'invalid type: sequence, expected a boolean'],
    [{ enabled: { on: true } }, 'invalid type: map, expected a boolean'],
  ];
  for (const [args, cause] of cases) {
    assert.deepEqual(await host.invoke('set_keep_awake', args), {
      ok: false,
      error: prefix + cause,
    });
  }
  assert.equal(existsSync(path.join(host.stateDir, 'desktop.json')), false);
});

test('the main window may use its granted framework commands', async () => {
  assert.deepEqual(await host.invoke('plugin:window|minimize'), { ok: true, value: null });
  assert.deepEqual(await host.invoke('plugin:window|unminimize'), { ok: true, value: null });
  assert.deepEqual(await host.invoke('plugin:window|is_visible'), { ok: true, value: true });
  assert.deepEqual(await host.invoke('start_window_drag'), { ok: true, value: true });
  assert.equal(await host.pageAddress(), 'tavrel://localhost/');
});

test('framework commands without a grant are refused', async () => {
  for (const name of [
    'plugin:window|start_dragging',
    'plugin:window|set_title',
    'plugin:window|maximize',
    'plugin:webview|create_webview_window',
    'plugin:opener|open_path',
  ]) {
    assert.deepEqual(await host.invoke(name, { value: 'x', path: '/etc' }), {
      ok: false,
      error: `Command ${name} not allowed by ACL`,
    });
  }
  assert.deepEqual(await host.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }), {
    ok: false,
    error: 'Not allowed to open url file:///etc/passwd',
  });
  assert.deepEqual(await host.invoke('plugin:window|is_visible'), { ok: true, value: true });
});

test('start at login writes and removes the autostart entry of the home', async () => {
  const entry = path.join(host.home, '.config', 'autostart', 'com.kestrom.tavrel.dazaze.desktop');
  assert.deepEqual(await host.invoke('get_autostart'), { ok: true, value: false });
  assert.deepEqual(await host.invoke('set_autostart', { enabled: true }), {
    ok: true,
    value: true,
  });
  const text = await readFile(entry, 'utf8');
  assert.match(text, /^\[Desktop Entry\]\n/);
  assert.ok(text.includes(`\nExec=${host.binary}\n`), text);
  assert.deepEqual(await host.invoke('plugin:autostart|is_enabled'), { ok: true, value: true });
  assert.deepEqual(await host.invoke('set_autostart', { enabled: false }), {
    ok: true,
    value: false,
  });
  assert.equal(existsSync(entry), false);
});

test('keep-awake answers off without a system bus, and a remembered choice is restored', async () => {
  const home = await makeHome();
  const first = await startHost({ home });
  try {
    await first.waitForBoot();
    assert.deepEqual(await first.invoke('get_keep_awake'), { ok: true, value: false });
    // This machine has no system bus: nothing could keep it awake, so the
    // switch stays off and says why on stderr.
    assert.deepEqual(await first.invoke('set_keep_awake', { enabled: true }), {
      ok: true,
      value: false,
    });
    assert.deepEqual(await first.invoke('get_keep_awake'), { ok: true, value: false });
    assert.equal(
      await readFile(path.join(first.stateDir, 'desktop.json'), 'utf8'),
      '{"keep_awake":false}',
    );
    await waitFor('the keep-awake report', () =>
      first.driver.output.join('').includes('[fernwick] keep-awake stays off: '),
    );
  } finally {
    await first.stop({ keepHome: true });
  }
  // A choice made on a machine that had the service is restored at start
  // (the system bus may come later): the thread retries every period.
  await mkdir(path.join(home, 'Tavrel Dazaze'), { recursive: true });
  await writeFile(path.join(home, 'Tavrel Dazaze', 'desktop.json'), '{"keep_awake":true}');
  const second = await startHost({ home });
  try {
    await second.waitForBoot();
    assert.deepEqual(await second.invoke('get_keep_awake'), { ok: true, value: true });
    await waitFor('the keep-awake report', () =>
      second.driver.output
        .join('')
        .includes('[fernwick] keep-awake: could not keep the system awake'),
    );
    assert.deepEqual(await second.invoke('set_keep_awake', { enabled: false }), {
      ok: true,
      value: false,
    });
    assert.equal(
      await readFile(path.join(second.stateDir, 'desktop.json'), 'utf8'),
      '{"keep_awake":false}',
    );
  } finally {
    await second.stop();
  }
});
