// The fields of a session that the sidebar and the search read. The server's
// session records carry more; any of them fits here.
export type ListedSession = {
  session_id: string;
  title?: string | null;
  workspace?: string | null;
  agent?: string | null;
  pinned?: boolean | null;
  archived?: boolean | null;
  updated_at?: string | number | null;
  attention?: boolean | null;
  liveness?: string | null;
  machine_offline?: boolean | null;
  // The remote computer that holds the session; none = this computer.
  machine?: string | null;
};

// Ids beginning with "__" are the server's own (routine runs among them) and
// are never listed.
export function isInternalSession(session: ListedSession): boolean {
  return typeof session.session_id === 'string' && session.session_id.startsWith('__');
}

// Newest first. Dates are compared as text (ISO dates sort as text); when both
// sides are numbers they are compared as numbers, so 999 stays older than 1000.
export function byUpdatedDesc(a: ListedSession, b: ListedSession): number {
  const left = a.updated_at;
  const right = b.updated_at;
  if (typeof left === 'number' && typeof right === 'number') return right - left;
  const leftText = left === null || left === undefined ? '' : String(left);
  const rightText = right === null || right === undefined ? '' : String(right);
  if (leftText === rightText) return 0;
  return leftText < rightText ? 1 : -1;
}

export function pinnedFirst(a: ListedSession, b: ListedSession): number {
  const pinned = Number(Boolean(b.pinned)) - Number(Boolean(a.pinned));
  return pinned !== 0 ? pinned : byUpdatedDesc(a, b);
}

// The sessions of one list mode: archived ones in the archive, the others in
// recent work; pinned first, then newest first.
export function sidebarSessions<T extends ListedSession>(
  sessions: readonly T[],
  archived: boolean,
): T[] {
  return sessions
    .filter((session) => !isInternalSession(session) && Boolean(session.archived) === archived)
    .sort(pinnedFirst);
}

export type SessionStatus = 'offline' | 'attention' | 'working' | null;

// An offline machine wins over a question waiting for the user, which wins
// over work in progress.
export function sessionStatus(session: ListedSession): SessionStatus {
  if (session.machine_offline) return 'offline';
  if (session.attention) return 'attention';
  if (session.liveness === 'working') return 'working';
  return null;
}
