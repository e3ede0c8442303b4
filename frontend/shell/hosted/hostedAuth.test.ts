import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getCloudOrg, setCloudOrg } from '../api';
import { installFetchDouble, setPageGlobals, testBase } from '../api/fetchDouble.testing';
import {
  cloudOrgKey,
  getCloudUser,
  hostedSignInProblem,
  initHostedAuth,
  isHostedDashboard,
  isHostedSignedIn,
  isKeyPushAllowed,
  loadCloudOrg,
  resetHostedState,
  signInAgain,
  signOutHosted,
  type HostedEnvironment,
  type HostedLoginClient,
  type HostedLoginOptions,
} from './hostedAuth';

const cloudCapabilities = {
  mode: 'cloud',
  auth: { kind: 'auth0', domain: 'login.example.test', client_id: 'abc', audience: 'api://x' },
};

// A double of the login client: which calls it got, and how each answers.
function loginDouble(behaviour: {
  token?: () => Promise<string>;
  callback?: () => Promise<unknown>;
}) {
  const calls: string[] = [];
  let options: HostedLoginOptions | null = null;
  const client: HostedLoginClient = {
    handleRedirectCallback: async () => {
      calls.push('callback');
      return behaviour.callback ? behaviour.callback() : {};
    },
    getTokenSilently: async () => {
      calls.push('token');
      return behaviour.token ? behaviour.token() : 'hosted-token';
    },
    loginWithRedirect: async () => void calls.push('login'),
    logout: async (o) => void calls.push(`logout:${o.logoutParams.returnTo}`),
  };
  return {
    calls,
    options: () => options,
    loadClient: async (o: HostedLoginOptions) => {
      options = o;
      calls.push('load');
      return client;
    },
  };
}

function environment(
  login: ReturnType<typeof loginDouble>,
  {
    search = '',
    capabilities = cloudCapabilities as unknown,
  }: { search?: string; capabilities?: unknown } = {},
) {
  const replaced: string[] = [];
  const removed: string[] = [];
  let orgLoads = 0;
  const env: HostedEnvironment = {
    location: { protocol: 'https:', origin: 'https://dash.example.test', pathname: '/app', search },
    replaceAddress: (p) => void replaced.push(p),
    fetchCapabilities: async () => {
      if (capabilities instanceof Error) throw capabilities;
      return capabilities;
    },
    loadClient: login.loadClient,
    readStorage: () => null,
    removeStorage: (k) => void removed.push(k),
    loadCloudOrg: async () => void (orgLoads += 1),
  };
  return { env, replaced, removed, orgLoads: () => orgLoads };
}

const token = () => (globalThis as { __FERNWICK_API_TOKEN__?: unknown }).__FERNWICK_API_TOKEN__;

beforeEach(() => {
  resetHostedState();
  setPageGlobals({ __FERNWICK_API_TOKEN__: undefined, __FERNWICK_HTTP__: testBase });
  setCloudOrg('');
});
afterEach(() => {
  vi.unstubAllGlobals();
  window.localStorage.clear();
});

