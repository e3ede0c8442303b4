// The overview of Slack and GitHub across machines against a fetch double of
// the local server and the cloud: holders, routing, people, waiting
// messages and subscriptions in the desktop shell; a workspace known only
// from a remote holder; the hosted dashboard; GitHub; and a cloud that does
// not answer.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { setCloudBase, setDeploymentMode } from '../shell/api';
import { ConnectionGlance, slackRelayText } from './ConnectionGlance';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';

let answers: Answers;
let server: ReturnType<typeof installServer>;

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

const slackHere = {
  name: 'slack',
  title: 'Slack',
  connected: true,
  mode: 'relay',
  workspaces: [
    {
      team_id: 'T1',
      account: 'Acme',
      installer_user_id: 'U1',
      allowed_users: ['U1', 'U2'],
      allowed_user_names: { U2: 'Bo Diaz' },
    },
  ],
  unauthorized: [
    { id: 'm1', user_id: 'U6', user_name: 'Eve', chat_name: 'general', team_id: 'T1', text: 'hi' },
    { id: 'm2', user_id: 'U7', team_id: 'T2', text: 'elsewhere' },
  ],
};

const slackConnection = {
  connection_id: 'c-1',
  connector: 'slack',
  status: 'connected',
  holders: [{ machine_id: 'cb' }],
  routing: { T1: { machine_id: 'cb', persona: 'ghost' } },
};

beforeEach(() => {
  window.localStorage.clear();
  answers = {
    'GET /v1/cloud/connections': {
      body: {
        connections: [
          { connection_id: 'old', connector: 'slack', status: 'disconnected' },
          slackConnection,
        ],
      },
    },
    'GET /v1/machines': { body: { machines: [] } },
    'GET /v1/cloud/machines': {
      body: {
        session: 'ok',
        machines: [{ id: 'cb', name: 'Build box', provenance: 'fly' }],
      },
    },
    'GET /v1/cloud/subscriptions': {
      body: {
        subscriptions: [
          { source: 'slack:T1/C1', machine_id: 'cb', session_id: 's1', title: 'Standup' },
          { source: 'slack:T2', machine_id: 'desktop', session_id: 's0', state: 'orphan' },
        ],
      },
    },
    'GET /v1/cloud/people': {
      body: {
        people: [
          { scope: 'T1', member: 'U3', name: 'Cy', pinned: false },
          { scope: 'T7', member: 'U8', name: '' },
        ],
      },
    },
    'GET /v1/connectors': { body: { connectors: [slackHere] } },
    'GET /v1/subscriptions': {
      body: {
        subscriptions: [
          {
            session_id: 's1',
            session_title: 'Standup',
            channel: 'slack:T1/C1',
            channel_name: 'general',
          },
          {
            session_id: 's5',
            session_title: 'Launch',
            channel: 'slack:T1/C5',
            channel_name: 'launch',
          },
          { session_id: 's9', session_title: 'Ops', channel: 'slack:C9' },
          { session_id: 's3', channel: 'telegram:7' },
        ],
      },
    },
    'GET /v1/cloud/status': { body: { signed_in: true } },
    'GET /v1/connectors/slack/status': { body: { signed_in: true, relay: { state: 'live' } } },
    'GET /v1/cloud/machines/cb/p/v1/personas': {
      body: {
        personas: [
          { id: 'chat', name: 'Ask', icon: 'chat' },
          { id: 'fox', name: 'Fox', icon: '🦊' },
        ],
      },
    },
    'GET /v1/personas': { body: { personas: [{ id: 'trelvin', name: 'Dazaze' }] } },
  };
  server = installServer(answers);
});

afterEach(() => {
  cleanup();
  setDeploymentMode('desktop');
  setCloudBase('');
  vi.unstubAllGlobals();
});

const loaded = async () => {
  await waitFor(() => expect(screen.queryByText('Loading apps…')).toBeNull());
};

const block = (label: string) => screen.getByRole('region', { name: label });

