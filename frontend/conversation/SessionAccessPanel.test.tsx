import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { answeringServerForEachTest, type StandinAnswer as Answer } from '../tests/standinFixture';
import { accessSummary, channelFromDraft, connectorsByName, readConnections } from './accessModel';
import { SessionAccessPanel } from './SessionAccessPanel';
import { SessionSitesPanel } from './SessionSitesPanel';

const server = answeringServerForEachTest();

const connectors = [
  { name: 'gmail', title: 'Gmail', available: true, connected: true, channels: [] },
  { name: 'slack', title: 'Slack', available: true, connected: true, channels: true },
  { name: 'notion', title: 'Notion', available: true, connected: false, aliases: ['wiki'] },
  { name: 'github', title: 'GitHub', available: true, connected: true },
];

describe('the summary line', () => {
  const t = (key: string, values?: Record<string, unknown>) =>
    i18next.t(key, values as Record<string, string>);
  const map = connectorsByName(connectors);
  const enabled = (names: string[]) =>
    readConnections({ connected: names.map((connector) => ({ connector, enabled: true })) });
  it.each([
    [
      'three sources and two folders',
      enabled(['gmail', 'slack', 'github']),
      false,
      false,
      2,
      'Gmail, Slack +1 · 2 folders',
    ],
    ['no sources and no folders', enabled([]), false, false, 0, 'no sources'],
    ['a temporary project folder', enabled(['gmail']), true, true, 5, 'Gmail · Temporary folder'],
    ['a project folder', enabled([]), true, false, 1, 'no sources · proj'],
  ])('%s', (_name, connections, projectScoped, scratchPrimary, rootCount, expected) => {
    expect(
      accessSummary(
        {
          connections,
          connectors: map,
          projectScoped,
          scratchPrimary,
          workspace: '/home/me/proj',
          rootCount,
        },
        t,
      ),
    ).toBe(expected);
  });

  it('a switched-off source is not counted', () => {
    const connections = readConnections({
      connected: [
        { connector: 'gmail', enabled: false },
        { connector: 'slack', enabled: true },
      ],
    });
    expect(
      accessSummary(
        {
          connections,
          connectors: map,
          projectScoped: false,
          scratchPrimary: false,
          workspace: '',
          rootCount: 0,
        },
        t,
      ),
    ).toBe('Slack');
  });
});

describe('channel drafts', () => {
  it.each([
    ['general', 'slack:general'],
    ['  #general ', '#general'],
    ['teams:C42', 'teams:C42'],
    ['   ', null],
  ])('%j becomes %j', (draft, channel) => {
    expect(channelFromDraft(draft, 'slack')).toBe(channel);
  });
});

