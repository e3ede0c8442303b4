import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  installFetchDouble,
  testBase,
  useTestServerGlobals,
} from '../shell/api/fetchDouble.testing';
import { recordMachineSessions } from '../shell/api';
import { buildWorkerRows, durationParts, fallbackTasks, filterWorkerRows } from '../conversation';
import { TeamQuickLook, TeamView } from './TeamView';
import { TeamWorkerList } from './TeamWorkerList';
import { UsageBreakdown } from './teamUsage';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
beforeEach(() => useTestServerGlobals());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function summaryOf(extra: Record<string, unknown> = {}) {
  return {
    lead_session: 'lead',
    space: 'sp',
    items: [],
    workers: [],
    lead: { running: false },
    totals: { done: 1, total: 3, elapsed_s: 90, tokens: 1500, asks_answered: 2, asks_waiting: 0 },
    counts: { waiting: 0, working: 1, review: 0, queued: 2 },
    generated_at: 1000,
    ...extra,
  };
}

const workers = (n: number, role = (i: number) => (i % 2 ? 'coder' : 'writer')) =>
  Array.from({ length: n }, (_, i) => ({
    actor: `w${i + 1}`,
    role: role(i),
    session_id: `s${i + 1}`,
    running: i === 0,
    items: [],
  }));

describe('durations', () => {
  it.each([
    [3725, 'teamview.hours_minutes', { hours: 1, minutes: 2 }],
    [59.6, 'teamview.seconds', { count: 60 }],
    [90, 'teamview.minutes', { count: 2 }],
    [0, 'teamview.seconds', { count: 0 }],
  ])('%s seconds', (seconds, key, values) =>
    expect(durationParts(seconds)).toEqual({ key, values }),
  );
});

describe('worker rows', () => {
  it('joins sessions and summary workers, reads tasks and attention', () => {
    const rows = buildWorkerRows(
      [
        {
          session_id: 's2',
          agent: 'coder',
          team: { actor: 'bo', status: 'blocked' },
          machine_name: 'Box',
        },
        { session_id: 's9', agent: 'writer', liveness: 'working' },
      ],
      {
        workers: [{ actor: 'ana', role: 'coder', session_id: 's1', running: false, items: [5] }],
        items: [
          { id: 5, title: 'Fix', status: 'tests', group: 'waiting' },
          { id: 6, title: 'Old', group: 'done', assignee: 'ana' },
        ],
      },
      'Here',
    );
    expect(rows.map((r) => r.id)).toEqual(['s2', 's9', 's1']);
    expect(rows[0]).toMatchObject({ name: 'bo', machine: 'Box', attention: true, working: false });
    expect(rows[1]).toMatchObject({ name: 'writer', working: true, attention: false });
    expect(rows[2]).toMatchObject({
      name: 'ana',
      role: 'coder',
      task: 'Fix · tests',
      attention: true,
    });
    expect(filterWorkerRows(rows, { query: ' FIX ' }).map((r) => r.id)).toEqual(['s1']);
    expect(filterWorkerRows(rows, { role: 'coder', attention: true }).map((r) => r.id)).toEqual([
      's2',
      's1',
    ]);
  });

  it('without a summary a blocked item and an item that waits on the user are waiting', () => {
    const tasks = fallbackTasks({
      items: [
        { id: 1, state: 'blocked' },
        { id: 2, state: 'review', waiting: { preview: 'ok?' } },
        { id: 3, state: 'open' },
        { id: 4, state: 'in_progress' },
      ],
    });
    expect(tasks.map((task) => task.group)).toEqual(['waiting', 'waiting', 'queued', 'working']);
  });
});

