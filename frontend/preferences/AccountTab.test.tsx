// The account tab against a fetch double that plays the local server's cloud
// status, sign-in, sign-out and account deletion endpoints.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { setCloudOrg, setDeploymentMode } from '../shell/api';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  useTestServerGlobals,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { initHostedAuth, resetHostedState } from '../shell/hosted';
import { initI18n, setLanguage } from '../shell/i18n';
import { AccountTab } from './AccountTab';
import { initialOf } from './AccountBadge';

type Answer = { status?: number; body?: unknown };

interface Server {
  status: Answer;
  login: Answer;
  logout: Answer;
  deletion: Answer;
  deletionPost: Answer;
  me: Answer;
}

const signedIn = { signed_in: true, account: 'ada@example.invalid', user_id: 'user-7' };
const pending = {
  status: 'pending',
  request_id: '0b5c2f7e-1d2a-4c3b-8e4f-5a6b7c8d9e0f',
  complete_by: '2027-01-20T12:00:00Z',
  refresh_failed: false,
};

let server: Server;
let requests: RecordedRequest[];
let cloudEvents = 0;
const onCloud = () => (cloudEvents += 1);

function serve() {
  requests = installFetchDouble((request) => {
    const path = request.url.slice(testBase.length);
    const key = `${request.method} ${path}`;
    switch (key) {
      case 'GET /v1/cloud/status':
        return server.status;
      case 'POST /v1/cloud/login':
        return server.login;
      case 'POST /v1/cloud/logout':
        return server.logout;
      case 'GET /v1/tavrel/account/deletion':
        return server.deletion;
      case 'POST /v1/tavrel/account/deletion':
        return server.deletionPost;
      case 'GET /v1/me':
        return server.me;
      default:
        return { status: 404, body: {} };
    }
  }).requests;
}

const calls = (key: string) =>
  requests.filter((r) => `${r.method} ${r.url.slice(testBase.length)}` === key);

let visibility: DocumentVisibilityState = 'visible';

beforeAll(async () => {
  await initI18n();
  Object.defineProperty(document, 'visibilityState', {
    configurable: true,
    get: () => visibility,
  });
});

beforeEach(async () => {
  await setLanguage('en');
  vi.useFakeTimers({ shouldAdvanceTime: false });
  useTestServerGlobals();
  setPageGlobals({ __ZEL_PLATFORM__: 'linux' });
  setDeploymentMode('desktop');
  visibility = 'visible';
  cloudEvents = 0;
  window.addEventListener('fernwick:cloud-changed', onCloud);
  server = {
    status: { body: { signed_in: false } },
    login: { body: { ok: true } },
    logout: { body: { ok: true } },
    deletion: { body: { status: 'none' } },
    deletionPost: { status: 500, body: {} },
    me: { status: 500, body: {} },
  };
  serve();
});

afterEach(() => {
  cleanup();
  window.removeEventListener('fernwick:cloud-changed', onCloud);
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setPageGlobals({ __ZEL_PLATFORM__: undefined });
  setDeploymentMode('desktop');
  setCloudOrg('');
});

const settle = () => act(async () => {});
const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const card = () => within(screen.getByTestId('cloud-signin-card'));

it.each([
  ['ada', 'A'],
  ['', '?'],
  ['émile', 'É'],
])('the badge of %j reads %j', (name, initial) => {
  expect(initialOf(name)).toBe(initial);
});

