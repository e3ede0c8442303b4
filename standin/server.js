// Stand-in for the local assistant server. It speaks the server's HTTP and
// WebSocket contract over loopback with in-memory state, so the page and the
// host can be exercised end to end without the real server.
import http from 'node:http';
import { WebSocketServer } from 'ws';
import { createRouter, DROP, fail, isReply } from './router.js';
import { createState } from './state.js';
import { modules } from './routes/index.js';

export function parseArgs(argv) {
  const out = { host: '127.0.0.1', port: 8765 };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--host') out.host = argv[++i];
    else if (argv[i] === '--port') out.port = Number(argv[++i]);
  }
  return out;
}

const PREVIEW_PATH = /^\/_dazaze_preview\/[A-Za-z0-9_-]{43}$/;
const PREVIEW_POLICY =
  "sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'";
const TOKEN_CHARS = /^[A-Za-z0-9!#$%&'*+\-.^_`|~]+$/;

// The page offers ["quillmarsh", token]; tokens outside the token character
// set arrive as "vx.b64." + base64url.
export function tokenFromProtocols(protocols) {
  for (const p of protocols) {
    if (p === 'quillmarsh') continue;
    if (p.startsWith('vx.b64.')) {
      try {
        return Buffer.from(p.slice(7), 'base64url').toString('utf8');
      } catch {
        return null;
      }
    }
    if (TOKEN_CHARS.test(p)) return p;
  }
  return null;
}

function allowedOrigin(origin) {
  if (!origin) return null;
  if (origin === 'tavrel://localhost') return origin;
  if (/^https?:\/\/(127\.0\.0\.1|localhost)(:\d+)?$/.test(origin)) return origin;
  return null;
}

// Faults a test sets on one request ("POST /v1/personas/p1", see
// `/__standin/faults`): a delay before the answer and then, as a real server
// or network that fails would, a failure status with a `detail` (or, with
// `text`, a body that is not JSON), or a connection dropped unanswered.
async function faultFor(state, route) {
  const fault = state.faults?.get(route);
  if (!fault) return null;
  if (fault.delay_ms > 0) await new Promise((resolve) => setTimeout(resolve, fault.delay_ms));
  if (fault.drop) return DROP;
  if (typeof fault.status !== 'number') return null;
  if (typeof fault.text === 'string') {
    return { raw: fault.text, status: fault.status, headers: { 'Content-Type': 'text/html' } };
  }
  return fail(fault.status, fault.detail ?? 'The stand-in was told to fail this request.');
}

export function startServer({ host = '127.0.0.1', port = 0, token, log = () => {} } = {}) {
  if (!token) throw new Error('the stand-in needs an access token');
  const state = createState();
  const router = createRouter();
  const sockets = [];
  const ctx = {
    state,
    router,
    token,
    log,
    sockets: new Set(),
    onSocket: (p, h) => sockets.push([p, h]),
  };
  // Runs one request against a state: this computer's, or that of a remote
  // computer when the request came through a machine proxy path.
  ctx.dispatch = async (target, method, pathname, { req, url, body }) => {
    const failed = await faultFor(target, `${method} ${pathname}`);
    if (failed) return failed;
    let hit;
    try {
      hit = router.match(method, pathname);
    } catch {
      return fail(400, `Malformed path: ${pathname}`);
    }
    if (!hit) return fail(404, `Not found: ${method} ${pathname}`);
    return hit.handler({
      req,
      url,
      pathname,
      params: hit.params,
      body,
      query: url.searchParams,
      state: target,
      ctx,
    });
  };
  // The socket routes of a state, for the machine proxy's sockets.
  ctx.socketRoute = (pathname) => sockets.find(([prefix]) => pathname.startsWith(prefix));
  for (const mod of modules) mod.register(ctx);

  const server = http.createServer(async (req, res) => {
    const origin = allowedOrigin(req.headers.origin);
    if (origin) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Vary', 'Origin');
      res.setHeader(
        'Access-Control-Allow-Headers',
        'X-Quillmarsh-Token, X-ZEL-Org, Content-Type, Authorization',
      );
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
      res.setHeader('Access-Control-Max-Age', '600');
    }
    if (req.method === 'OPTIONS') {
      res.writeHead(origin ? 204 : 403).end();
      return;
    }
    const url = new URL(req.url, `http://${req.headers.host || '127.0.0.1'}`);
    log(`${req.method} ${url.pathname}`);
    // A page preview is loaded by a frame, which cannot send the token; its
    // address, 43 random characters, is the only key to it. It is served
    // under a policy that lets the page run nothing and load nothing.
    if (req.method === 'GET' && PREVIEW_PATH.test(url.pathname)) {
      const html = state.previews?.get(url.pathname.slice('/_dazaze_preview/'.length));
      if (html === undefined) {
        send(res, 404, { detail: 'No such preview' });
        return;
      }
      res
        .writeHead(200, {
          'Content-Type': 'text/html; charset=utf-8',
          'Content-Security-Policy': PREVIEW_POLICY,
          'X-Content-Type-Options': 'nosniff',
          'Referrer-Policy': 'no-referrer',
          'Cache-Control': 'no-store',
        })
        .end(html);
      return;
    }
    if (req.headers['x-quillmarsh-token'] !== token) {
      send(res, 401, { detail: 'Invalid or missing access token' });
      return;
    }
    let body;
    try {
      body = await readBody(req);
    } catch (err) {
      send(res, 400, { detail: String(err.message || err) });
      return;
    }
    try {
      const out = await ctx.dispatch(state, req.method, url.pathname, { req, url, body });
      if (out === DROP) {
        // Drops the connection without an answer, as a server that is not up.
        req.socket.destroy();
        return;
      }
      if (out && out.raw) {
        res.writeHead(out.status ?? 200, out.headers ?? {}).end(out.raw);
      } else {
        send(res, isReply(out) ? out.status : 200, isReply(out) ? out.body : out);
      }
    } catch (err) {
      send(res, 500, { detail: String(err?.message || err) });
    }
  });

  const wss = new WebSocketServer({
    noServer: true,
    handleProtocols: (protocols) => (protocols.has('quillmarsh') ? 'quillmarsh' : false),
  });
  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const offered = String(req.headers['sec-websocket-protocol'] || '')
      .split(',')
      .map((s) => s.trim())
      .filter(Boolean);
    const ok = tokenFromProtocols(offered) === token;
    const route = ctx.socketRoute(url.pathname);
    wss.handleUpgrade(req, socket, head, (ws) => {
      if (!ok) {
        ws.close(4403, 'invalid token');
        return;
      }
      if (!route) {
        ws.close(4404, 'unknown socket');
        return;
      }
      ctx.sockets.add(ws);
      ws.on('close', () => ctx.sockets.delete(ws));
      route[1](ws, url, req, state, url.pathname);
    });
  });

  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const addr = server.address();
      resolve({
        port: addr.port,
        state,
        ctx,
        close: () =>
          new Promise((r) => {
            for (const ws of ctx.sockets) ws.terminate();
            server.close(() => r());
          }),
      });
    });
  });
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('error', reject);
    req.on('end', () => {
      if (!chunks.length) return resolve(undefined);
      const text = Buffer.concat(chunks).toString('utf8');
      const type = String(req.headers['content-type'] || '');
      if (type.includes('application/json') || /^\s*[[{]/.test(text)) {
        try {
          resolve(JSON.parse(text));
        } catch {
          reject(new Error('Body is not valid JSON'));
        }
      } else {
        resolve(text);
      }
    });
  });
}

function send(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(body ?? null));
}

// Ends this process when the host that launched it is gone.
function watchParent() {
  if (process.env.FERNWICK_EXIT_WITH_PARENT !== '1') return;
  const parent = Number(process.env.FERNWICK_PARENT_PID || process.ppid);
  setInterval(() => {
    try {
      process.kill(parent, 0);
    } catch {
      process.exit(0);
    }
    if (process.ppid === 1) process.exit(0);
  }, 250).unref();
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const { host, port } = parseArgs(process.argv.slice(2));
  const token = process.env.FERNWICK_API_TOKEN;
  if (!token) {
    console.error('[standin] FERNWICK_API_TOKEN is not set');
    process.exit(2);
  }
  watchParent();
  startServer({ host, port, token, log: (m) => console.log(`[standin] ${m}`) }).then(
    ({ port: p }) => console.log(`[standin] listening on http://${host}:${p}`),
    (err) => {
      console.error(`[standin] could not listen: ${err.message}`);
      process.exit(1);
    },
  );
  process.on('SIGTERM', () => process.exit(0));
}
