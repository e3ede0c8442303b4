// The GitHub page against a fetch double of the local server: relay and
// token modes, the installations with their people and waiting mentions,
// the listening sessions and the add-installation dialog.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { GithubPanel, githubRelayState } from './GithubPanel';
import { panelFor } from './ConnectorSettings';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';
import type { Connector, RelayStatus } from './model';

let answers: Answers;
let server: ReturnType<typeof installServer>;

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  answers = {
    'GET /v1/subscriptions': {
      body: {
        subscriptions: [
          { session_id: 's1', session_title: 'Triage', channel: 'github:acme/site' },
          { session_id: 's2', channel: 'github:acme' },
          { session_id: 's3', channel: 'slack:C1' },
        ],
      },
    },
    'GET /v1/connectors/github/status': {
      body: { signed_in: true, relay: { state: 'live' }, installs: { '8': { token_ok: false } } },
    },
  };
  server = installServer(answers);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const t = (key: string) => i18next.t(key);

const relay: Connector = {
  name: 'github',
  title: 'GitHub',
  connected: true,
  mode: 'relay',
  installations: [
    { installation_id: 7, account_login: 'acme', repo_selection: 'all', allowed_users: ['octo'] },
    { installation_id: 8, account_login: 'beta', repo_selection: 'selected', allowed_users: [] },
    { installation_id: 9, account_login: 'gamma', repo_selection: 'all' },
    { account_login: 'no id' },
  ],
  unauthorized: [
    {
      id: 'p1',
      user_id: 'u5',
      user_name: 'mona',
      chat_name: 'acme/site#4',
      team_id: '8',
      text: 'please look',
    },
    { id: 'p2', user_id: 'u6', team_id: '7', chat_id: 'acme/api#9', text: 'hi' },
  ],
  tools: [{ name: 'create_issue', label: 'Create issues', kind: 'write', enabled: true }],
};

const section = (login: string) => screen.getByRole('region', { name: login }) as HTMLElement;

describe('the relay status line', () => {
  it.each([
    [null, 'ok', 'Live · managed relay'],
    [
      { signed_in: false, relay: { state: 'offline' } },
      'warn',
      'Sign-in needed — relaying is paused',
    ],
    [{ relay: { state: 'offline' } }, 'faint', "Offline — can't reach the relay"],
    [{ relay: { state: 'reconnecting' } }, 'warn', 'Reconnecting to the relay…'],
    [{ relay: { state: 'whatever' } }, 'ok', 'Live · managed relay'],
  ])('%j gives a %s dot and %j', (status, dot, text) => {
    expect(githubRelayState(status as RelayStatus | null, t)).toEqual({ dot, text });
  });
});

