// The audit page against the running stand-in server: the requests it
// sends, its filters and the card of each event.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { RunningStandin } from '../../standin/server.js';
import { installFetchDouble } from '../shell/api/fetchDouble.testing';
import { startStandinPage } from '../tests/standinFixture';
import { AuditEventCard, AuditLogPage, formatKeyValues } from './AuditLogPage';

const TOKEN = 'a7'.repeat(32);
let srv: RunningStandin;
let seen: string[] = [];

beforeAll(async () => {
  srv = await startStandinPage(TOKEN);
  // Records every address the page asks for, then lets the real request go.
  const realFetch = globalThis.fetch;
  globalThis.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    seen.push(String(input instanceof Request ? input.url : input));
    return realFetch(input, init);
  };
});

afterAll(async () => {
  await srv.close();
});

beforeEach(() => {
  seen = [];
  srv.state.audit = [
    {
      id: 'e1',
      tool: 'send_message',
      connector: 'slack',
      stage: 'executed',
      status: 'ok',
      timestamp: '2026-12-19T06:00:00Z',
      session_id: 's1',
      approval: 'once',
      resource: '#general',
      args: { text: 'hello there', count: 3, to: ['a', 'b'] },
      result_preview: 'sent',
    },
    { id: 'e2', tool: 'browser_open', status: 'denied', reason: 'blocked host' },
  ];
});

afterEach(cleanup);

const auditRequests = () =>
  seen.filter((u) => u.includes('/v1/audit')).map((u) => u.slice(u.indexOf('/v1/audit')));

describe('formatKeyValues', () => {
  it('shows texts unchanged and other values as JSON, joined by two spaces', () => {
    expect(formatKeyValues({ q: 'a b', n: 3, list: [1, 'x'], rec: { k: null }, yes: true })).toBe(
      'q=a b  n=3  list=[1,"x"]  rec={"k":null}  yes=true',
    );
  });
});

describe('AuditEventCard', () => {
  it.each([
    [
      'a stage and a status',
      {
        tool: 't',
        connector: 'slack',
        stage: 'called',
        status: 'ok',
        timestamp: 'T',
        session_id: 's9',
      },
      't slack · called · T',
      'session s9 · ok',
    ],
    ['only a status', { tool: 't', status: 'failed' }, 't tool · failed · ', 'session - · failed'],
    ['nothing', {}, ' tool · event · ', 'session -'],
  ])('with %s', (_, ev, first, second) => {
    const { container } = render(<AuditEventCard ev={ev} />);
    expect(container.querySelector('.audit-line')!.textContent).toBe(first);
    expect(container.querySelector('.audit-meta')!.textContent).toBe(second);
  });
});

describe('AuditLogPage', () => {
  it('loads 150 events at first and lists them in the answer order', async () => {
    render(<AuditLogPage />);
    const cards = await screen.findAllByTestId('audit-event');
    expect(auditRequests()).toEqual(['/v1/audit?limit=150']);
    expect(cards).toHaveLength(2);
    expect(cards[0]).toHaveTextContent('send_message slack · executed · 2026-12-19T06:00:00Z');
    expect(cards[0]).toHaveTextContent('session s1 · once · ok');
    expect(cards[0]).toHaveTextContent('resource: #general');
    expect(cards[0].querySelector('.audit-args')!.textContent).toBe(
      'text=hello there  count=3  to=["a","b"]',
    );
    expect(cards[0]).toHaveTextContent('sent');
    expect(cards[1]).toHaveTextContent('blocked host');
    expect(cards[1].querySelector('.audit-args')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Activity' })).toBeInTheDocument();
  });

  it('sends only the filters that are not blank, trimmed, and only when Filter is pressed', async () => {
    render(<AuditLogPage />);
    await screen.findAllByTestId('audit-event');
    await userEvent.type(screen.getByPlaceholderText('session id'), '  s1  ');
    await userEvent.type(screen.getByPlaceholderText('tool'), '   ');
    expect(auditRequests()).toHaveLength(1);
    await userEvent.click(screen.getByRole('button', { name: 'Filter' }));
    await waitFor(() => expect(screen.getAllByTestId('audit-event')).toHaveLength(1));
    expect(auditRequests()).toEqual(['/v1/audit?limit=150', '/v1/audit?limit=150&session_id=s1']);
    await userEvent.type(screen.getByPlaceholderText('connector'), 'gmail');
    await userEvent.click(screen.getByRole('button', { name: 'Filter' }));
    expect(await screen.findByText('No audit events yet.')).toBeInTheDocument();
    expect(auditRequests().at(-1)).toBe('/v1/audit?limit=150&session_id=s1&connector=gmail');
  });

  it.each<[string, { status: number; text?: string; body?: unknown } | 'network']>([
    ['an error page', { status: 502, text: '<html>Bad gateway</html>' }],
    ['a refusal with a detail', { status: 500, body: { detail: 'Disk full.' } }],
    ['a dropped connection', 'network'],
  ])(
    'says the events could not be read after %s, never that there are none',
    async (_c, failure) => {
      const double = installFetchDouble(() => {
        if (failure === 'network') throw new TypeError('Failed to fetch');
        return failure;
      });
      render(<AuditLogPage />);
      expect(await screen.findByTestId('audit-failed')).toHaveTextContent(
        "Couldn't load this. Try again.",
      );
      expect(screen.queryByText('No audit events yet.')).toBeNull();
      expect(double.requests.length).toBeGreaterThan(0);
      vi.unstubAllGlobals();
    },
  );

  it('keeps the events last read when a later load is refused, as the stand-in refuses it', async () => {
    render(<AuditLogPage />);
    expect(await screen.findByText('send_message')).toBeInTheDocument();
    const faults = new Map([['GET /v1/audit', { status: 500, detail: 'Disk full.' }]]);
    srv.state.faults = faults;
    try {
      await userEvent.click(screen.getByRole('button', { name: 'Filter' }));
      expect(await screen.findByTestId('audit-failed')).toHaveTextContent(
        "Couldn't load a fresh view; this may be out of date.",
      );
      expect(screen.getByText('send_message')).toBeInTheDocument();
    } finally {
      faults.clear();
    }
  });
});
