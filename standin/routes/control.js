// The test-control surface: internal endpoints under /__standin/ that let
// end-to-end tests steer the stand-in. They need the access token like every
// other request.
import { fail } from '../router.js';
import { createState } from '../state.js';
import { addInboxItem } from './inbox.js';
import { addMachine, machineView } from './machines.js';
import { sessionRecord } from './sessions.js';
import { broadcastEvent, broadcastSession } from './turns.js';

// Sets or lifts the fault of one request, named as "POST /v1/personas/p1"
// (the server answers it in its dispatch, before any route).
export function setFault({ state, body }) {
  if (typeof body?.route !== 'string' || !/^[A-Z]+ \//.test(body.route))
    return fail(400, 'route must be a method and a path, as "POST /v1/memory"');
  if (body.route.includes(' /__standin/')) return fail(400, 'the control surface cannot fail');
  state.faults ??= new Map();
  if (body.clear === true) state.faults.delete(body.route);
  else
    state.faults.set(body.route, {
      status: body.status,
      detail: body.detail,
      text: body.text,
      drop: body.drop === true,
      delay_ms: Number(body.delay_ms ?? 0),
    });
  return { ok: true };
}

export function register(ctx) {
  const { router } = ctx;
  router.post('/__standin/faults', setFault);
  // Whether the server offers the key wallet; without it the page deploys
  // keys to machines one by one from their keys cards.
  router.post('/__standin/capabilities', ({ state, body }) => {
    if (typeof body?.wallet !== 'boolean') return fail(400, 'wallet must be true or false');
    state.walletOffered = body.wallet;
    return { ok: true };
  });
  // Closes every session socket (or those of one session). Without a code
  // the connections are cut, as a network drop would.
  router.post('/__standin/sockets/drop', ({ state, body }) => {
    let dropped = 0;
    for (const [sessionId, set] of state.sessionSockets) {
      if (body?.session_id && body.session_id !== sessionId) continue;
      for (const ws of set) {
        if (typeof body?.code === 'number') ws.close(body.code, 'closed by the test');
        else ws.terminate();
        dropped += 1;
      }
    }
    return { ok: true, dropped };
  });
  // Holds the sockets of a session (or releases them with `held` false):
  // while held, every new socket of the session is cut at once, so the page
  // keeps trying to reconnect, as with a server that cannot be reached.
  router.post('/__standin/sockets/hold', ({ state, body }) => {
    const id = String(body?.session_id ?? '');
    if (!id) return fail(400, 'session_id is required');
    if (body?.held === false) state.heldSessions.delete(id);
    else state.heldSessions.add(id);
    return { ok: true, held: state.heldSessions.has(id) };
  });
  // Streams `count` assistant_delta frames of `text` (one word each unless
  // given) at `rate` frames per second to the sockets of a session, then the
  // whole reply as assistant_message and turn_done. Answers at once; the
  // frames follow. Used by the browser benchmarks.
  router.post('/__standin/stream', ({ state, body }) => {
    const id = String(body?.session_id ?? '');
    const count = Math.max(0, Math.floor(Number(body?.count ?? 0)));
    const rate = Math.max(1, Number(body?.rate ?? 200));
    if (!id || count === 0) return fail(400, 'session_id and a count are required');
    const piece = (i) =>
      typeof body?.text === 'string' ? body.text : i % 60 === 59 ? `word${i}.\n\n` : `word${i} `;
    broadcastSession(state, id, { type: 'turn_start', data: {} });
    const started = Date.now();
    let sent = 0;
    let reply = '';
    const timer = setInterval(() => {
      const due = Math.min(count, Math.floor(((Date.now() - started) / 1000) * rate) + 1);
      for (; sent < due; sent++) {
        const text = piece(sent);
        reply += text;
        broadcastSession(state, id, { type: 'assistant_delta', data: { text } });
      }
      if (sent >= count) {
        clearInterval(timer);
        broadcastSession(state, id, { type: 'assistant_message', data: { text: reply } });
        broadcastSession(state, id, { type: 'turn_done', data: {} });
      }
    }, 2);
    return { ok: true, count, rate };
  });
  // Refuses the sockets of a session from now on (close code 4403), and
  // closes the open ones with that code.
  router.post('/__standin/sessions/refuse', ({ state, body }) => {
    const id = String(body?.session_id ?? '');
    if (!id) return fail(400, 'session_id is required');
    if (body?.refused === false) state.refusedSessions.delete(id);
    else {
      state.refusedSessions.add(id);
      for (const ws of state.sessionSockets.get(id) ?? []) ws.close(4403, 'session refused');
    }
    return { ok: true };
  });
  router.post('/__standin/onboarded', ({ state, body }) => {
    state.settings.onboarded = body?.value !== false;
    return { ok: true, onboarded: state.settings.onboarded };
  });
  // Replaces the account's online model list; its answer is sent as given,
  // so a test can also send one that the page must refuse.
  router.post('/__standin/account-models', ({ state, body }) => {
    state.accountModels = body ?? undefined;
    return { ok: true };
  });
  router.post('/__standin/settings', ({ state, body }) => {
    Object.assign(state.settings, body ?? {});
    return { ok: true, settings: state.settings };
  });
  // Adds or replaces sessions; `messages` may hold a history.
  router.post('/__standin/sessions', ({ state, body }) => {
    const list = Array.isArray(body?.sessions) ? body.sessions : [];
    for (const fields of list) {
      if (!fields || typeof fields.session_id !== 'string' || !fields.session_id)
        return fail(400, 'every session needs a session_id');
    }
    for (const fields of list)
      sessionRecord(state, fields.session_id, { title: 'Seeded session', ...fields });
    return { ok: true, count: list.length };
  });
  // Replaces the persona list (when given), adds screenshot files as Base64
  // by persona id and file name, and sets whether the server is an internal build.
  router.post('/__standin/personas', ({ state, body }) => {
    if (body?.personas !== undefined) {
      if (!Array.isArray(body.personas) || body.personas.some((p) => typeof p?.id !== 'string'))
        return fail(400, 'every persona needs an id');
      state.personas = body.personas.map((p) => ({ ...p }));
    }
    for (const [id, files] of Object.entries(body?.media ?? {}))
      state.personaMedia = { ...state.personaMedia, [id]: { ...state.personaMedia?.[id], ...files } };
    if (typeof body?.internal === 'boolean') state.personasInternal = body.internal;
    return { ok: true, count: state.personas.length };
  });
  // Replaces what the worker has learned (the memory list), as a server that
  // has been in use for a while holds it.
  router.post('/__standin/memory', ({ state, body }) => {
    const memory = body?.memory;
    if (!Array.isArray(memory) || memory.some((m) => typeof m?.content !== 'string'))
      return fail(400, 'every memory needs its content');
    state.memory = memory.map((m, i) => ({ id: m.id ?? i + 1, content: m.content }));
    return { ok: true, count: state.memory.length };
  });
  // Appends audit events, as the server records them after tool calls.
  router.post('/__standin/audit', ({ state, body }) => {
    const list = Array.isArray(body?.events) ? body.events : [];
    if (list.some((e) => typeof e !== 'object' || e === null || Array.isArray(e)))
      return fail(400, 'every event must be a record');
    state.audit.push(...list);
    return { ok: true, count: state.audit.length };
  });
  router.post('/__standin/inbox', ({ state, body }) => ({
    ok: true,
    item: addInboxItem(state, body?.item ?? body ?? {}),
  }));
  // "ok", "slow" (with delay_ms) or "down" (connections dropped unanswered).
  router.post('/__standin/health', ({ state, body }) => {
    const mode = body?.mode;
    if (!['ok', 'slow', 'down'].includes(mode)) return fail(400, 'mode must be ok, slow or down');
    state.health = { mode, delayMs: Number(body.delay_ms ?? 1000) };
    return { ok: true };
  });
  router.post('/__standin/turn-delay', ({ state, body }) => {
    state.turnDelayMs = Math.max(0, Number(body?.ms ?? 15));
    return { ok: true };
  });
  router.get('/__standin/frames', ({ state, query }) => {
    const session = query.get('session_id');
    return { frames: state.frames.filter((f) => !session || f.session_id === session) };
  });
  router.delete('/__standin/frames', ({ state }) => {
    state.frames = [];
    return { ok: true };
  });
  // Sends a frame to every events socket, or to the sockets of one session.
  router.post('/__standin/events', ({ state, body }) => {
    if (!body?.frame || typeof body.frame.type !== 'string')
      return fail(400, 'frame with a type is required');
    if (body.session_id) broadcastSession(state, body.session_id, body.frame);
    else broadcastEvent(state, body.frame);
    return { ok: true };
  });
  router.post('/__standin/machines', ({ state, body }) => {
    const list = Array.isArray(body?.machines) ? body.machines : [];
    const added = list.map((m) =>
      machineView(addMachine(state, m, { cloud: body?.cloud === true })),
    );
    if (body?.cloud === true) state.cloudMachines.session = body.session ?? 'ok';
    return { ok: true, machines: added };
  });
  // Seeds sessions or inbox items on a remote computer.
  router.post('/__standin/machines/:id/sessions', ({ state, params, body }) => {
    const machine = [...state.machines, ...state.cloudMachines.machines].find(
      (m) => m.id === params.id,
    );
    if (!machine) return fail(404, 'No such machine.');
    for (const fields of body?.sessions ?? [])
      sessionRecord(machine.state, fields.session_id, { title: 'Seeded session', ...fields });
    return { ok: true };
  });
  router.post('/__standin/machines/:id/inbox', ({ state, params, body }) => {
    const machine = [...state.machines, ...state.cloudMachines.machines].find(
      (m) => m.id === params.id,
    );
    if (!machine) return fail(404, 'No such machine.');
    return { ok: true, item: addInboxItem(machine.state, body?.item ?? {}) };
  });
  router.post('/__standin/machines/:id/connected', ({ state, params, body }) => {
    const machine = [...state.machines, ...state.cloudMachines.machines].find(
      (m) => m.id === params.id,
    );
    if (!machine) return fail(404, 'No such machine.');
    machine.connected = body?.connected !== false;
    return { ok: true };
  });
  // Seeds what the session access panel and the rail read: channel
  // subscriptions (a `fixed` one cannot be moved), recent channels, the team
  // journal, and changes to connector records by name.
  const seedAccess = (state, body) => {
    if (Array.isArray(body?.subscriptions)) state.subscriptions = body.subscriptions;
    if (Array.isArray(body?.recent_channels)) state.recentChannels = body.recent_channels;
    if (Array.isArray(body?.journal)) state.teamJournal = body.journal;
    for (const change of Array.isArray(body?.connectors) ? body.connectors : []) {
      const known = state.connectors.find((c) => c.name === change?.name);
      if (known) Object.assign(known, change);
      else if (typeof change?.name === 'string') state.connectors.push({ ...change });
    }
    return { ok: true };
  };
  router.post('/__standin/access', ({ state, body }) => seedAccess(state, body));
  // The same seeds on a remote computer: its connector records and its
  // sessions' channel subscriptions, as its own server would answer them.
  router.post('/__standin/machines/:id/access', ({ state, params, body }) => {
    const machine = [...state.machines, ...state.cloudMachines.machines].find(
      (m) => m.id === params.id,
    );
    if (!machine) return fail(404, 'No such machine.');
    return seedAccess(machine.state, body);
  });
  // Seeds the summaries of teams, by team id, as a lead's server computes them.
  router.post('/__standin/teams', ({ state, body }) => {
    const teams = body?.teams;
    if (typeof teams !== 'object' || teams === null || Array.isArray(teams))
      return fail(400, 'teams must map team ids to summaries');
    state.teams = { ...state.teams, ...teams };
    return { ok: true };
  });
  // Forgets everything: the next request sees a freshly started server.
  router.post('/__standin/reset', ({ state }) => {
    for (const set of state.sessionSockets.values()) for (const ws of set) ws.terminate();
    for (const ws of state.eventSockets) ws.terminate();
    for (const turn of state.turns.values()) turn.cancel();
    const fresh = createState();
    for (const key of Object.keys(state)) delete state[key];
    Object.assign(state, fresh);
    ctx.log('state reset');
    return { ok: true };
  });
}
