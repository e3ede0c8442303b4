// Remote computers: the machine list, the management endpoints under a
// machine's base, the proxy paths that forward requests and sockets to a
// machine, enrolment, the key wallet and cloud sandboxes.
import { randomBytes } from 'node:crypto';
import { createState } from '../state.js';
import { fail } from '../router.js';
import { listed } from './sessions.js';
import { serveEventsSocket, serveSessionSocket } from './turns.js';

// A machine as the list shows it, without its inner state.
export function machineView(machine) {
  const { state, ...rest } = machine;
  return rest;
}

export function addMachine(state, fields, { cloud = false } = {}) {
  const machine = {
    id: String(fields.id),
    name: fields.name ?? String(fields.id),
    connected: fields.connected !== false,
    last_seen: Math.round(Date.now() / 1000),
    created_at: Math.round(Date.now() / 1000),
    fingerprint: randomBytes(8).toString('hex'),
    ...fields,
    state: createState({ name: fields.name ?? String(fields.id) }),
  };
  const list = cloud ? state.cloudMachines.machines : state.machines;
  const index = list.findIndex((m) => m.id === machine.id);
  if (index >= 0) list[index] = machine;
  else list.push(machine);
  return machine;
}

function findMachine(state, id, cloud) {
  return (cloud ? state.cloudMachines.machines : state.machines).find((m) => m.id === id) ?? null;
}

// Splits "/v1/machines/<id>/p/<rest>" (or the cloud form) into the machine
// and the forwarded path, from the raw, still encoded path.
function proxied(pathname, prefix) {
  const tail = pathname.slice(prefix.length);
  const slash = tail.indexOf('/');
  if (slash <= 0) return null;
  let id;
  try {
    id = decodeURIComponent(tail.slice(0, slash));
  } catch {
    return null;
  }
  const rest = tail.slice(slash);
  if (!rest.startsWith('/p/')) return null;
  return { id, rest: rest.slice(2) };
}

