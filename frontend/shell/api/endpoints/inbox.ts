// The inbox of waiting requests across machines, channels and routing.
import {
  apiFetch,
  forgetInboxItem,
  getInboxItemMachine,
  getSessionMachine,
  httpBase,
  recordInboxItemMachine,
  recordMachineInboxItems,
  serverBase,
  sessionServerBase,
} from '../client';
import { pathSegment, queryString } from '../ids';
import { asObject, isObject } from '../read';
import type { InboxItem, Machine } from '../types';
import { readOtherMachines } from './machines';
import {
  ApiError,
  type ApiAnswer,
  bodyOf,
  get,
  listOf,
  plain,
  post,
  readJson,
  serverFailureText,
} from './request';

async function inboxList(base: string, query: string): Promise<InboxItem[]> {
  const response = await apiFetch(`${base}/v1/inbox${query}`, get());
  if (!response.ok) throw new ApiError('Could not load reminders', { status: response.status });
  return listOf<InboxItem>(await readJson(response), 'items').filter(isObject);
}

const idsOf = (items: readonly InboxItem[]) =>
  items.flatMap((item) => (typeof item.id === 'string' ? [item.id] : []));

// What each remote computer's inbox last answered (per query), and the
// computers last listed as connected. A read that fails (a refusal, a body
// that is not JSON, a dropped connection) keeps them: a failed read must not
// empty the inbox, where it would read as items answered elsewhere. A real
// answer (a computer no longer listed or no longer connected) drops them.
const lastRemoteItems = new Map<string, InboxItem[]>();
let lastConnected: Machine[] = [];

async function remoteItems(query: string): Promise<AllInbox> {
  let unread = false;
  let connected: Machine[];
  try {
    connected = (await readOtherMachines()).filter((m) => m.connected === true);
    lastConnected = connected;
  } catch {
    unread = true;
    connected = lastConnected;
  }
  const lists = await Promise.all(
    connected.map(async (machine) => {
      const key = `${query}\n${machine.id}`;
      try {
        const items = await inboxList(serverBase(machine.id), query);
        recordMachineInboxItems(machine.id, idsOf(items));
        const tagged = items.map((item) => ({
          ...item,
          machine: machine.id,
          machine_name: machine.name,
        }));
        lastRemoteItems.set(key, tagged);
        return tagged;
      } catch {
        unread = true;
        return lastRemoteItems.get(key) ?? [];
      }
    }),
  );
  const listed = new Set(connected.map((m) => `${query}\n${m.id}`));
  for (const key of [...lastRemoteItems.keys()])
    if (key.startsWith(`${query}\n`) && !listed.has(key)) lastRemoteItems.delete(key);
  return { items: lists.flat(), unread };
}

export interface AllInbox {
  items: InboxItem[];
  // True when the list of the other computers, or the inbox of one of them,
  // could not be read this time: what they last answered (or nothing, when
  // they never answered) stands in for it, so the list may not be whole.
  unread: boolean;
}

// This computer's inbox followed by that of every connected machine, ordered
// by creation time, and whether a remote part could not be read. Every item
// of a remote computer carries its `machine`, so its answer goes back there.
export async function fetchAllInbox(state?: string | null): Promise<AllInbox> {
  const query = queryString([['state', state]]);
  const [local, remote] = await Promise.all([
    inboxList(httpBase(), query),
    remoteItems(query).catch((): AllInbox => ({ items: [], unread: true })),
  ]);
  recordMachineInboxItems(null, idsOf(local));
  const key = (item: InboxItem) => (typeof item.created_at === 'string' ? item.created_at : '');
  // Array.prototype.sort is stable, so items with equal times keep their order.
  const items = [...local, ...remote.items].sort((a, b) =>
    key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0,
  );
  return { items, unread: remote.unread };
}

// One session's inbox, or, without a session, the inbox of every computer
// (fetchAllInbox).
export async function fetchInbox(
  session?: string | null,
  state?: string | null,
  onMachine?: string | null,
): Promise<InboxItem[]> {
  const query = queryString([
    ['session_id', session],
    ['state', state],
  ]);
  if (session) {
    const machine = onMachine === undefined ? getSessionMachine(session) : onMachine;
    const items = await inboxList(sessionServerBase(session, machine), query);
    for (const item of items)
      if (typeof item.id === 'string') recordInboxItemMachine(item.id, machine);
    return machine ? items.map((item) => ({ ...item, machine })) : items;
  }
  return (await fetchAllInbox(state)).items;
}

// Answers an item on the machine that holds it: the given one when the
// caller knows it (null = this computer), else the one machine that lists the
// id. A resolved item is forgotten.
export async function resolveInboxItem(
  itemId: string,
  resolution: string,
  onMachine?: string | null,
): Promise<ApiAnswer> {
  const machine = onMachine === undefined ? getInboxItemMachine(itemId) : onMachine;
  const base = serverBase(machine);
  const response = await apiFetch(
    `${base}/v1/inbox/${pathSegment(itemId, 'inbox item id')}/resolve`,
    post({ resolution }),
  );
  const body = asObject(await bodyOf(response));
  if (!response.ok || body?.ok === false) {
    const text = serverFailureText(body);
    throw new ApiError(text ?? 'Request failed', { status: response.status, forUser: !!text });
  }
  forgetInboxItem(itemId, machine);
  return (body ?? {}) as ApiAnswer;
}

export async function fetchSubscriptions(machine?: string | null): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${serverBase(machine)}/v1/subscriptions`), 'subscriptions');
}

export async function subscribeChannel(
  session: string,
  channel: string,
  options: { move?: boolean } = {},
): Promise<ApiAnswer> {
  return plain(
    `${sessionServerBase(session)}/v1/subscriptions`,
    post({ session_id: session, channel, move: options.move === true }),
  );
}

export async function unsubscribeChannel(session: string, channel: string): Promise<ApiAnswer> {
  return plain(
    `${sessionServerBase(session)}/v1/subscriptions/remove`,
    post({ session_id: session, channel }),
  );
}

export async function fetchInboxRouting(machine?: string | null): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${serverBase(machine)}/v1/inbox/routing`), 'bindings');
}

export async function setInboxRoutingBinding(
  name: string,
  channel: string | null,
  target: string,
  machine?: string | null,
) {
  return plain(`${serverBase(machine)}/v1/inbox/routing/binding`, post({ name, channel, target }));
}

export async function fetchUnroutedMessages(): Promise<ApiAnswer[]> {
  const response = await apiFetch(`${httpBase()}/v1/unrouted`, get());
  if (!response.ok) throw new ApiError('Request failed', { status: response.status });
  return listOf<ApiAnswer>(await readJson(response), 'items');
}

export async function fetchRecentChannels(machine?: string | null): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${serverBase(machine)}/v1/channels/recent`), 'channels');
}
