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
// error code. `forUser` tells that the message is meant to be shown: the
// server's own text, or a wrapper's fixed text written for the user, rather
// than a fixed English one written for the log ("me: 403").
export class ApiError extends Error {
  status?: number;
  code?: string;
  forUser: boolean;
  constructor(
    message: string,
    options: { status?: number; code?: string; forUser?: boolean } = {},
  ) {
    super(message);
    this.name = 'ApiError';
    this.status = options.status;
    this.code = options.code;
    this.forUser = options.forUser ?? false;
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

// The one text of a failed answer: its `detail` when that is a text, else
// the `message` of a `detail` object, else its `error`; none when the server
// said nothing the user could read.
export function serverFailureText(body: unknown): string | undefined {
  const record = asObject(body);
  if (!record) return undefined;
  const detail = record.detail;
  if (typeof detail === 'string' && detail) return detail;
  const message = asObject(detail)?.message;
  if (typeof message === 'string' && message) return message;
  if (typeof record.error === 'string' && record.error) return record.error;
  return undefined;
}

// Failed answers are marked with a key that no JSON body can hold, so the
// mark never reaches a stored shape and a body can never forge it.
const failedMark = Symbol('failed answer');

type MarkedAnswer = ApiAnswer & { [failedMark]?: { status: number } };

// A failure status turns into the body the server sent, with `ok` false and,
// when the body had no `error`, the failure text as `error`: callers that
// look at `ok` or `error` see the failure, and no field of the body is lost.
function failedAnswer(body: unknown, status: number): ApiAnswer {
  const record: MarkedAnswer = { ...(asObject(body) ?? {}) };
  record.ok = false;
  const text = serverFailureText(body);
  if (text && !(typeof record.error === 'string' && record.error)) record.error = text;
  record[failedMark] = { status };
  return record;
}

// Whether an answer is a failure: a failure status, a body that says `ok`
// false, or one that names an `error` without saying `ok` true (the local
// server's refusals take both forms). A success answer keeps its meaning
// otherwise.
export function isFailedAnswer(answer: unknown): boolean {
  if (!isObject(answer)) return false;
  if ((answer as MarkedAnswer)[failedMark] !== undefined || answer.ok === false) return true;
  return answer.ok !== true && typeof answer.error === 'string' && answer.error !== '';
}

// The HTTP status of a failed answer, when it came with one.
export function failedStatus(answer: unknown): number | undefined {
  return isObject(answer) ? (answer as MarkedAnswer)[failedMark]?.status : undefined;
}

// The failure of an answer: null when it succeeded; else the server's own
// text, or the view's own `fallback` when it gave none.
export function answerFailure(answer: unknown, fallback = ''): string | null {
  if (!isFailedAnswer(answer)) return null;
  return serverFailureText(answer) ?? fallback;
}

// Hands a successful answer on, and fails with the server's text (an empty
// message when it gave none) when the answer is a failure. Write paths call
// it so that a refusal and a dropped connection reach the same catch.
export function accepted<T extends ApiAnswer>(answer: T): T {
  if (!isFailedAnswer(answer)) return answer;
  const text = serverFailureText(answer);
  throw new ApiError(text ?? '', { status: failedStatus(answer), forUser: text !== undefined });
}

// The text to show for any failure a view catches: the server's own words
// when the failure carries them; else the view's own text. The platform's
// network and parse messages ("Failed to fetch", "Unexpected token") and the
// wrappers' fixed English messages are never shown in its place.
export function shownError(reason: unknown, fallback: string): string {
  if (reason instanceof ApiError) return (reason.forUser && reason.message) || fallback;
  if (isObject(reason) && !(reason instanceof Error)) return answerFailure(reason) || fallback;
  if (!(reason instanceof Error) || !reason.message) return fallback;
  if (['TypeError', 'SyntaxError', 'AbortError', 'TimeoutError'].includes(reason.name))
    return fallback;
  return reason.message;
}

// Plain: the parsed body. A success status hands the body on as it is; a
// failure status with a JSON body hands on that body marked as failed (see
// `failedAnswer`); a body that is not JSON fails with the status, as does a
// request that never completed.
export async function plain(
  address: string,
  init: RequestInit = get(),
  timeoutMs?: number,
): Promise<ApiAnswer> {
  return withTimeout(timeoutMs, async (signal) =>
    readPlainAnswer(await apiFetch(address, signal ? { ...init, signal } : init)),
  );
}

// A plain answer from its response: its JSON body, or the failed answer of a
// failure status; a body that is not JSON fails.
export async function readPlainAnswer(response: Response): Promise<ApiAnswer> {
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    throw new ApiError('', { status: response.status });
  }
  if (!response.ok) return failedAnswer(body, response.status);
  return (isObject(body) ? body : { value: body }) as ApiAnswer;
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

// Detail: the answer's failure text (see `serverFailureText`), else the
// fixed message.
export async function detailed(
  address: string,
  init: RequestInit,
  message: string,
  timeoutMs?: number,
) {
  return withTimeout(timeoutMs, async (signal) => {
    const response = await apiFetch(address, signal ? { ...init, signal } : init);
    if (!response.ok) {
      const body = await bodyOf(response);
      const text = serverFailureText(body);
      throw new ApiError(text ?? message, { status: response.status, forUser: true });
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

// The named list of an answer, or an empty list when it is absent. A failed
// answer has no list: it fails, so a refused read never shows as empty.
export function listOf<T = JsonObject>(answer: unknown, name: string): T[] {
  if (isObject(answer) && (answer as MarkedAnswer)[failedMark] !== undefined) accepted(answer);
  const list = asObject(answer)?.[name];
  return Array.isArray(list) ? (list as T[]) : [];
}

// A local object address of the answer's bytes; the caller releases it.
export async function objectAddress(response: Response): Promise<string> {
  return URL.createObjectURL(await response.blob());
}
