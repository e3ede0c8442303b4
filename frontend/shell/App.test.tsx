import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  installFetchDouble,
  setPageGlobals,
  useTestServerGlobals,
  type RecordedRequest,
} from './api/fetchDouble.testing';
import { initI18n } from './i18n';
import { navCollapsedKey } from './app/layout';
import { initHostedAuth, resetHostedState } from './hosted';
import { App, modelLabel, readRootSettings } from './App';

// The local server as the page meets it on a quiet day, with answers a test
// may change.
function server(
  overrides: Record<
    string,
    (url: string, request: RecordedRequest) => { status?: number; body?: unknown; text?: string }
  > = {},
) {
  return installFetchDouble((request) => {
    const path = new URL(request.url).pathname;
    for (const [prefix, answer] of Object.entries(overrides))
      if (path === prefix) return answer(request.url, request);
    if (path === '/v1/health') return { body: { ok: true, model: 'tavrel:auto' } };
    if (path === '/v1/capabilities') return { body: { mode: 'desktop', wallet: true } };
    if (path === '/v1/settings')
      return {
        body: { onboarded: true, model: 'tavrel:auto', models: ['tavrel:auto'], model_ready: true },
      };
    if (path === '/v1/personas')
      return { body: { personas: [{ id: 'trelvin', name: 'Dazaze', enabled: true }] } };
    if (path === '/v1/sessions') return { body: { sessions: [] } };
    if (path === '/v1/machines') return { body: { machines: [] } };
    if (path === '/v1/cloud/machines') return { body: { session: 'signed_out', machines: [] } };
    return { body: {} };
  });
}

beforeAll(async () => {
  // jsdom lays nothing out and has no element scrolling.
  Element.prototype.scrollTo = () => {};
  await initI18n();
  await i18next.changeLanguage('en');
  // The settings page is a chunk the root loads when it first opens; read
  // here, its first import is not counted against a test's wait for it.
  await import('../preferences/SettingsPage');
}, 60000);
beforeEach(() => {
  window.localStorage.clear();
  useTestServerGlobals();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const booted = () => screen.findByTestId('app', undefined, { timeout: 5000 });

describe('the application root', () => {
  it('starts with the sidebar expanded; Ctrl+B, Cmd+B and Ctrl+Shift+B toggle it and remember it', async () => {
    server();
    render(<App />);
    await booted();
    const collapsed = () => screen.getByTestId('app').classList.contains('sidebar-collapsed');
    expect(collapsed()).toBe(false);
    fireEvent.keyDown(window, { key: 'b', ctrlKey: true });
    expect([collapsed(), window.localStorage.getItem(navCollapsedKey)]).toEqual([true, '1']);
    fireEvent.keyDown(window, { key: 'b', metaKey: true });
    expect([collapsed(), window.localStorage.getItem(navCollapsedKey)]).toEqual([false, '0']);
    const shifted = new KeyboardEvent('keydown', {
      key: 'B',
      ctrlKey: true,
      shiftKey: true,
      cancelable: true,
    });
    act(() => void window.dispatchEvent(shifted));
    expect(collapsed()).toBe(true);
    expect(shifted.defaultPrevented).toBe(true);
  });

  it('starts collapsed when the stored flag says "1", and Ctrl+, opens the settings', async () => {
    window.localStorage.setItem(navCollapsedKey, '1');
    server();
    render(<App />);
    await booted();
    expect(screen.getByTestId('app')).toHaveClass('sidebar-collapsed');
    fireEvent.keyDown(window, { key: ',', ctrlKey: true });
    expect(await screen.findByTestId('settings-page')).toHaveAttribute('data-tab', 'appearance');
  });

  it('shows the unauthorized card over the boot screen when a request is refused', async () => {
    server({ '/v1/health': () => ({ status: 401, body: { detail: 'bad token' } }) });
    render(<App />);
    expect(await screen.findByTestId('unauthorized')).toHaveTextContent('Reconnect to Tavrel');
    expect(screen.getByRole('button', { name: 'Reload' })).toBeVisible();
    expect(screen.queryByTestId('boot-screen')).toBeNull();
  });

  it('restores the newest session with its messages and says so while it loads', async () => {
    server({
      '/v1/sessions': () => ({
        body: {
          sessions: [
            {
              session_id: 'older',
              title: 'Older',
              agent: 'trelvin',
              updated_at: '2026-01-01T00:00:00Z',
            },
            {
              session_id: 'newer',
              title: 'Newer task',
              agent: 'trelvin',
              updated_at: '2026-02-01T00:00:00Z',
            },
          ],
        },
      }),
      '/v1/sessions/newer/messages': () => ({
        body: { messages: [{ role: 'user', content: 'Hello there' }] },
      }),
    });
    render(<App />);
    await booted();
    expect(await screen.findByText('Hello there')).toBeVisible();
    expect(screen.getByTestId('main-title')).toHaveTextContent('Newer task');
  });
});

describe('the sidebar task menu', () => {
  // Each form in which a server or the network fails a write, and the text
  // the row must then show: the server's own words, else the menu's own.
  const failures: [
    string,
    'network' | { status: number; body?: unknown; text?: string },
    string,
  ][] = [
    [
      '403 {detail}',
      { status: 403, body: { detail: 'Not yours to change.' } },
      'Not yours to change.',
    ],
    [
      '409 {detail: {message}}',
      { status: 409, body: { detail: { message: 'The task is running.' } } },
      'The task is running.',
    ],
    ['500 {error}', { status: 500, body: { error: 'Store broken.' } }, 'Store broken.'],
    ['non-JSON 500', { status: 500, text: '<html>Internal Server Error</html>' }, 'own'],
    ['network failure', 'network', 'own'],
  ];
  const actions = [
    {
      name: 'delete',
      method: 'DELETE',
      own: 'The task was not deleted.',
      act: async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Task options' }));
        fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
      },
      kept: () => {},
    },
    {
      name: 'pin',
      method: 'PATCH',
      own: "The task's pin was not changed.",
      act: async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Task options' }));
        fireEvent.click(screen.getByRole('menuitem', { name: 'Keep at top' }));
      },
      kept: () => {},
    },
    {
      name: 'archive',
      method: 'PATCH',
      own: 'The task was not moved.',
      act: async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Task options' }));
        fireEvent.click(screen.getByRole('menuitem', { name: 'Archive' }));
      },
      kept: () => {},
    },
    {
      name: 'rename',
      method: 'PATCH',
      own: 'The task was not renamed.',
      act: async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Task options' }));
        fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
        const field = screen.getByRole('textbox', { name: 'Task name' });
        fireEvent.change(field, { target: { value: 'Yearly report' } });
        fireEvent.submit(field.closest('form')!);
      },
      // What the user typed is still there to send again.
      kept: () => {
        const field = screen.getByRole('textbox', { name: 'Task name' });
        expect(field).toHaveValue('Yearly report');
        fireEvent.keyDown(field, { key: 'Escape' });
      },
    },
  ];
  const cases = actions.flatMap((action) =>
    failures.map(([form, failure, text]) => [action.name, form, action, failure, text] as const),
  );

  it.each(cases)('a failed %s — %s — is told at the row', async (_n, _f, action, failure, text) => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const session = {
      session_id: 'task1',
      title: 'Quarterly report',
      agent: 'trelvin',
      updated_at: '2026-02-01T00:00:00Z',
    };
    const http = server({
      '/v1/sessions': () => ({ body: { sessions: [session] } }),
      '/v1/sessions/task1': (_url, request) => {
        if (request.method === 'GET') return { body: session };
        if (failure === 'network') throw new TypeError('Failed to fetch');
        return failure;
      },
    });
    const writes = () =>
      http.requests.filter(
        (r) => r.method === action.method && new URL(r.url).pathname === '/v1/sessions/task1',
      ).length;
    render(<App />);
    await booted();
    const sidebar = () => screen.getByRole('complementary');
    await within(sidebar()).findByText('Quarterly report');
    await action.act();
    const alert = await within(sidebar()).findByRole('alert');
    expect(alert).toHaveTextContent(text === 'own' ? action.own : text);
    action.kept();
    expect(writes()).toBe(1);
    // The list is still what the server holds: the task is listed as it was.
    await waitFor(() =>
      expect(sidebar().querySelector('[data-session-id="task1"]')).toHaveTextContent(
        'Quarterly report',
      ),
    );
    vi.restoreAllMocks();
  });
});

