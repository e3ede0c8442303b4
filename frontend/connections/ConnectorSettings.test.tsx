// The connected apps page against a fetch double of the local server: the
// catalogue, the pages it opens, the generic page of a connected app with
// its messaging panels, and the accounts page.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { ConnectorSettings, opensOverview } from './ConnectorSettings';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';
import type { Connector } from './model';

let answers: Answers;
let server: ReturnType<typeof installServer>;
let connectors: Connector[];

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  connectors = [];
  answers = {
    'GET /v1/connectors': () => ({ body: { connectors } }),
    'GET /v1/mcp': { body: { servers: [] } },
    'GET /v1/cloud/status': { body: { signed_in: false } },
    'GET /v1/connectors/slack/status': { body: { signed_in: true, relay: { state: 'live' } } },
    'GET /v1/subscriptions': { body: { subscriptions: [] } },
  };
  server = installServer(answers);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const available = (name: string, extra: Partial<Connector> = {}): Connector => ({
  name,
  title: `${name[0].toUpperCase()}${name.slice(1)} app`,
  available: true,
  connected: false,
  ...extra,
});

describe('catalogue', () => {
  it('lists connected and available apps, and Connect opens the dialog without leaving the list', async () => {
    connectors = [
      { name: 'gmail', title: 'Gmail', connected: true, account: 'me@example.org' },
      available('notion', { blurb: 'Pages and databases' }),
      { name: 'ghost', title: 'Ghost', connected: false, available: false },
    ];
    render(<ConnectorSettings initialDetail={null} />);
    expect(await screen.findByText('Connected · 1')).toBeTruthy();
    expect(screen.getByText('me@example.org')).toBeTruthy();
    expect(screen.getByText('● Ready')).toBeTruthy();
    expect(screen.getByText('Available · 1')).toBeTruthy();
    expect(screen.queryByText('Ghost')).toBeNull();
    const row = screen.getByText('Notion app').closest('.conn-row') as HTMLElement;
    // The row is a container: its open button and its Connect button sit side by side.
    expect(row.getAttribute('role')).toBeNull();
    expect(within(row).getByRole('button', { name: 'Notion app' })).toBeTruthy();
    fireEvent.click(within(row).getByRole('button', { name: 'Connect' }));
    expect(screen.getByRole('dialog', { name: 'Connect Notion app' })).toBeTruthy();
    expect(screen.getByText('Available · 1')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Close'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows eight apps, then the rest on "show all"; a search shows all matches or Nothing matches', async () => {
    connectors = Array.from({ length: 9 }, (_, i) => available(`app${i}`));
    render(<ConnectorSettings />);
    expect(await screen.findByText('1 more ·')).toBeTruthy();
    expect(screen.queryByText('App8 app')).toBeNull();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'app' } });
    expect(screen.getByText('App8 app')).toBeTruthy();
    expect(screen.queryByText('1 more ·')).toBeNull();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'app3' } });
    expect(screen.getByText('Available · 1')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'zzz' } });
    expect(screen.getByText('Nothing matches.')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'show all' }));
    expect(screen.getByText('App8 app')).toBeTruthy();
  });

  it('a failed load shows the error with Try again, and the next good answer clears it', async () => {
    answers['GET /v1/connectors'] = { status: 503, body: { detail: 'down' } };
    render(<ConnectorSettings />);
    expect(await screen.findByText('Could not refresh your apps. Try again.')).toBeTruthy();
    expect(screen.queryByText('Connected apps are temporarily unavailable.')).toBeNull();
    connectors = [available('notion')];
    answers['GET /v1/connectors'] = () => ({ body: { connectors } });
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Notion app')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('Slack and GitHub go to the overview only when the page offers one', () => {
    const onConfigure = vi.fn();
    expect(opensOverview('slack', onConfigure)).toBe(true);
    expect(opensOverview('github', onConfigure)).toBe(true);
    expect(opensOverview('gmail', onConfigure)).toBe(false);
    expect(opensOverview('slack', undefined)).toBe(false);
  });

  it('Slack goes to the overview when onConfigure is given, else opens its own page here', async () => {
    connectors = [{ name: 'slack', title: 'Slack', connected: true }];
    const onConfigure = vi.fn();
    const { unmount } = render(<ConnectorSettings onConfigure={onConfigure} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Slack' }));
    expect(onConfigure).toHaveBeenCalledWith('slack');
    unmount();
    render(<ConnectorSettings />);
    fireEvent.click(await screen.findByRole('button', { name: 'Slack' }));
    expect(screen.getByRole('button', { name: '‹ Connectors' })).toBeTruthy();
    expect(screen.getByText('Connected · Socket Mode (manual tokens)')).toBeTruthy();
  });

  it('the Slack row carries where this computer sends approvals; choosing there keeps the list', async () => {
    connectors = [{ name: 'slack', title: 'Slack', connected: true }];
    answers['GET /v1/channels/recent'] = {
      body: { channels: [{ channel: 'slack:C1', name: 'ops' }] },
    };
    const onConfigure = vi.fn();
    render(<ConnectorSettings onConfigure={onConfigure} />);
    const select = (await screen.findByTestId('remote-approvals-slack')) as HTMLSelectElement;
    await screen.findByRole('option', { name: '#ops' });
    fireEvent.keyDown(select, { key: 'Enter' });
    fireEvent.change(select, { target: { value: 'slack:C1' } });
    fireEvent.click(select);
    await waitFor(() => expect(server.sent('POST /v1/inbox/routing/binding')).toHaveLength(1));
    expect(server.sent('POST /v1/inbox/routing/binding')[0].body).toEqual({
      name: 'slack',
      channel: 'slack',
      target: 'C1',
    });
    expect(onConfigure).not.toHaveBeenCalled();
  });

  it('reads faster while an MCP server is authorizing (every second beside its group, 2 s on a page), never two reads at once', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    answers['GET /v1/mcp'] = { body: { servers: [{ name: 'files', status: 'authorizing' }] } };
    render(<ConnectorSettings />);
    expect(await screen.findByText('files')).toBeTruthy();
    const before = server.sent('GET /v1/connectors').length;
    await act(() => vi.advanceTimersByTimeAsync(4100));
    // The catalogue shows the custom group: one read a second.
    expect(server.sent('GET /v1/connectors').length - before).toBe(4);
    // A slow server holds the next read back until it answered.
    let answer: () => void = () => {};
    answers['GET /v1/connectors'] = () =>
      new Promise((resolve) => {
        answer = () => resolve({ body: { connectors } });
      });
    const held = server.sent('GET /v1/connectors').length;
    await act(() => vi.advanceTimersByTimeAsync(9000));
    expect(server.sent('GET /v1/connectors').length - held).toBe(1);
    answers['GET /v1/connectors'] = () => ({ body: { connectors } });
    await act(async () => answer());
    answers['GET /v1/mcp'] = { body: { servers: [{ name: 'files', status: 'ready' }] } };
    // The next read sees that nothing authorizes any more; from then on the
    // page reads every 5 s.
    await act(() => vi.advanceTimersByTimeAsync(1000));
    const settled = server.sent('GET /v1/connectors').length;
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(server.sent('GET /v1/connectors').length - settled).toBe(1);
    fireEvent.click(screen.getByText('files'));
    expect(screen.getByRole('heading', { name: 'files' })).toBeTruthy();
  });

  it('reads every 2 s while a server authorizes and its own page is open', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    answers['GET /v1/mcp'] = { body: { servers: [{ name: 'files', status: 'authorizing' }] } };
    render(<ConnectorSettings initialDetail="mcp:files" />);
    expect(await screen.findByRole('heading', { name: 'files' })).toBeTruthy();
    const before = server.sent('GET /v1/connectors').length;
    await act(() => vi.advanceTimersByTimeAsync(4100));
    expect(server.sent('GET /v1/connectors').length - before).toBe(2);
  });

  it('an initial detail the list does not hold yet turns into its page on the next poll', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<ConnectorSettings initialDetail="attio" />);
    expect(await screen.findByText('Loading apps…')).toBeTruthy();
    connectors = [available('attio', { about: 'The CRM paragraph.' })];
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(await screen.findByText('The CRM paragraph.')).toBeTruthy();
  });
});

