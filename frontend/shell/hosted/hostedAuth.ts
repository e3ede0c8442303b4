// The hosted dashboard: the same page served over https by a cloud
// deployment, where no access token is injected. The user signs in with the
// deployment's login service, whose access token then stands in for the
// local one, and works for one of their cloud organisations.
//
// Where the tokens live: in the page's memory only (the login library's
// default cache), never in local storage, where any script of the origin
// could read them. A reload gets a new token silently from the login
// service's own session, or through one redirect round trip when the browser
// blocks that.
import { fetchCapabilities, fetchMe, getCloudOrg, pageGlobals, setCloudOrg } from '../api';
import { isObject, type JsonObject } from '../api/read';
import { readStored, writeStored } from '../storage';

export const cloudOrgKey = 'zel.cloud.org';
export const hostedSignInProblemEvent = 'tavrel:hosted-sign-in-problem';

// What the page needs of the login library.
export interface HostedLoginClient {
  handleRedirectCallback(url?: string): Promise<unknown>;
  getTokenSilently(): Promise<string>;
  loginWithRedirect(): Promise<void>;
  logout(options: { logoutParams: { returnTo: string } }): Promise<void> | void;
}

export interface HostedLoginOptions {
  domain: string;
  clientId: string;
  audience: string;
  redirectUri: string;
}

export type HostedLoginFactory = (options: HostedLoginOptions) => Promise<HostedLoginClient>;

// The library is loaded only when a hosted page needs it, so the desktop
// page never downloads it.
export const loadHostedLoginClient: HostedLoginFactory = async (options) => {
  const { createAuth0Client } = await import('@auth0/auth0-spa-js');
  return createAuth0Client({
    domain: options.domain,
    clientId: options.clientId,
    cacheLocation: 'memory',
    useRefreshTokens: false,
    authorizationParams: { audience: options.audience, redirect_uri: options.redirectUri },
  });
};

export interface HostedEnvironment {
  location: { protocol: string; origin: string; pathname: string; search: string };
  replaceAddress: (path: string) => void;
  fetchCapabilities: () => Promise<unknown>;
  loadClient: HostedLoginFactory;
  readStorage: (key: string) => string | null;
  removeStorage: (key: string) => void;
  loadCloudOrg: () => Promise<void>;
}

// Why the hosted sign-in stopped without signing the user in; the page then
// shows the problem with a way to sign in again instead of leaving for the
// login page on its own, which could repeat without end.
export type HostedSignInProblem = 'sign_in_error' | 'return_failed';

let hostedSignOut: (() => Promise<void>) | null = null;
let hostedSignIn: (() => Promise<void>) | null = null;
let problem: HostedSignInProblem | null = null;
let cloudUser: JsonObject | null = null;

export function isHostedDashboard(location: { protocol: string } = window.location): boolean {
  return location.protocol === 'https:';
}

export function isHostedSignedIn(): boolean {
  return hostedSignOut !== null;
}

export async function signOutHosted(): Promise<void> {
  if (hostedSignOut) await hostedSignOut();
}

export function hostedSignInProblem(): HostedSignInProblem | null {
  return problem;
}

// Starts the login page again; used by the "Sign in again" button.
export async function signInAgain(): Promise<void> {
  if (hostedSignIn) await hostedSignIn();
}

export function getCloudUser(): JsonObject | null {
  return cloudUser;
}

export function isKeyPushAllowed(): boolean {
  const policies = cloudUser?.policies;
  return !(isObject(policies) && policies.key_push === false);
}

// For tests: forget what an earlier sign-in set up.
export function resetHostedState(): void {
  hostedSignOut = null;
  hostedSignIn = null;
  problem = null;
  cloudUser = null;
}

const forever = () => new Promise<never>(() => {});

function readAuth(
  capabilities: unknown,
): { domain: string; clientId: string; audience: string } | null {
  if (!isObject(capabilities) || capabilities.mode !== 'cloud') return null;
  const auth = capabilities.auth;
  if (!isObject(auth) || auth.kind !== 'auth0') return null;
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return {
    domain: text(auth.domain),
    clientId: text(auth.client_id),
    audience: text(auth.audience),
  };
}

function raiseProblem(next: HostedSignInProblem): void {
  problem = next;
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(hostedSignInProblemEvent));
}

export async function initHostedAuth(env: HostedEnvironment = browserEnvironment()): Promise<void> {
  if (
    typeof pageGlobals().__FERNWICK_API_TOKEN__ === 'string' &&
    pageGlobals().__FERNWICK_API_TOKEN__
  )
    return;
  let capabilities: unknown;
  try {
    capabilities = await env.fetchCapabilities();
  } catch {
    return;
  }
  const auth = readAuth(capabilities);
  if (!auth) return;
  const client = await env.loadClient({
    domain: auth.domain,
    clientId: auth.clientId,
    audience: auth.audience,
    redirectUri: env.location.origin,
  });
  hostedSignIn = () => client.loginWithRedirect();

  const query = new URLSearchParams(env.location.search);
  const returning = query.has('state') && (query.has('code') || query.has('error'));
  if (returning) {
    const signInError = query.has('error');
    if (!signInError) {
      try {
        await client.handleRedirectCallback();
      } catch {
        // The silent token request below decides.
      }
    }
    // The query (and fragment) go, so a reload does not repeat the return.
    env.replaceAddress(env.location.pathname);
    if (signInError) {
      raiseProblem('sign_in_error');
      return;
    }
  }

  let token: string;
  try {
    token = await client.getTokenSilently();
  } catch {
    if (returning) {
      // The login service sent the user back, yet no token can be had: going
      // there again would only bring them back the same way.
      raiseProblem('return_failed');
      return;
    }
    await client.loginWithRedirect();
    // The browser leaves the page for the login service.
    return forever();
  }
  (pageGlobals() as { __FERNWICK_API_TOKEN__?: unknown }).__FERNWICK_API_TOKEN__ = token;
  hostedSignOut = async () => {
    try {
      env.removeStorage(cloudOrgKey);
    } catch {
      // A refused write is skipped.
    }
    await client.logout({ logoutParams: { returnTo: env.location.origin } });
  };
  await env.loadCloudOrg();
}

export async function loadCloudOrg(
  readStorage: (key: string) => string | null = readStored,
): Promise<void> {
  let me: JsonObject;
  try {
    me = await fetchMe();
  } catch {
    return;
  }
  cloudUser = me;
  let preferred = '';
  try {
    preferred = readStorage(cloudOrgKey) ?? '';
  } catch {
    preferred = '';
  }
  const orgs = Array.isArray(me.orgs) ? me.orgs.filter(isObject) : [];
  const defaultOrg = typeof me.org_id === 'string' ? me.org_id : '';
  const chosen = preferred && orgs.some((org) => org.id === preferred) ? preferred : defaultOrg;
  setCloudOrg(chosen);
  if (getCloudOrg() !== defaultOrg) {
    try {
      cloudUser = await fetchMe();
    } catch {
      // The first answer stays.
    }
  }
}

function browserEnvironment(): HostedEnvironment {
  return {
    location: window.location,
    replaceAddress: (path) => {
      try {
        window.history.replaceState(window.history.state, '', path);
      } catch {
        // The address stays as it is.
      }
    },
    // No token or organisation is set yet, so this goes out as a plain request.
    fetchCapabilities,
    loadClient: loadHostedLoginClient,
    readStorage: readStored,
    removeStorage: (key) => {
      writeStored(key, null);
    },
    loadCloudOrg: () => loadCloudOrg(),
  };
}
