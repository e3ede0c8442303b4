// Routines (scheduled automations) of the local server.
import { apiFetch, httpBase } from '../client';
import { pathSegment } from '../ids';
import { asObject } from '../read';
import {
  ApiError,
  type ApiAnswer,
  bodyOf,
  del,
  get,
  listOf,
  patch,
  plain,
  post,
  serverFailureText,
} from './request';

const base = () => `${httpBase()}/v1/automations`;
const one = (id: string) => `${base()}/${pathSegment(id, 'routine id')}`;

// Fails on a failure status or an answer whose `ok` is false, with the
// server's own text when it gave one, else "Request failed".
async function checked(address: string, init: RequestInit): Promise<ApiAnswer> {
  const response = await apiFetch(address, init);
  const body = asObject(await bodyOf(response));
  if (!response.ok || body?.ok === false) {
    const text = serverFailureText(body);
    throw new ApiError(text ?? 'Request failed', { status: response.status, forUser: !!text });
  }
  return (body ?? {}) as ApiAnswer;
}

export async function fetchAutomations(): Promise<ApiAnswer[]> {
  const response = await apiFetch(base(), get());
  if (!response.ok) throw new ApiError('Request failed', { status: response.status });
  return listOf<ApiAnswer>(await bodyOf(response), 'tasks');
}
export const fetchAutomation = async (id: string) => checked(one(id), get());
export const createAutomation = async (fields: Record<string, unknown>) =>
  checked(base(), post(fields));
export const updateAutomation = async (id: string, fields: Record<string, unknown>) =>
  checked(one(id), patch(fields));
export const deleteAutomation = async (id: string) => checked(one(id), del());
export const markAutomationSeen = async (id: string) => checked(`${one(id)}/seen`, post());
export const runAutomation = async (id: string) => plain(`${one(id)}/run`, post());
export const finalizeAutomationRun = async (id: string, run: string) =>
  plain(`${one(id)}/runs/${pathSegment(run, 'run id')}/finalize`, post());
