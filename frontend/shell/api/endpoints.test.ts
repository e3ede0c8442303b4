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
    // The cloud lists read the cloud sign-in first (see below).
    const requests = double.requests.filter(
      (r) => url.endsWith('/v1/cloud/status') || !r.url.endsWith('/v1/cloud/status'),
    );
    expect(requests).toHaveLength(1);
    const request = requests[0];
    expect([request.method, request.url]).toEqual([method, url]);
    expect(request.body ?? undefined).toEqual(body);
    if (body !== undefined) expect(request.headers.get('Content-Type')).toBe('application/json');
    expect(request.headers.get('X-Quillmarsh-Token')).not.toBeNull();
  });

  it.each([
    ['signed out', { signed_in: false }, 0],
    ['signed in', { signed_in: true }, 1],
    ['of an unknown sign-in', {}, 1],
  ])('the cloud lists of a desktop %s are asked %i times', async (_, status, asked) => {
    const double = installFetchDouble((request) =>
      request.url.endsWith('/v1/cloud/status')
        ? { body: status }
        : { body: { connections: [{ connector: 'slack' }] } },
    );
    const list = await api.fetchCloudConnections();
    const lists = double.requests.filter((r) => r.url.endsWith('/v1/cloud/connections'));
    expect(lists).toHaveLength(asked);
    expect(list).toHaveLength(asked);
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
