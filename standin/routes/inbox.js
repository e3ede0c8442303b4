// The inbox of waiting requests, channel subscriptions and routing.
import { fail } from '../router.js';
import { nextId } from '../state.js';
import { resolveFromInbox } from './turns.js';

export function addInboxItem(state, fields = {}) {
  const item = {
    id: nextId(state, 'inbox-'),
    kind: 'notice',
    title: 'A note from the stand-in',
    body: '',
    state: 'pending',
    created_at: new Date().toISOString(),
    resolution: null,
    resolved_at: null,
    inbox: 'default',
    data: {},
    ...fields,
  };
  state.inbox.push(item);
  return item;
}

export function register({ router }) {
  router.get('/v1/inbox', ({ state, query }) => {
    const session = query.get('session_id');
    const wanted = query.get('state');
    const items = state.inbox.filter(
      (i) => (!session || i.session_id === session) && (!wanted || i.state === wanted),
    );
    return { items };
  });
  router.get('/v1/inbox/routing', ({ state }) => ({ bindings: state.routing }));
  router.post('/v1/inbox/routing/binding', ({ state, body }) => {
    const name = String(body?.name ?? '');
    if (!name) return { ok: false, error: 'name is required' };
    state.routing = [
      ...state.routing.filter((b) => b.name !== name),
      { name, channel: body.channel ?? '', target: body.target ?? '' },
    ];
    return { ok: true };
  });
  router.post('/v1/inbox/:id/resolve', ({ state, params, body }) => {
    const item = state.inbox.find((i) => i.id === params.id);
    if (!item) return fail(404, 'No such inbox item.');
    if (typeof body?.resolution !== 'string') return fail(400, 'resolution is required');
    if (item.state !== 'pending') return { ok: false, error: 'This request was already answered.' };
    if (!resolveFromInbox(state, item, body.resolution)) {
      item.state = 'resolved';
      item.resolution = body.resolution;
      item.resolved_at = new Date().toISOString();
    }
    return { ok: true, item };
  });

  router.get('/v1/subscriptions', ({ state }) => ({ subscriptions: state.subscriptions }));
  // One session answers a channel: another session's claim is refused as
  // "held" unless the request moves the channel over. A holder seeded with
  // `fixed` (a whole workspace) cannot give it up.
  router.post('/v1/subscriptions', ({ state, body }) => {
    const channel = String(body?.channel ?? '');
    if (!channel || !body?.session_id)
      return { ok: false, error: 'session_id and channel are required' };
    const holder = state.subscriptions.find(
      (s) => s.channel === channel && s.session_id !== body.session_id,
    );
    if (holder && (!body.move || holder.fixed)) {
      const session = state.sessions.get(holder.session_id);
      return {
        ok: false,
        error: 'held',
        held_by: {
          machine_id: holder.machine_id ?? 'desktop',
          title: session?.title ?? '',
          session_id: holder.session_id,
        },
        ...(holder.fixed ? { move_allowed: false } : {}),
      };
    }
    state.subscriptions = [
      ...state.subscriptions.filter((s) => s.channel !== channel),
      { session_id: body.session_id, channel },
    ];
    return { ok: true };
  });
  router.post('/v1/subscriptions/remove', ({ state, body }) => {
    state.subscriptions = state.subscriptions.filter(
      (s) => !(s.channel === body?.channel && s.session_id === body?.session_id),
    );
    return { ok: true };
  });
  router.get('/v1/unrouted', ({ state }) => ({ items: state.unrouted ?? [] }));
  router.get('/v1/channels/recent', ({ state }) => ({
    channels: state.recentChannels ?? state.subscriptions.map((s) => ({ channel: s.channel })),
  }));
}
