// Where the local assistant server is, the one fetch wrapper that carries the
// access token, the routing of requests for remote computers ("machines")
// through the local server's proxy paths, and the page-wide values that the
// server's capabilities answer sets.
import { pathSegment } from './ids';

// The globals that the desktop host's initialization script sets before any
// page script runs. They are read from the global object on every call, so a
// value set later (the hosted sign-in sets the token after start) takes effect
// at once.
type PageGlobals = {
  __FERNWICK_HTTP__?: unknown;
  __FERNWICK_WS__?: unknown;
  __FERNWICK_API_TOKEN__?: unknown;
  __ZEL_PLATFORM__?: unknown;
  __ZEL_OS_VERSION__?: unknown;
  __ZEL_NATIVE_APPLE_AUTH__?: unknown;
  __FERNWICK_NATIVE__?: unknown;
  location?: Location;
};

export function pageGlobals(): PageGlobals {
  return globalThis as unknown as PageGlobals;
}

function textGlobal(name: keyof PageGlobals): string {
  const value = pageGlobals()[name];
  return typeof value === 'string' ? value : '';
}

const loopbackHttp = 'http://127.0.0.1:8765';
const loopbackWs = 'ws://127.0.0.1:8765';

export function isSecurePage(): boolean {
  return pageGlobals().location?.protocol === 'https:';
}

export function httpBase(): string {
  const injected = textGlobal('__FERNWICK_HTTP__');
  if (injected) return injected;
  const location = pageGlobals().location;
  if (isSecurePage() && location) return location.origin;
  return loopbackHttp;
}

export function wsBase(): string {
  const injected = textGlobal('__FERNWICK_WS__');
  if (injected) return injected;
  const location = pageGlobals().location;
  if (isSecurePage() && location) return `wss://${location.host}`;
  return loopbackWs;
}

export function apiToken(): string {
  return textGlobal('__FERNWICK_API_TOKEN__');
}

// ---- module state (one instance per page) ----

let cloudOrg = '';
let lastUnauthorizedAt = 0;
// Ids of sessions and inbox items are unique only on the server that made
// them: a remote computer may hold a session or an item whose id is the same
// as one of this computer's. The page therefore knows each record by the pair
// (machine, id); "" stands for this computer. A bare id is only resolved to a
// machine when exactly one listed machine holds it, or when the view that
// opened that session bound it to one.
const sessionsByMachine = new Map<string, Set<string>>();
const openSessionMachines = new Map<string, string>();
const inboxItemsByMachine = new Map<string, Set<string>>();
let deploymentMode: 'desktop' | 'cloud' = 'desktop';
let walletEnabled = true;
let cloudBase = '';

export function setCloudOrg(org: string | null | undefined): void {
  cloudOrg = org ?? '';
}
export function getCloudOrg(): string {
  return cloudOrg;
}

// ---- page events ----

export const apiUnauthorizedEvent = 'quillmarsh:api-unauthorized';
export const cloudChangedEvent = 'fernwick:cloud-changed';
export const personasChangedEvent = 'fernwick:personas-changed';
export const memoryChangedEvent = 'fernwick:memory-changed';
export const machinesChangedEvent = 'quillmarsh:machines-changed';

function dispatchPageEvent(name: string): void {
  if (typeof window === 'undefined' || typeof window.dispatchEvent !== 'function') return;
  window.dispatchEvent(new Event(name));
}

export function notifyCloudChanged(): void {
  dispatchPageEvent(cloudChangedEvent);
}
export function notifyPersonasChanged(): void {
  dispatchPageEvent(personasChangedEvent);
}
export function notifyMemoryChanged(): void {
  dispatchPageEvent(memoryChangedEvent);
}
export function notifyMachinesChanged(): void {
  dispatchPageEvent(machinesChangedEvent);
}