describe('SessionAccessPanel', () => {
  let connections: { connected: unknown[]; recommended?: unknown[] };
  let roots: unknown[];
  let subscriptions: unknown[];
  beforeEach(() => {
    connections = {
      connected: [
        { connector: 'gmail', enabled: true, detail: 'me@example.com' },
        { connector: 'slack', enabled: true },
      ],
    };
    roots = [
      { path: '/home/me/proj', label: 'Workspace', writable: true, exists: true, primary: true },
      { path: '/home/me/docs', label: 'docs', writable: false, exists: true, primary: false },
    ];
    subscriptions = [{ session_id: 's1', channel: 'slack:C1', channel_name: 'general' }];
    server.answer = (request, path) => {
      if (path === '/v1/sessions/s1/connections' && request.method === 'GET')
        return { body: connections };
      if (path === '/v1/connectors') return { body: { connectors } };
      if (path === '/v1/subscriptions' && request.method === 'GET')
        return { body: { subscriptions } };
      if (path === '/v1/sessions/s1/roots' && request.method === 'GET') return { body: { roots } };
      return undefined;
    };
  });

  it('shows sources, channels and folders, and toggles a source', async () => {
    render(<SessionAccessPanel sessionId="s1" personaId="p1" branch="main-line" embedded />);
    expect(await screen.findByText('Gmail · me@example.com')).toBeInTheDocument();
    expect(screen.getByTestId('access-summary')).toHaveTextContent('Gmail, Slack · 2 folders');
    expect(screen.getByRole('button', { name: 'Channels · 1' })).toBeInTheDocument();
    // Gmail has no chat channels, so only Slack offers its channel list.
    expect(screen.getAllByRole('button', { name: /^Channels/ })).toHaveLength(1);
    expect(screen.getByText('main-line')).toBeInTheDocument();
    expect(server.sent('GET', '/v1/sessions/s1/connections')[0].url).toContain('persona=p1');

    connections = {
      connected: [
        { connector: 'gmail', enabled: false },
        { connector: 'slack', enabled: true },
      ],
    };
    await userEvent.click(screen.getAllByRole('switch')[0]);
    await waitFor(() =>
      expect(screen.getByTestId('access-summary')).toHaveTextContent('Slack · 2 folders'),
    );
    expect(server.sent('POST', '/v1/sessions/s1/connections')[0].body).toEqual({
      connector: 'gmail',
      enabled: false,
    });
  });

  it('toggles only other folders and shows a refusal', async () => {
    render(<SessionAccessPanel sessionId="s1" embedded />);
    const rows = await screen.findAllByTestId('access-root');
    expect(within(rows[0]).getByRole('button', { name: 'Read-write' })).toBeDisabled();
    server.answer = (request, path) => {
      if (path === '/v1/sessions/s1/roots' && request.method === 'POST')
        return { body: { ok: false, error: 'Not allowed here.' } };
      if (path === '/v1/sessions/s1/roots') return { body: { roots } };
      return undefined;
    };
    await userEvent.click(within(rows[1]).getByRole('button', { name: 'Read-only' }));
    expect(await screen.findByText('Not allowed here.')).toBeInTheDocument();
    expect(server.sent('POST', '/v1/sessions/s1/roots')[0].body).toEqual({
      path: '/home/me/docs',
      writable: true,
    });
  });

  it('adds a folder and announces the change', async () => {
    const heard = vi.fn();
    window.addEventListener('fernwick:roots-changed', heard);
    render(<SessionAccessPanel sessionId="s1" embedded />);
    await userEvent.click(
      await screen.findByRole('button', { name: '+ Give access to a folder…' }),
    );
    const next = [...roots, { path: '/srv/data', label: 'data', writable: true, exists: false }];
    server.answer = (request, path) => {
      if (path !== '/v1/sessions/s1/roots') return undefined;
      return request.method === 'POST'
        ? { body: { ok: true, roots: next } }
        : { body: { roots: next } };
    };
    await userEvent.type(
      screen.getByPlaceholderText('Choose or paste a folder path…'),
      '  /srv/data ',
    );
    await userEvent.click(screen.getByRole('checkbox'));
    await userEvent.click(screen.getByRole('button', { name: 'Add' }));
    expect(await screen.findByText('missing')).toBeInTheDocument();
    expect(server.sent('POST', '/v1/sessions/s1/roots')[0].body).toEqual({
      path: '/srv/data',
      writable: true,
    });
    expect(heard.mock.calls[0][0].detail).toBe('s1');
    expect(screen.queryByPlaceholderText('Choose or paste a folder path…')).toBeNull();
    window.removeEventListener('fernwick:roots-changed', heard);
  });

  it('adds channels as typed or on the connector, and handles a held channel', async () => {
    render(<SessionAccessPanel sessionId="s1" embedded />);
    await userEvent.click(await screen.findByRole('button', { name: 'Channels · 1' }));
    expect(screen.getByText('#general')).toBeInTheDocument();
    let reply: Answer = { body: { ok: true } };
    server.answer = (request, path) => {
      if (path === '/v1/subscriptions' && request.method === 'POST') return reply;
      if (path === '/v1/subscriptions') return { body: { subscriptions } };
      return undefined;
    };
    const input = screen.getByRole('combobox', { name: 'Add a channel' });
    await userEvent.type(input, 'random{Enter}');
    await waitFor(() => expect(server.sent('POST', '/v1/subscriptions')).toHaveLength(1));
    expect(server.sent('POST', '/v1/subscriptions')[0].body).toEqual({
      session_id: 's1',
      channel: 'slack:random',
      move: false,
    });
    await waitFor(() => expect(input).toHaveValue(''));

    reply = {
      body: {
        ok: false,
        error: 'held',
        held_by: { machine_id: 'desktop', title: 'Launch plan', session_id: 's9' },
        move_allowed: false,
      },
    };
    await userEvent.type(input, '#ops');
    await userEvent.click(screen.getByRole('button', { name: 'Add' }));
    const held = await screen.findByTestId('channel-held');
    expect(held).toHaveTextContent(
      'Already answered by Launch plan on This computer. Unsubscribe that one first — it holds the whole workspace.',
    );
    expect(screen.queryByTestId('channel-move')).toBeNull();

    reply = {
      body: { ok: false, error: 'held', held_by: { machine_id: 'desktop', session_id: 's9' } },
    };
    await userEvent.click(screen.getByRole('button', { name: 'Add' }));
    await userEvent.click(await screen.findByTestId('channel-move'));
    await waitFor(() => expect(server.sent('POST', '/v1/subscriptions')).toHaveLength(4));
    expect(server.sent('POST', '/v1/subscriptions')[3].body).toEqual({
      session_id: 's1',
      channel: '#ops',
      move: true,
    });

    reply = { body: { ok: false } };
    await userEvent.type(input, 'x');
    await userEvent.click(screen.getByRole('button', { name: 'Add' }));
    expect(await screen.findByTestId('channel-add-error')).toHaveTextContent(
      "Couldn't add that channel.",
    );
  });

  it('names the machine that holds a channel elsewhere', async () => {
    server.answer = (request, path) => {
      if (path === '/v1/sessions/s1/connections') return { body: connections };
      if (path === '/v1/connectors') return { body: { connectors } };
      if (path === '/v1/subscriptions' && request.method === 'POST')
        return {
          body: { ok: false, error: 'held', held_by: { machine_id: 'cloud:m7', title: 'Ops' } },
        };
      if (path === '/v1/machines')
        return { body: { machines: [{ id: 'cloud:m7', name: 'Studio' }] } };
      return undefined;
    };
    render(<SessionAccessPanel sessionId="s1" embedded />);
    await userEvent.click(await screen.findByRole('button', { name: 'Channels · 0' }));
    await userEvent.type(screen.getByRole('combobox', { name: 'Add a channel' }), 'ops{Enter}');
    await waitFor(() => expect(screen.getByTestId('channel-held')).toHaveTextContent('on Studio.'));
  });

  it('switches on a connector chosen from the search once it is connected', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let notionConnected = false;
    server.answer = (request, path) => {
      if (path === '/v1/sessions/s1/connections' && request.method === 'GET')
        return { body: connections };
      if (path === '/v1/connectors')
        return {
          body: {
            connectors: connectors.map((c) =>
              c.name === 'notion' ? { ...c, connected: notionConnected } : c,
            ),
          },
        };
      if (path === '/v1/cloud/status') return { body: { signed_in: false } };
      return undefined;
    };
    render(<SessionAccessPanel sessionId="s1" embedded />);
    await userEvent.click(await screen.findByTestId('access-add-source'));
    await userEvent.type(screen.getByTestId('access-add-search'), 'WIKI');
    expect(screen.queryByTestId('access-add-github')).toBeNull();
    await userEvent.click(screen.getByTestId('access-add-notion'));
    expect(screen.getByRole('button', { name: 'Back to sources' })).toHaveTextContent(
      'Connect Notion',
    );
    await waitFor(() => expect(server.sent('GET', '/v1/cloud/status')).toHaveLength(1));
    notionConnected = true;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2600);
    });
    await waitFor(() =>
      expect(server.sent('POST', '/v1/sessions/s1/connections').map((r) => r.body)).toEqual([
        { connector: 'notion', enabled: true },
      ]),
    );
    expect(screen.getByTestId('access-add-source')).toBeInTheDocument();
  });

  it.each([
    ['500 {detail}', { status: 500, body: { detail: 'Store broken.' } }],
    ['non-JSON 502', { status: 502, text: '<html>Bad gateway</html>' }],
  ] as [string, Answer][])(
    'lists that cannot be read (%s) say so and never read as empty',
    async (_form, failure) => {
      server.answer = (request, path) => {
        if (request.method !== 'GET') return undefined;
        if (
          ['/v1/sessions/s1/connections', '/v1/subscriptions', '/v1/sessions/s1/roots'].includes(
            path,
          )
        )
          return failure;
        if (path === '/v1/connectors') return { body: { connectors } };
        return undefined;
      };
      render(<SessionAccessPanel sessionId="s1" embedded />);
      expect(await screen.findByTestId('access-sources-failed')).toHaveTextContent(
        "Couldn't load this. Try again.",
      );
      expect(await screen.findByTestId('access-roots-failed')).toBeInTheDocument();
      expect(screen.queryByText('No connectors enabled for this session.')).toBeNull();
      expect(screen.getByTestId('access-summary')).not.toHaveTextContent('no sources');
    },
  );

  it('a channel list that cannot be read keeps the last one and says so', async () => {
    render(<SessionAccessPanel sessionId="s1" embedded />);
    await userEvent.click(await screen.findByRole('button', { name: 'Channels · 1' }));
    server.answer = (request, path) => {
      if (path === '/v1/subscriptions' && request.method === 'POST') return { body: { ok: true } };
      if (path === '/v1/subscriptions') return { status: 503, body: { detail: 'Busy.' } };
      return undefined;
    };
    await userEvent.type(screen.getByRole('combobox', { name: 'Add a channel' }), 'ops{Enter}');
    expect(await screen.findByTestId('channels-failed')).toBeInTheDocument();
    expect(screen.getByText('#general')).toBeInTheDocument();
  });

  it('the connect view says when the cloud status cannot be read, and clears it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let cloud: Answer = { status: 500, body: { detail: 'Cloud away.' } };
    server.answer = (request, path) => {
      if (path === '/v1/sessions/s1/connections' && request.method === 'GET')
        return { body: connections };
      if (path === '/v1/connectors') return { body: { connectors } };
      if (path === '/v1/cloud/status') return cloud;
      return undefined;
    };
    render(<SessionAccessPanel sessionId="s1" embedded />);
    await userEvent.click(await screen.findByTestId('access-add-source'));
    await userEvent.click(screen.getByTestId('access-add-notion'));
    expect(await screen.findByTestId('access-cloud-failed')).toHaveTextContent(
      'Could not check your account. Retrying…',
    );
    cloud = { body: { signed_in: false } };
    act(() => {
      window.dispatchEvent(new Event('fernwick:cloud-changed'));
    });
    await waitFor(() => expect(screen.queryByTestId('access-cloud-failed')).toBeNull());
  });

  it('a connector connected from the recommended list is not switched on', async () => {
    connections = {
      connected: [],
      recommended: [{ connector: 'notion', tier: 'core', reason: 'Your notes live here' }],
    };
    server.answer = (request, path) => {
      if (path === '/v1/sessions/s1/connections' && request.method === 'GET')
        return { body: connections };
      if (path === '/v1/connectors') return { body: { connectors } };
      if (path === '/v1/connectors/notion/connect') return { body: { ok: true } };
      if (path === '/v1/cloud/status') return { body: { signed_in: false } };
      return undefined;
    };
    render(<SessionAccessPanel sessionId="s1" embedded />);
    expect(await screen.findByText('No connectors enabled for this session.')).toBeInTheDocument();
    expect(screen.getByText('core')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Connect' }));
    await userEvent.click(screen.getByRole('button', { name: 'Connect' }));
    await waitFor(() => expect(screen.getByTestId('access-add-source')).toBeInTheDocument());
    expect(server.sent('POST', '/v1/sessions/s1/connections')).toHaveLength(0);
    expect(server.sent('GET', '/v1/sessions/s1/connections').length).toBeGreaterThan(1);
  });
});

