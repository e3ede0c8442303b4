import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { answeringServerForEachTest, type StandinAnswer } from '../tests/standinFixture';
import { RightRail, type RightRailProps } from './RightRail';
import { artifactIcon, formatTimeOfDay } from './railModel';
import { TeamRail } from './TeamRail';

vi.mock('./documentLibraries', () => ({
  pdfWorkerUrl: '',
  loadPdfLibrary: () => new Promise(() => {}),
  loadSheetLibrary: () => new Promise(() => {}),
}));

const server = answeringServerForEachTest();

const base: RightRailProps = {
  active: true,
  sessionId: 's1',
  refreshKey: 0,
  todo: [],
  running: false,
};
const tabNames = () => screen.getAllByRole('tab').map((tab) => tab.textContent);
const result = (name: string, extra: object = {}) => ({
  path: `out/${name}`,
  name,
  kind: 'text',
  size: 2048,
  modified_at: 0,
  ...extra,
});

describe('small helpers', () => {
  it.each([
    ['image', 'image'],
    ['html', 'fileCode'],
    ['code', 'fileCode'],
    ['csv', 'table'],
    ['sheet', 'table'],
    ['pdf', 'file'],
    [undefined, 'file'],
  ])('the icon of %s is %s', (kind, icon) => {
    expect(artifactIcon(kind)).toBe(icon);
  });
  it('formats no time as empty', () => {
    expect(formatTimeOfDay(0)).toBe('');
    expect(formatTimeOfDay(1_700_000_000)).toMatch(/\d{1,2}.\d{2}/);
  });
});