describe('desktop sign-in', () => {
  it.each(['linux', 'windows'])(
    'offers Google and e-mail on %s and signs in with an empty body for e-mail',
    async (platform) => {
      setPageGlobals({ __ZEL_PLATFORM__: platform });
      render(<AccountTab />);
      expect(screen.getByText('Your account')).toBeInTheDocument();
      expect(card().getByText('Checking sign-in…')).toBeInTheDocument();
      await settle();
      expect(card().getByText('Continue with Google or email.')).toBeInTheDocument();
      expect(screen.queryByTestId('account-page-sign-in')).toBeNull();

      fireEvent.click(screen.getByTestId('account-page-sign-in-email'));
      await settle();
      expect(calls('POST /v1/cloud/login').map((r) => r.body)).toEqual([{}]);
      const buttons = card().getAllByRole('button');
      expect(buttons.every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
      expect(card().getByRole('group')).toHaveAttribute('aria-busy', 'true');
      expect(card().getByText('Complete sign-in in the authorization window…')).toBeInTheDocument();

      // The browser flow finishes; the wait's next read sees the account.
      server.status = { body: signedIn };
      await advance(500);
      expect(card().getByText('ada@example.invalid')).toBeInTheDocument();
      expect(card().getByRole('button', { name: 'Sign out' })).toBeInTheDocument();
      expect(cloudEvents).toBeGreaterThanOrEqual(1);
    },
  );

  it('draws the Apple button first on macOS and sends the provider', async () => {
    setPageGlobals({ __ZEL_PLATFORM__: 'macos' });
    render(<AccountTab />);
    await settle();
    expect(card().getByText('Continue with Apple, Google or email.')).toBeInTheDocument();
    const providers = card()
      .getAllByRole('button')
      .map((b) => b.getAttribute('data-testid'));
    expect(providers).toEqual([
      'account-page-sign-in',
      'account-page-sign-in-google',
      'account-page-sign-in-email',
    ]);
    fireEvent.click(screen.getByTestId('account-page-sign-in-google'));
    await settle();
    expect(calls('POST /v1/cloud/login').map((r) => r.body)).toEqual([{ provider: 'google' }]);
  });

  it.each([
    [503, 'Sign-in is not available yet. You can keep working on this device.'],
    [500, 'Could not start sign-in. Please try again.'],
  ])('a login answered %i shows %j and enables the buttons again', async (status, text) => {
    server.login = { status, body: {} };
    render(<AccountTab />);
    await settle();
    fireEvent.click(screen.getByTestId('account-page-sign-in-google'));
    await settle();
    expect(card().getByRole('alert')).toHaveTextContent(text);
    expect(screen.getByTestId('account-page-sign-in-google')).not.toBeDisabled();
  });

  it('gives up after the 90th try without a message and enables the buttons', async () => {
    render(<AccountTab />);
    await settle();
    fireEvent.click(screen.getByTestId('account-page-sign-in-email'));
    await settle();
    const before = calls('GET /v1/cloud/status').length;
    // 40 tries 0.5 s apart, then 50 tries 2 s apart: about 120 s in all.
    await advance(40 * 500 + 50 * 2000 - 1000);
    expect(screen.getByTestId('account-page-sign-in-email')).toBeDisabled();
    await advance(1000);
    expect(screen.getByTestId('account-page-sign-in-email')).not.toBeDisabled();
    expect(card().queryByRole('alert')).toBeNull();
    // The wait's 90 reads, besides the page's own 5 s polls.
    const waitReads = calls('GET /v1/cloud/status').length - before;
    expect(waitReads).toBeGreaterThanOrEqual(90);
  });

  it('a poll that sees the account first ends the wait without a second event', async () => {
    render(<AccountTab />);
    await settle();
    fireEvent.click(screen.getByTestId('account-page-sign-in-email'));
    await settle();
    server.status = { body: signedIn };
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await settle();
    expect(card().getByText('ada@example.invalid')).toBeInTheDocument();
    const reads = calls('GET /v1/cloud/status').length;
    await advance(5000);
    // Only the 5 s poll reads again: the wait was cancelled.
    expect(calls('GET /v1/cloud/status').length).toBe(reads + 1);
    expect(cloudEvents).toBe(0);
  });
});

describe('status polling', () => {
  it('polls every 5 s only while visible, and at once when the page shows again', async () => {
    render(<AccountTab />);
    await settle();
    expect(calls('GET /v1/cloud/status')).toHaveLength(1);
    await advance(5000);
    expect(calls('GET /v1/cloud/status')).toHaveLength(2);
    visibility = 'hidden';
    await advance(15000);
    expect(calls('GET /v1/cloud/status')).toHaveLength(2);
    visibility = 'visible';
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await settle();
    expect(calls('GET /v1/cloud/status')).toHaveLength(3);
  });

  it('shows the retry line on a failed poll and keeps the last known state', async () => {
    server.status = { body: signedIn };
    render(<AccountTab />);
    await settle();
    server.status = { body: { signed_in: 'yes' } };
    await advance(5000);
    expect(card().getByRole('status')).toHaveTextContent('Could not check your account. Retrying…');
    expect(card().getByText('ada@example.invalid')).toBeInTheDocument();
    server.status = { body: signedIn };
    await advance(5000);
    expect(card().queryByText('Could not check your account. Retrying…')).toBeNull();
  });

  it('a status read asked before a sign-out never brings the account back', async () => {
    server.status = { body: signedIn };
    render(<AccountTab />);
    await settle();
    // The next 5 s read waits on a slow server while the user signs out.
    let release: (answer: Answer) => void = () => undefined;
    server.status = new Promise<Answer>((resolve) => (release = resolve)) as unknown as Answer;
    await advance(5000);
    const held = server.status;
    server.status = { body: { signed_in: false } };
    fireEvent.click(card().getByRole('button', { name: 'Sign out' }));
    await settle();
    expect(card().getByText('Continue with Google or email.')).toBeInTheDocument();
    // The late answer says signed in, as it was when it was asked.
    expect(held).toBeInstanceOf(Promise);
    await act(async () => release({ body: signedIn }));
    await settle();
    expect(card().queryByText('ada@example.invalid')).toBeNull();
    expect(card().getByText('Continue with Google or email.')).toBeInTheDocument();
  });

  it('a double click on "Sign out" signs out once', async () => {
    server.status = { body: signedIn };
    let release: (answer: Answer) => void = () => undefined;
    server.logout = new Promise<Answer>((resolve) => (release = resolve)) as unknown as Answer;
    render(<AccountTab />);
    await settle();
    const button = card().getByRole('button', { name: 'Sign out' });
    fireEvent.click(button);
    fireEvent.click(button);
    await settle();
    expect(calls('POST /v1/cloud/logout')).toHaveLength(1);
    await act(async () => release({ body: { ok: true } }));
  });

  it('stops polling when the tab closes', async () => {
    const view = render(<AccountTab />);
    await settle();
    view.unmount();
    await advance(20000);
    window.dispatchEvent(new Event('fernwick:cloud-changed'));
    expect(calls('GET /v1/cloud/status')).toHaveLength(1);
  });
});

describe('sign-out and deletion', () => {
  it('signs out, keeps the deletion status visible and hides the delete button', async () => {
    server.status = { body: signedIn };
    server.deletion = { body: pending };
    render(<AccountTab />);
    await settle();
    const deletion = within(screen.getByTestId('account-deletion'));
    expect(deletion.getByRole('button', { name: 'Delete Tavrel account' })).toBeInTheDocument();
    expect(deletion.getByTestId('account-deletion-status')).toHaveTextContent(pending.request_id);

    server.status = { body: { signed_in: false } };
    const loads = calls('GET /v1/tavrel/account/deletion').length;
    fireEvent.click(card().getByRole('button', { name: 'Sign out' }));
    await settle();
    expect(card().getByText('Continue with Google or email.')).toBeInTheDocument();
    expect(cloudEvents).toBe(1);
    expect(deletion.queryByRole('button', { name: 'Delete Tavrel account' })).toBeNull();
    expect(deletion.getByTestId('account-deletion-status')).toHaveTextContent(pending.request_id);
    // Loaded again for no account.
    expect(calls('GET /v1/tavrel/account/deletion')).toHaveLength(loads + 1);
  });

  it('shows the sign-out failure text', async () => {
    server.status = { body: signedIn };
    server.logout = { body: { ok: false } };
    render(<AccountTab />);
    await settle();
    fireEvent.click(card().getByRole('button', { name: 'Sign out' }));
    await settle();
    expect(card().getByRole('alert')).toHaveTextContent('Could not sign out. Please try again.');
    expect(card().getByText('ada@example.invalid')).toBeInTheDocument();
  });

  it.each([
    [
      'a pending record without a date is malformed',
      { ...pending, complete_by: null },
      ['Could not check deletion status. Please try again.', 'Check deletion status'],
    ],
    [
      'a completed record without a date shows the completed line',
      { ...pending, status: 'completed', complete_by: null },
      ['Your Tavrel account and associated personal data have been deleted.'],
    ],
    [
      'a record whose refresh failed says so',
      { ...pending, refresh_failed: true },
      ['Could not refresh the request. Showing its last confirmed status.'],
    ],
    [
      'an upper-case reference is malformed',
      { ...pending, request_id: pending.request_id.toUpperCase() },
      ['Could not check deletion status. Please try again.'],
    ],
  ])('%s', async (_name, record, texts) => {
    server.deletion = { body: record };
    render(<AccountTab />);
    await settle();
    const deletion = within(screen.getByTestId('account-deletion'));
    for (const text of texts) expect(deletion.getByText(text)).toBeInTheDocument();
  });

  it('requests deletion in the dialog and shows the reference and the date', async () => {
    server.status = { body: signedIn };
    render(<AccountTab />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Delete Tavrel account' }));
    const dialog = within(screen.getByRole('dialog', { hidden: true }));
    expect(dialog.getByRole('button', { name: 'Cancel', hidden: true })).toHaveFocus();

    // A refusal that asks for a renewed Apple sign-in leaves the dialog open.
    server.deletionPost = {
      status: 409,
      body: { detail: { code: 'apple_reauthentication_required' } },
    };
    fireEvent.click(dialog.getByRole('button', { name: 'Request deletion', hidden: true }));
    await settle();
    expect(dialog.getByRole('alert', { hidden: true })).toHaveTextContent(
      'Sign out, then sign in with Apple again before requesting deletion.',
    );

    server.deletionPost = { body: { ok: true, account_changed: false, ...pending } };
    const statusReads = calls('GET /v1/cloud/status').length;
    fireEvent.click(dialog.getByRole('button', { name: 'Request deletion', hidden: true }));
    await settle();
    expect(calls('POST /v1/tavrel/account/deletion').at(-1)?.body).toEqual({
      confirm: true,
      expected_account_id: 'user-7',
    });
    expect(screen.queryByRole('dialog', { hidden: true })).toBeNull();
    const line = screen.getByTestId('account-deletion-status');
    const date = new Intl.DateTimeFormat('en', { dateStyle: 'medium' }).format(
      new Date(pending.complete_by),
    );
    expect(line).toHaveTextContent(
      `Deletion requested. Scheduled completion: ${date}. Reference: ${pending.request_id}.`,
    );
    // The page reads the status again (and polls on the change events).
    expect(calls('GET /v1/cloud/status').length).toBeGreaterThan(statusReads);
    // One from the request itself, one from the page.
    expect(cloudEvents).toBe(2);
  });

  it('refuses Escape while the request runs and closes on Escape otherwise', async () => {
    server.status = { body: signedIn };
    let release: (answer: Answer) => void = () => undefined;
    render(<AccountTab />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Delete Tavrel account' }));
    const element = screen.getByRole('dialog', { hidden: true });
    server.deletionPost = { status: 500, body: {} };
    const held = new Promise<Answer>((resolve) => (release = resolve));
    installFetchDouble((request) =>
      request.method === 'POST' ? held : { body: { status: 'none', ...signedIn } },
    );
    fireEvent.click(
      within(element).getByRole('button', { name: 'Request deletion', hidden: true }),
    );
    await settle();
    expect(
      within(element).getByRole('button', { name: 'Requesting…', hidden: true }),
    ).toBeDisabled();
    fireEvent(element, new Event('cancel', { cancelable: true }));
    expect(screen.getByRole('dialog', { hidden: true })).toBeInTheDocument();
    release({ status: 500, body: {} });
    await settle();
    expect(within(element).getByRole('alert', { hidden: true })).toHaveTextContent(
      'Could not request account deletion. Please try again.',
    );
    fireEvent(element, new Event('cancel', { cancelable: true }));
    expect(screen.queryByRole('dialog', { hidden: true })).toBeNull();
  });
});

describe('hosted page', () => {
  beforeEach(() => setDeploymentMode('cloud'));

  it('signs out through the hosted sign-in when it has set one up', async () => {
    const logouts: string[] = [];
    const removed: string[] = [];
    setPageGlobals({ __FERNWICK_API_TOKEN__: undefined });
    await initHostedAuth({
      location: { protocol: 'https:', origin: 'https://dash.test', pathname: '/', search: '' },
      replaceAddress: () => {},
      fetchCapabilities: async () => ({
        mode: 'cloud',
        auth: { kind: 'auth0', domain: 'd', client_id: 'c', audience: 'a' },
      }),
      loadClient: async () => ({
        handleRedirectCallback: async () => ({}),
        getTokenSilently: async () => 'hosted-token',
        loginWithRedirect: async () => {},
        logout: async (options) => void logouts.push(options.logoutParams.returnTo),
      }),
      readStorage: () => null,
      removeStorage: (key) => void removed.push(key),
      loadCloudOrg: async () => {},
    });
    try {
      server.me = { body: { actor: '', org_id: 'org-1', orgs: [] } };
      render(<AccountTab />);
      await settle();
      const who = within(screen.getByTestId('cloud-account-card'));
      expect(who.getByText('?')).toBeInTheDocument();
      fireEvent.click(who.getByRole('button', { name: 'Sign out' }));
      await settle();
      expect(removed).toEqual(['zel.cloud.org']);
      expect(logouts).toEqual(['https://dash.test']);
    } finally {
      resetHostedState();
    }
  });

  it('says there is no sign-in service when /v1/me fails', async () => {
    render(<AccountTab />);
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await settle();
    expect(screen.getByText('This deployment has no sign-in service.')).toBeInTheDocument();
    expect(screen.queryByTestId('cloud-account-card')).toBeNull();
  });

  it.each([
    ['the chosen organisation by name', 'org-2', 'Second'],
    ['an unknown organisation by its id', 'org-9', 'org-9'],
    ['the own organisation when none is chosen', '', 'First'],
  ])('shows %s', async (_name, chosen, shown) => {
    setCloudOrg(chosen);
    server.me = {
      body: {
        actor: 'grace',
        org_id: 'org-1',
        orgs: [
          { id: 'org-1', name: 'First' },
          { id: 'org-2', name: 'Second' },
        ],
      },
    };
    render(<AccountTab />);
    await settle();
    const who = within(screen.getByTestId('cloud-account-card'));
    expect(who.getByText('G')).toBeInTheDocument();
    expect(who.getByText('grace')).toBeInTheDocument();
    // The hosted sign-in has set up no sign-out in this test.
    expect(who.queryByRole('button', { name: 'Sign out' })).toBeNull();
    expect(screen.getByTestId('org-name')).toHaveTextContent(shown);
    expect(calls('GET /v1/cloud/status')).toHaveLength(0);
  });
});
