import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  apiFetch,
  apiToken,
  apiUnauthorizedEvent,
  cloudFetch,
  getCloudBase,
  getInboxItemMachine,
  httpBase,
  isLocalServerAddress,
  machineBase,
  machineSocketPrefix,
  rememberInboxItemMachine,
  serverBase,
  sessionServerBase,
  setCloudBase,
  setCloudOrg,
  setDeploymentMode,
  setSessionMachine,
  getSessionMachine,
  recordMachineSessions,
  recordMachineInboxItems,
  forgetInboxItem,
  forgetMachineSessions,
  teamServerBase,
  wsBase,
} from './client';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  useTestServerGlobals,
} from './fetchDouble.testing';

const noGlobals = {
  __FERNWICK_HTTP__: undefined,
  __FERNWICK_WS__: undefined,
  __FERNWICK_API_TOKEN__: undefined,
};

afterEach(() => {
  setCloudOrg('');
  setDeploymentMode('desktop');
  setCloudBase('');
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('addresses', () => {
  it('use the injected globals, else the loopback defaults', () => {
    setPageGlobals(noGlobals);
    expect([httpBase(), wsBase(), apiToken()]).toEqual([
      'http://127.0.0.1:8765',
      'ws://127.0.0.1:8765',
      '',
    ]);
    useTestServerGlobals();
    expect([httpBase(), wsBase(), apiToken()]).toEqual([
      testBase,
      'ws://127.0.0.1:9876',
      testToken,
    ]);
  });

  it('use the page origin on an https page without globals', () => {
    setPageGlobals(noGlobals);
    vi.stubGlobal('location', new URL('https://dash.example.test:8443/app') as unknown as Location);
    expect(httpBase()).toBe('https://dash.example.test:8443');
    expect(wsBase()).toBe('wss://dash.example.test:8443');
  });

  it('read a token set after start', () => {
    setPageGlobals({ __FERNWICK_API_TOKEN__: undefined });
    expect(apiToken()).toBe('');
    setPageGlobals({ __FERNWICK_API_TOKEN__: 'late' });
    expect(apiToken()).toBe('late');
  });
});

describe('apiFetch', () => {
  beforeEach(useTestServerGlobals);

  it('adds the token and the organisation only when set', async () => {
    const double = installFetchDouble();
    await apiFetch(`${testBase}/v1/settings`, {
      headers: { 'X-Quillmarsh-Token': 'old', Accept: 'x' },
    });
    expect(double.last().headers.get('X-Quillmarsh-Token')).toBe(testToken);
    expect(double.last().headers.get('Accept')).toBe('x');
    expect(double.last().headers.has('X-ZEL-Org')).toBe(false);
    setCloudOrg('org-7');
    setPageGlobals({ __FERNWICK_API_TOKEN__: '' });
    await apiFetch(`${testBase}/v1/settings`, { headers: [['Accept', 'y']] });
    expect(double.last().headers.has('X-Quillmarsh-Token')).toBe(false);
    expect(double.last().headers.get('X-ZEL-Org')).toBe('org-7');
  });

  it.each([
    [`${testBase}/v1/settings`, true],
    [`${testBase}/v1/machines/m1/p/v1/settings`, true],
    [`${testBase}/v1/cloud/connections`, true],
    ['http://127.0.0.1:98765/v1/settings', false],
    ['http://127.0.0.1:9876.evil.test/v1/settings', false],
    ['http://localhost:9876/v1/settings', false],
    ['https://api.example.test/v1/settings', false],
    ['not a url at all', false],
  ])('sends the token to %s: %s', async (address, sent) => {
    const double = installFetchDouble();
    await apiFetch(address);
    expect(double.last().headers.has('X-Quillmarsh-Token')).toBe(sent);
    expect(isLocalServerAddress(address)).toBe(sent);
  });

  it('passes any status on and rejects only on a network failure', async () => {
    installFetchDouble(() => ({ status: 500, body: { detail: 'x' } }));
    expect((await apiFetch(`${testBase}/v1/x`)).status).toBe(500);
    vi.stubGlobal('fetch', vi.fn().mockRejectedValue(new TypeError('offline')));
    await expect(apiFetch(`${testBase}/v1/x`)).rejects.toThrow('offline');
  });

  it('raises the unauthorized event at most once per 2 s, for local paths only', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2030-01-01T00:00:00Z'));
    installFetchDouble(() => ({ status: 401, body: { detail: 'no' } }));
    const seen = vi.fn();
    window.addEventListener(apiUnauthorizedEvent, seen);
    try {
      await apiFetch(`${testBase}/v1/settings`);
      expect(seen).toHaveBeenCalledTimes(1);
      vi.setSystemTime(new Date('2030-01-01T00:00:01.999Z'));
      await apiFetch(`${testBase}/v1/settings`);
      expect(seen).toHaveBeenCalledTimes(1);
      vi.setSystemTime(new Date('2030-01-01T00:00:10Z'));
      for (const path of [
        '/v1/machines/m/p/v1/settings',
        '/v1/cloud/status',
        '/v1/tavrel/account/models',
      ]) {
        await apiFetch(`${testBase}${path}`);
      }
      await apiFetch('http://elsewhere.test/v1/settings');
      expect(seen).toHaveBeenCalledTimes(1);
      vi.setSystemTime(new Date('2030-01-01T00:00:12.500Z'));
      await apiFetch(new URL(`${testBase}/v1/settings`));
      expect(seen).toHaveBeenCalledTimes(2);
    } finally {
      window.removeEventListener(apiUnauthorizedEvent, seen);
    }
  });
});

describe('machine routing', () => {
  beforeEach(useTestServerGlobals);

  it('builds the bases of local-network and cloud machines', () => {
    expect(machineBase('m1')).toBe(`${testBase}/v1/machines/m1`);
    expect(machineBase('cloud:abc')).toBe(`${testBase}/v1/cloud/machines/abc`);
    expect(serverBase('m1')).toBe(`${testBase}/v1/machines/m1/p`);
    expect(serverBase(null)).toBe(testBase);
    expect(machineSocketPrefix('m1')).toBe('/ws/machines/m1/p');
    expect(machineSocketPrefix('cloud:abc')).toBe('/ws/cloud/machines/abc/p');
    expect(machineBase('my box')).toBe(`${testBase}/v1/machines/my%20box`);
  });

  it.each(['..', 'cloud:..', 'a/b', 'cloud:', ''])('refuses the machine id %j', (id) => {
    expect(() => machineBase(id)).toThrow(/machine id/);
    expect(() => machineSocketPrefix(id)).toThrow(/machine id/);
  });

  it('records sessions and inbox items on machines', () => {
    setSessionMachine('s1', 'm1');
    expect(sessionServerBase('s1')).toBe(`${testBase}/v1/machines/m1/p`);
    expect(teamServerBase('s1')).toBe(`${testBase}/v1/machines/m1/p`);
    expect(teamServerBase()).toBe(testBase);
    rememberInboxItemMachine('i1', { sessionId: 's1' });
    rememberInboxItemMachine('i2', { itemId: 'i1' });
    rememberInboxItemMachine('i3', { sessionId: 'unknown' });
    expect([
      getInboxItemMachine('i1'),
      getInboxItemMachine('i2'),
      getInboxItemMachine('i3'),
    ]).toEqual(['m1', 'm1', null]);
    setSessionMachine('s1');
    expect(sessionServerBase('s1')).toBe(testBase);
  });

  it('keeps ids that two computers share apart', () => {
    // This computer and the box "m1" both list the session "c1" and the item "x".
    recordMachineSessions(null, ['c1', 'own']);
    recordMachineSessions('m1', ['c1', 'far']);
    recordMachineInboxItems(null, ['x']);
    recordMachineInboxItems('m1', ['x', 'y']);
    // A bare id that two computers hold is never sent to the remote one on a guess.
    expect([getSessionMachine('c1'), getSessionMachine('own'), getSessionMachine('far')]).toEqual([
      null,
      null,
      'm1',
    ]);
    expect([getInboxItemMachine('x'), getInboxItemMachine('y')]).toEqual([null, 'm1']);
    // The session a view opened decides where its bare id goes, whatever lists say.
    setSessionMachine('c1', 'm1');
    expect(sessionServerBase('c1')).toBe(`${testBase}/v1/machines/m1/p`);
    recordMachineSessions('m1', ['c1']);
    setSessionMachine('c1', null);
    expect(sessionServerBase('c1')).toBe(testBase);
    // A caller that knows the machine is never overruled.
    expect(sessionServerBase('c1', 'm1')).toBe(`${testBase}/v1/machines/m1/p`);
    expect(sessionServerBase('far', null)).toBe(testBase);
    // An item that is resolved, or no longer listed, is forgotten.
    forgetInboxItem('y', 'm1');
    expect(getInboxItemMachine('y')).toBeNull();
    recordMachineSessions('m1', []);
    expect(getSessionMachine('far')).toBeNull();
    forgetMachineSessions();
    recordMachineInboxItems(null, []);
    recordMachineInboxItems('m1', []);
  });
});

describe('cloudFetch', () => {
  beforeEach(useTestServerGlobals);

  it('goes through the local server in the desktop shell', async () => {
    const double = installFetchDouble();
    await cloudFetch('/v1/connections');
    expect(double.last().url).toBe(`${testBase}/v1/cloud/connections`);
    expect(double.last().headers.get('X-Quillmarsh-Token')).toBe(testToken);
  });

  it('goes to the cloud with the bearer token on the hosted page', async () => {
    const double = installFetchDouble();
    setDeploymentMode('cloud');
    setCloudBase('https://cloud.example.test/');
    expect(getCloudBase()).toBe('https://cloud.example.test');
    setCloudOrg('org-1');
    await cloudFetch('/v1/people?connector=slack', { headers: { Accept: 'a' } });
    const request = double.last();
    expect(request.url).toBe('https://cloud.example.test/v1/people?connector=slack');
    expect(request.headers.get('Authorization')).toBe(`Bearer ${testToken}`);
    expect(request.headers.get('Accept')).toBe('a');
    expect(request.headers.has('X-Quillmarsh-Token')).toBe(false);
    expect(request.headers.has('X-ZEL-Org')).toBe(false);
  });
});