// Raises the unauthorized page event, at most once every 2 s.
export function signalUnauthorized(): void {
  const now = Date.now();
  if (now - lastUnauthorizedAt < 2000) return;
  lastUnauthorizedAt = now;
  dispatchPageEvent(apiUnauthorizedEvent);
}

// ---- the fetch wrapper ----

function addressOf(resource: RequestInfo | URL): string {
  if (typeof resource === 'string') return resource;
  if (resource instanceof URL) return resource.href;
  return resource.url;
}

// True when the address is the local server itself or one of the paths under
// its base (the machine and cloud proxy paths included). The access token is
// only ever sent there: a view that hands the wrapper any other address must
// not leak it.
export function isLocalServerAddress(address: string): boolean {
  let base: URL;
  let target: URL;
  try {
    base = new URL(httpBase());
    target = new URL(address, pageGlobals().location?.href ?? base.href);
  } catch {
    return false;
  }
  if (target.origin !== base.origin) return false;
  const prefix = base.pathname.endsWith('/') ? base.pathname : `${base.pathname}/`;
  return prefix === '/' || target.pathname === base.pathname || target.pathname.startsWith(prefix);
}

const ownPathExclusions = ['/v1/machines/', '/v1/cloud/', '/v1/tavrel/account/'];

export async function apiFetch(
  resource: RequestInfo | URL,
  init: RequestInit = {},
): Promise<Response> {
  const headers = new Headers(init.headers);
  const address = addressOf(resource);
  const token = apiToken();
  if (token && isLocalServerAddress(address)) headers.set('X-Quillmarsh-Token', token);
  if (cloudOrg) headers.set('X-ZEL-Org', cloudOrg);
  const response = await fetch(resource, { ...init, headers });
  noteAnswer(address, response);
  return response;
}

// A refusal of the page's token by its own server says the page is not
// authorised (the unauthorised card); other servers' refusals do not.
export function noteAnswer(address: string, response: Response): void {
  if (
    response.status === 401 &&
    address.startsWith(httpBase()) &&
    !ownPathExclusions.some((part) => address.includes(part))
  ) {
    signalUnauthorized();
  }
}

// Request options for a JSON body.
export function jsonRequest(value: unknown, method = 'POST'): RequestInit {
  return { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) };
}

// ---- machine routing ----

export const cloudMachinePrefix = 'cloud:';

export function isCloudMachine(machine: string | null | undefined): boolean {
  return typeof machine === 'string' && machine.startsWith(cloudMachinePrefix);
}

// The machine id as one checked, encoded path segment; a cloud machine's id
// without its prefix.
function machineSegment(machine: string): string {
  const own = isCloudMachine(machine) ? machine.slice(cloudMachinePrefix.length) : machine;
  return pathSegment(own, 'machine id');
}

export function machineBase(machine: string): string {
  return isCloudMachine(machine)
    ? `${httpBase()}/v1/cloud/machines/${machineSegment(machine)}`
    : `${httpBase()}/v1/machines/${machineSegment(machine)}`;
}

export function serverBase(machine?: string | null): string {
  return machine ? `${machineBase(machine)}/p` : httpBase();
}

export function machineSocketPrefix(machine: string): string {
  return isCloudMachine(machine)
    ? `/ws/cloud/machines/${machineSegment(machine)}/p`
    : `/ws/machines/${machineSegment(machine)}/p`;
}

// The machine key of the maps: "" for this computer.
function machineKey(machine: string | null | undefined): string {
  return machine ?? '';
}

function holders(lists: Map<string, Set<string>>, id: string): string[] {
  const found: string[] = [];
  for (const [machine, ids] of lists) if (ids.has(id)) found.push(machine);
  return found;
}

// The opened session's machine: the session controller and the worker pane
// bind the id they open to its machine (none = this computer), so requests
// that name only the id reach the session that is shown, whatever the lists
// of other computers hold.
export function setSessionMachine(session: string, machine?: string | null): void {
  openSessionMachines.set(session, machineKey(machine));
}

