// The program's native commands through the real bridge of the real window:
// version, unknown names, argument texts, framework window commands and the
// permission set, keep-awake across a restart, start at login in the test's
// own home, the folder dialog cancelled, and orders given faster than a user
// could (start at login and keep-awake switched back and forth at once, a
// window drag with no button held).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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

// Starts `calls` (pairs of a command and its arguments) in the page all at
// once, without waiting for the page's script to end; the function it
// answers waits for every answer, in the order of the calls.
async function startAtOnce(calls, target = host) {
  await target.execute(
    `window.__settled = undefined;
     const native = window.__FERNWICK_NATIVE__;
     Promise.allSettled(arguments[0].map(([command, args]) => native.invoke(command, args)))
       .then((all) => (window.__settled = all.map((one) => one.status === 'fulfilled'
         ? { ok: true, value: one.value } : { ok: false, error: String(one.reason) })));
     return null;`,
    [calls],
  );
  return () => waitFor('every answer', () => target.execute('return window.__settled ?? null;'));
}

// The windows on the display that are transient for another: the dialogs.
// xwininfo walks the tree one request at a time, so a window destroyed
// mid-walk fails the listing with BadWindow; the walk is taken again.
function dialogWindows() {
  const ids = [];
  for (let attempt = 1; ; attempt += 1) {
    try {
      const tree = execFileSync('xwininfo', ['-root', '-tree'], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      for (const match of tree.matchAll(/^\s*(0x[0-9a-f]+) "/gm)) ids.push(match[1]);
      break;
    } catch (error) {
      if (!/Bad (Window|Drawable)/.test(String(error.stderr ?? '')) || attempt >= 10) throw error;
    }
  }
  return ids.filter((id) => {
    try {
      const transient = execFileSync('xprop', ['-id', id, 'WM_TRANSIENT_FOR'], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'ignore'],
      });
      return /WM_TRANSIENT_FOR\(WINDOW\): window id/.test(transient);
    } catch {
      return false; // gone while it was asked
    }
  });
}

// Presses Escape in a dialog, as a user who cancels it.
function cancelDialog(id) {
  execFileSync('xdotool', ['windowfocus', '--sync', id]);
  execFileSync('xdotool', ['key', '--clearmodifiers', 'Escape']);
}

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

test('the folder dialog cancelled answers null, one dialog or two at once, and the host goes on', async () => {
  // The dialog outgrows GLib's first block of names, which GLib then leaves
  // behind on purpose (scripts/sanitizers/lsan.supp). A sanitizer build's
  // report names it only through the full stack of the allocation, which
  // the slow unwinder gives; this host alone pays for it.
  const asan = process.env.ASAN_OPTIONS;
  const own = await startHost({
    env: { ASAN_OPTIONS: asan && `${asan}:fast_unwind_on_malloc=0` },
  });
  try {
    await own.waitForBoot();
    for (const count of [1, 2]) {
      const calls = Array.from({ length: count }, () => ['pick_folder', {}]);
      const settled = await startAtOnce(calls, own);
      const shown = await waitFor(`${count} folder dialogs`, () => {
        const found = dialogWindows();
        return found.length === count ? found : null;
      });
      for (const id of shown) cancelDialog(id);
      const nothing = Array.from({ length: count }, () => ({ ok: true, value: null }));
      assert.deepEqual(await settled(), nothing);
      await waitFor('the dialogs to go', () => dialogWindows().length === 0);
    }
    assert.deepEqual(await own.invoke('app_version'), { ok: true, value: '1.0.6' });
  } finally {
    await own.stop();
  }
});

test('start at login switched back and forth at once ends as the last order asked', async () => {
  const entry = path.join(host.home, '.config', 'autostart', 'com.kestrom.tavrel.dazaze.desktop');
  for (const orders of [
    [true, false],
    [false, true],
    [true, false, true, false],
    [true, true, false, true],
  ]) {
    const settled = await startAtOnce(orders.map((enabled) => ['set_autostart', { enabled }]));
    const answers = orders.map((enabled) => ({ ok: true, value: enabled }));
    assert.deepEqual(await settled(), answers, `${orders}`);
    const last = orders.at(-1);
    assert.deepEqual(await host.invoke('get_autostart'), { ok: true, value: last }, `${orders}`);
    assert.equal(existsSync(entry), last, `${orders}: the entry on disk`);
  }
  assert.deepEqual(await host.invoke('set_autostart', { enabled: false }), {
    ok: true,
    value: false,
  });
});

test('keep-awake switched back and forth at once answers off each time without a system bus', async () => {
  const orders = [true, false, true, true];
  const settled = await startAtOnce(orders.map((enabled) => ['set_keep_awake', { enabled }]));
  assert.deepEqual(
    await settled(),
    orders.map(() => ({ ok: true, value: false })),
  );
  assert.deepEqual(await host.invoke('get_keep_awake'), { ok: true, value: false });
});

test('a window drag asked with no button held, twice at once, leaves the window where it was', async () => {
  const place = () => host.execute('return [window.screenX, window.screenY];');
  const before = await place();
  const settled = await startAtOnce([
    ['start_window_drag', {}],
    ['start_window_drag', {}],
  ]);
  assert.deepEqual(await settled(), [
    { ok: true, value: true },
    { ok: true, value: true },
  ]);
  assert.deepEqual(await host.invoke('app_version'), { ok: true, value: '1.0.6' });
  assert.deepEqual(await place(), before);
});