describe('the GitHub page', () => {
  it('is the page of the github entry', () => {
    expect(panelFor('github')).toBe(GithubPanel);
  });

  it('shows each installation with its people, waiting mentions and revoked token', async () => {
    render(<GithubPanel c={relay} cloud={null} onChanged={vi.fn()} />);
    expect(screen.getByRole('heading', { name: 'GitHub' })).toBeTruthy();
    await screen.findByText('⚠ Installation revoked — reinstall');
    const acme = section('acme');
    expect(within(acme).getByTitle('installation 7').textContent).toBe('· all repos');
    expect(within(acme).getByText('@octo')).toBeTruthy();
    expect(within(acme).getByText('in acme/api#9')).toBeTruthy();
    expect(within(acme).queryByText('⚠ Installation revoked — reinstall')).toBeNull();
    const beta = section('beta');
    expect(within(beta).getByTitle('installation 8').textContent).toBe('· selected repos');
    expect(within(beta).getByText('⚠ Installation revoked — reinstall')).toBeTruthy();
    expect(within(beta).getByText('nobody yet — approve a waiting sender below')).toBeTruthy();
    expect(within(beta).getByText('@mona')).toBeTruthy();
    expect(within(beta).getByText('“please look”')).toBeTruthy();
    const gamma = section('gamma');
    expect(
      within(gamma).getByText('No one allowed yet — @zel-agent mentions show up here for your OK.'),
    ).toBeTruthy();
    expect(within(gamma).getByRole('button', { name: 'Disconnect installation' })).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'no id' })).toBeNull();
    expect(
      screen.getByText(
        'Repository access is managed on GitHub. Event routing is configured separately in GitHub settings here.',
      ),
    ).toBeTruthy();
  });

  it.each([
    ['Allow & deliver', 'allow_deliver'],
    ['Allow', 'allow'],
    ['Dismiss', 'dismiss'],
  ])('"%s" answers the waiting mention with %s, then refreshes', async (button, action) => {
    const onChanged = vi.fn();
    render(<GithubPanel c={relay} cloud={null} onChanged={onChanged} />);
    fireEvent.click(within(section('beta')).getByRole('button', { name: button }));
    await waitFor(() => expect(onChanged).toHaveBeenCalled());
    expect(server.sent('POST /v1/connectors/github/unauthorized/p1')[0].body).toEqual({ action });
  });

  it('removes a login and disconnects an installation', async () => {
    let finish: () => void = () => undefined;
    answers['POST /v1/connectors/github/installations/9/disconnect'] = () =>
      new Promise((resolve) => {
        finish = () => resolve({ body: { ok: true } });
      }) as never;
    const onChanged = vi.fn();
    render(<GithubPanel c={relay} cloud={null} onChanged={onChanged} />);
    fireEvent.click(within(section('acme')).getByRole('button', { name: 'Remove @octo' }));
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect(server.sent('POST /v1/connectors/github/disallow')[0].body).toEqual({
      user_id: 'octo',
      team_id: '7',
    });
    fireEvent.click(
      within(section('gamma')).getByRole('button', { name: 'Disconnect installation' }),
    );
    const busy = await within(section('gamma')).findByRole('button', { name: 'Disconnecting…' });
    expect(busy).toHaveProperty('disabled', true);
    finish();
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(2));
    await within(section('gamma')).findByRole('button', { name: 'Disconnect installation' });
  });

  it('lists the listening sessions and unsubscribes one', async () => {
    const onChanged = vi.fn();
    render(<GithubPanel c={relay} cloud={null} onChanged={onChanged} />);
    const repo = await screen.findByTitle('github:acme/site');
    expect(repo.textContent).toBe('acme/site');
    expect(screen.getByTitle('s1').textContent).toBe('Triage');
    expect(screen.getByTitle('s2').textContent).toBe('s2');
    expect(screen.queryByTitle('slack:C1')).toBeNull();
    fireEvent.click(screen.getAllByRole('button', { name: 'Unsubscribe this session' })[0]);
    await waitFor(() => expect(onChanged).toHaveBeenCalled());
    expect(server.sent('POST /v1/subscriptions/remove')[0].body).toEqual({
      session_id: 's1',
      channel: 'github:acme/site',
    });
    await waitFor(() => expect(server.sent('GET /v1/subscriptions')).toHaveLength(2));
  });

  it('opens the install flow from "Add installation"', async () => {
    render(<GithubPanel c={relay} cloud={{ signed_in: true }} onChanged={vi.fn()} />);
    fireEvent.click(screen.getByRole('button', { name: '+ Add installation' }));
    const dialog = screen.getByRole('dialog', { name: 'Add an installation' });
    expect(
      within(dialog).getByRole('button', { name: 'Choose account and repositories' }),
    ).toBeTruthy();
  });

  it('with a token shows tools only, and a failed status counts as live', async () => {
    answers['GET /v1/connectors/github/status'] = { status: 500, body: {} };
    const token: Connector = { ...relay, mode: 'token' };
    render(<GithubPanel c={token} cloud={null} onChanged={vi.fn()} />);
    expect(screen.getByText('Connected · personal access token')).toBeTruthy();
    expect(
      screen.getByText(
        'Personal access token · tools only. Install the GitHub App to let @-mentions and the agent label reach this computer.',
      ),
    ).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'acme' })).toBeNull();
    expect(screen.queryByRole('button', { name: '+ Add installation' })).toBeNull();
    expect(screen.queryByText('Listening')).toBeNull();
    expect(screen.getByText('Create issues')).toBeTruthy();
    await waitFor(() => expect(server.sent('GET /v1/connectors/github/status')).toHaveLength(1));
    const relayed = { ...relay };
    cleanup();
    render(<GithubPanel c={relayed} cloud={null} onChanged={vi.fn()} />);
    await waitFor(() => expect(server.sent('GET /v1/connectors/github/status')).toHaveLength(2));
    expect(screen.getByText('Live · managed relay')).toBeTruthy();
  });
});