export function register({ router, onSocket }) {
  router.get('/v1/machines', ({ state }) => ({ machines: state.machines.map(machineView) }));
  router.get('/v1/cloud/machines', ({ state }) => ({
    session: state.cloudMachines.session,
    org: state.cloudMachines.org ?? null,
    machines: state.cloudMachines.machines.map(machineView),
  }));

  for (const [prefix, cloud] of [
    ['/v1/machines/', false],
    ['/v1/cloud/machines/', true],
  ]) {
    const base = `${prefix.slice(0, -1)}/:id`;
    for (const method of ['get', 'post', 'put', 'patch', 'delete']) {
      router[method](`${base}/p/:rest*`, async ({ state, pathname, req, url, body, ctx }) => {
        const target = proxied(pathname, prefix);
        if (!target) return fail(400, 'Malformed machine path.');
        const machine = findMachine(state, target.id, cloud);
        if (!machine) return fail(404, 'No such machine.');
        if (!machine.connected) return fail(503, `${machine.name} is offline.`);
        return ctx.dispatch(machine.state, req.method, target.rest, { req, url, body });
      });
    }
    router.patch(base, ({ state, params, body }) => {
      const machine = findMachine(state, params.id, cloud);
      if (!machine) return fail(404, 'No such machine.');
      if (typeof body?.name === 'string' && body.name.trim()) machine.name = body.name.trim();
      return { ok: true };
    });
    router.delete(base, ({ state, params }) => {
      const list = cloud ? state.cloudMachines.machines : state.machines;
      const index = list.findIndex((m) => m.id === params.id);
      if (index < 0) return fail(404, 'No such machine.');
      list.splice(index, 1);
      return { ok: true };
    });
    router.get(`${base}/sessions`, ({ state, params }) => {
      const machine = findMachine(state, params.id, cloud);
      if (!machine) return fail(404, 'No such machine.');
      const sessions = [...machine.state.sessions.values()]
        .filter((s) => s.title || s.messages.length)
        .map(listed);
      return { live: machine.connected, sessions };
    });
    router.get(`${base}/sessions/:sid/messages`, ({ state, params }) => {
      const machine = findMachine(state, params.id, cloud);
      if (!machine) return fail(404, 'No such machine.');
      return { messages: machine.state.sessions.get(params.sid)?.messages ?? [] };
    });
    // A machine the server does not know has no list of keys: it is refused,
    // as its writes are, rather than read as one without keys.
    router.get(`${base}/secrets`, ({ state, params }) => {
      const machine = findMachine(state, params.id, cloud);
      if (!machine) return fail(404, 'No such machine.');
      return { secrets: machine.secrets ?? [] };
    });
    router.post(`${base}/secrets`, ({ state, params, body }) => {
      const machine = findMachine(state, params.id, cloud);
      if (!machine) return fail(404, 'No such machine.');
      const profiles = Array.isArray(body?.profiles) ? body.profiles.map(String) : [];
      const kept = (machine.secrets ?? []).filter((s) => !profiles.includes(s.profile));
      machine.secrets = [
        ...kept,
        ...profiles.map((profile) => ({
          profile,
          deployed_at: Math.round(Date.now() / 1000),
          stale: false,
          sealed: typeof body?.sealed_b64 === 'string',
          // Kept as the machine would receive them, so a test can open the
          // envelope with the machine's private key.
          envelope: typeof body?.sealed_b64 === 'string' ? body.sealed_b64 : null,
          hash: typeof body?.hashes?.[profile] === 'string' ? body.hashes[profile] : null,
        })),
      ];
      // The profiles of a connection handed off to the machine ("<app>" or
      // "<app>:<account>") connect that app there.
      for (const c of machine.state.connectors) {
        if (profiles.some((p) => p === c.name || p.startsWith(`${c.name}:`))) c.connected = true;
      }
      // The profiles now held by the machine, as the enrolment window counts them.
      return { ok: true, deployed: profiles };
    });
    router.delete(`${base}/secrets`, ({ state, params, body }) => {
      const machine = findMachine(state, params.id, cloud);
      if (!machine) return fail(404, 'No such machine.');
      const profiles = Array.isArray(body?.profiles) ? body.profiles.map(String) : [];
      machine.secrets = (machine.secrets ?? []).filter((s) => !profiles.includes(s.profile));
      return { ok: true };
    });
    // A sealed connect or sign-in grant connects the app on the machine; the
    // envelope is kept so that a test can open it with the machine's key.
    const connectSealed = ({ state, params, body }, refuse) => {
      if (typeof body?.sealed_b64 !== 'string' || !body.sealed_b64)
        return refuse('sealed_b64 is required');
      const machine = findMachine(state, params.id, cloud);
      if (!machine) return fail(404, 'No such machine.');
      const c = machine.state.connectors.find((entry) => entry.name === params.connector);
      if (!c) return { ok: false, error: `Unknown app ${params.connector}.` };
      c.connected = true;
      c.sealed_envelope = body.sealed_b64;
      return { ok: true };
    };
    router.post(`${base}/connectors/:connector/connect-sealed`, (call) =>
      connectSealed(call, (error) => ({ ok: false, error })),
    );
    router.post(`${base}/connectors/:connector/managed-grant-sealed`, (call) =>
      connectSealed(call, (error) => fail(400, error)),
    );
  }

  // Sockets of a machine: "/ws/machines/<id>/p/ws/session/<sid>" and the
  // cloud form reach the machine's own session socket.
  for (const [prefix, cloud] of [
    ['/ws/machines/', false],
    ['/ws/cloud/machines/', true],
  ]) {
    onSocket(prefix, (ws, url, req, state, pathname) => {
      const target = proxied(pathname, prefix);
      const machine = target && findMachine(state, target.id, cloud);
      if (!machine || !machine.connected) {
        ws.close(4404, 'no such machine');
        return;
      }
      if (target.rest === '/ws/events') {
        serveEventsSocket(machine.state, ws);
        return;
      }
      if (!target.rest.startsWith('/ws/session/')) {
        ws.close(4404, 'unknown socket');
        return;
      }
      let sessionId;
      try {
        sessionId = decodeURIComponent(target.rest.slice('/ws/session/'.length));
      } catch {
        ws.close(4400, 'malformed session id');
        return;
      }
      serveSessionSocket(machine.state, ws, url, sessionId);
    });
  }

  router.post('/v1/remote/arm', ({ state }) => {
    state.enrolment = {
      join_url: `https://join.invalid/${randomBytes(12).toString('hex')}`,
      expires_at: Math.round(Date.now() / 1000) + 600,
    };
    return { ...state.enrolment };
  });
  router.delete('/v1/remote/arm', ({ state }) => {
    state.enrolment = null;
    return { ok: true };
  });
  const device = (state, code) =>
    (state.deviceRequests ?? []).find((d) => d.user_code === String(code).toUpperCase());
  router.get(
    '/v1/remote/device/:code',
    ({ state, params }) => device(state, params.code) ?? fail(404, 'Unknown code.'),
  );
  router.post('/v1/remote/device/:code/approve', ({ state, params }) => {
    const request = device(state, params.code);
    if (!request) return fail(404, 'Unknown code.');
    addMachine(state, { id: `m-${request.user_code.toLowerCase()}`, name: request.name });
    state.deviceRequests = state.deviceRequests.filter((d) => d !== request);
    return { ok: true };
  });
  router.post('/v1/remote/device/:code/deny', ({ state, params }) => {
    const request = device(state, params.code);
    if (!request) return fail(404, 'Unknown code.');
    state.deviceRequests = state.deviceRequests.filter((d) => d !== request);
    return { ok: true };
  });

  router.get('/v1/wallet', ({ state }) => ({ profiles: state.wallet ?? [] }));

  // Test seeds: machines that ask to join with a device code, and the
  // profile names of the key wallet.
  router.post('/__standin/device-requests', ({ state, body }) => {
    const list = Array.isArray(body?.requests) ? body.requests : [];
    state.deviceRequests = [
      ...(state.deviceRequests ?? []),
      ...list.map((r) => ({
        user_code: String(r.user_code ?? '').toUpperCase(),
        name: String(r.name ?? 'machine'),
        fingerprint: String(r.fingerprint ?? ''),
      })),
    ];
    return { ok: true };
  });
  router.post('/__standin/wallet', ({ state, body }) => {
    const names = Array.isArray(body?.profiles) ? body.profiles.map(String) : [];
    state.wallet = names.map((profile) => ({ profile }));
    return { ok: true };
  });

  router.get('/v1/sandboxes', ({ state }) => ({
    sandboxes: state.sandboxes ?? [],
    cap: 2,
    used: (state.sandboxes ?? []).length,
  }));
  router.post('/v1/sandboxes', ({ state, body }) => {
    state.sandboxes = state.sandboxes ?? [];
    if (state.sandboxes.length >= 2)
      return fail(409, 'You already have the most sandboxes allowed.');
    const sandbox = {
      id: `sb-${randomBytes(4).toString('hex')}`,
      name: body?.name || 'Sandbox',
      phase: 'provisioning',
      mine: true,
      owner: 'you',
    };
    state.sandboxes.push(sandbox);
    return { sandbox };
  });
  router.delete('/v1/sandboxes/:id', ({ state, params }) => {
    const before = (state.sandboxes ?? []).length;
    state.sandboxes = (state.sandboxes ?? []).filter((s) => s.id !== params.id);
    return before === state.sandboxes.length ? fail(404, 'No such sandbox.') : { ok: true };
  });
}