describe('SessionSitesPanel', () => {
  const allowlist = {
    state: 'sandboxed',
    network: 'allowlist',
    sites: ['packages.example.org:443'],
    session_sites: ['docs.example.com:443'],
  };

  it('draws nothing without a sandbox and "Any site" for an open network', () => {
    const { container, rerender } = render(<SessionSitesPanel sessionId="s1" sandbox={null} />);
    expect(container).toBeEmptyDOMElement();
    rerender(
      <SessionSitesPanel sessionId="s1" sandbox={{ state: 'sandboxed', network: 'open' }} />,
    );
    expect(screen.getByText('Any site')).toBeInTheDocument();
    expect(screen.queryByTestId('session-site-add')).toBeNull();
  });

  it('lists both kinds of sites and removes one as stored', async () => {
    const onSandbox = vi.fn();
    server.answer = (_request, path) =>
      path === '/v1/sessions/s1/sites'
        ? { body: { ok: true, sandbox: { ...allowlist, session_sites: [] } } }
        : undefined;
    render(<SessionSitesPanel sessionId="s1" sandbox={allowlist} onSandbox={onSandbox} />);
    const sites = screen.getAllByTestId('session-site');
    expect(sites.map((s) => [s.textContent, s.dataset.source])).toEqual([
      ['packages.example.org', 'settings'],
      ['docs.example.comSession only×', 'session'],
    ]);
    await userEvent.click(
      screen.getByRole('button', { name: 'Remove docs.example.com from this session' }),
    );
    await waitFor(() => expect(onSandbox).toHaveBeenCalled());
    expect(
      new URL(server.sent('DELETE', '/v1/sessions/s1/sites')[0].url).searchParams.get('host'),
    ).toBe('docs.example.com:443');
  });

  it('adds a site and shows a refusal', async () => {
    let reply: Answer = { body: { ok: false, error: 'bad host' } };
    server.answer = (_request, path) => (path === '/v1/sessions/s1/sites' ? reply : undefined);
    render(<SessionSitesPanel sessionId="s1" sandbox={allowlist} onOpenSettings={() => {}} />);
    await userEvent.click(screen.getByTestId('session-site-add'));
    await userEvent.type(screen.getByTestId('session-site-input'), ' a b ');
    await userEvent.click(screen.getByTestId('session-site-allow'));
    expect(await screen.findByTestId('session-sites-error')).toHaveTextContent('bad host');
    expect(server.sent('POST', '/v1/sessions/s1/sites')[0].body).toEqual({ host: 'a b' });
    reply = { body: {} };
    await userEvent.click(screen.getByTestId('session-site-allow'));
    expect(await screen.findByTestId('session-sites-error')).toHaveTextContent(
      'That did not work. Try again.',
    );
    reply = { body: { ok: true } };
    await userEvent.click(screen.getByTestId('session-site-allow'));
    await waitFor(() => expect(screen.queryByTestId('session-site-input')).toBeNull());
    expect(screen.getByTestId('session-sites-settings')).toBeInTheDocument();
  });
});
