// The product's local services (model library, agent-service connections,
// phone, translation, studio) and the online account models.
import { apiFetch, httpBase } from '../client';
import { pathSegment } from '../ids';
import { asObject, isObject } from '../read';
import { ApiError, type ApiAnswer, bodyOf, detailed, get, post, readJson } from './request';

function serviceRequest(path: string, message: string, timeoutMs?: number) {
  return (suffix = '', body?: unknown): Promise<ApiAnswer> =>
    detailed(
      `${httpBase()}${path}${suffix}`,
      body === undefined ? get() : post(body),
      message,
      timeoutMs,
    );
}

export async function fetchModelLibrary(): Promise<ApiAnswer> {
  const response = await apiFetch(`${httpBase()}/v1/tavrel/models`, get());
  if (!response.ok)
    throw new ApiError('Model library is unavailable. Try again.', {
      status: response.status,
      forUser: true,
    });
  return readJson(response);
}

export type ModelAction = 'download' | 'pause' | 'activate';

export async function modelAction(model: string, action: ModelAction): Promise<ApiAnswer> {
  return detailed(
    `${httpBase()}/v1/tavrel/models/${pathSegment(model, 'model id')}/${pathSegment(action, 'model action')}`,
    post(),
    'Could not prepare this model. Please try again.',
  );
}

// A hub search or listing that has not answered after this long is given up
// (the hub is a remote service the local server asks in turn), so the page
// never waits on it for ever and a new search can start.
export const hubSearchTimeoutMs = 20000;
const hubRead = serviceRequest(
  '/v1/tavrel/models/hub/',
  'The model could not be retrieved. Try again.',
  hubSearchTimeoutMs,
);
const hubWrite = serviceRequest(
  '/v1/tavrel/models/hub/',
  'The model could not be retrieved. Try again.',
);
export const modelHubRequest = (suffix = '', body?: unknown): Promise<ApiAnswer> =>
  body === undefined ? hubRead(suffix) : hubWrite(suffix, body);
export const agentServicesRequest = serviceRequest(
  '/v1/tavrel/connections',
  'Connection unavailable. Try again.',
  20000,
);
export const phoneRequest = serviceRequest(
  '/v1/tavrel/phone',
  'Couldn’t reach your computer. Try again.',
  10000,
);
export const hermesRequest = serviceRequest(
  '/v1/tavrel/hermes',
  'Connection unavailable. Try again.',
  20000,
);
export const studioRequest = serviceRequest('/v1/tavrel/studio', 'studio_unavailable', 20000);

// Only a translation's own failure reads "Try a shorter text"; a failed
// download, pause, removal or status read without the server's words is
// worded by the page.
export async function translationRequest(suffix = '', body?: unknown): Promise<ApiAnswer> {
  const translating = suffix === '/translate';
  return serviceRequest(
    '/v1/tavrel/translation',
    translating ? 'Local translation failed. Try a shorter text.' : '',
    translating ? 360000 : 20000,
  )(suffix, body);
}

const accountModelCodes = [
  'online_not_enabled',
  'connection_unavailable',
  'service_busy',
  'model_unavailable',
  'region_restricted',
  'region_unknown',
];

// The error of a failed account-model request; its message is the code.
export function accountModelError(status: number, body: unknown): ApiError {
  if (status === 401) return new ApiError('signin', { status, code: 'signin' });
  const code = asObject(asObject(body)?.detail)?.code;
  const known = typeof code === 'string' && accountModelCodes.includes(code) ? code : 'unavailable';
  return new ApiError(known, { status, code: known });
}

export async function selectAccountModel(model: string): Promise<{ ok: true; model_id: string }> {
  const response = await apiFetch(`${httpBase()}/v1/tavrel/account/model`, post({ model }));
  const body = await bodyOf(response);
  if (!response.ok) throw accountModelError(response.status, body);
  const answer = asObject(body);
  if (answer?.ok !== true || answer.model_id !== `tavrel:${model}`)
    throw accountModelError(response.status, undefined);
  return { ok: true, model_id: answer.model_id };
}

export const modelUnavailableReasons = [
  'region_restricted',
  'region_unknown',
  'service_access',
  'service_unavailable',
  'service_not_enabled',
] as const;

export interface AccountModel {
  id: string;
  available: boolean;
  reason: string | null;
}
export interface AccountModels {
  available: boolean;
  models: AccountModel[];
}

function unavailable(): ApiError {
  return new ApiError('unavailable', { code: 'unavailable' });
}

export function validateAccountModels(value: unknown): AccountModels {
  if (!isObject(value) || typeof value.available !== 'boolean' || !Array.isArray(value.models))
    throw unavailable();
  if (value.models.length > 64) throw unavailable();
  const listAvailable = value.available;
  const seen = new Set<string>();
  const models = value.models.map((entry): AccountModel => {
    if (
      !isObject(entry) ||
      typeof entry.id !== 'string' ||
      entry.id.length > 200 ||
      seen.has(entry.id)
    ) {
      throw unavailable();
    }
    seen.add(entry.id);
    const hasAvailable = 'available' in entry && entry.available !== undefined;
    const hasReason = 'reason' in entry && entry.reason !== undefined && entry.reason !== null;
    if (!hasAvailable && !hasReason) {
      return {
        id: entry.id,
        available: listAvailable,
        reason: listAvailable ? null : 'service_not_enabled',
      };
    }
    if (typeof entry.available !== 'boolean') throw unavailable();
    const reason = hasReason ? entry.reason : null;
    if (reason !== null && !(modelUnavailableReasons as readonly unknown[]).includes(reason))
      throw unavailable();
    if ((reason !== null) === entry.available) throw unavailable();
    return { id: entry.id, available: entry.available, reason: reason as string | null };
  });
  return { available: listAvailable, models };
}

export async function fetchAccountModels(): Promise<AccountModels> {
  const response = await apiFetch(`${httpBase()}/v1/tavrel/account/models`, {
    method: 'GET',
    cache: 'no-store',
  });
  const body = await bodyOf(response);
  if (!response.ok) throw accountModelError(response.status, body);
  return validateAccountModels(body);
}
