// The cloud account: status, sign-in and sign-out, and account deletion.
import { apiFetch, httpBase, jsonRequest, notifyCloudChanged, pageGlobals } from '../client';
import { asObject, isObject, type JsonObject } from '../read';
import { ApiError, type ApiAnswer, bodyOf, get, post, readJson } from './request';

export async function fetchCloudStatus(): Promise<ApiAnswer> {
  const failure = 'Could not check your account.';
  const response = await apiFetch(`${httpBase()}/v1/cloud/status`, get());
  if (!response.ok) throw new ApiError(failure, { status: response.status });
  const answer = await readJson(response).catch(() => {
    throw new ApiError(failure);
  });
  if (typeof answer.signed_in !== 'boolean') throw new ApiError(failure);
  return answer;
}

export class CloudSignInCancelled extends Error {
  constructor() {
    super('Sign-in cancelled.');
    this.name = 'CloudSignInCancelled';
  }
}

type NativeBridge = { invoke: (name: string, args?: JsonObject) => Promise<unknown> };

function nativeBridge(): NativeBridge | null {
  const bridge = pageGlobals().__FERNWICK_NATIVE__;
  return isObject(bridge) && typeof bridge.invoke === 'function'
    ? (bridge as unknown as NativeBridge)
    : null;
}

async function nativeStep(step: string, body: JsonObject): Promise<JsonObject> {
  const response = await apiFetch(`${httpBase()}/v1/cloud/native/${step}`, jsonRequest(body));
  if (!response.ok) throw new Error(`native ${step}: ${response.status}`);
  const value: unknown = await response.json();
  if (!isObject(value)) throw new Error(`native ${step}: not an object`);
  return value;
}

function isCancelled(failure: unknown): boolean {
  return failure === 'cancelled' || (failure instanceof Error && failure.message === 'cancelled');
}

async function nativeSignIn(bridge: NativeBridge, provider?: string | null): Promise<{ ok: true }> {
  let state: string | undefined;
  try {
    const start = await nativeStep('start', { provider: provider ?? '' });
    if (typeof start.state !== 'string' || typeof start.authorize_url !== 'string') {
      throw new Error('Invalid sign-in response.');
    }
    state = start.state;
    const apple = provider === 'apple';
    const result = await bridge.invoke('account_authenticate', {
      operation: apple ? 'apple' : 'web',
      state,
      url: apple ? null : start.authorize_url,
    });
    const record = asObject(result);
    const code = record?.code;
    if (!record || record.ok !== true || typeof code !== 'string' || !code || code.length > 8192) {
      throw new Error('Invalid sign-in result.');
    }
    await nativeStep('complete', { state, code });
    return { ok: true };
  } catch (failure) {
    if (state !== undefined) await nativeStep('cancel', { state }).catch(() => undefined);
    if (isCancelled(failure)) throw new CloudSignInCancelled();
    throw new Error('Could not complete sign-in. Please try again.');
  }
}

export async function cloudSignIn(provider?: string | null): Promise<{ ok: true }> {
  const bridge = nativeBridge();
  const globals = pageGlobals();
  if (
    bridge &&
    globals.__ZEL_PLATFORM__ === 'macos' &&
    (provider !== 'apple' || globals.__ZEL_NATIVE_APPLE_AUTH__ === true)
  ) {
    return nativeSignIn(bridge, provider);
  }
  const startFailure = 'Could not start sign-in. Please try again.';
  let response: Response;
  try {
    response = await apiFetch(`${httpBase()}/v1/cloud/login`, post(provider ? { provider } : {}));
  } catch {
    throw new Error(startFailure);
  }
  if (response.status === 503)
    throw new Error('Sign-in is not available yet. You can keep working on this device.');
  if (!response.ok) throw new Error(startFailure);
  const answer = await bodyOf(response);
  if (asObject(answer)?.ok !== true) throw new Error(startFailure);
  return { ok: true };
}

