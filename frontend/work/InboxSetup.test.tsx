import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  installFetchDouble,
  testBase,
  useTestServerGlobals,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { ChannelPicker } from '../conversation';
import {
  ChannelSubscriptionsCard,
  DirectMessageRouteCard,
  InboxMirrorCard,
  InboxSetup,
  slackApprovers,
  splitChannelInput,
} from './InboxSetup';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
beforeEach(() => useTestServerGlobals());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

type Table = Record<string, unknown | ((r: RecordedRequest) => unknown)>;
function serve(table: Table) {
  return installFetchDouble((request) => {
    const path = request.url.slice(testBase.length).split('?')[0];
    const entry = table[`${request.method} ${path}`];
    return { body: typeof entry === 'function' ? entry(request) : (entry ?? {}) };
  });
}

const slack = (extra: Record<string, unknown> = {}) => ({
  connectors: [{ name: 'slack', connected: true, ...extra }],
});

describe('reminder target input', () => {
  it.each([
    ['C123', { connector: 'slack', target: 'C123' }],
    [' slack:T1/C9 ', { connector: 'slack', target: 'T1/C9' }],
    ['mail:ops', { connector: 'mail', target: 'ops' }],
    // The connector's name in any case is the same connector, checked as such.
    ['SLACK:C9', { connector: 'slack', target: 'C9' }],
    ['Slack:T1/C2', { connector: 'slack', target: 'T1/C2' }],
    // Nothing is saved shortened or half read.
    ['slack:T1/C2:junk', null],
    ['mail:ops:extra', null],
    ['slack:', null],
    [':C9', null],
    ['slack:T1/', null],
    ['slack:T1/C2/C3', null],
    ['slack:#general', null],
    ['C 9', null],
    ['sl ack:C9', null],
  ])('%s', (input, expected) => expect(splitChannelInput(input)).toEqual(expected));

  it('a workspace target checks that workspace, a plain one the connector', () => {
    const apps = [
      {
        name: 'slack',
        approval_owner_ids: [],
        workspaces: [{ team_id: 'T1', approval_owner_ids: ['U1'] }],
      },
    ];
    expect(slackApprovers(apps, 'T1/C9')).toEqual(['U1']);
    expect(slackApprovers(apps, 'C9')).toEqual([]);
  });
});

