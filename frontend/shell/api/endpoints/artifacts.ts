// Artifacts, previews, the session's folders and sites, and the audit log.
import { apiFetch, httpBase, sessionServerBase } from '../client';
import { pathSegment, queryString } from '../ids';
import { ApiError, type ApiAnswer, del, listOf, plain, post, readJson } from './request';

function sessionPath(session: string): string {
  return `${sessionServerBase(session)}/v1/sessions/${pathSegment(session, 'session id')}`;
}

export async function fetchArtifacts(session: string): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${sessionPath(session)}/artifacts`), 'artifacts');
}

export async function readArtifact(session: string, path: string): Promise<ApiAnswer> {
  return plain(`${sessionPath(session)}/artifacts/read${queryString([['path', path]])}`);
}

export async function revealArtifact(
  session: string,
  path: string,
  mode: 'reveal' | 'open' = 'reveal',
): Promise<ApiAnswer> {
  return plain(`${sessionPath(session)}/artifacts/reveal`, post({ path, mode }));
}

const previewPath = /^\/_dazaze_preview\/[A-Za-z0-9_-]{43}$/;

export async function createHtmlPreview(html: string, signal?: AbortSignal): Promise<string> {
  const response = await apiFetch(`${httpBase()}/v1/tavrel/previews`, {
    ...post({ html }),
    cache: 'no-store',
    signal,
  });
  if (!response.ok) throw new ApiError('Preview unavailable', { status: response.status });
  const answer = await readJson(response);
  if (typeof answer.path !== 'string' || !previewPath.test(answer.path))
    throw new ApiError('Invalid preview address');
  return `${httpBase()}${answer.path}`;
}

export async function fetchSessionRoots(session: string): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${sessionPath(session)}/roots`), 'roots');
}

export async function addSessionRoot(
  session: string,
  path: string,
  writable: boolean,
): Promise<ApiAnswer> {
  return plain(`${sessionPath(session)}/roots`, post({ path, writable }));
}

export async function removeSessionRoot(session: string, path: string): Promise<ApiAnswer> {
  return plain(`${sessionPath(session)}/roots${queryString([['path', path]])}`, del());
}

export async function addSessionSite(session: string, host: string): Promise<ApiAnswer> {
  return plain(`${sessionPath(session)}/sites`, post({ host }));
}

export async function removeSessionSite(session: string, host: string): Promise<ApiAnswer> {
  return plain(`${sessionPath(session)}/sites${queryString([['host', host]])}`, del());
}

export async function inspectPdf(dataUrl: string): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/attachments/inspect-pdf`, post({ data_url: dataUrl }));
}

export interface AuditFilters {
  limit?: number;
  session_id?: string;
  connector?: string;
  tool?: string;
}

export async function fetchAuditEvents(filters: AuditFilters = {}): Promise<ApiAnswer[]> {
  const query = queryString([
    ['limit', filters.limit],
    ['session_id', filters.session_id],
    ['connector', filters.connector],
    ['tool', filters.tool],
  ]);
  return listOf<ApiAnswer>(await plain(`${httpBase()}/v1/audit${query}`), 'events');
}