// Polls the cloud status until it says signed in: first 500 ms after the
// call, then every 500 ms up to the 40th try and every 2 s after it; after
// the 90th try the callback gets null. Returns the cancel operation.
export function waitForCloudSignIn(callback: (status: ApiAnswer | null) => void): () => void {
  let cancelled = false;
  let tries = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const schedule = (ms: number) => {
    timer = setTimeout(() => void attempt(), ms);
  };
  const attempt = async () => {
    timer = null;
    tries += 1;
    let status: ApiAnswer | null = null;
    try {
      status = await fetchCloudStatus();
    } catch {
      status = null;
    }
    if (cancelled) return;
    if (status && status.signed_in === true) {
      callback(status);
      return;
    }
    if (tries >= 90) {
      callback(null);
      return;
    }
    schedule(tries < 40 ? 500 : 2000);
  };
  schedule(500);
  return () => {
    cancelled = true;
    if (timer) clearTimeout(timer);
  };
}

export async function cloudSignOut(): Promise<ApiAnswer> {
  const failure = 'Could not sign out.';
  const response = await apiFetch(`${httpBase()}/v1/cloud/logout`, post());
  if (!response.ok) throw new ApiError(failure, { status: response.status });
  const answer = await bodyOf(response);
  if (asObject(answer)?.ok !== true) throw new ApiError(failure);
  return answer as ApiAnswer;
}

export type AccountDeletion =
  | { status: 'none' }
  | {
      status: 'pending' | 'completed';
      request_id: string;
      complete_by: string | null;
      refresh_failed: boolean;
    };

const lowercaseUuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

export function parseAccountDeletion(value: unknown): AccountDeletion {
  const failure = () => new ApiError('Could not check account deletion.');
  if (!isObject(value)) throw failure();
  if (value.status === 'none') return { status: 'none' };
  const status = value.status;
  if (status !== 'pending' && status !== 'completed') throw failure();
  if (typeof value.request_id !== 'string' || !lowercaseUuid.test(value.request_id))
    throw failure();
  if (typeof value.refresh_failed !== 'boolean') throw failure();
  const completeBy = value.complete_by;
  if (
    completeBy !== null &&
    (typeof completeBy !== 'string' || Number.isNaN(Date.parse(completeBy)))
  )
    throw failure();
  if (status === 'pending' && completeBy === null) throw failure();
  return {
    status,
    request_id: value.request_id,
    complete_by: completeBy as string | null,
    refresh_failed: value.refresh_failed,
  };
}

export async function fetchAccountDeletion(signal?: AbortSignal): Promise<AccountDeletion> {
  const response = await apiFetch(`${httpBase()}/v1/tavrel/account/deletion`, {
    method: 'GET',
    signal,
  });
  if (!response.ok)
    throw new ApiError('Could not check account deletion.', { status: response.status });
  return parseAccountDeletion(await bodyOf(response));
}

export async function requestAccountDeletion(expectedAccountId: string): Promise<AccountDeletion> {
  const response = await apiFetch(
    `${httpBase()}/v1/tavrel/account/deletion`,
    post({ confirm: true, expected_account_id: expectedAccountId }),
  );
  if (!response.ok) {
    const body = await bodyOf(response);
    const code = asObject(asObject(body)?.detail)?.code;
    if (response.status === 409 && code === 'apple_reauthentication_required') {
      throw new ApiError('Apple sign-in must be renewed before deletion.', { status: 409, code });
    }
    throw new ApiError('Could not request account deletion.', { status: response.status });
  }
  const confirmFailure = () => new ApiError('Could not confirm account deletion.');
  const answer = asObject(await bodyOf(response));
  if (!answer || answer.ok !== true || typeof answer.account_changed !== 'boolean')
    throw confirmFailure();
  let deletion: AccountDeletion;
  try {
    deletion = parseAccountDeletion(answer);
  } catch {
    throw confirmFailure();
  }
  if (deletion.status === 'none') throw confirmFailure();
  notifyCloudChanged();
  return deletion;
}