describe('reminder mirror', () => {
  it('saves an input without a colon as a Slack target', async () => {
    const server = serve({
      'GET /v1/connectors': slack({ approval_owner_ids: ['U1'] }),
      'POST /v1/inbox/routing/binding': { ok: true },
    });
    render(<InboxMirrorCard />);
    const field = screen.getByPlaceholderText('Find a Slack channel');
    fireEvent.change(field, { target: { value: 'C77' } });
    await vi.waitFor(() =>
      expect(screen.getByRole('button', { name: 'Save reminder' })).toBeEnabled(),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Save reminder' }));
    await vi.waitFor(() =>
      expect(server.requests.find((r) => r.method === 'POST')?.body).toEqual({
        name: 'default',
        channel: 'slack',
        target: 'C77',
      }),
    );
  });

  it('without approvers a Slack target cannot be saved, another connector can', async () => {
    serve({ 'GET /v1/connectors': slack() });
    render(<InboxMirrorCard />);
    await act(async () => undefined);
    const field = screen.getByPlaceholderText('Find a Slack channel');
    fireEvent.change(field, { target: { value: 'slack:C1' } });
    expect(screen.getByRole('button', { name: 'Save reminder' })).toBeDisabled();
    expect(screen.getByText(/Choose who can approve requests/)).toBeInTheDocument();
    fireEvent.change(field, { target: { value: 'mail:ops' } });
    expect(screen.getByRole('button', { name: 'Save reminder' })).toBeEnabled();
  });

  it('a poll asked before a save does not put back the old target', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    let target = 'C1';
    let hold = false;
    let release: (() => void) | null = null;
    installFetchDouble((request) => {
      const path = request.url.slice(testBase.length).split('?')[0];
      if (path === '/v1/connectors') return { body: slack({ approval_owner_ids: ['U1'] }) };
      if (path === '/v1/inbox/routing/binding') {
        target = (request.body as { target: string }).target;
        return { body: { ok: true } };
      }
      if (path !== '/v1/inbox/routing') return { body: {} };
      const answer = { body: { bindings: [{ name: 'default', channel: 'slack', target }] } };
      if (!hold) return answer;
      hold = false;
      // Asked while the reminder still went to C1.
      return new Promise((resolve) => {
        release = () => resolve(answer);
      });
    });
    render(<InboxMirrorCard />);
    expect(await screen.findByText('slack:C1')).toBeInTheDocument();
    hold = true;
    await act(async () => void vi.advanceTimersByTime(5000));
    await vi.waitFor(() => expect(release).not.toBeNull());
    fireEvent.change(screen.getByPlaceholderText('Find a Slack channel'), {
      target: { value: 'C2' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Save reminder' }));
    expect(await screen.findByText('slack:C2')).toBeInTheDocument();
    await act(async () => release?.());
    expect(screen.getByText('slack:C2')).toBeInTheDocument();
    expect(screen.queryByText('slack:C1')).toBeNull();
  });

  it('a refused save shows the server error, clearing sends a null channel', async () => {
    const server = serve({
      'GET /v1/connectors': slack({ approval_owner_ids: ['U1'] }),
      'GET /v1/inbox/routing': { bindings: [{ name: 'default', channel: 'slack', target: 'C1' }] },
      'POST /v1/inbox/routing/binding': (r: RecordedRequest) =>
        (r.body as { channel: unknown }).channel === null
          ? { ok: true }
          : { ok: false, error: 'Nope.' },
    });
    render(<InboxMirrorCard />);
    fireEvent.change(screen.getByPlaceholderText('Find a Slack channel'), {
      target: { value: 'C2' },
    });
    await vi.waitFor(() =>
      expect(screen.getByRole('button', { name: 'Save reminder' })).toBeEnabled(),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Save reminder' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Nope.');
    fireEvent.click(await screen.findByRole('button', { name: 'Use Tavrel only' }));
    await vi.waitFor(() =>
      expect(server.requests.filter((r) => r.method === 'POST').pop()?.body).toEqual({
        name: 'default',
        channel: null,
        target: '',
      }),
    );
  });
});

describe('direct-message route', () => {
  it.each<[string, { status: number; body?: unknown; text?: string } | 'dropped']>([
    ['refused with {detail}', { status: 403, body: { detail: 'No.' } }],
    ['answered with a body that is not JSON', { status: 500, text: 'Bad gateway' }],
    ['dropped', 'dropped'],
  ])('a poll whose reads are %s keeps the chosen session shown', async (_, failure) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let failing = false;
    installFetchDouble((request) => {
      const path = request.url.slice(testBase.length).split('?')[0];
      if (failing) {
        if (failure === 'dropped') throw new TypeError('Failed to fetch');
        return failure;
      }
      if (path === '/v1/sessions')
        return { body: { sessions: [{ session_id: 's1', title: 'Ops' }] } };
      if (path === '/v1/messaging/dm-route') return { body: { dm_session: 's1' } };
      return { body: {} };
    });
    render(<DirectMessageRouteCard />);
    const select = screen.getByRole('combobox', { name: 'Private messages' });
    await vi.waitFor(() => expect(select).toHaveValue('s1'));
    failing = true;
    await act(() => vi.advanceTimersByTimeAsync(5000));
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(select).toHaveValue('s1');
    expect(screen.getByRole('option', { name: 'Ops' })).toBeInTheDocument();
  });
});

describe('channel subscriptions', () => {
  it('offers no internal sessions and names the holder of a held channel', async () => {
    serve({
      'GET /v1/sessions': {
        sessions: [
          { session_id: 's1', title: 'Ops' },
          { session_id: '__run__x', title: 'Run' },
        ],
      },
      'POST /v1/subscriptions': {
        ok: false,
        error: 'held',
        held_by: { title: 'Other task', session_id: 's2' },
      },
    });
    render(<ChannelSubscriptionsCard />);
    const select = await screen.findByRole('combobox', { name: 'Choose a task' });
    await vi.waitFor(() => expect(screen.getByRole('option', { name: 'Ops' })).toBeInTheDocument());
    expect(screen.queryByRole('option', { name: 'Run' })).toBeNull();
    fireEvent.change(select, { target: { value: 's1' } });
    fireEvent.change(screen.getByPlaceholderText('Find a Slack channel'), {
      target: { value: 'slack:C5' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Start following' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Already answered by Other task. Move it from that session',
    );
  });
});

describe('channel subscriptions that cannot be read', () => {
  it('say so instead of "no subscriptions"', async () => {
    installFetchDouble((request) =>
      request.url.includes('/v1/subscriptions')
        ? { status: 503, body: { detail: 'Busy.' } }
        : { body: {} },
    );
    render(<ChannelSubscriptionsCard />);
    expect(await screen.findByTestId('inbox-subscriptions-failed')).toHaveTextContent(
      "Couldn't load this. Try again.",
    );
    expect(screen.queryByText(/No channels followed/)).toBeNull();
  });
});

describe('reminders tab', () => {
  it('without Slack offers to open connected apps', async () => {
    const onManage = vi.fn();
    serve({ 'GET /v1/connectors': { connectors: [] } });
    render(<InboxSetup onManageApps={onManage} />);
    expect(await screen.findByText(/Connect Slack, then choose/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Open connected apps' }));
    expect(onManage).toHaveBeenCalled();
  });
});

describe('channel picker search', () => {
  it('searches three workspaces for a name without "#", keeps twelve results with their accounts', async () => {
    const server = serve({
      'GET /v1/connectors': slack({
        mode: 'relay',
        workspaces: ['T1', 'T2', 'T3'].map((id) => ({ team_id: id, account: `acct-${id}` })),
      }),
      ...Object.fromEntries(
        ['T1', 'T2', 'T3'].map((id) => [
          `GET /v1/connectors/slack/workspaces/${id}/channels`,
          {
            ok: true,
            channels: Array.from({ length: 10 }, (_, n) => ({
              id: `${id}C${n}`,
              name: `chan-${id}-${n}`,
              is_member: true,
            })),
          },
        ]),
      ),
    });
    render(<ChannelPicker value="#chan" onChange={() => undefined} recent={[]} />);
    fireEvent.focus(screen.getByPlaceholderText('Find a Slack channel'));
    await vi.waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(12));
    const searches = server.requests.filter((r) => r.url.includes('/channels?'));
    expect(searches.map((r) => new URL(r.url).searchParams.get('q'))).toEqual([
      'chan',
      'chan',
      'chan',
    ]);
    expect(screen.getAllByRole('option')[10].textContent).toContain('acct-T2');
  });

  it('an address with ":" or "/" searches nothing', async () => {
    const server = serve({ 'GET /v1/connectors': slack() });
    render(<ChannelPicker value="slack:C1" onChange={() => undefined} recent={[]} />);
    fireEvent.focus(screen.getByPlaceholderText('Find a Slack channel'));
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(server.requests.some((r) => r.url.includes('/channels?'))).toBe(false);
  });
});
