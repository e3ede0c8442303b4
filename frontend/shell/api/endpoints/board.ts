// The session's board and its team.
import { apiFetch, sessionServerBase, teamServerBase } from '../client';
import { checkId, pathSegment, queryString } from '../ids';
import { serverFile, type ServerFile } from '../media';
import { isObject } from '../read';
import { ApiError, type ApiAnswer, get, listOf, plain, post, readJson } from './request';

function boardPath(session: string): string {
  return `${sessionServerBase(session)}/v1/sessions/${pathSegment(session, 'session id')}/board`;
}

export async function fetchBoard(session: string): Promise<ApiAnswer> {
  return plain(boardPath(session));
}

export async function fetchBoardItem(session: string, item: string | number): Promise<ApiAnswer> {
  return plain(
    `${boardPath(session)}/item${queryString([['id', checkId(item, 'board item id')]])}`,
  );
}

// An attachment of the board, typed by its content (see serverFile).
export async function fetchBoardAttachment(
  session: string,
  name: string,
): Promise<ServerFile | null> {
  const response = await apiFetch(
    `${boardPath(session)}/attachment${queryString([['name', name]])}`,
    get(),
  );
  return response.ok ? serverFile(response) : null;
}

export async function addBoardComment(
  session: string,
  item: string | number,
  body: string,
): Promise<ApiAnswer> {
  return plain(`${boardPath(session)}/comment`, post({ item, body }));
}

export async function moveBoardItem(
  session: string,
  item: string | number,
  to: string,
  comment = '',
): Promise<ApiAnswer> {
  return plain(`${boardPath(session)}/transition`, post({ item, to, comment }));
}

export async function fetchTeamSummary(session: string, team: string): Promise<ApiAnswer> {
  const response = await apiFetch(
    `${sessionServerBase(session)}/v1/teams/${pathSegment(team, 'team id')}/summary`,
    get(),
  );
  const failure = new ApiError('Team summary unavailable', { status: response.status });
  if (!response.ok) throw failure;
  const answer = await readJson(response).catch(() => {
    throw failure;
  });
  if (
    !Array.isArray(answer.items) ||
    !Array.isArray(answer.workers) ||
    !isObject(answer.lead) ||
    answer.totals === undefined ||
    answer.totals === null ||
    answer.counts === undefined ||
    answer.counts === null
  ) {
    throw failure;
  }
  return answer;
}

export async function fetchTeamChat(team: string, session?: string | null): Promise<ApiAnswer> {
  return plain(`${teamServerBase(session)}/v1/teams/${pathSegment(team, 'team id')}/chat`);
}

export async function sendTeamChat(
  team: string,
  text: string,
  session?: string | null,
): Promise<ApiAnswer> {
  return plain(
    `${teamServerBase(session)}/v1/teams/${pathSegment(team, 'team id')}/chat`,
    post({ text }),
  );
}

export async function fetchTeamJournal(session?: string | null): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${teamServerBase(session)}/v1/teams/journal`), 'cases');
}
