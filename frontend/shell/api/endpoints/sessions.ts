// Sessions: the lists, their messages and the per-session settings.
import {
  getSessionMachine,
  httpBase,
  machineBase,
  recordMachineSessions,
  sessionServerBase,
} from '../client';
import { pathSegment, queryString } from '../ids';
import { isObject } from '../read';
import type { Machine, Session } from '../types';
import { readOtherMachines } from './machines';
import { type ApiAnswer, get, listOf, patch, plain, post, put, del } from './request';

// The session's own path on the server that holds it. A caller that knows
// the session's machine passes it (null = this computer), so a session whose
// id is also used on another computer is never confused with that one.
function sessionPath(session: string, machine?: string | null): string {
  return `${sessionServerBase(session, machine)}/v1/sessions/${pathSegment(session, 'session id')}`;
}

const idsOf = (sessions: readonly Session[]) =>
  sessions
    .filter(isObject)
    .flatMap((s) => (typeof s.session_id === 'string' ? [s.session_id] : []));

export async function fetchSessions(workspace?: string | null): Promise<Session[]> {
  const answer = await plain(`${httpBase()}/v1/sessions${queryString([['workspace', workspace]])}`);
  return listOf<Session>(answer, 'sessions');
}

// The sessions of one remote computer, each tagged with its machine and
// recorded so that its requests go through that machine's proxy.
// One remote computer's sessions; fails when they could not be read, so that
// the sidebar can keep the ones it last showed.
export async function fetchMachineSessions(machine: {
  id: string;
  name?: string;
}): Promise<Session[]> {
  const answer = await plain(`${machineBase(machine.id)}/sessions`);
  const live = answer.live === true;
  const sessions = listOf<Session>(answer, 'sessions').filter(isObject);
  recordMachineSessions(machine.id, idsOf(sessions));
  return sessions.map((session) => ({
    ...session,
    machine: machine.id,
    machine_name: machine.name,
    machine_offline: !live,
  }));
}

export interface AllSessions {
  sessions: Session[];
  // True when a list of the other computers, or the sessions of one of them,
  // could not be read: the sessions are then not all there are.
  unread: boolean;
}

// Local sessions first, then those of every remote computer. The local list
// must answer; a remote part that could not be read gives none of its
// sessions and marks the answer unread, never as a computer without work.
export async function fetchAllSessions(): Promise<AllSessions> {
  const local = await fetchSessions();
  recordMachineSessions(null, idsOf(local));
  let machines: Machine[];
  try {
    machines = await readOtherMachines();
  } catch {
    return { sessions: local, unread: true };
  }
  let unread = false;
  const lists = await Promise.all(
    machines.map((m) =>
      fetchMachineSessions(m).catch(() => {
        unread = true;
        return [] as Session[];
      }),
    ),
  );
  return { sessions: [...local, ...lists.flat()], unread };
}

export async function listSessionsOnMachine(machine: string): Promise<Session[]> {
  return listOf<Session>(await plain(`${machineBase(machine)}/sessions`), 'sessions');
}

export async function fetchSessionMessages(
  session: string,
  onMachine?: string | null,
): Promise<ApiAnswer[]> {
  const machine = onMachine === undefined ? getSessionMachine(session) : onMachine;
  const address = machine
    ? `${machineBase(machine)}/sessions/${pathSegment(session, 'session id')}/messages`
    : `${sessionPath(session, null)}/messages`;
  return listOf<ApiAnswer>(await plain(address), 'messages');
}

// A row of the merged list names its machine (null = this computer): two
// computers may hold the same session id, so a caller that knows where the
// row lives says so, and the change never lands on the other computer.
export async function renameSession(
  session: string,
  title: string,
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(sessionPath(session, machine), patch({ title }));
}

export async function updateSession(
  session: string,
  fields: { pinned?: boolean; archived?: boolean },
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(sessionPath(session, machine), patch(fields));
}

export async function deleteSession(session: string, machine?: string | null): Promise<ApiAnswer> {
  return plain(sessionPath(session, machine), del());
}

export type Attendance = 'attended' | 'inbox' | 'auto';

export async function fetchAttendance(
  session: string,
  machine?: string | null,
): Promise<Attendance> {
  const answer = await plain(`${sessionPath(session, machine)}/unattended`);
  if (answer.attendance === 'inbox' || answer.attendance === 'auto') return answer.attendance;
  if (answer.unattended === true) return 'inbox';
  return 'attended';
}

export async function setAttendance(
  session: string,
  attendance: Attendance,
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(`${sessionPath(session, machine)}/unattended`, post({ attendance }));
}

export async function setUnattended(
  session: string,
  flag: boolean,
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(`${sessionPath(session, machine)}/unattended`, post({ unattended: flag }));
}

// Model settings always live on the local server.
export async function fetchModelSettings(
  session: string,
  model?: string | null,
): Promise<ApiAnswer> {
  return plain(
    `${httpBase()}/v1/sessions/${pathSegment(session, 'session id')}/model-settings${queryString([['model', model]])}`,
  );
}

export async function saveModelSettings(
  session: string,
  fields: Record<string, unknown>,
): Promise<ApiAnswer> {
  return plain(
    `${httpBase()}/v1/sessions/${pathSegment(session, 'session id')}/model-settings`,
    post(fields),
  );
}

export async function fetchSessionConnections(
  session: string,
  persona?: string | null,
): Promise<ApiAnswer> {
  return plain(`${sessionPath(session)}/connections${queryString([['persona', persona]])}`);
}

export async function setSessionConnection(
  session: string,
  connector: string,
  enabled: boolean,
  clear = false,
): Promise<ApiAnswer> {
  return plain(
    `${sessionPath(session)}/connections`,
    post(clear ? { connector, enabled, clear: true } : { connector, enabled }),
  );
}

export async function fetchSessionSkills(
  session: string,
  workspace?: string | null,
): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(
    await plain(`${sessionPath(session)}/skills${queryString([['workspace', workspace]])}`),
    'skills',
  );
}

export async function fetchProjectMenu(session: string, kind: string): Promise<ApiAnswer> {
  return plain(`${sessionPath(session)}/project-menu${queryString([['kind', kind]])}`, get());
}

export async function setSessionBinding(
  session: string,
  kind: string,
  name: string | null,
): Promise<ApiAnswer> {
  return plain(`${sessionPath(session)}/bindings`, put({ kind, name }));
}

export async function setProjectName(
  session: string,
  kind: string,
  name: string,
): Promise<ApiAnswer> {
  return plain(`${sessionPath(session)}/project-name`, post({ kind, name }));
}
