// Settings, web tools, memory and the messaging route.
import { apiFetch, httpBase, serverBase } from '../client';
import { pathSegment } from '../ids';
import {
  accepted,
  ApiError,
  type ApiAnswer,
  del,
  get,
  listOf,
  plain,
  post,
  put,
  readJson,
  patch,
} from './request';

type Fields = Record<string, unknown>;
const m = (machine?: string | null) => serverBase(machine);

export const savePdfSettings = async (fields: Fields, machine?: string | null) =>
  plain(`${m(machine)}/v1/settings/pdf`, post(fields));
export const saveCompactionSettings = async (fields: Fields, machine?: string | null) =>
  plain(`${m(machine)}/v1/settings/compaction`, post(fields));
export const setContextBar = async (value: boolean) =>
  plain(`${httpBase()}/v1/settings/context-bar`, post({ context_bar: value }));
export const setHideReasoning = async (value: boolean) =>
  plain(`${httpBase()}/v1/settings/hide-reasoning`, post({ hide_reasoning_running: value }));
export const setScratchBase = async (path: string) =>
  plain(`${httpBase()}/v1/settings/scratch-base`, post({ path }));
export const fetchSandboxSettings = async (machine?: string | null) =>
  plain(`${m(machine)}/v1/settings/sandbox`);
export const saveSandboxSettings = async (fields: Fields, machine?: string | null) =>
  plain(`${m(machine)}/v1/settings/sandbox`, post(fields));
export const fetchSandboxReadiness = async (machine?: string | null) =>
  plain(`${m(machine)}/v1/settings/sandbox/readiness`);
export const fetchSandboxSetup = async (machine?: string | null) =>
  plain(`${m(machine)}/v1/settings/sandbox/setup`);
export const startSandboxSetup = async (machine?: string | null) =>
  plain(`${m(machine)}/v1/settings/sandbox/setup`, post());
export const cancelSandboxSetup = async (machine?: string | null) =>
  plain(`${m(machine)}/v1/settings/sandbox/setup/cancel`, post());
export const setupWindowsSandbox = async (machine?: string | null) =>
  plain(`${m(machine)}/v1/settings/sandbox/windows/setup`, post());
export const removeWindowsSandbox = async (machine?: string | null) =>
  plain(`${m(machine)}/v1/settings/sandbox/windows/remove`, post());

export async function fetchWebSearch(machine?: string | null): Promise<ApiAnswer> {
  const response = await apiFetch(`${m(machine)}/v1/web-search`, get());
  if (!response.ok)
    throw new ApiError(`web-search: ${response.status}`, { status: response.status });
  return readJson(response);
}
export const setWebSearchProvider = async (provider: string, machine?: string | null) =>
  plain(`${m(machine)}/v1/web-search`, post({ provider }));
export const saveWebSearchKey = async (provider: string, key: string, machine?: string | null) =>
  plain(
    `${m(machine)}/v1/web-search/keys/${pathSegment(provider, 'search provider')}`,
    put({ api_key: key }),
  );
export const deleteWebSearchKey = async (provider: string, machine?: string | null) =>
  plain(`${m(machine)}/v1/web-search/keys/${pathSegment(provider, 'search provider')}`, del());
export const setFetchViaProvider = async (enabled: boolean, machine?: string | null) =>
  plain(`${m(machine)}/v1/web-search/fetch-via-provider`, post({ enabled }));

export async function fetchMemories(machine?: string | null): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${m(machine)}/v1/memory`), 'memory');
}
export const updateMemory = async (id: string | number, content: string, machine?: string | null) =>
  plain(`${m(machine)}/v1/memory/${pathSegment(id, 'memory id')}`, patch({ content }));
export const deleteMemory = async (id: string | number, machine?: string | null) =>
  plain(`${m(machine)}/v1/memory/${pathSegment(id, 'memory id')}`, del());
export const forgetAllMemories = async () => plain(`${httpBase()}/v1/memory`, del());
export const fetchMemorySettings = async (machine?: string | null) =>
  plain(`${m(machine)}/v1/memory/settings`);
export const saveMemorySettings = async (fields: Fields) =>
  plain(`${httpBase()}/v1/memory/settings`, put(fields));

export async function fetchDmRoute(): Promise<string | null> {
  const answer = accepted(await plain(`${httpBase()}/v1/messaging/dm-route`));
  return typeof answer.dm_session === 'string' ? answer.dm_session : null;
}
export const setDmRoute = async (sessionId: string | null) =>
  plain(`${httpBase()}/v1/messaging/dm-route`, post({ session_id: sessionId }));
