// The connectors view of a remote computer against a fetch double of the
// local server: its sections, the hand-off of held connections, sealed
// connects, disconnects and the browser sign-in through a popup. Envelopes
// sent to the machine are opened here with the machine's private key.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';
import { setCloudBase, setDeploymentMode, setWalletEnabled, type Machine } from '../shell/api';
import { initI18n } from '../shell/i18n';
import { ApprovalChannelSelect } from './ApprovalChannelSelect';
import { MachineConnectors, waitingReloads } from './MachineConnectors';
import { scopedDataCache } from './scopedData';
import { testMachineKey } from './sealing.testing';

const machine = testMachineKey();
const sealPubkey = machine.sealPubkey;
const box: Machine = {
  id: 'cloud:box1',
  name: 'Box one',
  origin: 'cloud',
  seal_pubkey: sealPubkey,
};
const proxy = '/v1/cloud/machines/box1/p';
const manage = '/v1/cloud/machines/box1';

const openEnvelope = (envelope: string): unknown => JSON.parse(machine.openText(envelope));

const slack = {
  name: 'slack',
  title: 'Slack',
  connected: true,
  available: true,
  account: 'acme.slack.com',
  tools: [
    { name: 'post', label: 'Post', description: 'Posts a message', enabled: true },
    { name: 'read', label: 'Read', enabled: false },
  ],
};
const notion = {
  name: 'notion',
  title: 'Notion',
  available: true,
  connected: false,
  managed: true,
};
const linear = {
  name: 'linear',
  title: 'Linear',
  blurb: 'Issues',
  available: true,
  connected: false,
  instructions: ['Create a key'],
  fields: [
    {
      key: 'api_key',
      label: 'API key',
      placeholder: 'lin_…',
      secret: true,
      required: true,
      help: 'From settings',
    },
    { key: 'team', label: 'Team', required: false },
  ],
};
const github = { name: 'github', title: 'GitHub', available: true, connected: false };

let answers: Answers;
let server: ReturnType<typeof installServer>;

function baseAnswers(remote: unknown[], extra: Answers = {}): Answers {
  return {
    [`GET ${proxy}/v1/connectors`]: { body: { connectors: remote } },
    'GET /v1/connectors': { body: { connectors: [{ name: 'github', connected: true }] } },
    'GET /v1/cloud/connections': { body: { connections: [] } },
    'GET /v1/machines': { body: { machines: [] } },
    'GET /v1/cloud/machines': {
      body: {
        session: 'ok',
        machines: [
          { id: 'box1', name: 'Box one' },
          { id: 'box2', name: 'Box two' },
        ],
      },
    },
    [`GET ${proxy}/v1/inbox/routing`]: { body: { bindings: [] } },
    [`GET ${proxy}/v1/channels/recent`]: { body: { channels: [] } },
    ...extra,
  };
}

function show(machine: Machine = box, onConfigure = vi.fn()) {
  render(<MachineConnectors machine={machine} onConfigure={onConfigure} />);
  return onConfigure;
}

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  scopedDataCache.clear();
  answers = baseAnswers([slack, notion, linear, github]);
  server = installServer(answers);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setWalletEnabled(true);
  setDeploymentMode('desktop');
  setCloudBase('');
});