describe('the hosted dashboard', () => {
  it('offers only to sign in again after the login page sent back an error', async () => {
    server();
    // The hosted page gets no token from a host.
    setPageGlobals({ __FERNWICK_API_TOKEN__: undefined });
    const logins: string[] = [];
    await initHostedAuth({
      location: {
        protocol: 'https:',
        origin: 'https://dash.test',
        pathname: '/',
        search: '?error=denied&state=s',
      },
      replaceAddress: () => {},
      fetchCapabilities: async () => ({
        mode: 'cloud',
        auth: { kind: 'auth0', domain: 'd', client_id: 'c', audience: 'a' },
      }),
      loadClient: async () => ({
        handleRedirectCallback: async () => ({}),
        getTokenSilently: async () => 'never',
        loginWithRedirect: async () => void logins.push('login'),
        logout: async () => {},
      }),
      readStorage: () => null,
      removeStorage: () => {},
      loadCloudOrg: async () => {},
    });
    try {
      render(<App />);
      expect(screen.getByTestId('hosted-sign-in-problem')).toHaveTextContent(
        'Sign-in did not complete',
      );
      fireEvent.click(screen.getByRole('button', { name: 'Sign in again' }));
      await vi.waitFor(() => expect(logins).toEqual(['login']));
    } finally {
      resetHostedState();
    }
  });
});

describe('the root settings and labels', () => {
  it('reads the settings record, keeping the surfaces when the answer has none', () => {
    const previous = readRootSettings({ surfaces: { work: true, chat: true } }, {} as never);
    const next = readRootSettings(
      {
        models: ['a', 3],
        model_labels: { a: 'A · fast' },
        context_bar: 'yes',
        hide_reasoning_running: true,
        model: 'a',
        model_ready: false,
      },
      previous,
    );
    expect(next).toMatchObject({
      models: ['a'],
      labels: { a: 'A · fast' },
      contextBar: false,
      hideReasoning: true,
      configuredModel: 'a',
      modelReady: false,
      surfaces: { work: true, chat: true },
    });
  });

  it.each([
    ['tavrel:auto', { 'tavrel:auto': 'Auto · picks a model' }, 'Auto'],
    ['ollama:llama3.2', {}, 'llama3.2'],
    ['plain', {}, 'plain'],
  ])('labels %s as %s', (model, labels, expected) => {
    expect(modelLabel(model, labels)).toBe(expected);
  });
});