describe('hosted sign-in', () => {
  it('signs in silently, sets the token, the sign-out and the organisation', async () => {
    const login = loginDouble({});
    const { env, removed, orgLoads } = environment(login);
    await initHostedAuth(env);
    expect(login.options()).toEqual({
      domain: 'login.example.test',
      clientId: 'abc',
      audience: 'api://x',
      redirectUri: 'https://dash.example.test',
    });
    expect(token()).toBe('hosted-token');
    expect(isHostedSignedIn()).toBe(true);
    expect(orgLoads()).toBe(1);
    await signOutHosted();
    expect(removed).toEqual([cloudOrgKey]);
    expect(login.calls.at(-1)).toBe('logout:https://dash.example.test');
  });

  it.each([
    ['a page that already has a token', { token: 'injected' }, cloudCapabilities],
    ['an unreachable capabilities endpoint', {}, new Error('offline')],
    ['a desktop server', {}, { mode: 'desktop', auth: { kind: 'auth0' } }],
    ['a deployment with another login', {}, { mode: 'cloud', auth: { kind: 'saml' } }],
  ])('does nothing for %s', async (_, globals, capabilities) => {
    if ('token' in globals) setPageGlobals({ __FERNWICK_API_TOKEN__: globals.token });
    const login = loginDouble({});
    await initHostedAuth(environment(login, { capabilities }).env);
    expect(login.calls).toEqual([]);
    expect(isHostedSignedIn()).toBe(false);
  });

  it('completes a return from the login page and clears its query', async () => {
    const login = loginDouble({});
    const { env, replaced } = environment(login, { search: '?code=c&state=s' });
    await initHostedAuth(env);
    expect(login.calls).toEqual(['load', 'callback', 'token']);
    expect(replaced).toEqual(['/app']);
    expect(token()).toBe('hosted-token');
  });

  it('without a token on a fresh load, leaves for the login page and waits there', async () => {
    const login = loginDouble({ token: () => Promise.reject(new Error('login_required')) });
    let settled = false;
    void initHostedAuth(environment(login).env).then(() => (settled = true));
    await vi.waitFor(() => expect(login.calls).toContain('login'));
    await new Promise((r) => setTimeout(r, 20));
    expect(settled).toBe(false);
  });

  it.each([
    [
      'a sign-in error from the login page',
      '?error=access_denied&state=s',
      { token: () => Promise.resolve('never asked') },
      'sign_in_error',
    ],
    [
      'a return after which no token can be had',
      '?code=c&state=s',
      {
        callback: () => Promise.reject(new Error('invalid state')),
        token: () => Promise.reject(new Error('login_required')),
      },
      'return_failed',
    ],
  ])(
    'stops with %s, without leaving for the login page again',
    async (_, search, behaviour, problem) => {
      const login = loginDouble(behaviour);
      const { env, replaced } = environment(login, { search });
      await initHostedAuth(env);
      expect(hostedSignInProblem()).toBe(problem);
      expect(login.calls).not.toContain('login');
      expect(replaced).toEqual(['/app']);
      expect(token()).toBeUndefined();
      await signInAgain();
      expect(login.calls.at(-1)).toBe('login');
    },
  );

  it('runs only on https pages', () => {
    expect(isHostedDashboard({ protocol: 'https:' })).toBe(true);
    expect(isHostedDashboard({ protocol: 'tavrel:' })).toBe(false);
    expect(isHostedDashboard({ protocol: 'http:' })).toBe(false);
  });
});

describe('the organisation', () => {
  const me = (org: string) => ({
    actor: 'u',
    org_id: 'org-default',
    orgs: [{ id: 'org-default' }, { id: 'org-b' }],
    policies: org === 'org-b' ? { key_push: false } : {},
  });

  it.each([
    ['the stored organisation when the user belongs to it', 'org-b', 'org-b', 2],
    ['the default one for a stored organisation the user left', 'org-gone', 'org-default', 1],
    ['the default one without a stored choice', null, 'org-default', 1],
  ])('chooses %s', async (_, stored, chosen, meCalls) => {
    const { requests } = installFetchDouble((r) => ({
      body: me(r.headers.get('X-ZEL-Org') ?? ''),
    }));
    await loadCloudOrg(() => stored);
    expect(getCloudOrg()).toBe(chosen);
    expect(requests.filter((r) => r.url.endsWith('/v1/me'))).toHaveLength(meCalls);
    expect(isKeyPushAllowed()).toBe(chosen !== 'org-b');
  });

  it('sets no organisation when /v1/me fails, and key pushing stays allowed', async () => {
    installFetchDouble(() => ({ status: 500, body: {} }));
    await loadCloudOrg(() => 'org-b');
    expect(getCloudOrg()).toBe('');
    expect(getCloudUser()).toBeNull();
    expect(isKeyPushAllowed()).toBe(true);
  });
});
