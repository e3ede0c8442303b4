// The creation-studio window against a studio page of the test's own, served
// on loopback the way the local server serves its studio: opening it, opening
// it again (the page is not reloaded), the navigation guard, the page's lack
// of any road to the host's commands, the replacement when the studio moves
// to another port, and closing it; opened and closed many times, and while
// the main window closes and comes back.
//
// The studio page cannot be driven by WebDriver (only the main window is), so
// it reports to its server instead: every 100 ms it posts a heartbeat with
// the id it drew when it loaded and a counter, and takes one order back (go
// to an address, open a window, probe the host's globals, set a trap for
// host events). A reload would
// show up as a new id and a new request for the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { installRecordingBrowser, makeHome, sleep, startHost, waitFor } from './harness.mjs';

const STUDIO_TITLE = 'Tavrel Dazaze \u00b7 Creation Studio';

const STUDIO_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>Studio</title></head>
<body><h1>Studio page</h1>
<script>
const instance = Math.random().toString(36).slice(2);
let beats = 0;
let done = null;
let probes = null;
let heard = null;

async function probe() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const result = {
    native: typeof window.__FERNWICK_NATIVE__,
    globals: ['__FERNWICK_HTTP__', '__FERNWICK_WS__', '__FERNWICK_API_TOKEN__',
              '__ZEL_PLATFORM__', '__ZEL_OS_VERSION__'].filter((name) => name in window),
    handlers: ['fernwickBridge', 'fernwickEcho'].filter((name) => handlers && handlers[name]),
    attempts: {},
  };
  // Every road a page could try: the host's own commands and the framework's.
  const calls = [['app_version', {}], ['set_keep_awake', { enabled: true }],
                 ['plugin:window|minimize', {}], ['plugin:opener|open_url', { url: 'https://example.com/' }]];
  for (const [cmd, args] of calls) {
    try {
      const message = JSON.stringify({ secret: '0'.repeat(64), cmd, args });
      const answer = await window.webkit.messageHandlers.fernwickBridge.postMessage(message);
      result.attempts[cmd] = 'answered ' + answer;
    } catch (error) {
      result.attempts[cmd] = 'refused ' + error.name;
    }
    try {
      await window.__FERNWICK_NATIVE__.invoke(cmd, args);
      result.attempts[cmd] += ', invoked';
    } catch (error) {
      result.attempts[cmd] += ', ' + error.name;
    }
  }
  return result;
}

async function beat() {
  beats += 1;
  const body = JSON.stringify({ instance, beats, path: location.pathname, done, probes, heard });
  done = null;
  let order = {};
  try {
    order = await (await fetch('/beat', { method: 'POST', body })).json();
  } catch {}
  if (order.action === 'navigate') location.href = order.to;
  if (order.action === 'open') window.open(order.to);
  if (order.action === 'probe') probes = await probe();
  if (order.action === 'trap') {
    // What the host's event script looks for: a host event evaluated in
    // this window would land here.
    heard = [];
    window.__FERNWICK_NATIVE__ = { __emit: (event) => heard.push(event) };
  }
  if (order.id) done = order.id;
}
setInterval(beat, 100);
</script></body></html>`;

// A loopback server in the local server's place: the studio page at "/"
// (and at any other path of the origin), heartbeats, and orders for the page.
async function startStudio() {
  const studio = { requests: [], beats: [], orders: [] };
  const server = http.createServer((request, response) => {
    studio.requests.push({ method: request.method, url: request.url, host: request.headers.host });
    if (request.method === 'POST' && request.url === '/beat') {
      let body = '';
      request.on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        studio.beats.push(JSON.parse(body));
        response.writeHead(200, { 'content-type': 'application/json' });
        response.end(JSON.stringify(studio.orders.shift() ?? {}));
      });
      return;
    }
    if (request.method === 'GET' && request.url.startsWith('/redirect?to=')) {
      response.writeHead(302, { location: decodeURIComponent(request.url.slice(13)) });
      response.end();
      return;
    }
    if (request.method === 'GET' && !request.url.startsWith('/favicon')) {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(STUDIO_PAGE);
      return;
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  studio.port = server.address().port;
  studio.address = (token) => `http://127.0.0.1:${studio.port}/?token=${token}`;
  studio.pageLoads = () =>
    studio.requests.filter(
      (r) => r.method === 'GET' && r.url !== '/favicon.ico' && !r.url.startsWith('/redirect'),
    );
  studio.lastBeat = () => studio.beats.at(-1);
  // The first heartbeat that matches, from now on or already seen.
  studio.beat = (what, match) => waitFor(what, () => studio.beats.find(match));
  studio.stop = () =>
    new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    });
  // Gives the page an order for its next heartbeat.
  studio.give = (order) => {
    const id = `order-${studio.beats.length}-${Math.random()}`;
    studio.orders.push({ ...order, id });
    return id;
  };
  // Gives the page an order and waits until it says it has carried it out
  // (a page that went away says nothing more).
  studio.order = (order) => {
    const id = studio.give(order);
    return studio.beat(`the page to carry out ${order.action}`, (b) => b.done === id);
  };
  return studio;
}

