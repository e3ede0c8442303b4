import { agentShortName, requiresFolder } from '../agents';
import { baseName } from '../text/paths';
import { byUpdatedDesc, isInternalSession, type ListedSession } from '../sidebar/sessionList';

// The agent names and folder rule are the conversation views' own.
export { agentShortName, requiresFolder };

// The fields of a persona that the search reads.
export type SearchPersona = { id: string; name?: string | null; requires_folder?: boolean | null };

export function contextLabel(
  session: ListedSession,
  personas?: readonly SearchPersona[] | null,
): string {
  const agent = session.agent ?? '';
  if (!personas) return agentShortName(null, agent);
  const persona = personas.find((entry) => entry.id === agent);
  if (session.workspace && requiresFolder(persona)) return baseName(session.workspace);
  return agentShortName(persona?.name, agent);
}

export type SearchRow<S extends ListedSession> = {
  session: S;
  title: string;
  context: string;
  position: number;
};

export type SearchGroups<S extends ListedSession> = {
  pinned: SearchRow<S>[];
  recent: SearchRow<S>[];
  all: SearchRow<S>[];
};

export function normalizeQuery(input: string): string {
  return input.trim().toLowerCase();
}

// Candidates are the listed, unarchived sessions whose title (or id when
// untitled) or context label holds the query; pinned ones come first, each
// group newest first, and the position runs across both groups.
export function searchSessions<S extends ListedSession>(
  sessions: readonly S[],
  query: string,
  personas?: readonly SearchPersona[] | null,
): SearchGroups<S> {
  const wanted = normalizeQuery(query);
  const candidates = sessions
    .filter((session) => !isInternalSession(session) && !session.archived)
    .map((session) => ({
      session,
      title: session.title ? session.title : session.session_id,
      context: contextLabel(session, personas),
    }))
    .filter(
      (row) =>
        wanted === '' ||
        row.title.toLowerCase().includes(wanted) ||
        row.context.toLowerCase().includes(wanted),
    );
  const pinned = candidates
    .filter((row) => row.session.pinned)
    .sort((a, b) => byUpdatedDesc(a.session, b.session));
  const recent = candidates
    .filter((row) => !row.session.pinned)
    .sort((a, b) => byUpdatedDesc(a.session, b.session));
  const all = [...pinned, ...recent].map((row, index) => ({ ...row, position: index + 1 }));
  return { pinned: all.slice(0, pinned.length), recent: all.slice(pinned.length), all };
}