describe('tabs', () => {
  it.each([
    ['a plain session', {}, ['Progress', 'Results', 'Files', 'Access']],
    [
      'with a board',
      { board: { space: 'sp' } },
      ['Progress', 'Results', 'Files', 'Access', 'Board'],
    ],
    [
      'a lead with a board and a team',
      { isLead: true, board: { space: 'sp' }, teamMembers: [{ session_id: 'w1' }] },
      ['Results', 'Files', 'Access', 'Team1'],
    ],
    ['without results', { showArtifacts: false }, ['Progress', 'Files', 'Access']],
  ])('%s', async (_name, extra, expected) => {
    render(<RightRail {...base} {...extra} />);
    await waitFor(() => expect(tabNames()).toEqual(expected));
  });

  it('shows the journal with a board and cases, with counts', async () => {
    server.answer = (_request, path) => {
      if (path === '/v1/teams/journal')
        return {
          body: {
            cases: [
              { case: 'Launch', entries: 1 },
              { case: 'Audit', entries: 3 },
            ],
          },
        };
      if (path === '/v1/sessions/s1/roots')
        return { body: { roots: [{ path: '/a', writable: true }] } };
      return undefined;
    };
    render(<RightRail {...base} board={{ space: 'sp' }} />);
    await waitFor(() =>
      expect(tabNames()).toEqual(['Progress', 'Results', 'Files1', 'Access', 'Board', 'Journal2']),
    );
    await userEvent.click(screen.getByRole('tab', { name: /^Journal/ }));
    expect(screen.getByText('1 entry')).toBeInTheDocument();
    expect(screen.getByText('3 entries')).toBeInTheDocument();
  });

  it('shows the first tab when the selected one disappears, keeping the selection', async () => {
    const { rerender } = render(<RightRail {...base} board={{ space: 'sp' }} />);
    await userEvent.click(screen.getByRole('tab', { name: 'Board' }));
    rerender(<RightRail {...base} board={null} />);
    expect(screen.getByRole('tab', { name: 'Progress' })).toHaveAttribute('aria-selected', 'true');
    rerender(<RightRail {...base} board={{ space: 'sp' }} />);
    expect(screen.getByRole('tab', { name: 'Board' })).toHaveAttribute('aria-selected', 'true');
  });

  it('moves with the arrow keys, wrapping, and the other way in a right-to-left page', async () => {
    render(<RightRail {...base} />);
    const access = screen.getByRole('tab', { name: 'Access' });
    access.focus();
    await userEvent.keyboard('{ArrowRight}');
    expect(screen.getByRole('tab', { name: 'Progress' })).toHaveFocus();
    expect(screen.getByRole('tab', { name: 'Progress' })).toHaveAttribute('tabindex', '0');
    await userEvent.keyboard('{End}');
    expect(access).toHaveAttribute('aria-selected', 'true');
    await act(async () => {
      await i18next.changeLanguage('ar');
    });
    const tabs = screen.getAllByRole('tab');
    tabs[1].focus();
    await userEvent.keyboard('{ArrowRight}');
    expect(tabs[0]).toHaveAttribute('aria-selected', 'true');
  });

  it('switches to Progress once when a turn runs with a to-do list, unless the user picked', async () => {
    const todo = [{ content: 'Read the files', status: 'in_progress' as const }];
    const { rerender } = render(<RightRail {...base} />);
    expect(screen.getByRole('tab', { name: 'Results' })).toHaveAttribute('aria-selected', 'true');
    rerender(<RightRail {...base} running todo={todo} toolNames={['a', 'b']} />);
    expect(screen.getByRole('tab', { name: 'Progress' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('Read the files')).toBeInTheDocument();
    expect(screen.getByText('2 tool calls so far.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('tab', { name: 'Results' }));
    rerender(<RightRail {...base} todo={todo} />);
    rerender(<RightRail {...base} running todo={todo} />);
    expect(screen.getByRole('tab', { name: 'Results' })).toHaveAttribute('aria-selected', 'true');
  });

  it.each([
    [true, ['x'], 'Working on this task with 1 tool calls so far.'],
    [true, [], 'Working on this task.'],
    [false, [], 'For longer multi-step tasks'],
  ])('an empty to-do list while running=%s', async (running, toolNames, text) => {
    render(<RightRail {...base} showArtifacts={false} running={running} toolNames={toolNames} />);
    expect(screen.getByText(new RegExp(text.replace(/[.]/g, '\\.')))).toBeInTheDocument();
  });
});

describe('results and files', () => {
  it('lists the first 16 of 20 results and refreshes', async () => {
    const list = Array.from({ length: 20 }, (_, i) => result(`f${i}.txt`));
    server.answer = (_r, path) =>
      path === '/v1/sessions/s1/artifacts' ? { body: { artifacts: list } } : undefined;
    render(<RightRail {...base} />);
    await waitFor(() => expect(screen.getAllByTestId('rail-result')).toHaveLength(16));
    expect(screen.getByRole('tab', { name: /^Results\s*20/ })).toBeInTheDocument();
    expect(screen.getAllByTestId('rail-result')[0]).toHaveTextContent('2.0 KB');
    const loads = () =>
      server.http.requests.filter((r) => new URL(r.url).pathname === '/v1/sessions/s1/artifacts')
        .length;
    const before = loads();
    await userEvent.click(screen.getByRole('button', { name: 'Refresh results' }));
    await waitFor(() => expect(loads()).toBe(before + 1));
    await userEvent.click(
      screen.getByRole('button', { name: 'Show the folder where these files are saved' }),
    );
    await waitFor(() => {
      const reveal = server.http.requests.find((r) => r.url.endsWith('/artifacts/reveal'));
      expect(reveal?.body).toEqual({ path: 'out/f0.txt', mode: 'reveal' });
    });
  });

  it('shows a missing folder and opens a folder in the viewer', async () => {
    const onPreviewChange = vi.fn();
    server.answer = (_r, path) => {
      if (path === '/v1/sessions/s1/roots')
        return { body: { roots: [{ path: '/home/me/gone', writable: false, exists: false }] } };
      if (path === '/v1/sessions/s1/artifacts/read')
        return { body: { kind: 'folder', entries: [] } };
      return undefined;
    };
    render(<RightRail {...base} onPreviewChange={onPreviewChange} />);
    await userEvent.click(await screen.findByRole('tab', { name: /^Files/ }));
    const row = screen.getByTestId('rail-root');
    expect(row).toHaveTextContent('gone');
    expect(row).toHaveTextContent('read-only · missing');
    await userEvent.click(row);
    expect(screen.getByTestId('right-rail')).toHaveClass('artifact-mode');
    const read = server.http.requests.find((r) => r.url.includes('/artifacts/read'));
    expect(new URL(read!.url).searchParams.get('path')).toBe('/home/me/gone');
    expect(onPreviewChange.mock.calls).toEqual([[true]]);
  });

  it.each([
    [
      'a listed path that ends with the link',
      [result('report.md', { path: 'work/out/report.md' })],
      'work/out/report.md',
    ],
    ['a file that appears once the list is loaded again', [], 'late.md'],
    ['a file the server does not list', [], 'ghost.md'],
  ])('a link opens %s', async (_name, first, openedPath) => {
    let lists = 0;
    server.answer = (_request, path) => {
      if (path === '/v1/sessions/s1/artifacts') {
        lists += 1;
        const later =
          openedPath === 'late.md' && lists > 1 ? [result('late.md', { path: 'late.md' })] : [];
        return { body: { artifacts: [...first, ...later] } };
      }
      return undefined;
    };
    render(<RightRail {...base} showArtifacts />);
    await waitFor(() => expect(lists).toBe(1));
    const link = openedPath === 'work/out/report.md' ? 'report.md' : openedPath;
    act(() => {
      window.dispatchEvent(new CustomEvent('zel-open-artifact', { detail: { path: link } }));
    });
    await waitFor(() => {
      const read = server.http.requests.find((r) => r.url.includes('/artifacts/read'));
      expect(read && new URL(read.url).searchParams.get('path')).toBe(openedPath);
    });
    expect(lists).toBe(openedPath === 'work/out/report.md' ? 1 : 2);
  });

  // A read that fails, in each form a server or the network fails it: the
  // list keeps what it showed and says it could not be read, and an empty
  // list is never shown as "none yet".
  const failedReads: [string, StandinAnswer | 'network'][] = [
    ['500 {detail}', { status: 500, body: { detail: 'Disk full.' } }],
    ['403 {error}', { status: 403, body: { error: 'Not yours.' } }],
    ['non-JSON 502', { status: 502, text: '<html>Bad gateway</html>' }],
    ['network failure', 'network'],
  ];
  it.each(failedReads)('results and folders whose read fails (%s) say so', async (_n, failure) => {
    let failing = false;
    server.answer = (_r, path) => {
      if (failing && (path.endsWith('/artifacts') || path.endsWith('/roots'))) {
        if (failure === 'network') throw new TypeError('Failed to fetch');
        return failure;
      }
      if (path === '/v1/sessions/s1/artifacts')
        return { body: { artifacts: [result('report.md')] } };
      if (path === '/v1/sessions/s1/roots')
        return { body: { roots: [{ path: '/home/me/work', writable: true }] } };
      return undefined;
    };
    const { rerender } = render(<RightRail {...base} />);
    await screen.findByTestId('rail-result');
    failing = true;
    rerender(<RightRail {...base} refreshKey={1} />);
    expect(await screen.findByTestId('rail-results-failed')).toHaveTextContent(
      "Couldn't load this. Try again.",
    );
    expect(screen.getByTestId('rail-result')).toHaveTextContent('report.md');
    await userEvent.click(screen.getByRole('tab', { name: /^Files/ }));
    expect(await screen.findByTestId('rail-roots-failed')).toBeInTheDocument();
    expect(screen.getByTestId('rail-root')).toHaveTextContent('work');

    // Another session whose first reads fail shows no "none yet" text.
    rerender(<RightRail {...base} sessionId="s2" refreshKey={1} />);
    expect(await screen.findByTestId('rail-roots-failed')).toBeInTheDocument();
    expect(screen.queryByText('Folders shared with this task will appear here.')).toBeNull();
    await userEvent.click(screen.getByRole('tab', { name: /^Results/ }));
    expect(await screen.findByTestId('rail-results-failed')).toBeInTheDocument();
    expect(screen.queryByText('No previewable files yet.')).toBeNull();
    expect(screen.queryByTestId('rail-result')).toBeNull();
  });

  it.each(failedReads)(
    "showing the results' folder tells a failure (%s) where it was clicked, once per double click",
    async (_n, failure) => {
      server.answer = (_r, path) => {
        if (path === '/v1/sessions/s1/artifacts')
          return { body: { artifacts: [result('report.md')] } };
        // A slow answer: the second click of a double click comes before it.
        if (path.endsWith('/artifacts/reveal'))
          return answered.then(() => {
            if (failure === 'network') throw new TypeError('Failed to fetch');
            return failure;
          }) as unknown as StandinAnswer;
        return undefined;
      };
      let answer = () => {};
      const answered = new Promise<void>((resolve) => (answer = resolve));
      render(<RightRail {...base} showArtifacts />);
      await screen.findByTestId('rail-result');
      const show = screen.getByRole('button', {
        name: 'Show the folder where these files are saved',
      });
      await userEvent.dblClick(show);
      answer();
      const shown = await screen.findByTestId('rail-reveal-failed');
      const said =
        failure !== 'network' && typeof failure.body === 'object'
          ? Object.values(failure.body as object)[0]
          : "That didn't go through. Try again.";
      expect(shown).toHaveTextContent(said);
      const reveals = server.http.requests.filter((r) => r.url.includes('/artifacts/reveal'));
      expect(reveals).toHaveLength(1);
    },
  );

  it('opens Access by key and keeps it mounted behind other tabs', async () => {
    const { rerender } = render(<RightRail {...base} />);
    expect(screen.queryByTestId('access-section')).toBeNull();
    rerender(<RightRail {...base} openAccessKey={1} />);
    expect(await screen.findByTestId('access-section')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('tab', { name: 'Results' }));
    expect(screen.getByTestId('access-section')).not.toBeVisible();
  });
});

describe('team', () => {
  const members = (n: number) =>
    Array.from({ length: n }, (_, i) => ({
      session_id: `w${i}`,
      team: { actor: `worker-${i}` },
      liveness: i % 2 ? 'working' : 'idle',
    }));
  const summary = (n: number) => ({
    workers: Array.from({ length: n }, (_, i) => ({
      session_id: `w${i}`,
      actor: `worker-${i}`,
      role: i < 5 ? 'writer' : 'checker',
    })),
  });

  it('lists a team of 8 and summarises a team of 9', async () => {
    const { rerender } = render(<TeamRail members={members(8)} summary={summary(8)} embedded />);
    expect(screen.getAllByRole('button', { name: /^worker-/ })).toHaveLength(8);
    expect(screen.queryByRole('searchbox')).toBeNull();
    rerender(<TeamRail members={members(9)} summary={summary(9)} embedded />);
    expect(
      screen.getByRole('searchbox', { name: 'Find workers by name, role, task or machine' }),
    ).toBeInTheDocument();
    expect(screen.getByText('0 need attention · 4 working')).toBeInTheDocument();
    expect(screen.getByText('Workers by role')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /writer/ })).toHaveTextContent('writer5');
    expect(screen.getByRole('button', { name: /View all 9 workers/ })).toBeInTheDocument();
  });

  it('searches a large team and shows the matches', async () => {
    const onWorkers = vi.fn();
    render(<TeamRail members={members(9)} summary={summary(9)} embedded onWorkers={onWorkers} />);
    await userEvent.type(screen.getByRole('searchbox'), 'checker');
    expect(screen.getByRole('status')).toHaveTextContent('4 matching workers');
    expect(screen.getAllByRole('button', { name: /^worker-/ })).toHaveLength(4);
  });

  it('chat off shows its notice; a worker button opens the worker', async () => {
    const onWorker = vi.fn();
    render(<TeamRail members={members(2)} summary={summary(2)} embedded onWorker={onWorker} />);
    await userEvent.click(screen.getByRole('button', { name: 'Team chat is off for this team' }));
    const notice = screen.getByRole('status');
    await userEvent.click(within(notice).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('status')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: /^worker-1/ }));
    expect(onWorker).toHaveBeenCalledWith(expect.objectContaining({ session_id: 'w1' }));
  });

  it('the team view takes the rail and its handle resizes it by key', async () => {
    const onPreviewChange = vi.fn();
    const { rerender } = render(
      <RightRail {...base} onPreviewChange={onPreviewChange} teamView={<div>team view</div>} />,
    );
    expect(screen.getByText('team view')).toBeInTheDocument();
    const handle = screen.getByRole('separator', { name: 'Resize team view' });
    const width = () =>
      parseInt(screen.getByTestId('right-rail').style.getPropertyValue('--team-w'), 10);
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    const wider = width();
    fireEvent.keyDown(handle, { key: 'ArrowRight' });
    expect(width()).toBe(wider - 32);
    rerender(<RightRail {...base} onPreviewChange={onPreviewChange} />);
    expect(onPreviewChange.mock.calls).toEqual([[true], [false]]);
  });
});
