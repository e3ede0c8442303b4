// Remote computers, enrolment, sandboxes and the secrets sealed to machines.
import { cloudMachinePrefix, httpBase, machineBase } from '../client';
import { pathSegment } from '../ids';
import { asNumber, asObject, isObject } from '../read';
import type { CloudMachines, CloudSession, Machine } from '../types';
import { apiFetch } from '../client';
import {
  accepted,
  ApiError,
  type ApiAnswer,
  bodyOf,
  del,
  get,
  listOf,
  patch,
  plain,
  post,
  readJson,
  resultError,
  serverFailureText,
} from './request';

export async function fetchMachines(): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/machines`);
}

const cloudSessions: readonly CloudSession[] = ['ok', 'signed_out', 'expired', 'unreachable'];

// The cloud machine list, failing on a refusal, a body that is not JSON or a
// dropped connection, so that a caller which keeps the last list can tell a
// failed read from a real signed-out answer.
export async function readCloudMachines(): Promise<CloudMachines> {
  const response = await apiFetch(`${httpBase()}/v1/cloud/machines`, get());
  if (!response.ok)
    throw new ApiError('Could not load the cloud machines', { status: response.status });
  const answer = await readJson(response);
  const session = cloudSessions.includes(answer.session as CloudSession)
    ? (answer.session as CloudSession)
    : 'signed_out';
  const machines = listOf<Machine>(answer, 'machines')
    .filter(isObject)
    .map((m) => ({ ...m, id: `${cloudMachinePrefix}${String(m.id ?? '')}`, origin: 'cloud' }));
  return { session, org: answer.org, machines };
}

// Never fails: any failure reads as signed out with no machines.
export async function fetchCloudMachines(): Promise<CloudMachines> {
  return readCloudMachines().catch(() => ({ session: 'signed_out', machines: [] }));
}

// Every other computer this one reaches: those of the local list, then, with
// a cloud sign-in, the cloud's. Fails when either list could not be read (a
// refusal, a body that is not JSON, a dropped connection), so that a failed
// read is never taken for "no computers"; a real answer that the cloud
// account is signed out, expired or unreachable gives none of the cloud's.
export async function readOtherMachines(): Promise<Machine[]> {
  const [local, cloud] = await Promise.all([
    fetchMachines().then((answer) =>
      listOf<Machine>(accepted(answer), 'machines').filter(
        (m) => isObject(m) && typeof m.id === 'string',
      ),
    ),
    readCloudMachines().then((answer) => (answer.session === 'ok' ? answer.machines : [])),
  ]);
  return [...local, ...cloud];
}

export async function renameMachine(machine: string, name: string): Promise<ApiAnswer> {
  return plain(machineBase(machine), patch({ name }));
}

export async function removeMachine(machine: string): Promise<ApiAnswer> {
  return plain(machineBase(machine), del());
}

export async function armEnrolment(): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/remote/arm`, post());
}

export async function disarmEnrolment(): Promise<void> {
  await apiFetch(`${httpBase()}/v1/remote/arm`, del());
}

export async function fetchDeviceRequest(code: string): Promise<ApiAnswer | null> {
  const response = await apiFetch(
    `${httpBase()}/v1/remote/device/${pathSegment(code, 'device code')}`,
    get(),
  );
  if (response.ok) return readJson(response);
  // Not known, or expired: no request. Any other refusal fails, so that a
  // server that could not look the code up does not call it unknown.
  if (response.status === 404 || response.status === 410) return null;
  const text = serverFailureText(await bodyOf(response));
  throw new ApiError(text ?? '', { status: response.status, forUser: text !== undefined });
}

// A decision on a device code: true once the server took it. A code the
// server does not know or that expired (404, 410) answers false; any other
// refusal, and a request that never completed, fails with the server's words
// when it gave some, so that the page does not call a live code expired.
async function deviceDecision(code: string, kind: 'approve' | 'deny'): Promise<boolean> {
  const response = await apiFetch(
    `${httpBase()}/v1/remote/device/${pathSegment(code, 'device code')}/${kind}`,
    post(),
  );
  if (response.ok) return true;
  if (response.status === 404 || response.status === 410) return false;
  const text = serverFailureText(await bodyOf(response));
  throw new ApiError(text ?? '', { status: response.status, forUser: text !== undefined });
}

export async function approveDevice(code: string): Promise<boolean> {
  return deviceDecision(code, 'approve');
}

export async function denyDevice(code: string): Promise<boolean> {
  return deviceDecision(code, 'deny');
}

export async function fetchWalletProfiles(): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${httpBase()}/v1/wallet`), 'profiles');
}

export async function fetchMachineSecrets(machine: string): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${machineBase(machine)}/secrets`), 'secrets');
}

export async function deployMachineSecrets(
  machine: string,
  profiles: string[],
): Promise<ApiAnswer> {
  return plain(`${machineBase(machine)}/secrets`, post({ profiles }));
}

export async function storeSealedSecrets(
  machine: string,
  sealed: string,
  profiles: string[],
  hashes: unknown,
): Promise<ApiAnswer> {
  return plain(`${machineBase(machine)}/secrets`, post({ sealed_b64: sealed, profiles, hashes }));
}

export async function deleteMachineSecrets(
  machine: string,
  profiles: string[],
): Promise<ApiAnswer> {
  return plain(`${machineBase(machine)}/secrets`, del({ profiles }));
}

export interface SandboxList {
  sandboxes: ApiAnswer[];
  cap: number;
  used: number;
}

export async function fetchSandboxes(): Promise<SandboxList> {
  try {
    const response = await apiFetch(`${httpBase()}/v1/sandboxes`, get());
    if (!response.ok) return { sandboxes: [], cap: 0, used: 0 };
    const answer = await readJson(response);
    return {
      sandboxes: listOf<ApiAnswer>(answer, 'sandboxes'),
      cap: asNumber(answer.cap) ?? 0,
      used: asNumber(answer.used) ?? 0,
    };
  } catch {
    return { sandboxes: [], cap: 0, used: 0 };
  }
}

export type SandboxAnswer = { sandbox?: unknown; error?: string; [key: string]: unknown };

export async function createSandbox(name?: string | null): Promise<SandboxAnswer> {
  const response = await apiFetch(`${httpBase()}/v1/sandboxes`, post(name ? { name } : {}));
  const body = await bodyOf(response);
  if (response.ok) return { sandbox: asObject(body)?.sandbox };
  return { error: resultError(body, response.status, { bodyError: false }) };
}

export async function deleteSandbox(name: string): Promise<SandboxAnswer> {
  const response = await apiFetch(
    `${httpBase()}/v1/sandboxes/${pathSegment(name, 'sandbox id')}`,
    del(),
  );
  const body = await bodyOf(response);
  if (response.ok) return (asObject(body) ?? {}) as SandboxAnswer;
  return { error: resultError(body, response.status, { bodyError: false }) };
}
