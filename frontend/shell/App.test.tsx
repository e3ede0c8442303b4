import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  installFetchDouble,
  setPageGlobals,
  useTestServerGlobals,
} from './api/fetchDouble.testing';
import { initI18n } from './i18n';
import { navCollapsedKey } from './app/layout';
import { initHostedAuth, resetHostedState } from './hosted';
import { App, modelLabel, readRootSettings } from './App';

// The local server as the page meets it on a quiet day, with answers a test
// may change.
function server(
  overrides: Record<string, (url: string) => { status?: number; body?: unknown }> = {},
) {
  return installFetchDouble((request) => {
    const path = new URL(request.url).pathname;
    for (const [prefix, answer] of Object.entries(overrides))
      if (path === prefix) return answer(request.url);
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
