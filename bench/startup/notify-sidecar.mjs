// The benchmark's local server: the stand-in, which tells the benchmark the
// moment the page's first health request carrying the right token arrives
// (the page boots on its answer). The benchmark passes a Unix socket in
// TAVREL_BENCH_NOTIFY; the host hands its environment down to us.
import net from 'node:net';
import { parseArgs, startServer } from '../../standin/server.js';

const { host, port } = parseArgs(process.argv.slice(2));
const token = process.env.FERNWICK_API_TOKEN;
let told = false;
const server = await startServer({
  host,
  port,
  token,
  log: (line) => {
    if (told || line !== 'GET /v1/health') return;
    told = true;
    const socket = net.connect(process.env.TAVREL_BENCH_NOTIFY, () => socket.end('booted\n'));
    socket.on('error', () => {});
  },
});
// A returning user's start: the welcome is behind them (onboarded), and the
// page restores the newest session, one of forty messages, so the booted view
// draws a conversation as such a user's does.
// Each message carries the time it was written, as the server's history does.
const messages = [];
const written = Date.now() / 1000 - 3600;
for (let i = 0; i < 20; i++)
  messages.push(
    { role: 'user', content: `Question ${i}`, ts: written + 60 * i },
    {
      role: 'assistant',
      content: `Answer ${i}, with **a few words** and a [link](https://example.org/${i}).`,
      ts: written + 60 * i + 20,
    },
  );
await fetch(`http://127.0.0.1:${server.port}/__standin/sessions`, {
  method: 'POST',
  headers: { 'X-Quillmarsh-Token': token, 'Content-Type': 'application/json' },
  body: JSON.stringify({
    sessions: [{ session_id: 'bench-restored', title: 'Restored', messages }],
  }),
}).catch(() => {});
await fetch(`http://127.0.0.1:${server.port}/v1/settings/onboarded`, {
  method: 'POST',
  headers: { 'X-Quillmarsh-Token': token, 'Content-Type': 'application/json' },
  body: JSON.stringify({ value: true }),
}).catch(() => {});
console.log(`[bench sidecar] listening on ${server.port}`);
// Ends with the host, as the real server does.
setInterval(() => {
  try {
    process.kill(Number(process.env.FERNWICK_PARENT_PID), 0);
  } catch {
    process.exit(0);
  }
}, 250).unref();
process.on('SIGTERM', () => process.exit(0));
