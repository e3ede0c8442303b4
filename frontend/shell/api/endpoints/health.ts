// Health, capabilities, identity and the settings record.
import { apiToken, httpBase, noteAnswer, serverBase, setCloudBase } from '../client';
import { asObject } from '../read';
import type { Capabilities } from '../types';
import { ApiError, type ApiAnswer, get, plain, post, readJson, readPlainAnswer } from './request';
import { apiFetch } from '../client';

// The first health request, sent by index.html while the main script still
// loads: taken once, by the first health check of the same address and token.
type FirstHealth = { address?: unknown; token?: unknown; sent?: unknown };

function takeFirstHealth(address: string): Promise<Response> | null {
  const holder = globalThis as { __TAVREL_FIRST_HEALTH__?: FirstHealth };
  const first = holder.__TAVREL_FIRST_HEALTH__;
  if (!first) return null;
  delete holder.__TAVREL_FIRST_HEALTH__;
  if (first.address !== address || first.token !== apiToken() || !(first.sent instanceof Promise))
    return null;
  return first.sent as Promise<Response>;
}

// `timeoutMs` aborts an attempt that gets no answer in time, so a server that
// hangs cannot hold the caller (nor the browser's connections) for good. The
// first check takes the answer of the request index.html sent; when that one
// failed (the server was not listening yet), it asks again at once, so the
// early request never costs a retry's wait.
export async function fetchHealth(timeoutMs?: number): Promise<ApiAnswer> {
  const address = `${httpBase()}/v1/health`;
  const first = takeFirstHealth(address);
  if (first) {
    try {
      const response = await first;
      noteAnswer(address, response);
      return await readPlainAnswer(response);
    } catch {
      // Asked again below.
    }
  }
  return plain(address, get(), timeoutMs);
}

// Any failure reads as the desktop mode with the wallet on.
export async function fetchCapabilities(): Promise<Capabilities> {
  try {
    const answer = await plain(`${httpBase()}/v1/capabilities`);
    const result: Capabilities = {
      mode: answer.mode === 'cloud' ? 'cloud' : 'desktop',
      wallet: answer.wallet !== false,
    };
    const auth = asObject(answer.auth);
    if (auth) result.auth = auth;
    const cloud = asObject(answer.cloud);
    if (cloud) {
      result.cloud = cloud;
      setCloudBase(typeof cloud.base === 'string' ? cloud.base : '');
    }
    return result;
  } catch {
    return { mode: 'desktop', wallet: true };
  }
}

export async function fetchMe(): Promise<ApiAnswer> {
  const response = await apiFetch(`${httpBase()}/v1/me`, get());
  if (!response.ok) throw new ApiError(`me: ${response.status}`, { status: response.status });
  return readJson(response);
}

export async function fetchSettings(
  machine?: string | null,
  timeoutMs = 10000,
): Promise<ApiAnswer> {
  return plain(`${serverBase(machine)}/v1/settings`, get(), timeoutMs);
}

export async function fetchMachineSettings(machine?: string | null): Promise<ApiAnswer> {
  return plain(`${serverBase(machine)}/v1/settings`);
}

export async function setOnboarded(value: boolean): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/settings/onboarded`, post({ value }));
}