describe('worker list paging', () => {
  function List({ page, query = '' }: { page: number; query?: string }) {
    const list = workers(17);
    const summary = summaryOf({ workers: list });
    const sessions = list.map((w) => ({ session_id: w.session_id }));
    return (
      <TeamWorkerList
        summary={summary as never}
        sessions={sessions}
        onWorker={() => undefined}
        filter={{ query }}
        onFilter={() => undefined}
        page={page}
        onPage={() => undefined}
      />
    );
  }

  it('seventeen workers make three pages; the last holds one', () => {
    render(<List page={2} />);
    expect(screen.getByTestId('team-worker-range')).toHaveTextContent('17–17 of 17');
    expect(screen.getAllByTestId('team-worker-row')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Next workers' })).toBeDisabled();
    expect(screen.getByText('17 matching workers')).toBeInTheDocument();
  });

  it('a narrower filter on a page that no longer exists shows the last one', () => {
    render(<List page={2} query="w1" />);
    // w1 and w10..w17 match: nine rows, two pages.
    expect(screen.getByTestId('team-worker-range')).toHaveTextContent('9–9 of 9');
  });
});

describe('usage bars', () => {
  it('all zeros draw empty segments with zero legends, missing values count as zero', () => {
    render(<UsageBreakdown values={{ model_ms: 0, tool_ms: 'x' }} kind="time" />);
    const segments = document.querySelectorAll('.usage-bar span');
    expect(Array.from(segments).map((s) => (s as HTMLElement).style.width)).toEqual([
      '0%',
      '0%',
      '0%',
      '0%',
    ]);
    expect(screen.getByTestId('usage-legend-tool_ms')).toHaveTextContent('Tools 0 sec');
  });

  it('no values say the timing is unavailable; partial tokens say so', () => {
    render(<UsageBreakdown values={undefined} kind="time" />);
    expect(screen.getByText('Timing is not available for this task yet.')).toBeInTheDocument();
    cleanup();
    render(<UsageBreakdown values={{ input: 300, output: 100 }} kind="tokens" partial />);
    expect(screen.getByTestId('usage-legend-input')).toHaveTextContent('New input 300');
    expect(screen.getByText(/Some token usage is unavailable/)).toBeInTheDocument();
  });
});

describe('quick look', () => {
  it('a team of 31 lists only waiting tasks and one line per role', () => {
    const onOpen = vi.fn();
    render(
      <TeamQuickLook
        summary={summaryOf({
          workers: workers(31),
          items: [
            { id: 1, title: 'Ask', group: 'waiting', state: 'blocked' },
            { id: 2, title: 'Busy', group: 'working', state: 'in_progress' },
          ],
          counts: { waiting: 1, working: 1, review: 0, queued: 0 },
        })}
        onOpen={onOpen}
      />,
    );
    expect(screen.getByTestId('team-quick-dot')).toHaveClass('board-dot-blocked');
    fireEvent.click(screen.getByRole('button', { name: 'Team quick look' }));
    const pop = screen.getByTestId('team-quick-pop');
    expect(
      within(pop)
        .getAllByTestId('team-task-row')
        .map((r) => r.textContent),
    ).toEqual([expect.stringContaining('Ask')]);
    expect(
      within(pop)
        .getAllByTestId('team-quick-role')
        .map((r) => r.textContent),
    ).toEqual(['writer × 16 1 working', 'coder × 15 0 working']);
    fireEvent.click(within(pop).getByText('Ask'));
    expect(onOpen).toHaveBeenCalledWith(1);
    expect(screen.queryByTestId('team-quick-pop')).toBeNull();
  });
});

describe('team view', () => {
  const base = {
    sessionId: 'lead',
    sessions: [],
    board: null,
    onClose: () => undefined,
    onRefresh: () => undefined,
  };

  it('a pending request no task represents makes the heading ask for an answer', () => {
    render(
      <TeamView
        {...base}
        summary={summaryOf({
          counts: { waiting: 2, working: 0, review: 0, queued: 0 },
          totals: { done: 0, total: 1, elapsed_s: 0, tokens: 0, asks_answered: 0, asks_waiting: 1 },
          pending_requests: [{ id: 'r1', session_id: 'w', worker: 'ana', title: 'Allow?' }],
        })}
      />,
    );
    expect(screen.getByRole('heading', { name: 'Your answer is needed.' })).toBeInTheDocument();
    expect(screen.getByText('1 request needs your answer')).toBeInTheDocument();
    expect(screen.getAllByRole('tab')[0]).toHaveTextContent('Work2');
  });

  // The lead runs on another computer ("lab"), and this computer holds a
  // session and an item of the same ids: the request is read and answered on
  // the lead's computer.
  it.each([
    ['of a named session', 'w'],
    ['without a session', ''],
  ])("reads and answers a pending request %s on the lead's computer", async (_case, session) => {
    recordMachineSessions(null, ['w']);
    recordMachineSessions('lab', ['w']);
    const item = (title: string) => ({
      id: '1',
      kind: 'notice',
      title,
      session_id: 'w',
      created_at: '2026-01-02',
    });
    const server = installFetchDouble((request) => {
      const path = new URL(request.url).pathname;
      if (path === '/v1/inbox') return { body: { items: [item('Here, not the request')] } };
      if (path === '/v1/machines')
        return { body: { machines: [{ id: 'lab', name: 'Lab', connected: true }] } };
      if (path === '/v1/machines/lab/p/v1/inbox')
        return { body: { items: [item('The lab request')] } };
      return { body: { ok: true } };
    });
    render(
      <TeamView
        {...base}
        machine="lab"
        machineName="Lab"
        summary={summaryOf({
          pending_requests: [{ id: '1', session_id: session, worker: 'ana', title: 'Allow?' }],
        })}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: /ana · Allow\?/ }));
    expect(await screen.findByText('The lab request')).toBeInTheDocument();
    expect(screen.queryByText('Here, not the request')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    await vi.waitFor(() =>
      expect(server.requests.filter((r) => r.method === 'POST').map((r) => r.url)).toEqual([
        `${testBase}/v1/machines/lab/p/v1/inbox/1/resolve`,
      ]),
    );
    recordMachineSessions(null, []);
    recordMachineSessions('lab', []);
  });

  // Another computer lists a session of the worker's id before the lead's
  // own computer does: the worker pane talks to the lead's computer.
  it.each<[string, string | null, Record<string, unknown>[], string | null]>([
    [
      'this computer leads',
      null,
      [{ session_id: 's1', machine: 'lab' }, { session_id: 's1' }],
      null,
    ],
    [
      'a box leads',
      'lab',
      [
        { session_id: 's1', machine: 'other' },
        { session_id: 's1', machine: 'lab' },
      ],
      'lab',
    ],
    ['only another box lists it', null, [{ session_id: 's1', machine: 'lab' }], 'lab'],
    ['no computer lists it', 'lab', [], 'lab'],
  ])('opens the worker pane on the right computer when %s', (_case, lead, sessions, expected) => {
    const pane = vi.fn(() => null);
    render(
      <TeamView
        {...base}
        sessions={sessions}
        machine={lead}
        initialWorkerId="s1"
        summary={summaryOf({ workers: workers(1) })}
        renderWorkerPane={pane}
      />,
    );
    expect(pane).toHaveBeenLastCalledWith(expect.objectContaining({ machine: expected }));
  });

  it('without a summary shows the board groups, only the Work tab and the notice', () => {
    render(
      <TeamView
        {...base}
        summary={null}
        board={{
          items: [
            { id: 1, state: 'blocked', title: 'Stuck' },
            { id: 2, state: 'open', title: 'Next' },
          ],
        }}
      />,
    );
    expect(screen.getByText(/Team statistics are unavailable/)).toBeInTheDocument();
    expect(screen.getAllByRole('tab')).toHaveLength(1);
    const waiting = document.querySelector('[data-group="waiting"]') as HTMLElement;
    expect(within(waiting).getByText('Stuck')).toBeInTheDocument();
    expect(document.querySelector('[data-group="review"]')).toBeNull();
  });

  it('opens a task with its board item, sends a state change and closes on Escape', async () => {
    const onClose = vi.fn();
    const onRefresh = vi.fn();
    const server = installFetchDouble((request) => {
      if (request.url.includes('/board/item'))
        return {
          body: {
            id: 4,
            title: 'Ship',
            state: 'review',
            assignee: 'ana',
            creator: 'lead',
            timeline: [],
          },
        };
      if (request.url.includes('/board/transition')) return { body: { ok: true } };
      return { body: {} };
    });
    render(
      <TeamView
        {...base}
        onClose={onClose}
        onRefresh={onRefresh}
        onOpenFullSession={() => undefined}
        summary={summaryOf({
          items: [
            {
              id: 4,
              title: 'Ship',
              state: 'review',
              group: 'review',
              assignee: 'ana',
              updated: 940,
            },
          ],
          workers: [{ actor: 'ana', role: 'coder', session_id: 's1', items: [4] }],
        })}
      />,
    );
    fireEvent.click(screen.getByTestId('team-task-row'));
    expect(await screen.findByText('Mark done')).toBeInTheDocument();
    expect(server.requests[0].url).toBe(`${testBase}/v1/sessions/lead/board/item?id=4`);
    fireEvent.click(screen.getByText('Mark done'));
    await vi.waitFor(() => expect(onRefresh).toHaveBeenCalled());
    const move = server.requests.find((r) => r.url.endsWith('/board/transition'));
    expect(move?.body).toEqual({ item: 4, to: 'done', comment: '' });
    // The assignee in the meta line and the related conversation both open the worker.
    const chips = screen.getAllByRole('button', { name: 'ana ↗' });
    expect(chips).toHaveLength(2);
    fireEvent.click(chips[1]);
    expect(screen.getByTestId('team-worker-pane')).toHaveTextContent('ana');
    expect(screen.getByRole('button', { name: 'Open full session' })).toBeInTheDocument();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
  });

  it.each([
    [{ body: { error: 'locked' } }, 'locked'],
    [
      { status: 403, body: { detail: 'Only the lead may move this.' } },
      'Only the lead may move this.',
    ],
    [
      { status: 500, text: 'oops' },
      'The action could not be completed. Your work has not been confirmed.',
    ],
  ])('a refused state change shows its failure: %j', async (answer, shown) => {
    installFetchDouble((request) => {
      if (request.url.includes('/board/item'))
        return { body: { id: 4, title: 'Ship', state: 'open', timeline: [] } };
      return answer;
    });
    render(
      <TeamView
        {...base}
        initialItem={4}
        summary={summaryOf({ items: [{ id: 4, title: 'Ship', state: 'open', group: 'queued' }] })}
      />,
    );
    fireEvent.click(await screen.findByText('Remove'));
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
  });
});