// Replaces what the page knows of the sessions one machine lists (none =
// this computer); an id that is no longer listed there is forgotten.
export function recordMachineSessions(machine: string | null, sessions: readonly string[]): void {
  sessionsByMachine.set(machineKey(machine), new Set(sessions));
}

// Forgets every machine's session list (the merged list is read again).
export function forgetMachineSessions(): void {
  sessionsByMachine.clear();
}

export function getSessionMachine(session: string): string | null {
  const bound = openSessionMachines.get(session);
  if (bound !== undefined) return bound || null;
  const found = holders(sessionsByMachine, session);
  return found.length === 1 ? found[0] || null : null;
}

// The server that holds the session: the given machine when the caller knows
// it (null = this computer), else the machine the id resolves to.
export function sessionServerBase(session: string, machine?: string | null): string {
  const holder = machine === undefined ? getSessionMachine(session) : machine;
  return holder ? `${machineBase(holder)}/p` : httpBase();
}

export function teamServerBase(session?: string | null, machine?: string | null): string {
  return session ? sessionServerBase(session, machine) : httpBase();
}

// Replaces what the page knows of the inbox items one machine lists.
export function recordMachineInboxItems(machine: string | null, items: readonly string[]): void {
  inboxItemsByMachine.set(machineKey(machine), new Set(items));
}

// Records that one item lives on the machine (none = this computer).
export function recordInboxItemMachine(itemId: string, machine: string | null): void {
  const key = machineKey(machine);
  const ids = inboxItemsByMachine.get(key) ?? new Set<string>();
  ids.add(itemId);
  inboxItemsByMachine.set(key, ids);
}

// Forgets an item once it is resolved.
export function forgetInboxItem(itemId: string, machine: string | null): void {
  inboxItemsByMachine.get(machineKey(machine))?.delete(itemId);
}

export function rememberInboxItemMachine(
  newItemId: string,
  known: { itemId?: string | null; sessionId?: string | null; machine?: string | null } = {},
): void {
  if (!newItemId) return;
  const machine =
    known.machine !== undefined
      ? known.machine
      : known.itemId && holders(inboxItemsByMachine, known.itemId).length === 1
        ? getInboxItemMachine(known.itemId)
        : known.sessionId
          ? getSessionMachine(known.sessionId)
          : null;
  recordInboxItemMachine(newItemId, machine);
}

// The machine of an item known only by its id: the one machine that lists
// it, else this computer.
export function getInboxItemMachine(itemId: string): string | null {
  const found = holders(inboxItemsByMachine, itemId);
  return found.length === 1 ? found[0] || null : null;
}

// ---- capabilities state ----

export function setDeploymentMode(mode: string | null | undefined): void {
  deploymentMode = mode === 'cloud' ? 'cloud' : 'desktop';
}
export function isCloudMode(): boolean {
  return deploymentMode === 'cloud';
}
export function setWalletEnabled(enabled: boolean): void {
  walletEnabled = enabled;
}
export function isWalletEnabled(): boolean {
  return walletEnabled;
}
export function setCloudBase(base: string | null | undefined): void {
  const text = typeof base === 'string' ? base : '';
  cloudBase = text.endsWith('/') ? text.slice(0, -1) : text;
}
export function getCloudBase(): string {
  return cloudBase;
}

// ---- the organisation's cloud lists ----

export function cloudFetch(path: string, init: RequestInit = {}): Promise<Response> {
  if (deploymentMode === 'cloud' && cloudBase) {
    // The hosted page talks to the cloud itself with its sign-in token.
    const headers = new Headers(init.headers);
    headers.set('Authorization', `Bearer ${apiToken()}`);
    return fetch(`${cloudBase}${path}`, { ...init, headers });
  }
  return apiFetch(`${httpBase()}/v1/cloud${path.replace(/^\/v1/, '')}`, init);
}
