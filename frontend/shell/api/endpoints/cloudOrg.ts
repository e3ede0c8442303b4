// The organisation's cloud lists: connections, routing, people,
// subscriptions and configurations. In the desktop shell they pass through
// the local server's "/v1/cloud" paths; on the hosted page they go to the
// cloud itself (cloudFetch).
import { cloudFetch, isCloudMode, jsonRequest } from '../client';
import { fetchCloudStatus } from './cloudAccount';
import { pathSegment, queryString } from '../ids';
import { asObject } from '../read';
import {
  ApiError,
  type ApiAnswer,
  bodyOf,
  listOf,
  readJson,
  resultError,
  serverFailureText,
} from './request';

// In the desktop shell the local server forwards these lists to the cloud
// only for a signed-in cloud account; without one it refuses them with 401.
// The page then does not ask at all: the lists of a signed-out user are
// empty, and no refused request is logged on every opening of the settings.
// When the sign-in state cannot be read the list is asked as before.
async function cloudAccountMayAsk(): Promise<boolean> {
  if (isCloudMode()) return true;
  try {
    return (await fetchCloudStatus()).signed_in === true;
  } catch {
    return true;
  }
}

// A list of the organisation: empty for a signed-out account (the page does
// not ask, or the server answers 401 for want of a sign-in). Any other
// refusal, a body that is not JSON or a dropped connection fails, so that a
// view keeps what it showed instead of reading the failure as an empty list.
async function listOrEmpty(path: string, name: string): Promise<ApiAnswer[]> {
  if (!(await cloudAccountMayAsk())) return [];
  const response = await cloudFetch(path, { method: 'GET' });
  if (response.status === 401) return [];
  if (!response.ok)
    throw new ApiError('Could not load the cloud list', { status: response.status });
  return listOf<ApiAnswer>(await readJson(response), name);
}

// Whether the cloud took the change. A refusal in the server's own words
// fails with them, so that a view can show them; one without words answers
// false and the view says it in its own.
async function succeeded(path: string, init: RequestInit): Promise<boolean> {
  const response = await cloudFetch(path, init);
  if (response.ok) return true;
  const text = serverFailureText(await bodyOf(response));
  if (text) throw new ApiError(text, { status: response.status, forUser: true });
  return false;
}

type Result = { ok: boolean; error?: string; [key: string]: unknown };

// The answer of a refused write names its status ("http 500") when the
// server gave no words of its own. That is no text for the user: this gives
// the server's words, or nothing, so that a view shows its own failure text.
export function resultWords(result: { error?: unknown }): string | undefined {
  const error = result.error;
  return typeof error === 'string' && error !== '' && !/^http \d+$/.test(error) ? error : undefined;
}

// A refusal's own words when the body holds them, else its status.
async function refusal(response: Response): Promise<Result> {
  const text = serverFailureText(await bodyOf(response));
  return { ok: false, error: text ?? `http ${response.status}` };
}

export async function fetchCloudConnections(): Promise<ApiAnswer[]> {
  return listOrEmpty('/v1/connections', 'connections');
}

export async function setConnectionRouting(
  id: string,
  scope: string,
  machineId = '',
  persona?: string | null,
): Promise<Result> {
  const body: Record<string, unknown> = { scope, machine_id: machineId };
  if (persona) body.persona = persona;
  const response = await cloudFetch(
    `/v1/connections/${pathSegment(id, 'connection id')}/routing`,
    jsonRequest(body),
  );
  return response.ok ? { ok: true } : refusal(response);
}

export async function delegateCloudConnection(
  id: string,
  sealKey: string,
  machineId: string,
): Promise<Result> {
  const response = await cloudFetch(
    `/v1/connections/${pathSegment(id, 'connection id')}/delegate`,
    jsonRequest({ seal_pubkey: sealKey, machine_id: machineId }),
  );
  const body = asObject(await bodyOf(response));
  if (response.ok)
    return { ok: true, user_id: body?.user_id, machine_credential: body?.machine_credential };
  const error =
    (typeof body?.detail === 'string' && body.detail) ||
    (typeof body?.error === 'string' && body.error) ||
    `http ${response.status}`;
  return { ok: false, error };
}

export async function removeConnectionHolder(id: string, machine: string): Promise<boolean> {
  return succeeded(
    `/v1/connections/${pathSegment(id, 'connection id')}/holders/${pathSegment(machine, 'machine id')}`,
    { method: 'DELETE' },
  );
}

export async function fetchCloudSubscriptions(connector?: string | null): Promise<ApiAnswer[]> {
  return listOrEmpty(
    `/v1/subscriptions${queryString([['connector', connector]])}`,
    'subscriptions',
  );
}

export async function removeCloudSubscription(source: string): Promise<boolean> {
  return succeeded('/v1/subscriptions/remove', jsonRequest({ source }));
}

export async function fetchPeople(connector: string, scope?: string | null): Promise<ApiAnswer[]> {
  return listOrEmpty(
    `/v1/people?connector=${encodeURIComponent(connector)}${scope ? `&scope=${encodeURIComponent(scope)}` : ''}`,
    'people',
  );
}

export async function addPerson(
  connector: string,
  scope: string,
  member: string,
  name = '',
): Promise<Result> {
  const response = await cloudFetch('/v1/people', jsonRequest({ connector, scope, member, name }));
  return response.ok ? { ok: true } : refusal(response);
}

export async function removePerson(
  connector: string,
  scope: string,
  member: string,
): Promise<boolean> {
  return succeeded('/v1/people/remove', jsonRequest({ connector, scope, member }));
}

// A configuration list that could not be read fails, so the view can say
// so instead of showing "Nothing configured" and inviting a duplicate.
export async function fetchConfigurations(connector = 'github'): Promise<ApiAnswer[]> {
  const response = await cloudFetch(
    `/v1/configurations?connector=${encodeURIComponent(connector)}`,
    { method: 'GET' },
  );
  const body = await bodyOf(response);
  if (!response.ok || !Array.isArray(asObject(body)?.configurations)) {
    throw new ApiError(serverFailureText(body) ?? '', { status: response.status });
  }
  return listOf<ApiAnswer>(body, 'configurations');
}

function configurationError(body: unknown, status: number): { error: string; held_by: unknown } {
  const record = asObject(body);
  const detail = record?.detail;
  const error =
    typeof detail === 'string' && detail
      ? detail
      : resultError({ error: asObject(detail)?.error ?? record?.error }, status, {
          prefix: 'http ',
        });
  const heldBy = asObject(detail)?.held_by ?? record?.held_by;
  return { error, held_by: heldBy };
}

export async function createConfiguration(fields: Record<string, unknown>): Promise<Result> {
  const response = await cloudFetch(
    '/v1/configurations',
    jsonRequest({ connector: 'github', ...fields }),
  );
  const body = await bodyOf(response);
  if (response.ok) return { ok: true, configuration: asObject(body)?.configuration };
  return { ok: false, ...configurationError(body, response.status) };
}

export async function editConfiguration(
  id: string,
  fields: Record<string, unknown>,
): Promise<Result> {
  const response = await cloudFetch(
    `/v1/configurations/${pathSegment(id, 'configuration id')}/edit`,
    jsonRequest(fields),
  );
  const body = await bodyOf(response);
  if (response.ok) return { ok: true, configuration: asObject(body)?.configuration };
  return { ok: false, error: configurationError(body, response.status).error };
}

export async function deleteConfiguration(id: string): Promise<boolean> {
  return succeeded(`/v1/configurations/${pathSegment(id, 'configuration id')}`, {
    method: 'DELETE',
  });
}
