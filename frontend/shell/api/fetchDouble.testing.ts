// Test helpers of the server client: a fetch double that records every
// request and answers from a table, and the page globals.
import { vi } from 'vitest';

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Headers;
  body: unknown;
}

// `bytes` answers a binary body (a picture, say) in place of text or JSON.
type Answer = { status?: number; body?: unknown; text?: string; bytes?: Uint8Array };
type Responder = (request: RecordedRequest) => Answer | Promise<Answer>;

// Replaces the platform fetch; answers 200 {} unless `respond` says other.
export function installFetchDouble(respond: Responder = () => ({ body: {} })) {
  const requests: RecordedRequest[] = [];
  const fetchDouble = vi.fn(async (resource: RequestInfo | URL, init: RequestInit = {}) => {
    const url =
      typeof resource === 'string'
        ? resource
        : resource instanceof URL
          ? resource.href
          : resource.url;
    let body: unknown = init.body;
    if (typeof body === 'string') {
      try {
        body = JSON.parse(body);
      } catch {
        // Kept as text.
      }
    }
    const request = {
      url,
      method: (init.method ?? 'GET').toUpperCase(),
      headers: new Headers(init.headers),
      body,
    };
    requests.push(request);
    const signal = init.signal;
    const aborted = () => new DOMException('The operation was aborted.', 'AbortError');
    if (signal?.aborted) throw aborted();
    // An abort while the answer is still coming rejects, as the platform
    // fetch does.
    const answer = await new Promise<Answer>((resolve, reject) => {
      signal?.addEventListener('abort', () => reject(aborted()), { once: true });
      Promise.resolve(respond(request)).then(resolve, reject);
    });
    const text: BodyInit = answer.bytes
      ? (answer.bytes.slice().buffer as ArrayBuffer)
      : (answer.text ?? JSON.stringify(answer.body ?? {}));
    return new Response(text, {
      status: answer.status ?? 200,
      headers: { 'Content-Type': 'application/json' },
    });
  });
  vi.stubGlobal('fetch', fetchDouble);
  return { requests, fetchDouble, last: () => requests[requests.length - 1] };
}

export const testBase = 'http://127.0.0.1:9876';
export const testToken = 'f'.repeat(64);

export function setPageGlobals(values: Record<string, unknown>) {
  for (const [k, v] of Object.entries(values)) {
    if (v === undefined) delete (globalThis as Record<string, unknown>)[k];
    else (globalThis as Record<string, unknown>)[k] = v;
  }
}

export function useTestServerGlobals() {
  setPageGlobals({
    __FERNWICK_HTTP__: testBase,
    __FERNWICK_WS__: 'ws://127.0.0.1:9876',
    __FERNWICK_API_TOKEN__: testToken,
  });
}