describe('ConnectionGlance in the desktop shell', () => {
  it('shows holders, routing, people, waiting messages and subscriptions', async () => {
    const onManage = vi.fn();
    render(<ConnectionGlance connector="slack" onManage={onManage} />);
    expect(screen.getByText('Loading apps…')).toBeInTheDocument();
    await loaded();
    expect(
      screen.getByText('Live · managed relay · on ⌂ This computer · ☁ Build box'),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Manage on this computer ›' }));
    expect(onManage).toHaveBeenCalledWith('slack');
    expect(screen.getByText('Getting started with Slack & Tavrel Dazaze')).toBeInTheDocument();

    const acme = block('Acme');
    await within(acme).findByText(
      'ghost is not on Build box — its default answers until you pick one',
    );
    expect(within(acme).getByRole('combobox', { name: 'Machine' })).toHaveValue('cb');
    expect(within(acme).getByRole('combobox', { name: 'Fernwick' })).toHaveValue('');
    expect(within(acme).getByRole('option', { name: 'Ask' })).toBeInTheDocument();
    const chips = within(acme)
      .getAllByTitle(/^U\d$/)
      .map((chip) => [chip.getAttribute('title'), chip.textContent]);
    expect(chips).toEqual([
      ['U3', 'Cy×'],
      ['U1', 'You'],
      ['U2', 'Bo Diaz×'],
    ]);
    expect(within(acme).getByText('Eve')).toBeInTheDocument();
    expect(within(acme).queryByText('elsewhere')).toBeNull();
    expect(within(acme).getByText('this computer only')).toBeInTheDocument();
    expect(within(acme).getByText('#launch')).toBeInTheDocument();

    const t7 = block('T7');
    expect(within(t7).getByTitle('U8')).toHaveTextContent('U8');
    // No routing entry and no default machine: the first holder answers.
    expect(within(t7).getByRole('combobox', { name: 'Machine' })).toHaveValue('desktop');
    expect(within(t7).getByText('one session per thread')).toBeInTheDocument();

    const subscribed = screen.getByText('Subscribed channels · 4').closest('section')!;
    const card = within(subscribed as HTMLElement);
    expect(card.getAllByText('#general')).toHaveLength(1);
    expect(card.getByText('☁ Build box · Standup')).toBeInTheDocument();
    expect(card.getByText('whole workspace T2')).toBeInTheDocument();
    expect(card.getByText('session gone')).toBeInTheDocument();
    expect(card.getByRole('button', { name: 'Remove' })).toBeInTheDocument();
    expect(card.getByText('#C9')).toBeInTheDocument();
    expect(card.getByText('⌂ This computer · Ops · local only')).toBeInTheDocument();
    expect(card.queryByText('#launch')).toBeNull();
    expect(screen.getByText(/^Everyone listed can post to your fernwicks/)).toBeInTheDocument();
  });

  it.each<[string, { status: number; body?: unknown; text?: string }]>([
    ['refused with {detail}', { status: 403, body: { detail: 'No.' } }],
    ['answered with a body that is not JSON', { status: 500, text: 'Bad gateway' }],
  ])(
    'a reload whose lists are %s keeps the holders, people and subscriptions shown',
    async (_, failure) => {
      render(<ConnectionGlance connector="slack" />);
      await loaded();
      const acme = block('Acme');
      await within(acme).findByRole('option', { name: 'Ask' });
      for (const route of [
        'GET /v1/machines',
        'GET /v1/cloud/machines',
        'GET /v1/cloud/people',
        'GET /v1/cloud/subscriptions',
        'GET /v1/subscriptions',
      ])
        answers[route] = failure;
      const loads = () => server.sent('GET /v1/cloud/people').length;
      const before = loads();
      fireEvent.change(within(acme).getByRole('combobox', { name: 'Machine' }), {
        target: { value: 'desktop' },
      });
      await waitFor(() => expect(loads()).toBe(before + 1));
      await waitFor(() => expect(server.sent('GET /v1/subscriptions').length).toBeGreaterThan(1));
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(
        screen.getByText('Live · managed relay · on ⌂ This computer · ☁ Build box'),
      ).toBeInTheDocument();
      expect(within(block('Acme')).getByTitle('U3')).toHaveTextContent('Cy×');
      expect(screen.getByText('Subscribed channels · 4')).toBeInTheDocument();
    },
  );

  it('sends the routing, people and subscription changes and reloads after each', async () => {
    render(<ConnectionGlance connector="slack" />);
    await loaded();
    const acme = block('Acme');
    await within(acme).findByRole('option', { name: 'Ask' });
    const loads = () => server.sent('GET /v1/cloud/connections').length;
    const routing = () => server.sent('POST /v1/cloud/connections/c-1/routing');

    // An icon that names one of the page's icons cannot show in a plain
    // option, so only a mark of its own goes before the name.
    const fernwick = within(acme).getByRole('combobox', { name: 'Fernwick' });
    await waitFor(() => expect(within(fernwick).getAllByRole('option')).toHaveLength(3));
    expect(
      within(fernwick)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Default fernwick', 'Ask', '🦊 Fox']);

    const before = loads();
    fireEvent.change(within(acme).getByRole('combobox', { name: 'Machine' }), {
      target: { value: 'desktop' },
    });
    await waitFor(() => expect(loads()).toBe(before + 1));
    fireEvent.change(within(acme).getByRole('combobox', { name: 'Fernwick' }), {
      target: { value: 'chat' },
    });
    await waitFor(() => expect(routing()).toHaveLength(2));
    expect(routing().map((r) => r.body)).toEqual([
      { scope: 'T1', machine_id: 'desktop' },
      { scope: 'T1', machine_id: '', persona: 'chat' },
    ]);

    answers['POST /v1/cloud/connections/c-1/routing'] = { status: 500, body: {} };
    fireEvent.change(within(acme).getByRole('combobox', { name: 'Fernwick' }), {
      target: { value: '' },
    });
    expect(await screen.findByRole('alert')).toHaveTextContent('could not change the routing');
    expect(routing()[2].body).toEqual({ scope: 'T1', machine_id: '' });

    const input = within(acme).getByPlaceholderText('+ Add person (user id)');
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    fireEvent.change(input, { target: { value: ' U4 ' } });
    answers['POST /v1/cloud/people'] = { status: 500, body: {} };
    fireEvent.keyDown(input, { key: 'Enter' });
    // The cloud refused: the refusal shows, this computer is not told to
    // allow the person, and the typed id stays.
    expect(await screen.findByRole('alert')).toHaveTextContent('could not add that person');
    expect(server.sent('POST /v1/cloud/people').map((r) => r.body)).toEqual([
      { connector: 'slack', scope: 'T1', member: 'U4', name: '' },
    ]);
    expect(server.sent('POST /v1/connectors/slack/allow')).toHaveLength(0);
    expect(input).toHaveValue(' U4 ');
    answers['POST /v1/cloud/people'] = { body: { ok: true } };
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(server.sent('POST /v1/connectors/slack/allow')).toHaveLength(1));
    expect(server.sent('POST /v1/connectors/slack/allow')[0].body).toEqual({
      user_id: 'U4',
      team_id: 'T1',
    });
    await waitFor(() => expect(input).toHaveValue(''));
    expect(screen.queryByRole('alert')).toBeNull();

    answers['POST /v1/cloud/people/remove'] = { status: 503, body: {} };
    fireEvent.click(within(acme).getByRole('button', { name: 'Remove Cy' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'could not remove U3 — they may still post',
    );
    expect(server.sent('POST /v1/connectors/slack/disallow')).toHaveLength(0);
    answers['POST /v1/cloud/people/remove'] = { body: { ok: true } };
    fireEvent.click(within(acme).getByRole('button', { name: 'Remove Cy' }));
    await waitFor(() => expect(server.sent('POST /v1/connectors/slack/disallow')).toHaveLength(1));
    expect(server.sent('POST /v1/cloud/people/remove')[1].body).toEqual({
      connector: 'slack',
      scope: 'T1',
      member: 'U3',
    });

    fireEvent.click(screen.getByRole('button', { name: 'Unsubscribe' }));
    await waitFor(() => expect(server.sent('POST /v1/cloud/subscriptions/remove')).toHaveLength(1));
    expect(server.sent('POST /v1/cloud/subscriptions/remove')[0].body).toEqual({
      source: 'slack:T1/C1',
    });

    fireEvent.click(within(acme).getByRole('button', { name: 'Allow & deliver' }));
    await waitFor(() =>
      expect(server.sent('POST /v1/connectors/slack/unauthorized/m1')).toHaveLength(1),
    );
    const unsubscribe = screen.getAllByRole('button', { name: 'Unsubscribe this session' });
    fireEvent.click(unsubscribe[unsubscribe.length - 1]);
    await waitFor(() => expect(server.sent('POST /v1/subscriptions/remove')).toHaveLength(1));
    expect(server.sent('POST /v1/subscriptions/remove')[0].body).toMatchObject({
      session_id: 's9',
      channel: 'slack:C9',
    });
    // Each fernwick list is asked once for the page's life.
    expect(server.sent('GET /v1/cloud/machines/cb/p/v1/personas')).toHaveLength(1);
  });

  it('reads the workspaces from the first remote holder when not connected here', async () => {
    answers['GET /v1/connectors'] = {
      body: { connectors: [{ name: 'slack', title: 'Slack', connected: false }] },
    };
    answers['GET /v1/cloud/machines/cb/p/v1/connectors'] = {
      body: {
        connectors: [
          {
            name: 'slack',
            title: 'Slack',
            connected: true,
            workspaces: [{ team_id: 'T1', account: 'Remote WS' }],
          },
        ],
      },
    };
    answers['GET /v1/cloud/machines/cb/p/v1/subscriptions'] = {
      body: { subscriptions: [{ channel: 'slack:T1/C1', channel_name: 'remote-general' }] },
    };
    answers['GET /v1/subscriptions'] = {
      body: { subscriptions: [{ session_id: 's5', channel: 'slack:T1/C5' }] },
    };
    render(<ConnectionGlance connector="slack" />);
    await loaded();
    expect(screen.getByText('on ☁ Build box')).toBeInTheDocument();
    const remote = block('Remote WS');
    expect(within(remote).queryByText('Eve')).toBeNull();
    expect(within(remote).getByText('this computer only')).toBeInTheDocument();
    expect(screen.getByText('#remote-general')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '+ Add workspace' })).toBeInTheDocument();
    expect(screen.queryByTestId('glance-unread')).toBeNull();
    // A later read of the box's subscriptions that fails keeps them, and says so.
    answers['GET /v1/cloud/machines/cb/p/v1/subscriptions'] = {
      status: 503,
      body: { detail: 'offline' },
    };
    const reads = () => server.sent('GET /v1/cloud/machines/cb/p/v1/subscriptions').length;
    const before = reads();
    fireEvent.click(screen.getByRole('button', { name: 'Unsubscribe' }));
    await waitFor(() => expect(reads()).toBeGreaterThan(before));
    expect(await screen.findByTestId('glance-unread')).toBeInTheDocument();
    expect(screen.getByText('#remote-general')).toBeInTheDocument();
  });

  it('with no answers that name where the app is, does not say it is connected nowhere', async () => {
    for (const route of [
      'GET /v1/cloud/connections',
      'GET /v1/cloud/people',
      'GET /v1/cloud/subscriptions',
      'GET /v1/cloud/machines',
    ])
      answers[route] = { status: 500, body: {} };
    answers['GET /v1/connectors'] = { status: 500, body: {} };
    answers['GET /v1/subscriptions'] = { body: { subscriptions: [] } };
    render(<ConnectionGlance connector="slack" />);
    await loaded();
    // Where the app is connected could not be read: it is not said to be nowhere.
    expect(screen.queryByText('Not connected on any machine.')).toBeNull();
    expect(screen.queryByText(/^Connect Slack on a machine first/)).toBeNull();
    // Subscriptions that could not be read are not said to be none.
    expect(screen.queryByText('No session has claimed a channel yet.')).toBeNull();
    expect(screen.getByTestId('glance-unread')).toHaveTextContent("Couldn't load this. Try again.");
    expect(screen.queryByRole('button', { name: 'Manage on this computer ›' })).toBeNull();
  });

  it.each([
    ['the cloud connections', 'GET /v1/cloud/connections'],
    ["this computer's apps", 'GET /v1/connectors'],
  ])('when %s cannot be read, no holder is said to be none', async (_part, route) => {
    answers['GET /v1/connectors'] = {
      body: { connectors: [{ name: 'github', title: 'GitHub', connected: false }] },
    };
    answers['GET /v1/cloud/connections'] = { body: { connections: [] } };
    answers['GET /v1/cloud/configurations'] = { body: { configurations: [] } };
    answers[route] = { status: 503, body: { detail: 'Server restarting.' } };
    render(<ConnectionGlance connector="github" />);
    await loaded();
    expect(screen.getByTestId('glance-unread')).toHaveTextContent("Couldn't load this. Try again.");
    expect(screen.queryByText('Not connected on any machine.')).toBeNull();
    expect(screen.queryByText(/^Connect GitHub on a machine first/)).toBeNull();
  });

  it('GitHub shows the head, the hint and the configuration list only', async () => {
    answers['GET /v1/connectors'] = {
      body: { connectors: [{ name: 'github', title: 'GitHub', connected: false }] },
    };
    answers['GET /v1/cloud/connections'] = { body: { connections: [slackConnection] } };
    answers['GET /v1/cloud/people'] = { body: { people: [] } };
    answers['GET /v1/cloud/configurations'] = { body: { configurations: [] } };
    render(<ConnectionGlance connector="github" onManage={() => {}} />);
    await loaded();
    expect(screen.getByRole('heading', { name: 'GitHub' })).toBeInTheDocument();
    expect(screen.getByText('Not connected on any machine.')).toBeInTheDocument();
    expect(screen.getByText(/^Connect GitHub on a machine first/)).toBeInTheDocument();
    expect(screen.queryByText(/Subscribed/)).toBeNull();
    expect(screen.queryByRole('button', { name: '+ Add workspace' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Manage on this computer ›' })).toBeInTheDocument();
    expect(server.sent('GET /v1/connectors/slack/status')).toHaveLength(0);
    expect(await screen.findByText(/^Nothing configured/)).toBeInTheDocument();
  });

  it('starts afresh when the connector changes', async () => {
    const { rerender } = render(<ConnectionGlance connector="slack" />);
    await loaded();
    expect(block('Acme')).toBeInTheDocument();
    rerender(<ConnectionGlance connector="github" />);
    expect(screen.getByRole('heading', { name: 'GitHub' })).toBeInTheDocument();
    expect(screen.getByText('Loading apps…')).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'Acme' })).toBeNull();
    await loaded();
    expect(screen.queryByText(/Subscribed channels/)).toBeNull();
    expect(server.sent('GET /v1/cloud/people').at(-1)?.url).toContain('connector=github');
  });

  it('GitHub hands the holders, the first installation and its subscriptions to the configuration list', async () => {
    answers['GET /v1/connectors'] = {
      body: {
        connectors: [
          {
            name: 'github',
            title: 'GitHub',
            connected: true,
            mode: 'relay',
            installations: [{ installation_id: 42, account_login: 'acme', github_login: 'me' }],
          },
        ],
      },
    };
    answers['GET /v1/cloud/connections'] = {
      body: { connections: [{ ...slackConnection, connector: 'github', routing: {} }] },
    };
    answers['GET /v1/cloud/people'] = { body: { people: [] } };
    answers['GET /v1/cloud/subscriptions'] = {
      body: {
        subscriptions: [
          { source: 'github:acme/app', machine_id: 'cb', session_id: 's2', title: 'Triage' },
        ],
      },
    };
    render(<ConnectionGlance connector="github" />);
    await loaded();
    expect(screen.getByText('on ⌂ This computer · ☁ Build box')).toBeInTheDocument();
    expect(await screen.findByText('Configurations · 1')).toBeInTheDocument();
    expect(server.sent('GET /v1/cloud/subscriptions')[0].url).toContain('connector=github');
    expect(server.sent('GET /v1/cloud/configurations')).not.toHaveLength(0);
    expect(screen.queryByText(/^Connect GitHub/)).toBeNull();
    expect(screen.queryByText('Mentions go to')).toBeNull();
    expect(screen.queryByPlaceholderText('+ Add person (user id)')).toBeNull();
  });
});

describe('ConnectionGlance in the hosted dashboard', () => {
  it('leaves out this computer and reports a refused person', async () => {
    setDeploymentMode('cloud');
    setCloudBase('https://cloud.example.test');
    answers['GET /v1/connections'] = {
      body: {
        connections: [
          { ...slackConnection, holders: [{ machine_id: 'desktop' }, { machine_id: 'm-9' }] },
        ],
      },
    };
    answers['GET /v1/machines'] = { body: { machines: [{ id: 'm-9', name: 'Laptop' }] } };
    answers['GET /v1/people'] = answers['GET /v1/cloud/people'];
    answers['GET /v1/subscriptions'] = answers['GET /v1/cloud/subscriptions'];
    answers['GET /v1/machines/m-9/p/v1/connectors'] = { body: { connectors: [slackHere] } };
    answers['POST /v1/people'] = { status: 403, body: {} };
    render(<ConnectionGlance connector="slack" onManage={() => {}} />);
    await loaded();
    expect(screen.getByText('on ⌂ Laptop')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Manage on this computer ›' })).toBeNull();
    expect(screen.queryByRole('button', { name: '+ Add workspace' })).toBeNull();
    const acme = block('Acme');
    expect(within(acme).queryByText('Eve')).toBeNull();
    expect(within(acme).queryByText('this computer only')).toBeNull();
    expect(within(acme).queryByTitle('U2')).toBeNull();
    expect(screen.getByText('⌂ the desktop ·')).toBeInTheDocument();
    expect(screen.getByText('Subscribed channels · 2')).toBeInTheDocument();

    const input = within(acme).getByPlaceholderText('+ Add person (user id)');
    fireEvent.change(input, { target: { value: 'U4' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(await screen.findByRole('alert')).toHaveTextContent(/^could not add that person$/);
    const cloudCalls = server.requests.filter((r) =>
      r.url.startsWith('https://cloud.example.test'),
    );
    expect(cloudCalls.every((r) => r.headers.get('Authorization')?.startsWith('Bearer '))).toBe(
      true,
    );
    expect(server.sent('POST /v1/connectors/slack/allow')).toHaveLength(0);
    expect(server.sent('GET /v1/subscriptions').every((r) => r.url.includes('connector='))).toBe(
      true,
    );
  });
});

describe('slackRelayText', () => {
  const t = (key: string) => i18next.t(key);
  it.each([
    [null, 'Live · managed relay'],
    [{ signed_in: false }, 'Sign-in needed — relaying is paused'],
    [{ relay: { state: 'offline' } }, "Offline — can't reach the relay"],
    [{ relay: { state: 'reconnecting' } }, 'Reconnecting to the relay…'],
    [{ relay: { state: 'live' } }, 'Live · managed relay'],
  ])('reads %o', (status, text) => {
    expect(slackRelayText(status, t)).toBe(text);
  });
});
