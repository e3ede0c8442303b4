import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  installFetchDouble,
  testBase,
  useTestServerGlobals,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { InboxPage } from './InboxPage';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
beforeEach(() => useTestServerGlobals());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const L = testBase;

type Table = Record<string, unknown>;

function serve(table: Table) {
  return installFetchDouble((request: RecordedRequest) => {
    const path = request.url.slice(L.length).split('?')[0];
    const key = `${request.method} ${path}`;
    if (key in table) {
      const answer = table[key];
      if (answer && typeof answer === 'object' && 'status' in (answer as object))
        return answer as { status: number };
      return { body: answer };
    }
    return { body: {} };
  });
}

const item = (id: string, created: string, extra: Table = {}) => ({
  id,
  kind: 'notice',
  title: `title ${id}`,
  created_at: created,
  session_id: `s-${id}`,
  session_title: `Session ${id}`,
  ...extra,
});

describe('inbox page', () => {
  it('merges this computer and two machines by time, names remote machines and resolves remotely', async () => {
    const server = serve({
      'GET /v1/inbox': { items: [item('a', '2026-01-02'), item('c', '2026-01-04')] },
      'GET /v1/machines': {
        machines: [
          { id: 'm1', name: 'Studio', connected: true },
          { id: 'm2', name: 'Off', connected: false },
        ],
      },
      'GET /v1/cloud/machines': {
        session: 'ok',
        machines: [{ id: 'c9', name: 'Cloudy', connected: true }],
      },
      'GET /v1/machines/m1/p/v1/inbox': { items: [item('b', '2026-01-03')] },
      'GET /v1/cloud/machines/c9/p/v1/inbox': { items: [item('z', '2026-01-01')] },
    });
    render(<InboxPage onOpenSession={() => undefined} />);
    await screen.findByText('title b');
    const titles = screen
      .getAllByTestId('inbox-card')
      .map((card) => within(card).getByText(/^title/).textContent);
    expect(titles).toEqual(['title z', 'title a', 'title b', 'title c']);
    expect(screen.queryByTestId('inbox-remote-unread')).toBeNull();
    const chips = screen.getAllByTestId('inbox-session-chip');
    expect(chips[2].textContent).toContain('⌂ Studio');
    expect(chips[0].textContent).toContain('⌂ Cloudy');
    fireEvent.click(
      within(screen.getAllByTestId('inbox-card')[2]).getByRole('button', { name: 'Dismiss' }),
    );
    await vi.waitFor(() =>
      expect(
        server.requests.some(
          (r) => r.method === 'POST' && r.url === `${L}/v1/machines/m1/p/v1/inbox/b/resolve`,
        ),
      ).toBe(true),
    );
    const post = server.requests.find((r) => r.url.endsWith('/inbox/b/resolve'));
    expect(post?.body).toEqual({ resolution: 'seen' });
  });

  it.each<[string, unknown]>([
    ['refuses with {detail}', { status: 503, body: { detail: 'offline' } }],
    ['answers a body that is not JSON', { status: 502, text: 'Bad gateway' }],
  ])(
    "says when another computer's requests could not be read, above this computer's: its inbox %s",
    async (_, failure) => {
      serve({
        'GET /v1/inbox': { items: [item('a', '2026-01-02')] },
        'GET /v1/machines': { machines: [{ id: 'm7', name: 'Late', connected: true }] },
        'GET /v1/cloud/machines': { session: 'signed_out', machines: [] },
        'GET /v1/machines/m7/p/v1/inbox': failure,
      });
      render(<InboxPage onOpenSession={() => undefined} />);
      await screen.findByText('title a');
      expect(await screen.findByTestId('inbox-remote-unread')).toHaveTextContent(
        'The requests of another computer could not be read just now.',
      );
    },
  );

  it('names the routing channel from the recent list, else shows the binding text', async () => {
    serve({
      'GET /v1/inbox/routing': { bindings: [{ name: 'default', channel: 'slack', target: 'C1' }] },
      'GET /v1/channels/recent': { channels: [{ channel: 'slack:C1', name: 'ops' }] },
    });
    render(<InboxPage onOpenSession={() => undefined} />);
    expect(await screen.findByText('#ops')).toHaveAttribute('title', 'slack:C1');
    cleanup();
    serve({
      'GET /v1/inbox/routing': { bindings: [{ name: 'default', channel: 'slack', target: 'C2' }] },
      'GET /v1/channels/recent': { channels: [{ channel: 'slack:C1', name: 'ops' }] },
    });
    render(<InboxPage onOpenSession={() => undefined} />);
    expect(await screen.findByText('slack:C2')).toBeInTheDocument();
  });

  it.each<[string, unknown]>([
    ['refuses with {detail}', { status: 500, body: { detail: 'Disk full.' } }],
    ['answers a body that is not JSON', { status: 502, text: 'Bad gateway' }],
  ])(
    'keeps the route and the unrouted count last read when their read %s, and never says reminders stay here only',
    async (_, failure) => {
      const table: Table = {
        'GET /v1/inbox/routing': {
          bindings: [{ name: 'default', channel: 'slack', target: 'C1' }],
        },
        'GET /v1/channels/recent': { channels: [{ channel: 'slack:C1', name: 'ops' }] },
        'GET /v1/unrouted': { items: [{ id: 'u1' }, { id: 'u2' }] },
      };
      const http = serve(table);
      render(<InboxPage onOpenSession={() => undefined} />);
      expect(await screen.findByText('#ops')).toBeInTheDocument();
      const configure = screen.getByRole('tab', { name: /Reminders/ });
      await vi.waitFor(() => expect(configure).toHaveTextContent('2'));
      table['GET /v1/inbox/routing'] = failure;
      table['GET /v1/unrouted'] = failure;
      const reads = () =>
        http.requests.filter((r) => r.url.startsWith(`${L}/v1/inbox/routing`)).length;
      const before = reads();
      fireEvent.click(screen.getByRole('tab', { name: /To review/ }));
      await vi.waitFor(() => expect(reads()).toBeGreaterThan(before));
      await act(async () => {});
      expect(screen.getByText('#ops')).toBeInTheDocument();
      expect(configure).toHaveTextContent('2');
      cleanup();
      // A first read that fails says nothing of where reminders go.
      serve({ 'GET /v1/inbox/routing': failure });
      render(<InboxPage onOpenSession={() => undefined} />);
      await screen.findByText(/You’re all caught up/);
      await act(async () => {});
      expect(screen.getByTestId('inbox-routing')).not.toHaveTextContent(
        'Requests will appear here',
      );
    },
  );

  it('filters by kind and agent, and opens an available session from its chip', async () => {
    const onOpen = vi.fn();
    serve({
      'GET /v1/inbox': {
        items: [
          item('a', '1', { kind: 'approval', session_agent: 'trelvin', session_workspace: '/w' }),
          item('b', '2', { kind: 'question', session_agent: 'coder', session_exists: false }),
        ],
      },
      'GET /v1/personas': { personas: [{ id: 'coder', name: 'Coder Fernwick', icon: 'code' }] },
    });
    render(<InboxPage onOpenSession={onOpen} />);
    await screen.findAllByTestId('inbox-card');
    fireEvent.click(screen.getByRole('button', { name: 'Approvals' }));
    expect(screen.getAllByTestId('inbox-card')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Coder' }));
    expect(screen.queryAllByTestId('inbox-card')).toHaveLength(0);
    expect(screen.getByText(/Nothing pending for this filter/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'All tasks' }));
    fireEvent.click(screen.getByRole('button', { name: 'All' }));
    const chips = screen.getAllByTestId('inbox-session-chip');
    expect(chips[1]).toBeDisabled();
    expect(chips[1]).toHaveAttribute('title', 'Session unavailable');
    fireEvent.click(chips[0]);
    expect(onOpen).toHaveBeenCalledWith('s-a', '/w', 'trelvin', null);
  });

  it('a failed load offers to try again, and a later success clears the error', async () => {
    let fail = true;
    installFetchDouble((request) => {
      if (request.url.startsWith(`${L}/v1/inbox?`))
        return fail ? { status: 500, body: {} } : { body: { items: [] } };
      return { body: {} };
    });
    render(<InboxPage onOpenSession={() => undefined} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Couldn’t check your requests.');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText(/You’re all caught up/)).toBeInTheDocument();
  });

  it.each([
    ['empty', [], true],
    [
      'three requests',
      [item('a', '2026-01-02'), item('b', '2026-01-03'), item('c', '2026-01-04')],
      false,
    ],
  ])(
    'says requests will appear here only when the list is empty (%s)',
    async (_name, items, said) => {
      serve({ 'GET /v1/inbox': { items } });
      render(<InboxPage onOpenSession={() => undefined} />);
      const routing = await screen.findByTestId('inbox-routing');
      if (said) await screen.findByText(/You’re all caught up/);
      else await screen.findByText('title c');
      expect(routing.textContent?.includes('Requests will appear here')).toBe(said);
      expect(screen.getByRole('button', { name: 'Reminder settings' })).toBeInTheDocument();
      // The view's title is its one level-one heading.
      expect(screen.getAllByRole('heading', { level: 1 }).map((h) => h.textContent)).toEqual([
        'Needs your input',
      ]);
    },
  );
});
