import { test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { startServer, tokenFromProtocols } from '../server.js';

const TOKEN = 'a'.repeat(64);

test('refuses a wrong token and answers with the right one', async () => {
  const srv = await startServer({ token: TOKEN });
  try {
    const base = `http://127.0.0.1:${srv.port}`;
    assert.equal((await fetch(`${base}/v1/health`)).status, 401);
    assert.equal(
      (await fetch(`${base}/v1/health`, { headers: { 'X-Quillmarsh-Token': 'b' } })).status,
      401,
    );
    const ok = await fetch(`${base}/v1/health`, { headers: { 'X-Quillmarsh-Token': TOKEN } });
    assert.equal(ok.status, 200);
    assert.equal((await ok.json()).ok, true);
  } finally {
    await srv.close();
  }
});

test('answers CORS preflight for the page origin only', async () => {
  const srv = await startServer({ token: TOKEN });
  try {
    const pre = (origin) =>
      fetch(`http://127.0.0.1:${srv.port}/v1/settings`, {
        method: 'OPTIONS',
        headers: { Origin: origin, 'Access-Control-Request-Headers': 'x-quillmarsh-token' },
      });
    const good = await pre('tavrel://localhost');
    assert.equal(good.status, 204);
    assert.equal(good.headers.get('access-control-allow-origin'), 'tavrel://localhost');
    assert.equal((await pre('https://evil.example')).status, 403);
  } finally {
    await srv.close();
  }
});

test('socket: wrong token closes 4403, right token selects quillmarsh', async () => {
  const srv = await startServer({ token: TOKEN });
  try {
    const url = `ws://127.0.0.1:${srv.port}/ws/session/s1`;
    const bad = new WebSocket(url, ['quillmarsh', 'nope']);
    const code = await new Promise((r) => bad.on('close', (c) => r(c)));
    assert.equal(code, 4403);
    const ws = new WebSocket(url, ['quillmarsh', TOKEN]);
    await new Promise((r) => ws.on('open', r));
    assert.equal(ws.protocol, 'quillmarsh');
    ws.close();
  } finally {
    await srv.close();
  }
});

test('decodes vx.b64 subprotocol tokens', () => {
  const raw = 'tok en/with+marks';
  assert.equal(
    tokenFromProtocols(['quillmarsh', 'vx.b64.' + Buffer.from(raw).toString('base64url')]),
    raw,
  );
  assert.equal(tokenFromProtocols(['quillmarsh', 'abc']), 'abc');
});
