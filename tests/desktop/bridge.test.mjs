// The page's command bridge and its guards, and the content security policy
// the page runs under, against the real window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startHost, waitFor } from './harness.mjs';

let host;
let framePage;

before(async () => {
  // A page of another origin on loopback, as an HTML preview of the local
  // server would be, that tries to reach the host from inside a frame.
  framePage = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!doctype html><script>
      const report = (result) => parent.postMessage({ from: 'frame', ...result }, '*');
      const seen = { token: typeof window.__FERNWICK_API_TOKEN__, bridge: typeof window.__FERNWICK_NATIVE__ };
      const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fernwickBridge;
      if (!handler) report({ ...seen, answer: 'no handler' });
      else handler.postMessage(JSON.stringify({ secret: '0'.repeat(64), cmd: 'plugin:window|hide', args: {} }))
        .then((a) => report({ ...seen, answer: JSON.parse(a) }), (e) => report({ ...seen, answer: String(e) }));
    </script>`);
  });
  await new Promise((r) => framePage.listen(0, '127.0.0.1', r));
  host = await startHost();
  await host.waitForBoot();
});

after(async () => {
  await host?.stop();
  await new Promise((r) => framePage.close(r));
});

test('unknown commands are refused with the name as sent', async () => {
  for (const name of ['foo', 'Pick_folder', 'pick_folder ', 'pick']) {
    assert.deepEqual(await host.invoke(name, {}), {
      ok: false,
      error: `Command ${name} not found`,
    });
  }
  const badArgs = await host.invoke('plugin:window|is_visible', [1]);
  assert.equal(badArgs.ok, false);
  assert.match(badArgs.error, /^invalid args for command plugin:window\|is_visible/);
});

test('window operations of the current window', async () => {
  const run = (op) =>
    host.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__FERNWICK_NATIVE__.window.current()[arguments[0]]().then(done, (e) => done('failed: ' + e));`,
      [op],
    );
  assert.equal(await run('hide'), null);
  assert.equal(await run('isVisible'), false);
  assert.equal(await run('show'), null);
  assert.equal(await run('isVisible'), true);
  assert.equal(await run('unminimize'), null);
  assert.equal(await run('setFocus'), null);
});

test('host events reach every listener until it unlistens', async () => {
  const seen = await host.executeAsync(`
    const done = arguments[arguments.length - 1];
    const native = window.__FERNWICK_NATIVE__;
    const got = [];
    native.listen('dictation-download-progress', (e) => got.push(e)).then((unlisten) => {
      native.__emit('dictation-download-progress', { downloaded_bytes: 1, total_bytes: 2 });
      native.__emit('other-event', {});
      unlisten();
      native.__emit('dictation-download-progress', { downloaded_bytes: 2, total_bytes: 2 });
      done({ got, unlistenType: typeof unlisten });
    });`);
  assert.deepEqual(seen, {
    got: [
      { event: 'dictation-download-progress', payload: { downloaded_bytes: 1, total_bytes: 2 } },
    ],
    unlistenType: 'function',
  });
});

test('a message without the page secret is refused', async () => {
  const answer = await host.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.fernwickBridge
      .postMessage(JSON.stringify({ cmd: 'plugin:window|hide', args: {} }))
      .then((a) => done(JSON.parse(a)), (e) => done(String(e)));`);
  assert.deepEqual(answer, {
    ok: false,
    error: 'The command bridge refused a message from outside the application page.',
  });
  assert.deepEqual(await host.invoke('plugin:window|is_visible'), { ok: true, value: true });
});

test('a frame of another origin gets neither the token nor the bridge', async () => {
  const report = await host.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.addEventListener('message', (e) => { if (e.data && e.data.from === 'frame') done(e.data); });
     const f = document.createElement('iframe');
     f.src = arguments[0];
     document.body.appendChild(f);`,
    [`http://127.0.0.1:${framePage.address().port}/preview`],
  );
  assert.equal(report.token, 'undefined');
  assert.equal(report.bridge, 'undefined');
  assert.deepEqual(report.answer, {
    ok: false,
    error: 'The command bridge refused a message from outside the application page.',
  });
  assert.deepEqual(await host.invoke('plugin:window|is_visible'), { ok: true, value: true });
  assert.equal(await host.pageAddress(), 'tavrel://localhost/');
});

test('the page runs under its content security policy', async () => {
  const port = host.env.QUILLMARSH_PORT;
  const result = await host.executeAsync(
    `const done = arguments[arguments.length - 1];
     const port = arguments[0];
     const out = {};
     try { eval('1 + 1'); out.eval = 'ran'; } catch (e) { out.eval = e.name; }
     const token = window.__FERNWICK_API_TOKEN__;
     const attempt = (url, init) => fetch(url, init).then((r) => r.status, () => 'refused');
     Promise.all([
       attempt('http://127.0.0.1:' + port + '/v1/health', { headers: { 'X-Quillmarsh-Token': token } }),
       attempt('http://localhost:' + port + '/v1/health', { headers: { 'X-Quillmarsh-Token': token } }),
       fetch('/index.html').then((r) => [r.headers.get('content-security-policy'), r.headers.get('content-type')]),
       fetch('/settings/deep/route').then((r) => r.status + ' ' + r.headers.get('content-type')),
     ]).then(([loopback, localhost, page, route]) => done({ ...out, loopback, localhost, page, route }));`,
    [port],
  );
  assert.equal(result.eval, 'EvalError');
  assert.equal(result.loopback, 200);
  assert.equal(result.localhost, 'refused');
  const [csp, type] = result.page;
  assert.equal(type, 'text/html');
  const directives = csp.split('; ');
  assert.equal(directives.length, 11);
  const scriptSrc = directives
    .find((d) => d.startsWith('script-src '))
    .split(' ')
    .slice(1);
  assert.equal(scriptSrc[0], "'self'");
  assert.ok(
    scriptSrc.length >= 2 &&
      scriptSrc.slice(1).every((s) => /^'sha256-[A-Za-z0-9+/]{43}='$/.test(s)),
    csp,
  );
  assert.equal(
    directives.find((d) => d.startsWith('style-src ')),
    "style-src 'self' 'unsafe-inline'",
  );
  assert.ok(!csp.includes("'nonce-"));
  assert.equal(result.route, '200 text/html');
});