describe('generic page of a connected app', () => {
  const bot = (name: string, extra: Partial<Connector> = {}): Connector => ({
    name,
    title: name === 'telegram' ? 'Telegram' : 'Chatbot',
    connected: true,
    two_way: true,
    channels: true,
    tools: [
      { name: 'send', label: 'Send a message', kind: 'write', enabled: true, description: 'Posts' },
    ],
    allowed_users: ['u1', 'u2'],
    allowed_user_names: { u1: 'Mary Ann Lee' },
    approval_owner_ids: ['u1'],
    recent: [
      { user_id: 'u9', user_name: 'robin', chat_type: 'private', authorized: false },
      { user_id: 'u1', user_name: 'Mary', authorized: true },
    ],
    unauthorized: [
      { id: 'm1', user_id: 'u9', user_name: 'robin', chat_name: 'Team', ts: 0, text: 'hello?' },
    ],
    ...extra,
  });

  it('sends the tool switch, allow, disallow and parked-message answers, then refreshes', async () => {
    connectors = [bot('chatbot')];
    render(<ConnectorSettings initialDetail="chatbot" />);
    const box = await screen.findByRole('checkbox');
    expect(screen.getByText('Tools exposed to Tavrel Dazaze')).toBeTruthy();
    expect(screen.getByText('send · write · asks approval')).toBeTruthy();
    const before = server.sent('GET /v1/connectors').length;
    fireEvent.click(box);
    await waitFor(() =>
      expect(server.sent('PATCH /v1/connectors/chatbot/tools')[0]?.body).toEqual({
        enabled: { send: false },
      }),
    );
    await waitFor(() => expect(server.sent('GET /v1/connectors').length).toBeGreaterThan(before));
    expect(screen.queryByText('Allowed to approve')).toBeNull();
    expect(screen.getByText('ML')).toBeTruthy();
    expect(screen.getByTitle('ID: u2')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Remove u2' }));
    fireEvent.click(screen.getByRole('button', { name: 'Allow' }));
    fireEvent.click(screen.getByTitle('Discard this message without allowing the sender'));
    await waitFor(() => {
      expect(server.sent('POST /v1/connectors/chatbot/disallow')[0]?.body).toEqual({
        user_id: 'u2',
      });
      expect(server.sent('POST /v1/connectors/chatbot/allow')[0]?.body).toEqual({
        user_id: 'u9',
        name: 'robin',
      });
      expect(server.sent('POST /v1/connectors/chatbot/unauthorized/m1')[0]?.body).toEqual({
        action: 'dismiss',
      });
    });
    expect(screen.getByText("Messages from senders you haven't allowed · 1")).toBeTruthy();
  });

  it('Telegram gets the approval owners panel with its errors', async () => {
    connectors = [bot('telegram')];
    answers['POST /v1/connectors/telegram/approval-owners/add'] = {
      body: { ok: false, error: 'not allowed here' },
    };
    answers['POST /v1/connectors/telegram/approval-owners/remove'] = { body: { ok: false } };
    render(<ConnectorSettings initialDetail="telegram" />);
    expect(await screen.findByText('Allowed to approve')).toBeTruthy();
    const add = screen.getByRole('button', { name: 'Add' }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'u2' } });
    fireEvent.click(add);
    await waitFor(() =>
      expect(server.sent('POST /v1/connectors/telegram/approval-owners/add')[0]?.body).toEqual({
        user_id: 'u2',
      }),
    );
    expect(await screen.findByText('not allowed here')).toBeTruthy();
    const owners = screen.getByText('Allowed to approve').parentElement as HTMLElement;
    fireEvent.click(within(owners).getByRole('button', { name: 'Remove Mary Ann Lee' }));
    expect(await screen.findByText('could not update approval owners')).toBeTruthy();
  });

  it('lists the sessions listening to its channels and unsubscribes one', async () => {
    connectors = [bot('discord', { title: 'Discord', two_way: true })];
    answers['GET /v1/subscriptions'] = {
      body: {
        subscriptions: [
          {
            session_id: 's1',
            session_title: 'Standup',
            agent: 'trelvin',
            channel: 'discord:C01',
            channel_name: 'general',
          },
          { session_id: 's2', channel: 'telegram:7' },
        ],
      },
    };
    render(<ConnectorSettings initialDetail="discord" />);
    expect(await screen.findByText('Sessions listening to Discord channels · 1')).toBeTruthy();
    expect(screen.getByText('← #general')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Unsubscribe' }));
    await waitFor(() =>
      expect(server.sent('POST /v1/subscriptions/remove')[0]?.body).toEqual({
        session_id: 's1',
        channel: 'discord:C01',
      }),
    );
    await waitFor(() => expect(server.sent('GET /v1/subscriptions').length).toBe(2));
  });

  it('Disconnect goes back to the list; a built-in app has no Disconnect', async () => {
    connectors = [
      { name: 'chatbot', title: 'Chatbot', connected: true },
      { name: 'web', title: 'Web', connected: true, auth: 'none' },
    ];
    answers['POST /v1/connectors/chatbot/disconnect'] = () => {
      connectors = connectors.slice(1);
      return { body: { ok: true } };
    };
    render(<ConnectorSettings initialDetail="chatbot" />);
    expect(await screen.findByText('No tools for this connector yet.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    expect(await screen.findByText('Connected · 1')).toBeTruthy();
    fireEvent.click(screen.getByText('Web'));
    expect(await screen.findByText('Built in')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Disconnect' })).toBeNull();
  });
});

describe('accounts page', () => {
  const notion = (extra: Partial<Connector> = {}): Connector => ({
    name: 'notion',
    title: 'Notion',
    connected: true,
    managed: true,
    fields: [{ key: 'token', label: 'Integration token', secret: true, required: true }],
    accounts: [
      { account_id: 'w1', name: 'Work', default: true },
      { account_id: 'home', name: 'home' },
    ],
    tools: [{ name: 'search', label: 'Search', kind: 'read', enabled: true }],
    ...extra,
  });

  it('offers the key deploy chips of the default account with their caption, unless it is cloud-managed', async () => {
    answers['GET /v1/machines'] = {
      body: { machines: [{ id: 'm1', name: 'studio', connected: true }] },
    };
    answers['GET /v1/machines/m1/secrets'] = {
      body: { secrets: [{ profile: 'notion:account:w1', stale: false }] },
    };
    connectors = [notion()];
    const { unmount } = render(<ConnectorSettings initialDetail="notion" />);
    expect(await screen.findByTestId('wallet-chip-studio')).toHaveTextContent('⌂ studio ✓');
    expect(
      screen.getByText(
        "Deploys this account (as the machine's default), sealed to its pinned key — the machine keeps working with this app closed.",
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByTestId('wallet-chip-studio'));
    await waitFor(() => expect(server.sent('DELETE /v1/machines/m1/secrets')).toHaveLength(1));
    expect(server.sent('DELETE /v1/machines/m1/secrets')[0].body).toEqual({
      profiles: ['notion:account:w1', 'notion:default'],
    });
    unmount();
    connectors = [
      notion({
        accounts: [{ account_id: 'w1', name: 'Work', default: true, managed: true }],
      }),
    ];
    render(<ConnectorSettings initialDetail="notion" />);
    await screen.findByText('1 account');
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(screen.queryByTestId('wallet-chips')).toBeNull();
  });

  it('lists accounts with their actions and opens the manual form without a cloud sign-in', async () => {
    connectors = [notion()];
    render(<ConnectorSettings initialDetail="notion" />);
    expect(await screen.findByText('2 accounts')).toBeTruthy();
    expect(screen.getByText('w1')).toBeTruthy();
    expect(screen.getAllByText('home')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Make default' }));
    fireEvent.click(
      within(document.querySelector('[data-account="w1"]') as HTMLElement).getByRole('button', {
        name: /Disconnects this account/,
      }),
    );
    await waitFor(() => {
      expect(server.sent('POST /v1/connectors/notion/accounts/home/default')).toHaveLength(1);
      expect(server.sent('POST /v1/connectors/notion/accounts/w1/disconnect')).toHaveLength(1);
    });
    const add = screen.getByRole('button', { name: '+ Add account' });
    expect(add.getAttribute('title')).toBe(
      'Sign in to Tavrel Dazaze Cloud for one-click — or add a token below',
    );
    fireEvent.click(add);
    expect(screen.getByText('Add manually')).toBeTruthy();
    expect(screen.getByText('Sign in to Tavrel Dazaze Cloud')).toBeTruthy();
    expect(server.sent('POST /v1/connectors/notion/connect-managed')).toHaveLength(0);
    expect(screen.getByText('› Tools')).toBeTruthy();
    expect(screen.getByText('1 of 1 enabled')).toBeTruthy();
  });

  it('signed in, Add account starts the one-click connect and waits 2.5 s', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    connectors = [notion()];
    answers['GET /v1/cloud/status'] = { body: { signed_in: true } };
    render(<ConnectorSettings initialDetail="notion" />);
    await screen.findByText('2 accounts');
    await waitFor(() => expect(server.sent('GET /v1/cloud/status').length).toBeGreaterThan(0));
    await act(() => vi.advanceTimersByTimeAsync(10));
    fireEvent.click(screen.getByRole('button', { name: '+ Add account' }));
    expect(await screen.findByRole('button', { name: 'Check your browser…' })).toBeTruthy();
    expect(server.sent('POST /v1/connectors/notion/connect-managed')[0]?.body).toEqual({});
    await act(() => vi.advanceTimersByTimeAsync(2600));
    expect(screen.getByRole('button', { name: '+ Add account' })).toBeTruthy();
  });

  it('a tool toggle sends the opposite of what the record showed, once, and flashes Saved', async () => {
    connectors = [notion()];
    render(<ConnectorSettings initialDetail="notion" />);
    const box = await screen.findByRole('checkbox');
    fireEvent.click(box);
    // A double click: the switch is busy until the answer, so the second
    // click sends nothing.
    expect(box).toBeDisabled();
    fireEvent.click(box);
    expect(await screen.findByText('Saved')).toBeTruthy();
    expect(server.sent('PATCH /v1/connectors/notion/tools').map((r) => r.body)).toEqual([
      { enabled: { search: false } },
    ]);
    expect(box).toBeEnabled();
  });
});

describe('tool kinds', () => {
  const kinds = [
    { name: 'search', label: 'Search', kind: 'read', enabled: true },
    { name: 'purge', label: 'Purge', kind: 'admin', enabled: true },
    { name: 'odd', label: 'Odd', enabled: true },
  ];
  const tags = (root: ParentNode) =>
    Array.from(root.querySelectorAll('.conn-tag')).map((tag) => [
      tag.textContent,
      tag.getAttribute('title'),
    ]);
  const expected = [
    ['read', 'A pure read — runs without an approval card.'],
    ['asks first', 'Shows an approval card before running.'],
    ['asks first', 'Shows an approval card before running.'],
  ];

  it('say the same before connecting, on a service page and on the generic page', async () => {
    connectors = [
      { name: 'lin', title: 'Lin', available: true, connected: false, tools: kinds },
      { name: 'notion', title: 'Notion', connected: true, accounts: [], tools: kinds },
      { name: 'misc', title: 'Misc', connected: true, tools: kinds },
    ];
    const { unmount } = render(<ConnectorSettings initialDetail="lin" />);
    fireEvent.click(await screen.findByRole('button', { name: /3 tools this connector adds/ }));
    expect(tags(document)).toEqual(expected);
    unmount();
    const accounts = render(<ConnectorSettings initialDetail="notion" />);
    await screen.findByText('› Tools');
    expect(tags(document)).toEqual(expected);
    accounts.unmount();
    render(<ConnectorSettings initialDetail="misc" />);
    expect(await screen.findByText('search · read · runs without an approval card')).toBeTruthy();
    expect(screen.getByText('purge · admin · asks approval')).toBeTruthy();
    expect(screen.getByText('odd · unknown · asks approval')).toBeTruthy();
  });
});

describe('refused writes', () => {
  const misc: Connector = {
    name: 'misc',
    title: 'Misc',
    connected: true,
    two_way: true,
    tools: [{ name: 'send', label: 'Send', kind: 'write', enabled: true }],
    unauthorized: [{ id: 'm1', user_id: 'u9', user_name: 'robin', text: 'hi' }],
  };
  const notion: Connector = {
    name: 'notion',
    title: 'Notion',
    connected: true,
    accounts: [
      { account_id: 'w1', name: 'Work', default: true, managed: true },
      { account_id: 'home', name: 'home' },
    ],
  };
  it.each<[string, Connector, string, string, () => HTMLElement]>([
    [
      'a disconnect',
      misc,
      'misc',
      'POST /v1/connectors/misc/disconnect',
      () => screen.getByRole('button', { name: 'Disconnect' }),
    ],
    [
      'a tool switch',
      misc,
      'misc',
      'PATCH /v1/connectors/misc/tools',
      () => screen.getByRole('checkbox'),
    ],
    [
      'an answer to a waiting message',
      misc,
      'misc',
      'POST /v1/connectors/misc/unauthorized/m1',
      () => screen.getByRole('button', { name: 'Dismiss' }),
    ],
    [
      'a new default account',
      notion,
      'notion',
      'POST /v1/connectors/notion/accounts/home/default',
      () => screen.getByRole('button', { name: 'Make default' }),
    ],
  ])(
    '%s shows the server\u2019s reason and stays on the page',
    async (_, record, detail, route, control) => {
      connectors = [record];
      answers[route] = { status: 409, body: { detail: 'the server keeps it as it was' } };
      render(<ConnectorSettings initialDetail={detail} />);
      await screen.findByRole('heading', { name: record.title });
      fireEvent.click(control());
      expect((await screen.findByRole('alert')).textContent).toBe('the server keeps it as it was');
      expect(server.sent(route)).toHaveLength(1);
      expect(screen.getByRole('heading', { name: record.title })).toBeTruthy();
    },
  );
});

describe('listening sessions', () => {
  it('keeps the last list and says so when the subscriptions cannot be read, then reads them on retry', async () => {
    connectors = [{ name: 'misc', title: 'Misc', connected: true, two_way: true, channels: true }];
    answers['GET /v1/subscriptions'] = { status: 503, text: 'busy' };
    render(<ConnectorSettings initialDetail="misc" />);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Could not read which sessions listen to channels');
    expect(screen.queryByText(/^None yet — open a session/)).toBeNull();
    answers['GET /v1/subscriptions'] = {
      body: { subscriptions: [{ session_id: 's1', session_title: 'Desk', channel: 'misc:7' }] },
    };
    fireEvent.click(within(alert).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Desk')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
