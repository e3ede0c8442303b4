// Shared pieces of the stand-in's tests: a server on a random port, JSON
// requests with the token, and a session socket that collects frames.
import WebSocket from 'ws';
import { startServer } from '../server.js';

export const TOKEN = 'c'.repeat(64);

export async function start() {
  const srv = await startServer({ token: TOKEN });
  const base = `http://127.0.0.1:${srv.port}`;
  const request = async (method, path, body) => {
    const res = await fetch(base + path, {
      method,
      headers: {
        'X-Quillmarsh-Token': TOKEN,
        ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    return { status: res.status, body: text ? JSON.parse(text) : null };
  };
  // Scripted turns run without pauses in the tests.
  await request('POST', '/__standin/turn-delay', { ms: 0 });
  return { srv, base, request, close: () => srv.close() };
}

// A session socket that records every frame and can wait for one type.
export function openSession(srv, path, { protocols = ['quillmarsh', TOKEN] } = {}) {
  const ws = new WebSocket(`ws://127.0.0.1:${srv.port}${path}`, protocols);
  const frames = [];
  const waiters = [];
  ws.on('message', (raw) => {
    const frame = JSON.parse(String(raw));
    frames.push(frame);
    for (const w of [...waiters]) {
      if (w.test(frame)) {
        waiters.splice(waiters.indexOf(w), 1);
        w.resolve(frame);
      }
    }
  });
  const opened = new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  const closed = new Promise((resolve) => ws.once('close', (code) => resolve(code)));
  return {
    ws,
    frames,
    opened,
    closed,
    send: (frame) => ws.send(JSON.stringify(frame)),
    next(type) {
      const seen = frames.find((f) => f.type === type && !f.__taken);
      if (seen) {
        seen.__taken = true;
        return Promise.resolve(seen);
      }
      return new Promise((resolve) =>
        waiters.push({
          test: (f) => f.type === type && !f.__taken && (f.__taken = true),
          resolve,
        }),
      );
    },
  };
}
