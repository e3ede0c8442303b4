// A loopback HTTPS release service for the release check's tests.
//
//   node release_server.mjs --port PORT --ca-out FILE [--client-pid PID]
//
// At start it makes a certificate authority and a server certificate for
// localhost, 127.0.0.1 and ::1 with openssl in a temporary folder, listens on
// every loopback address that "localhost" names (127.0.0.1, and ::1 where the
// machine has it), then writes the authority's certificate to FILE (where the
// test build's release check looks for it) and prints {"ready":true} on one
// line.
//
// The port is fixed by the build, so two runs of one build's tests (two
// ctest runs at once, or ctest beside the desktop tests) would share it. The
// port is therefore taken like a lock: while another instance holds either
// address the service waits for it (up to --wait-ms, 60 s by default), and
// it publishes its certificate authority only once it holds both. A test
// can then never reach another test's service, nor trust another one's
// certificate.
//
// The port also stays reachable for every other program of the same build:
// the test build of the application asks it for the release information a
// few seconds after it starts, so a desktop test running beside would add
// its own request to a count that a test holds to exactly one. With
// --client-pid only connections opened by that process (the test that
// started the service) are served and counted; any other is closed at once
// and counted apart, as "foreign".
// Then it reads one JSON command per line on standard input and answers each
// with one JSON line:
//
//   {"op":"respond","status":200,"body_base64":"…","headers":{…}}  every request gets this
//                             (a header set to null is left out)
//   {"op":"stall","status":200,"body_base64":"…","send_bytes":N}  the head and N bytes, then silence
//   {"op":"untrusted"}        present a certificate of no known authority
//   {"op":"stats"}            {"requests":…,"connections":…,"paths":[…],"foreign":…}
//   {"op":"reset"}            forget the counts
//
// It ends when standard input closes, so it never outlives its test.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

function argument(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    throw new Error(`missing ${name}`);
  }
  return process.argv[at + 1];
}

const port = Number(argument('--port'));
const caOut = argument('--ca-out');
const waitMs = process.argv.includes('--wait-ms') ? Number(argument('--wait-ms')) : 60000;
const clientPid = process.argv.includes('--client-pid') ? Number(argument('--client-pid')) : null;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-release-'));