describe('MachineConnectors', () => {
  it('sorts the apps into connected, held and available, naming the holders', async () => {
    answers['GET /v1/cloud/connections'] = {
      body: {
        connections: [
          {
            connection_id: 'c-slack',
            connector: 'slack',
            holders: [{ machine_id: 'box1' }, { machine_id: 'desktop' }, { machine_id: 'box2' }],
            default_machine_id: 'box2',
          },
          {
            connection_id: 'c-old',
            connector: 'notion',
            status: 'disconnected',
            holders: [{ machine_id: 'box2' }],
          },
        ],
      },
    };
    const onConfigure = show();
    expect(await screen.findByTestId('remote-holders-slack')).toHaveTextContent(
      'acme.slack.com · also on This computer, Box two · Box two answers by default',
    );
    const held = screen.getByTestId('remote-held-github');
    expect(held).toHaveTextContent('on This computer');
    expect(within(held).getByTestId('remote-enable-github')).toHaveTextContent('Enable');
    expect(screen.getByTestId('remote-available-notion')).toBeInTheDocument();
    expect(screen.getByTestId('remote-available-linear')).toHaveTextContent('Issues');
    expect(screen.getByText('Held on another machine')).toBeInTheDocument();
    expect(screen.getByTestId('remote-disconnect-slack')).toHaveTextContent('Disconnect here');

    fireEvent.click(screen.getByText('2 tools'));
    fireEvent.click(screen.getByRole('checkbox', { name: /Read/ }));
    await waitFor(() =>
      expect(server.sent(`PATCH ${proxy}/v1/connectors/slack/tools`)).toHaveLength(1),
    );
    expect(server.sent(`PATCH ${proxy}/v1/connectors/slack/tools`)[0].body).toEqual({
      enabled: { read: true },
    });
    fireEvent.click(screen.getByTestId('remote-configure-slack'));
    expect(onConfigure).toHaveBeenCalledWith('slack');
  });

  it('shows the machine as unreachable, and the cached list with its note on return', async () => {
    answers[`GET ${proxy}/v1/connectors`] = { status: 502, body: {} };
    show();
    expect(await screen.findByTestId('scoped-unreachable')).toHaveTextContent('⌂ Box one didn');
    cleanup();

    answers[`GET ${proxy}/v1/connectors`] = { body: { connectors: [slack] } };
    show();
    expect(screen.getByTestId('scoped-loading')).toHaveTextContent(
      'Loading connectors on ⌂ Box one…',
    );
    await screen.findByTestId('remote-connector-slack');
    cleanup();

    let release: () => void = () => undefined;
    answers[`GET ${proxy}/v1/connectors`] = () =>
      new Promise((resolve) => {
        release = () => resolve({ body: { connectors: [slack] } });
      }) as never;
    show();
    expect(screen.getByTestId('remote-connector-slack')).toBeInTheDocument();
    expect(screen.getByTestId('scoped-cached')).toHaveTextContent(/Showing the view from .*\d\d/);
    await act(async () => release());
    await waitFor(() => expect(screen.queryByTestId('scoped-cached')).toBeNull());
  });

  it('copies a connection held on this computer: delegation first, then the profiles', async () => {
    answers['GET /v1/connectors/github/handoff-info'] = {
      body: { ok: true, portable: true, profiles: ['github:me'], needs_delegation: true },
    };
    answers['POST /v1/connectors/github/delegate'] = { body: { ok: true } };
    answers[`POST ${manage}/secrets`] = { body: { ok: true } };
    show();
    fireEvent.click(await screen.findByTestId('remote-move-github'));
    await waitFor(() =>
      expect(server.sent('POST /v1/connectors/github/forget-local')).toHaveLength(1),
    );
    expect(server.sent('POST /v1/connectors/github/delegate')[0].body).toEqual({
      seal_pubkey: sealPubkey,
      machine_id: 'box1',
    });
    expect(server.sent(`POST ${manage}/secrets`)[0].body).toEqual({ profiles: ['github:me'] });
  });

  it.each([
    ['refresh_binding', 'GitHub renews its sign-in through Tavrel Dazaze Cloud'],
    [undefined, "GitHub can't be copied to a machine."],
  ])('stops a copy whose hand-off info refuses it (reason %s)', async (reason, message) => {
    answers['GET /v1/connectors/github/handoff-info'] = {
      body: { ok: true, portable: false, profiles: [], reason },
    };
    show();
    fireEvent.click(await screen.findByTestId('remote-enable-github'));
    expect(await screen.findByText(new RegExp(message.replace(/[.?]/g, '.')))).toBeInTheDocument();
    expect(server.sent('POST /v1/connectors/github/delegate')).toHaveLength(0);
    expect(server.sent(`POST ${manage}/secrets`)).toHaveLength(0);
    expect(screen.getByTestId('remote-enable-github')).not.toBeDisabled();
  });

  it('moves a connection from another machine even when that machine cannot forget it', async () => {
    answers['GET /v1/connectors'] = { body: { connectors: [] } };
    answers['GET /v1/cloud/connections'] = {
      body: {
        connections: [
          {
            connection_id: 'c-gh',
            connector: 'github',
            holders: [{ machine_id: 'box2' }],
            copyable: true,
            provider_account: 'octo',
          },
        ],
      },
    };
    answers['POST /v1/cloud/connections/c-gh/delegate'] = {
      body: { ok: true, user_id: 'u1', machine_credential: 'mc' },
    };
    answers['POST /v1/cloud/machines/box2/p/v1/connectors/github/handoff-sealed'] = {
      body: { ok: true, sealed_b64: 'ZW52ZWxvcGU=', profiles: ['github:octo'] },
    };
    answers['POST /v1/cloud/machines/box2/p/v1/connectors/github/forget-local'] = {
      status: 500,
      body: {},
    };
    show();
    expect(await screen.findByTestId('remote-held-github')).toHaveTextContent('octo · on Box two');
    fireEvent.click(screen.getByTestId('remote-move-github'));
    await waitFor(() =>
      expect(server.sent('DELETE /v1/cloud/connections/c-gh/holders/box2')).toHaveLength(1),
    );
    expect(server.sent('POST /v1/cloud/connections/c-gh/delegate')[0].body).toEqual({
      seal_pubkey: sealPubkey,
      machine_id: 'box1',
    });
    expect(
      server.sent('POST /v1/cloud/machines/box2/p/v1/connectors/github/handoff-sealed')[0].body,
    ).toEqual({
      seal_pubkey: sealPubkey,
      grant: { user_id: 'u1', machine_credential: 'mc' },
    });
    expect(server.sent(`POST ${manage}/secrets`)[0].body).toEqual({
      sealed_b64: 'ZW52ZWxvcGU=',
      profiles: ['github:octo'],
      hashes: {},
    });
  });

  it('offers the connect controls in a held row that cannot be copied', async () => {
    answers['GET /v1/connectors'] = { body: { connectors: [] } };
    answers['GET /v1/cloud/connections'] = {
      body: {
        connections: [
          {
            connection_id: 'c-l',
            connector: 'linear',
            holders: [{ machine_id: 'box2' }],
            copyable: false,
          },
        ],
      },
    };
    show();
    const held = await screen.findByTestId('remote-held-linear');
    expect(held).toHaveTextContent('on Box two · signs in separately on each machine');
    expect(within(held).queryByTestId('remote-enable-linear')).toBeNull();
    expect(within(held).getByTestId('remote-connect-linear')).toBeInTheDocument();
  });

  it('seals only the typed fields to the machine and closes the form on success', async () => {
    answers[`POST ${manage}/connectors/linear/connect-sealed`] = { body: { ok: true } };
    show();
    fireEvent.click(await screen.findByTestId('remote-connect-linear'));
    expect(screen.getByText('Create a key')).toBeInTheDocument();
    expect(screen.getByText('(optional)', { exact: false })).toBeInTheDocument();
    const key = screen.getByPlaceholderText('lin_…') as HTMLInputElement;
    expect(key.type).toBe('password');
    fireEvent.change(key, { target: { value: 'lin_secret' } });
    fireEvent.click(screen.getByTestId('remote-connect-submit-linear'));
    await waitFor(() => expect(screen.queryByTestId('remote-connect-submit-linear')).toBeNull());
    const sent = server.sent(`POST ${manage}/connectors/linear/connect-sealed`)[0].body as {
      sealed_b64: string;
    };
    expect(openEnvelope(sent.sealed_b64)).toEqual({ fields: { api_key: 'lin_secret' } });
    expect(JSON.stringify(server.requests.map((r) => r.body))).not.toContain('lin_secret');
  });

  it.each([
    [
      'the last copy of a managed app revokes its cloud connection',
      [{ machine_id: 'box1' }],
      'Disconnect Slack on Box one? Its credentials there are removed.',
      'POST /v1/cloud/connections/slack/revoke',
    ],
    [
      'one of several copies only leaves the holders',
      [{ machine_id: 'box1' }, { machine_id: 'box2' }],
      'Disconnect Slack here on Box one? Other machines keep their copy.',
      'DELETE /v1/cloud/connections/c-slack/holders/box1',
    ],
  ])('disconnecting %s', async (_name, holders, question, cloudRoute) => {
    answers[`GET ${proxy}/v1/connectors`] = { body: { connectors: [{ ...slack, managed: true }] } };
    answers['GET /v1/cloud/connections'] = {
      body: { connections: [{ connection_id: 'c-slack', connector: 'slack', holders }] },
    };
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    show();
    await screen.findByTestId('remote-holders-slack');
    await waitFor(() =>
      expect(screen.getByTestId('remote-holders-slack').textContent).toMatch(/answers/),
    );
    fireEvent.click(screen.getByTestId('remote-disconnect-slack'));
    await waitFor(() => expect(server.sent(cloudRoute)).toHaveLength(1));
    expect(confirm).toHaveBeenCalledWith(question);
    expect(server.sent(`POST ${proxy}/v1/connectors/slack/disconnect`)).toHaveLength(1);
    const other = cloudRoute.startsWith('POST')
      ? 'DELETE /v1/cloud/connections/c-slack/holders/box1'
      : 'POST /v1/cloud/connections/slack/revoke';
    expect(server.sent(other)).toHaveLength(0);
  });

  it('disconnecting here on a computer of the local network leaves every other copy', async () => {
    const lab: Machine = { id: 'lab', name: 'Lab box', seal_pubkey: sealPubkey };
    const labProxy = '/v1/machines/lab/p';
    answers[`GET ${labProxy}/v1/connectors`] = {
      body: { connectors: [{ ...slack, managed: true }] },
    };
    answers['GET /v1/cloud/connections'] = {
      body: {
        connections: [
          { connection_id: 'c-slack', connector: 'slack', holders: [{ machine_id: 'box1' }] },
        ],
      },
    };
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    show(lab);
    await waitFor(() =>
      expect(screen.getByTestId('remote-disconnect-slack')).toHaveTextContent('Disconnect here'),
    );
    fireEvent.click(screen.getByTestId('remote-disconnect-slack'));
    await waitFor(() =>
      expect(server.sent(`POST ${labProxy}/v1/connectors/slack/disconnect`)).toHaveLength(1),
    );
    expect(confirm).toHaveBeenCalledWith(
      'Disconnect Slack here on Lab box? Other machines keep their copy.',
    );
    await new Promise((r) => setTimeout(r, 50));
    expect(server.sent('POST /v1/cloud/connections/slack/revoke')).toHaveLength(0);
    expect(server.requests.some((r) => r.method === 'DELETE')).toBe(false);
  });

  it('leaves the cloud holders alone when the machine refuses the disconnect', async () => {
    answers['GET /v1/cloud/connections'] = {
      body: {
        connections: [
          {
            connection_id: 'c-slack',
            connector: 'slack',
            holders: [{ machine_id: 'box1' }, { machine_id: 'box2' }],
          },
        ],
      },
    };
    answers[`POST ${proxy}/v1/connectors/slack/disconnect`] = {
      status: 503,
      body: { detail: 'Box one is offline.' },
    };
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    show();
    await waitFor(() =>
      expect(screen.getByTestId('remote-disconnect-slack')).toHaveTextContent('Disconnect here'),
    );
    fireEvent.click(screen.getByTestId('remote-disconnect-slack'));
    expect(await screen.findByText('Box one is offline.')).toBeInTheDocument();
    expect(server.sent('DELETE /v1/cloud/connections/c-slack/holders/box1')).toHaveLength(0);
  });

  it('starts the browser sign-in on the local server and waits, giving up after 45 reloads', async () => {
    answers['POST /v1/connectors/notion/connect-managed'] = { body: { ok: true } };
    show();
    const button = await screen.findByTestId('remote-connect-browser-notion');
    vi.useFakeTimers();
    await act(async () => fireEvent.click(button));
    expect(server.sent('POST /v1/connectors/notion/connect-managed')[0].body).toEqual({
      machine_id: 'cloud:box1',
      machine_name: 'Box one',
    });
    expect(screen.getByTestId('remote-connect-browser-notion')).toHaveTextContent(
      'Waiting for browser…',
    );
    expect(screen.getByText(/the connection will land on ⌂ Box one/)).toBeInTheDocument();
    const loads = () => server.sent(`GET ${proxy}/v1/connectors`).length;
    const before = loads();
    for (let i = 0; i < waitingReloads + 3; i++)
      await act(async () => vi.advanceTimersByTime(4000));
    expect(loads() - before).toBe(waitingReloads);
    expect(screen.getByTestId('remote-connect-browser-notion')).toHaveTextContent(
      'Connect in browser',
    );
  });

  it('waits for one reload at a time: a slow machine holds the next one back', async () => {
    answers['POST /v1/connectors/notion/connect-managed'] = { body: { ok: true } };
    show();
    const button = await screen.findByTestId('remote-connect-browser-notion');
    vi.useFakeTimers();
    await act(async () => fireEvent.click(button));
    const route = `GET ${proxy}/v1/connectors`;
    const before = answers[route];
    let answer: () => void = () => {};
    answers[route] = () =>
      new Promise((resolve) => {
        answer = () => resolve(typeof before === 'function' ? before({} as never) : before);
      });
    const loads = () => server.sent(route).length;
    const start = loads();
    for (let i = 0; i < 10; i++) await act(async () => vi.advanceTimersByTime(4000));
    expect(loads() - start).toBe(1);
    answers[route] = before;
    await act(async () => answer());
    await act(async () => vi.advanceTimersByTime(4000));
    expect(loads() - start).toBe(2);
  });

  describe('in the hosted popup flow', () => {
    const cloud = 'https://cloud.example.test';
    let popup: { close: ReturnType<typeof vi.fn>; location: { href: string } };
    beforeEach(() => {
      setDeploymentMode('cloud');
      setCloudBase(cloud);
      setWalletEnabled(false);
      popup = { close: vi.fn(), location: { href: '' } };
      answers['POST /v1/oauth/notion/start'] = {
        body: { authorize_url: `${cloud}/authorize?x=1` },
      };
      answers[`POST ${manage}/connectors/notion/managed-grant-sealed`] = { body: { ok: true } };
      answers['GET /v1/machines'] = { body: { machines: [box] } };
    });

    it('ignores grants from another origin, another window or for another app, and seals the right one', async () => {
      const open = vi.spyOn(window, 'open').mockReturnValue(popup as unknown as Window);
      show();
      fireEvent.click(await screen.findByTestId('remote-connect-browser-notion'));
      await waitFor(() => expect(popup.location.href).toBe(`${cloud}/authorize?x=1`));
      expect(open).toHaveBeenCalledWith('', 'quillmarsh-connect', 'popup,width=640,height=760');
      const grant = {
        type: 'quillmarsh-managed-grant',
        connector: 'notion',
        machine_credential: 'mc',
        broker_user_id: 'b1',
        machine_id: 'box1',
        workspace: 'w1',
      };
      const post = (data: unknown, origin: string, source: unknown = popup) =>
        act(async () => {
          const event = new MessageEvent('message', { data, origin });
          Object.defineProperty(event, 'source', { value: source });
          window.dispatchEvent(event);
        });
      await post(grant, 'https://elsewhere.example.test');
      await post({ ...grant, connector: 'slack' }, cloud);
      // The cloud's origin in another window (a tab, a frame) is not the sign-in.
      await post(grant, cloud, { other: 'window' });
      await post(grant, cloud, null);
      expect(server.sent(`POST ${manage}/connectors/notion/managed-grant-sealed`)).toHaveLength(0);
      await post(grant, cloud);
      await waitFor(() =>
        expect(server.sent(`POST ${manage}/connectors/notion/managed-grant-sealed`)).toHaveLength(
          1,
        ),
      );
      const sent = server.sent(`POST ${manage}/connectors/notion/managed-grant-sealed`)[0].body as {
        sealed_b64: string;
      };
      expect(openEnvelope(sent.sealed_b64)).toEqual({
        form: { connector: 'notion', workspace: 'w1' },
        machine_credential: 'mc',
        broker_user_id: 'b1',
      });
      expect(screen.getByTestId('remote-connect-browser-notion')).toHaveTextContent(
        'Connect in browser',
      );
    });

    it('says the popup was blocked after the sign-in started, without starting again', async () => {
      vi.spyOn(window, 'open').mockReturnValue(null);
      show();
      fireEvent.click(await screen.findByTestId('remote-connect-browser-notion'));
      expect(await screen.findByText(/blocked the sign-in window/)).toBeInTheDocument();
      expect(server.sent('POST /v1/oauth/notion/start')).toHaveLength(1);
    });
  });
});