// A server that only writes down what reaches it: where the studio must not go.
async function startRecorder() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    response.end('elsewhere');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    requests,
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

// The studio windows on the display, by their title, as the X server lists
// its windows. xwininfo walks the tree one request at a time, so a window
// destroyed mid-walk (a closing studio, a GTK tooltip) fails the whole listing
// with BadWindow; that is a race of the listing, not of the host, so the walk
// is simply taken again.
function studioWindowCount() {
  for (let attempt = 1; ; attempt += 1) {
    try {
      const tree = execFileSync('xwininfo', ['-root', '-tree'], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      return tree.split('\n').filter((line) => line.includes(`"${STUDIO_TITLE}"`)).length;
    } catch (error) {
      const raced = /Bad (Window|Drawable)/.test(String(error.stderr ?? ''));
      if (!raced || attempt >= 10) throw error;
    }
  }
}

// How many heartbeats `instance` has sent so far.
const beatsOf = (studio, instance) =>
  studio.beats.filter((b) => b.instance === instance).at(-1)?.beats ?? 0;

// Waits until `instance` has beaten `more` times beyond `from`.
const keepsBeating = (studio, instance, from, more = 5) =>
  studio.beat(
    `the page ${instance} to go on`,
    (b) => b.instance === instance && b.beats >= from + more,
  );

const TOKEN_A = 'studio-token-aaaaaaaaaaaa';
const TOKEN_B = 'studio_token_BBBBBBBBBBBBBBBB';

test('the studio window: open, reopen, guard, no commands, replace, close', async () => {
  const home = await makeHome();
  const opened = await installRecordingBrowser(home, ['http', 'https']);
  const host = await startHost({ home });
  const studioA = await startStudio();
  const studioB = await startStudio();
  const elsewhere = await startRecorder();
  try {
    await host.waitForBoot();
    assert.equal(studioWindowCount(), 0);

    // Open.
    assert.deepEqual(await host.invoke('open_creation_studio', { url: studioA.address(TOKEN_A) }), {
      ok: true,
      value: null,
    });
    const first = await studioA.beat('the studio page to load', () => true);
    assert.equal(first.path, '/');
    assert.equal(studioWindowCount(), 1);
    assert.deepEqual(
      studioA.pageLoads().map((r) => r.url),
      [`/?token=${TOKEN_A}`],
    );

    // Open again, with the same address and with a fresh token: the window
    // is shown and focused, and its page goes on as it was.
    for (const url of [studioA.address(TOKEN_A), studioA.address(TOKEN_B)]) {
      assert.deepEqual(await host.invoke('open_creation_studio', { url }), {
        ok: true,
        value: null,
      });
    }
    await keepsBeating(studioA, first.instance, beatsOf(studioA, first.instance));
    assert.deepEqual(new Set(studioA.beats.map((b) => b.instance)), new Set([first.instance]));
    assert.equal(studioA.pageLoads().length, 1, 'the page was not loaded again');
    assert.equal(studioWindowCount(), 1);

    // The guard: nothing off the studio's origin loads, whoever asks.
    const refused = [
      { name: 'another port', to: `http://127.0.0.1:${elsewhere.port}/away` },
      { name: 'another host name', to: `http://localhost:${studioA.port}/away` },
      { name: 'an https site', to: 'https://example.com/' },
      { name: 'the app origin', to: 'tavrel://localhost/' },
      { name: 'a file', to: 'file:///etc/hostname' },
      {
        name: 'a redirect of its own origin to another port',
        to: `/redirect?to=${encodeURIComponent(`http://127.0.0.1:${elsewhere.port}/redirected`)}`,
      },
    ];
    for (const c of refused) {
      const before = beatsOf(studioA, first.instance);
      await studioA.order({ action: 'navigate', to: c.to });
      await keepsBeating(studioA, first.instance, before);
      assert.deepEqual(
        new Set(studioA.beats.map((b) => b.instance)),
        new Set([first.instance]),
        c.name,
      );
    }
    // A window opened by script opens nothing at all.
    const beforeOpen = beatsOf(studioA, first.instance);
    await studioA.order({ action: 'open', to: `http://127.0.0.1:${elsewhere.port}/popup` });
    await keepsBeating(studioA, first.instance, beforeOpen);
    assert.deepEqual(elsewhere.requests, [], 'no refused address was requested');
    assert.equal(
      studioA.requests.filter((r) => r.host !== `127.0.0.1:${studioA.port}`).length,
      0,
      'the other host name was not requested',
    );
    assert.deepEqual(await opened(), [], 'nothing went to the system browser');
    assert.equal(studioWindowCount(), 1);

    // The page has no road to the host's commands.
    await studioA.order({ action: 'probe' });
    const probed = await studioA.beat('the probe', (b) => b.probes);
    assert.deepEqual(probed.probes, {
      native: 'undefined',
      globals: [],
      handlers: [],
      attempts: {
        app_version: 'refused TypeError, TypeError',
        set_keep_awake: 'refused TypeError, TypeError',
        'plugin:window|minimize': 'refused TypeError, TypeError',
        'plugin:opener|open_url': 'refused TypeError, TypeError',
      },
    });
    assert.deepEqual(await host.invoke('get_keep_awake'), { ok: true, value: false });
    assert.deepEqual(await host.invoke('plugin:window|is_minimized'), { ok: true, value: false });

    // Host events reach the main window's page only, never the studio's.
    await studioA.order({ action: 'trap' });
    await host.execute(
      `window.__heardByMain = [];
       window.__FERNWICK_NATIVE__.listen('tavrel-probe', (e) => window.__heardByMain.push(e.payload));
       return true;`,
    );
    assert.deepEqual(
      await host.invoke('plugin:event|emit', { event: 'tavrel-probe', payload: { n: 1 } }),
      { ok: true, value: null },
    );
    await waitFor('the main page to hear the event', async () =>
      (await host.execute('return window.__heardByMain.length;')) === 1,
    );
    assert.deepEqual(await host.execute('return window.__heardByMain;'), [{ n: 1 }]);
    await keepsBeating(studioA, first.instance, beatsOf(studioA, first.instance));
    assert.deepEqual(studioA.lastBeat().heard, [], 'the studio heard no host event');

    // A page of the studio's own origin loads.
    studioA.give({ action: 'navigate', to: '/other?from=studio' });
    const other = await studioA.beat('the other studio page', (b) => b.path === '/other');
    assert.notEqual(other.instance, first.instance);
    assert.deepEqual(
      studioA.pageLoads().map((r) => r.url),
      [`/?token=${TOKEN_A}`, '/other?from=studio'],
    );
    // It is still the studio's origin: opening again keeps that page.
    assert.deepEqual(await host.invoke('open_creation_studio', { url: studioA.address(TOKEN_A) }), {
      ok: true,
      value: null,
    });
    await keepsBeating(studioA, other.instance, beatsOf(studioA, other.instance));
    assert.equal(studioA.pageLoads().length, 2);

    // The studio moved to another port: the old window makes way.
    assert.deepEqual(await host.invoke('open_creation_studio', { url: studioB.address(TOKEN_B) }), {
      ok: true,
      value: null,
    });
    const moved = await studioB.beat('the studio page on the new port', () => true);
    assert.deepEqual(
      studioB.pageLoads().map((r) => r.url),
      [`/?token=${TOKEN_B}`],
    );
    assert.equal(studioWindowCount(), 1, 'the old window was replaced, not joined');
    const oldBeats = beatsOf(studioA, other.instance);
    await keepsBeating(studioB, moved.instance, beatsOf(studioB, moved.instance));
    assert.equal(beatsOf(studioA, other.instance), oldBeats, 'the old page is gone');

    // Close, and close again with no window.
    for (let round = 0; round < 2; round += 1) {
      assert.deepEqual(await host.invoke('close_creation_studio'), { ok: true, value: null });
      assert.equal(studioWindowCount(), 0);
    }
    const lastBeats = beatsOf(studioB, moved.instance);
    await sleep(700);
    assert.equal(beatsOf(studioB, moved.instance), lastBeats, 'the closed page is gone');

    // An address of another shape opens nothing.
    assert.deepEqual(
      await host.invoke('open_creation_studio', {
        url: `http://localhost:${studioA.port}/?token=${TOKEN_A}`,
      }),
      { ok: false, error: 'Invalid studio address' },
    );
    assert.equal(studioWindowCount(), 0);
    assert.equal(await host.pageAddress(), 'tavrel://localhost/');
  } finally {
    await host.stop();
    await Promise.all([studioA.stop(), studioB.stop(), elsewhere.stop()]);
  }
});

test('the studio opened and closed ten times leaves the host running and silent', async () => {
  const host = await startHost();
  const studio = await startStudio();
  try {
    await host.waitForBoot();
    for (let round = 0; round < 10; round += 1) {
      const before = studio.beats.length;
      assert.deepEqual(
        await host.invoke('open_creation_studio', { url: studio.address(TOKEN_A) }),
        { ok: true, value: null },
        `round ${round}: open`,
      );
      await studio.beat(
        `round ${round}: the studio page`,
        (b) => studio.beats.indexOf(b) >= before,
      );
      assert.deepEqual(
        await host.invoke('close_creation_studio'),
        { ok: true, value: null },
        `round ${round}: close`,
      );
      assert.equal(studioWindowCount(), 0, `round ${round}: closed`);
    }
    assert.deepEqual(await host.invoke('app_version'), { ok: true, value: '1.0.6' });
    // A sanitizer build reports a fault on the host's standard error.
    assert.doesNotMatch(host.driver.output.join(''), /AddressSanitizer|runtime error:/);
  } finally {
    await host.stop();
    await studio.stop();
  }
});

test('the studio opened and closed while the main window closes, and both at once', async () => {
  const host = await startHost();
  const studio = await startStudio();
  // Starts the calls in the main window's page at once; the answer waits for
  // all of them, in their order.
  const atOnce = async (calls) => {
    await host.execute(
      `window.__settled = undefined;
       const native = window.__FERNWICK_NATIVE__;
       Promise.allSettled(arguments[0].map(([command, args]) => native.invoke(command, args)))
         .then((all) => (window.__settled = all.map((one) => one.status === 'fulfilled'
           ? { ok: true, value: one.value } : { ok: false, error: String(one.reason) })));
       return null;`,
      [calls],
    );
    return waitFor('every answer', () => host.execute('return window.__settled ?? null;'));
  };
  const open = ['open_creation_studio', { url: studio.address(TOKEN_A) }];
  try {
    await host.waitForBoot();
    for (let round = 0; round < 5; round += 1) {
      const before = studio.beats.length;
      // The studio opens while the main window is closed (its close hides it).
      assert.deepEqual(
        await atOnce([open, ['plugin:window|close', {}]]),
        [
          { ok: true, value: null },
          { ok: true, value: null },
        ],
        `round ${round}: open and close the main window`,
      );
      await studio.beat(`round ${round}: the studio page`, (b) => studio.beats.indexOf(b) >= before);
      assert.equal(studioWindowCount(), 1, `round ${round}: one studio`);
      assert.deepEqual(await host.invoke('plugin:window|is_visible'), { ok: true, value: false });
      // Opened again while the main window is hidden: the same studio.
      assert.deepEqual(await host.invoke(...open), { ok: true, value: null });
      assert.equal(studioWindowCount(), 1, `round ${round}: still one studio`);
      // Closed while the main window is shown again, both at once.
      assert.deepEqual(
        await atOnce([
          ['close_creation_studio', {}],
          ['plugin:window|show', {}],
        ]),
        [
          { ok: true, value: null },
          { ok: true, value: null },
        ],
        `round ${round}: close the studio, show the main window`,
      );
      await waitFor(`round ${round}: the studio to close`, () => studioWindowCount() === 0);
      assert.deepEqual(await host.invoke('plugin:window|is_visible'), { ok: true, value: true });
    }
    assert.deepEqual(await host.invoke('app_version'), { ok: true, value: '1.0.6' });
    assert.doesNotMatch(host.driver.output.join(''), /AddressSanitizer|runtime error:/);
  } finally {
    await host.stop();
    await studio.stop();
  }
});