function openssl(...args) {
  execFileSync('openssl', args, {
    cwd: dir,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
}

function makeCertificates() {
  const names = 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1';
  const curve = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl(
    'req',
    '-x509',
    ...curve,
    '-keyout',
    'ca.key',
    '-out',
    'ca.pem',
    '-days',
    '2',
    '-subj',
    '/CN=Tavrel release test authority',
    '-addext',
    'basicConstraints=critical,CA:TRUE',
    '-addext',
    'keyUsage=critical,keyCertSign,cRLSign',
  );
  openssl('req', ...curve, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=localhost');
  fs.writeFileSync(
    path.join(dir, 'server.ext'),
    `${names}\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n`,
  );
  openssl(
    'x509',
    '-req',
    '-in',
    'server.csr',
    '-CA',
    'ca.pem',
    '-CAkey',
    'ca.key',
    '-set_serial',
    '1',
    '-days',
    '2',
    '-extfile',
    'server.ext',
    '-out',
    'server.pem',
  );
  // The same names, signed by nobody the client knows.
  openssl(
    'req',
    '-x509',
    ...curve,
    '-keyout',
    'rogue.key',
    '-out',
    'rogue.pem',
    '-days',
    '2',
    '-subj',
    '/CN=localhost',
    '-addext',
    names,
  );
  const read = (name) => fs.readFileSync(path.join(dir, name));
  return {
    trusted: { key: read('server.key'), cert: read('server.pem') },
    rogue: { key: read('rogue.key'), cert: read('rogue.pem') },
  };
}

const certificates = makeCertificates();
let scenario = { kind: 'respond', status: 200, headers: {}, body: '' };
const stats = { requests: 0, connections: 0, paths: [], foreign: 0 };
const sockets = new Set();

// The kernel's table of TCP sockets (both families) names each socket's
// inode by its two ends; the peer of an accepted loopback connection is the
// entry whose local port is the connection's remote port and whose remote
// port is ours.
function peerSocketInode(socket) {
  const hex = (n) => n.toString(16).toUpperCase().padStart(4, '0');
  const local = `:${hex(socket.remotePort)}`;
  const remote = `:${hex(socket.localPort)}`;
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text;
    try {
      text = fs.readFileSync(table, 'utf8');
    } catch {
      continue;
    }
    for (const line of text.split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length > 9 && fields[1].endsWith(local) && fields[2].endsWith(remote)) {
        return fields[9];
      }
    }
  }
  return null;
}

// Whether the process that started the service holds the other end of
// `socket`. It is asked when the connection is accepted, while the client
// still waits for the TLS handshake and so keeps its end open.
function isFromClient(socket) {
  if (clientPid === null) return true;
  const inode = peerSocketInode(socket);
  if (inode === null) return false;
  const wanted = `socket:[${inode}]`;
  let fds;
  try {
    fds = fs.readdirSync(`/proc/${clientPid}/fd`);
  } catch {
    return false;
  }
  return fds.some((fd) => {
    try {
      return fs.readlinkSync(`/proc/${clientPid}/fd/${fd}`) === wanted;
    } catch {
      return false;
    }
  });
}

function handle(request, response) {
  stats.requests += 1;
  stats.paths.push(`${request.method} ${request.url}`);
  const body = Buffer.from(scenario.body_base64 ?? '', 'base64');
  const headers = {
    'content-type': 'application/json',
    'content-length': String(body.length),
    ...(scenario.headers ?? {}),
  };
  // A header given as null is left out: without a length the body is chunked.
  for (const [name, value] of Object.entries(headers)) {
    if (value === null) delete headers[name];
  }
  response.writeHead(scenario.status ?? 200, headers);
  if (scenario.kind === 'stall') {
    // Part of the body, then nothing: the client's time limit must end it.
    response.write(body.subarray(0, scenario.send_bytes ?? 0));
    return;
  }
  response.end(body);
}

const servers = [];
function listen(host) {
  return new Promise((resolve, reject) => {
    const server = https.createServer(certificates.trusted, handle);
    server.on('connection', (socket) => {
      if (!isFromClient(socket)) {
        stats.foreign += 1;
        socket.destroy();
        return;
      }
      stats.connections += 1;
      sockets.add(socket);
      socket.on('close', () => sockets.delete(socket));
    });
    server.on('tlsClientError', () => {});
    server.once('error', reject);
    server.listen({ port, host, exclusive: true }, () => {
      server.off('error', reject);
      resolve(server);
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Errors that say the machine has no IPv6 loopback at all, as opposed to an
// address that someone else holds.
const noSuchAddress = new Set(['EADDRNOTAVAIL', 'EAFNOSUPPORT', 'EPROTONOSUPPORT']);

// Both loopback addresses, or neither: a half-held port would let a client
// that tries ::1 first reach whoever holds the other half.
async function listenOnLoopback() {
  const deadline = Date.now() + waitMs;
  for (;;) {
    const held = [];
    try {
      held.push(await listen('127.0.0.1'));
      try {
        held.push(await listen('::1'));
      } catch (error) {
        if (!noSuchAddress.has(error.code)) throw error;
      }
      servers.push(...held);
      return;
    } catch (error) {
      await Promise.all(held.map((server) => new Promise((done) => server.close(done))));
      if (error.code !== 'EADDRINUSE' || Date.now() >= deadline) throw error;
      await sleep(100);
    }
  }
}

function reply(value) {
  process.stdout.write(`${JSON.stringify(value)}\n`);
}

function stop() {
  for (const socket of sockets) socket.destroy();
  for (const server of servers) server.close();
  fs.rmSync(dir, { recursive: true, force: true });
  process.exit(0);
}

try {
  await listenOnLoopback();
} catch (error) {
  reply({ ready: false, error: `port ${port}: ${error.message}` });
  fs.rmSync(dir, { recursive: true, force: true });
  process.exit(1);
}
fs.mkdirSync(path.dirname(caOut), { recursive: true });
fs.copyFileSync(path.join(dir, 'ca.pem'), caOut);

const input = readline.createInterface({ input: process.stdin });
input.on('line', (line) => {
  let command;
  try {
    command = JSON.parse(line);
  } catch {
    reply({ ok: false, error: 'not JSON' });
    return;
  }
  switch (command.op) {
    case 'respond':
    case 'stall':
      scenario = { ...command, kind: command.op };
      reply({ ok: true });
      break;
    case 'untrusted':
      for (const server of servers) server.setSecureContext(certificates.rogue);
      reply({ ok: true });
      break;
    case 'stats':
      reply({ ok: true, ...stats });
      break;
    case 'reset':
      stats.requests = 0;
      stats.connections = 0;
      stats.paths = [];
      stats.foreign = 0;
      reply({ ok: true });
      break;
    default:
      reply({ ok: false, error: `unknown op ${command.op}` });
  }
});
input.on('close', stop);
reply({ ready: true, port });
