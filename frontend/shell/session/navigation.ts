// Which session is open and in which folder: the rules of restoring a session
// at start, remembering each agent's last session, and carrying a folder
// from one agent to another. Plain functions over plain data.
import { isUsableId, type Session, type Workspace } from '../api';
import { localStore } from '../storage';

export const lastSessionByAgentKey = 'fernwick:last-session-by-agent:v1';

export interface PersonaRecord {
  id?: unknown;
  name?: unknown;
  enabled?: unknown;
  requires_folder?: unknown;
  models?: unknown;
  tools?: unknown;
  [key: string]: unknown;
}

export interface LastSessionEntry {
  sessionId: string;
  workspace: string;
  updatedAt: number;
  // The computer that holds it (absent: this computer); another computer
  // may hold a session of the same id.
  machine?: string;
}

export type LastSessions = Record<string, LastSessionEntry>;

// Ids that begin with "__" are the server's own sessions; "__run__" ones are
// routine runs.
export function isInternalSessionId(id: string): boolean {
  return id.startsWith('__');
}

export function isRoutineRunId(id: string): boolean {
  return id.startsWith('__run__');
}

// A session's time: its `updated_at` as a date text, else as a number, else 0.
export function sessionUpdatedAt(session: Pick<Session, 'updated_at'> | null | undefined): number {
  const value = session?.updated_at;
  if (typeof value === 'string') {
    const parsed = Date.parse(value);
    if (Number.isFinite(parsed)) return parsed;
    const number = Number(value);
    return Number.isFinite(number) && value.trim() !== '' ? number : 0;
  }
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  return 0;
}

function newest<S extends Session>(sessions: readonly S[]): S | null {
  let best: S | null = null;
  for (const session of sessions)
    if (!best || sessionUpdatedAt(session) > sessionUpdatedAt(best)) best = session;
  return best;
}

// The session to restore at start: the start route's when it is listed, else
// the newest one; internal sessions never count. A route that names the
// session's computer (`startMachine`) is restored on that computer only, as
// another may hold a session of the same id.
export function chooseRestoreSession<S extends Session>(
  sessions: readonly S[],
  startSessionId: string,
  startMachine = '',
): S | null {
  // A session whose id no address may carry cannot be opened, so the start
  // never lands on it (it would be picked again on every reload).
  const listed = sessions.filter(
    (s) => !isInternalSessionId(s.session_id) && isUsableId(s.session_id),
  );
  if (startSessionId) {
    const routed = listed.find(
      (s) =>
        s.session_id === startSessionId &&
        (!startMachine || (typeof s.machine === 'string' ? s.machine : '') === startMachine),
    );
    if (routed) return routed;
  }
  return newest(listed);
}

// Whether an agent needs a folder: its persona says so; while the persona is
// not known, only the Build agent does.
export function agentRequiresFolder(
  agent: string,
  personas: readonly PersonaRecord[] | null | undefined,
): boolean {
  const persona = personas?.find((p) => p.id === agent);
  if (persona) return persona.requires_folder === true;
  return agent === 'code';
}

export function personaOf(
  agent: string,
  personas: readonly PersonaRecord[] | null | undefined,
): PersonaRecord | null {
  return personas?.find((p) => p.id === agent) ?? null;
}

// ---- the stored last session of each agent ----

interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function readLastSessions(store: StorageLike | null = localStore()): LastSessions {
  let value: unknown;
  try {
    value = JSON.parse(store?.getItem(lastSessionByAgentKey) ?? '{}');
  } catch {
    return {};
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
  const out: LastSessions = {};
  for (const [agent, entry] of Object.entries(value as Record<string, unknown>)) {
    if (!entry || typeof entry !== 'object') continue;
    const e = entry as Record<string, unknown>;
    if (typeof e.sessionId !== 'string' || e.sessionId === '') continue;
    out[agent] = {
      sessionId: e.sessionId,
      workspace: typeof e.workspace === 'string' ? e.workspace : '',
      updatedAt: typeof e.updatedAt === 'number' ? e.updatedAt : 0,
    };
    if (typeof e.machine === 'string' && e.machine !== '') out[agent].machine = e.machine;
  }
  return out;
}

export function saveLastSession(
  agent: string,
  sessionId: string,
  workspace: string | null | undefined,
  now = Date.now(),
  store: StorageLike | null = localStore(),
  machine: string | null = null,
): void {
  if (!agent || !sessionId) return;
  const all = readLastSessions(store);
  all[agent] = { sessionId, workspace: workspace ?? '', updatedAt: now };
  if (machine) all[agent].machine = machine;
  try {
    store?.setItem(lastSessionByAgentKey, JSON.stringify(all));
  } catch {
    // A refused write is skipped.
  }
}

export interface AgentLastSession {
  sessionId: string;
  workspace: string;
  updatedAt: number;
  machine: string | null;
}

const machineOf = (s: Session): string | null =>
  typeof s.machine === 'string' && s.machine ? s.machine : null;

export function lastSessionFor(
  agent: string,
  sessions: readonly Session[],
  stored: LastSessions = readLastSessions(),
): AgentLastSession | null {
  const entry = stored[agent];
  if (entry?.sessionId && isUsableId(entry.sessionId)) {
    const mine = (s: Session) => s.session_id === entry.sessionId && s.agent === agent;
    // An entry stored before entries named their computer takes the first
    // session of its id, wherever it is.
    const found =
      sessions.find((s) => mine(s) && machineOf(s) === (entry.machine ?? null)) ??
      (entry.machine === undefined ? sessions.find(mine) : undefined);
    if (found || entry.workspace) {
      return {
        sessionId: entry.sessionId,
        workspace: found?.workspace || entry.workspace || '',
        updatedAt: found ? sessionUpdatedAt(found) : entry.updatedAt,
        machine: found ? machineOf(found) : (entry.machine ?? null),
      };
    }
  }
  const own = newest(
    sessions.filter(
      (s) => s.agent === agent && !isInternalSessionId(s.session_id) && isUsableId(s.session_id),
    ),
  );
  return own
    ? {
        sessionId: own.session_id,
        workspace: own.workspace ?? '',
        updatedAt: sessionUpdatedAt(own),
        machine: machineOf(own),
      }
    : null;
}

export function defaultWorkspace(
  carried: string | null | undefined,
  recent: readonly Workspace[],
): string | null {
  if (carried) return carried;
  const existing = recent.find((w) => w.exists === true);
  if (existing) return existing.path;
  return recent[0]?.path ?? null;
}

// A new session id: the first 12 characters of a random UUID, or 12 base-36
// characters where UUIDs are not available.
export function newSessionId(): string {
  const api = globalThis.crypto;
  if (api && typeof api.randomUUID === 'function') return api.randomUUID().slice(0, 12);
  let id = '';
  while (id.length < 12) id += Math.random().toString(36).slice(2);
  return id.slice(0, 12);
}