describe('ApprovalChannelSelect', () => {
  it('shows the Slack binding and posts the chosen channel or in-app', async () => {
    answers['GET /v1/inbox/routing'] = {
      body: { bindings: [{ name: 'slack', channel: 'slack', target: 'C9' }] },
    };
    answers['GET /v1/channels/recent'] = {
      body: {
        channels: [
          { channel: 'slack:C1', name: 'ops' },
          { channel: 'slack:C2' },
          { channel: 'telegram:5' },
        ],
      },
    };
    const onRow = vi.fn();
    render(
      <div onClick={onRow}>
        <ApprovalChannelSelect />
      </div>,
    );
    const select = screen.getByTestId('remote-approvals-slack') as HTMLSelectElement;
    await waitFor(() => expect(select.value).toBe('slack:C9'));
    expect([...select.options].map((o) => o.textContent)).toEqual([
      'in-app',
      '#ops',
      'slack:C2',
      'slack:C9',
    ]);
    fireEvent.change(select, { target: { value: 'slack:C1' } });
    fireEvent.click(select);
    await waitFor(() => expect(server.sent('POST /v1/inbox/routing/binding')).toHaveLength(1));
    fireEvent.change(select, { target: { value: '' } });
    await waitFor(() => expect(server.sent('POST /v1/inbox/routing/binding')).toHaveLength(2));
    expect(server.sent('POST /v1/inbox/routing/binding').map((r) => r.body)).toEqual([
      { name: 'slack', channel: 'slack', target: 'C1' },
      { name: 'slack', channel: null, target: '' },
    ]);
    expect(onRow).not.toHaveBeenCalled();
  });
});
