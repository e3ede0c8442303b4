// The four answer styles shared by the endpoint wrappers.
import { apiFetch, jsonRequest } from '../client';
import { asObject, isObject, type JsonObject } from '../read';

// A parsed JSON answer as the wrappers hand it on: callers read the fields
// they need (`ok`, `error`, `detail` and the endpoint's own).
export type ApiAnswer = JsonObject & { ok?: unknown; error?: unknown; detail?: unknown };

export async function readJson(response: Response): Promise<ApiAnswer> {
  const value: unknown = await response.json();
  return (isObject(value) ? value : { value }) as ApiAnswer;
}

// A failure that carries the HTTP status and, when the server sent one, its
// error code.
export class ApiError extends Error {
  status?: number;
  code?: string;
  constructor(message: string, options: { status?: number; code?: string } = {}) {
    super(message);
    this.name = 'ApiError';
    this.status = options.status;
    this.code = options.code;
  }
}

export function get(): RequestInit {
  return { method: 'GET' };
}
export function post(body?: unknown): RequestInit {
  return body === undefined ? { method: 'POST' } : jsonRequest(body, 'POST');
}
export function put(body?: unknown): RequestInit {
  return body === undefined ? { method: 'PUT' } : jsonRequest(body, 'PUT');
}
export function patch(body?: unknown): RequestInit {
  return body === undefined ? { method: 'PATCH' } : jsonRequest(body, 'PATCH');
}
export function del(body?: unknown): RequestInit {
  return body === undefined ? { method: 'DELETE' } : jsonRequest(body, 'DELETE');
}

// Runs the request with an abort after `ms`; a time-out then fails like a
// network failure.
export async function withTimeout<T>(
  ms: number | undefined,
  run: (signal?: AbortSignal) => Promise<T>,
): Promise<T> {
  if (!ms) return run(undefined);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  try {
    return await run(controller.signal);
  } finally {
    clearTimeout(timer);
  }
}

// Plain: the parsed body, whatever the status.
export async function plain(
  address: string,
  init: RequestInit = get(),
  timeoutMs?: number,
): Promise<ApiAnswer> {
  return withTimeout(timeoutMs, async (signal) => {
    const response = await apiFetch(address, signal ? { ...init, signal } : init);
    return readJson(response);
  });
}

// Strict: a fixed English message on a failure status.
export async function strict(
  address: string,
  init: RequestInit,
  message: string | ((r: Response) => string),
) {
  const response = await apiFetch(address, init);
  if (!response.ok)
    throw new ApiError(typeof message === 'string' ? message : message(response), {
      status: response.status,
    });
  return readJson(response);
}

// The `detail` text of an error answer, when it is one.
export function detailText(body: unknown): string | undefined {
  const detail = asObject(body)?.detail;
  return typeof detail === 'string' ? detail : undefined;
}

// Detail: the answer's `detail` text, else the fixed message.
export async function detailed(
  address: string,
  init: RequestInit,
  message: string,
  timeoutMs?: number,
) {
  return withTimeout(timeoutMs, async (signal) => {
    const response = await apiFetch(address, signal ? { ...init, signal } : init);
    if (!response.ok) {
      const body = await response.json().catch(() => undefined);
      throw new ApiError(detailText(body) ?? message, { status: response.status });
    }
    return readJson(response);
  });
}

// The error text of the result style: `detail` when it is a text, else the
// `message` of a `detail` object or the body's `error`, else the prefix and
// the status number.
export function resultError(
  body: unknown,
  status: number,
  options: { prefix?: string; bodyError?: boolean } = {},
): string {
  const { prefix = 'HTTP ', bodyError = true } = options;
  const record = asObject(body);
  const detail = record?.detail;
  if (typeof detail === 'string' && detail) return detail;
  const message = asObject(detail)?.message;
  if (typeof message === 'string' && message) return message;
  if (bodyError && typeof record?.error === 'string' && record.error) return record.error;
  return `${prefix}${status}`;
}

export async function bodyOf(response: Response): Promise<unknown> {
  return response.json().catch(() => undefined);
}

// The named list of an answer, or an empty list when it is absent.
export function listOf<T = JsonObject>(answer: unknown, name: string): T[] {
  const list = asObject(answer)?.[name];
  return Array.isArray(list) ? (list as T[]) : [];
}

// A local object address of the answer's bytes; the caller releases it.
export async function objectAddress(response: Response): Promise<string> {
  return URL.createObjectURL(await response.blob());
}
