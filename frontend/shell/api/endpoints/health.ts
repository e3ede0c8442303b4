// Health, capabilities, identity and the settings record.
import { httpBase, serverBase, setCloudBase } from '../client';
import { asObject } from '../read';
import type { Capabilities } from '../types';
import { ApiError, type ApiAnswer, get, plain, post, readJson } from './request';
import { apiFetch } from '../client';

// `timeoutMs` aborts an attempt that gets no answer in time, so a server that
// hangs cannot hold the caller (nor the browser's connections) for good.
export async function fetchHealth(timeoutMs?: number): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/health`, get(), timeoutMs);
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
