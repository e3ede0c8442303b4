// Every wrapper's method, address and body, against a fetch double.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from './index';
import { endpointCases as cases } from './endpointCases.testing';
import { installFetchDouble, useTestServerGlobals } from './fetchDouble.testing';

describe('endpoint wrappers', () => {
  beforeEach(() => {
    useTestServerGlobals();
    api.setSessionMachine('rs', 'm1');
  });
  afterEach(() => {
    api.setSessionMachine('rs');
    vi.unstubAllGlobals();
  });

  it.each(cases)('%s', async (_, call, method, url, body) => {
    const double = installFetchDouble(() => ({ body: {} }));
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: () => 'blob:x' }));
    await call().catch(() => undefined);
    expect(double.requests).toHaveLength(1);
    const request = double.requests[0];
    expect([request.method, request.url]).toEqual([method, url]);
    expect(request.body ?? undefined).toEqual(body);
    if (body !== undefined) expect(request.headers.get('Content-Type')).toBe('application/json');
    expect(request.headers.get('X-Quillmarsh-Token')).not.toBeNull();
  });

  it.each<[string, () => unknown]>([
    ['a session id', () => api.renameSession('../../v1/remote/arm?', 'x')],
    ['a raw session path', () => api.fetchSessionMessages('..')],
    ['a remote session id', () => api.fetchSessionMessages('rs/../x')],
    ['a machine id', () => api.fetchSettings('m/1')],
    ['an inbox item id', () => api.resolveInboxItem('..', 'allow')],
    ['a memory id', () => api.deleteMemory('.')],
    ['a board item query', () => api.fetchBoardItem('s1', 'a#b')],
    ['a routine id', () => api.markAutomationSeen('')],
    ['a persona id', () => api.fetchPersona('p\n1')],
  ])('refuses a bad %s before any request', async (_, call) => {
    const double = installFetchDouble();
    // The wrappers reject rather than throw, like any failed request.
    await expect(call() as Promise<unknown>).rejects.toThrow(api.InvalidIdError);
    expect(double.requests).toHaveLength(0);
  });
});
