import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { answeringServerForEachTest, type StandinAnswer } from '../tests/standinFixture';
import { RoutinesPage } from './RoutinesPage';

const server = answeringServerForEachTest();

// The rows the page's long lists draw (routine cards, runs), by list and
// position, as the lists ask for them.
const drawn: string[] = [];
vi.mock('../shell/VirtualRows', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../shell/VirtualRows')>();
  return {
    ...actual,
    VirtualRows: (props: Parameters<typeof actual.VirtualRows>[0]) =>
      actual.VirtualRows({
        ...props,
        renderRow: (index) => {
          drawn.push(`${props.className}:${index}`);
          return props.renderRow(index);
        },
      }),
  };
});

const brief = {
  id: 'a1',
  title: 'Morning brief',
  instructions: 'Summarise my inbox.',
  schedule: 'Every day at 09:00',
  schedule_raw: { cron: '0 9 * * *' },
  enabled: true,
  next_run: 1_700_000_000,
  run_count: 1,
  last_status: 'ok',
  workspace: '/w',
  agent: 'trelvin',
  seen_runs_at: 1_600_000_000,
  always_allowed: [{ tool: 'read_file', target: '/w', entry: 'e1' }],
};
const runs = [
  {
    run_id: 'r2',
    session_id: '__run__2',
    started_at: 1_650_000_000,
    status: 'cancelled',
    trigger: 'manual',
    artifacts: ['a', 'b'],
    result_text: 'Two files.',
  },
  {
    run_id: 'r1',
    session_id: '',
    started_at: 1_500_000_000,
    status: 'weird',
    trigger: 'cron',
    artifacts: [],
  },
];

const page = (props: Partial<Parameters<typeof RoutinesPage>[0]> = {}) => {
  const onRunNow = vi.fn();
  const onOpenRun = vi.fn();
  render(<RoutinesPage onRunNow={onRunNow} onOpenRun={onOpenRun} {...props} />);
  return { onRunNow, onOpenRun };
};

describe('routines list', () => {
  it('shows the empty state, then creates a routine from the typed schedule and opens it', async () => {
    let created = false;
    server.answer = (request, path) => {
      if (path === '/v1/automations' && request.method === 'GET')
        return { body: { tasks: created ? [brief] : [] } };
      if (path === '/v1/automations' && request.method === 'POST') {
        created = true;
        return { body: { ok: true, task: { id: 'a1' } } };
      }
      if (path === '/v1/automations/a1') return { body: { task: brief, runs: [] } };
      return undefined;
    };
    page();
    expect(await screen.findByText('+ New routine', { selector: 'strong' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '+ New routine' }));
    const form = screen.getByTestId('new-routine-form');
    const create = within(form).getByRole('button', { name: 'Create routine' });
    await userEvent.type(within(form).getByLabelText('Routine name'), '  Morning brief ');
    expect(create).toBeDisabled();
    await userEvent.type(
      within(form).getByLabelText('What should Tavrel do?'),
      'Summarise my inbox.',
    );
    const time = form.querySelector<HTMLInputElement>('input[type=time]')!;
    await userEvent.clear(time);
    expect(create).toBeDisabled();
    await userEvent.type(time, '07:05');
    await userEvent.selectOptions(within(form).getByLabelText('Repeat'), 'Weekdays');
    await userEvent.click(create);
    await waitFor(() => expect(server.sent('POST', '/v1/automations')).toHaveLength(1));
    expect(server.sent('POST', '/v1/automations')[0].body).toEqual({
      title: 'Morning brief',
      instructions: 'Summarise my inbox.',
      cron: '5 7 * * 1-5',
    });
    expect(await screen.findByRole('heading', { name: 'Morning brief' })).toBeInTheDocument();
  });

  it('keeps the draft when creating fails', async () => {
    server.answer = (request, path) =>
      path === '/v1/automations' && request.method === 'POST'
        ? { status: 500, body: {} }
        : { body: { tasks: [] } };
    page();
    await userEvent.click(await screen.findByRole('button', { name: '+ New routine' }));
    await userEvent.type(screen.getByLabelText('Routine name'), 'Brief');
    await userEvent.type(screen.getByLabelText('What should Tavrel do?'), 'Do it');
    await userEvent.click(screen.getByRole('button', { name: 'Create routine' }));
    expect(
      await screen.findByText('Couldn’t create this routine. Your draft is still here.'),
    ).toBeInTheDocument();
    expect(screen.getByLabelText('Routine name')).toHaveValue('Brief');
  });

  it('shows a paused routine and deletes from the card without opening it', async () => {
    let tasks = [{ ...brief, enabled: false }];
    server.answer = (request, path) => {
      if (path === '/v1/automations') return { body: { tasks } };
      if (path === '/v1/automations/a1' && request.method === 'DELETE') {
        tasks = [];
        return { body: { ok: true } };
      }
      return undefined;
    };
    page();
    const card = await screen.findByTestId('routine-card');
    expect(card).toHaveTextContent('Paused');
    expect(card).not.toHaveTextContent('Every day at 09:00');
    expect(card).toHaveTextContent('1 run');
    expect(card).toHaveTextContent('last ok');
    // Deleting asks first, naming the routine; a refusal sends nothing.
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false);
    await userEvent.click(within(card).getByRole('button', { name: 'Delete Morning brief' }));
    expect(confirm).toHaveBeenLastCalledWith(
      "Delete the routine 'Morning brief'? Its schedule and past runs are gone for good.",
    );
    expect(server.sent('DELETE', '/v1/automations/a1')).toHaveLength(0);
    confirm.mockReturnValueOnce(true);
    await userEvent.click(within(card).getByRole('button', { name: 'Delete Morning brief' }));
    await waitFor(() => expect(screen.queryByTestId('routine-card')).toBeNull());
    expect(server.sent('GET', '/v1/automations/a1')).toHaveLength(0);
    confirm.mockRestore();
  });

  it('offers to load again when the list fails', async () => {
    let fail = true;
    server.answer = (_request, path) =>
      path === '/v1/automations'
        ? fail
          ? { status: 503 }
          : { body: { tasks: [brief] } }
        : undefined;
    page();
    expect(await screen.findByText(/Couldn’t load your routines/)).toBeInTheDocument();
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByTestId('routine-card')).toBeInTheDocument();
  });
});

describe('routine detail', () => {
  beforeEach(() => {
    server.answer = (_request, path) =>
      path === '/v1/automations'
        ? { body: { tasks: [brief] } }
        : path === '/v1/automations/a1'
          ? { body: { task: brief, runs } }
          : undefined;
  });

  it('shows schedule, approvals and runs, marks them seen and opens a run', async () => {
    const { onOpenRun, onRunNow } = page({ initialOpenId: 'a1' });
    expect(await screen.findByRole('heading', { name: 'Morning brief' })).toBeInTheDocument();
    expect(server.sent('POST', '/v1/automations/a1/seen')).toHaveLength(1);
    expect(screen.getByText(/Active · next/)).toHaveTextContent('· Every day at 09:00');
    expect(screen.getByText('read_file').closest('li')).toHaveTextContent('read_file → /w');
    const [manual, scheduled] = screen.getAllByTestId('routine-run');
    expect(manual).toHaveTextContent('new');
    expect(manual).toHaveTextContent('Stopped · Started by you · 2 files');
    expect(manual).toHaveTextContent('Two files.');
    expect(scheduled).not.toHaveTextContent('new');
    expect(scheduled).toHaveTextContent('weird · Scheduled');
    expect(scheduled).not.toHaveAttribute('role');
    manual.focus();
    await userEvent.keyboard('{Enter}');
    expect(onOpenRun).toHaveBeenCalledWith('__run__2', '/w', 'trelvin', {
      id: 'a1',
      title: 'Morning brief',
    });
    await userEvent.click(screen.getByRole('button', { name: '▶ Run now' }));
    expect(onRunNow).toHaveBeenCalledWith('a1', 'Morning brief');
    await userEvent.click(screen.getByRole('button', { name: 'Revoke' }));
    await waitFor(() =>
      expect(server.sent('PATCH', '/v1/automations/a1')[0]?.body).toEqual({ revoke: 'e1' }),
    );
  });

  it('switches the routine off', async () => {
    page({ initialOpenId: 'a1' });
    await userEvent.click(await screen.findByRole('switch', { name: 'Routine enabled' }));
    await waitFor(() =>
      expect(server.sent('PATCH', '/v1/automations/a1')[0]?.body).toEqual({ enabled: false }),
    );
  });

  it('a read asked before the switch answered does not switch it back', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    let enabled = true;
    let release: (answer: StandinAnswer) => void = () => {};
    let hold = false;
    server.answer = (request, path) => {
      if (path !== '/v1/automations/a1') return { body: { tasks: [] } };
      if (request.method === 'PATCH') {
        enabled = (request.body as { enabled: boolean }).enabled;
        return { body: { ok: true } };
      }
      const answer = { body: { task: { ...brief, enabled }, runs: [] } };
      if (!hold) return answer;
      hold = false;
      // This read was asked while the routine was still on.
      return new Promise<StandinAnswer>((resolve) => {
        release = () => resolve(answer);
      }) as unknown as StandinAnswer;
    };
    page({ initialOpenId: 'a1' });
    const toggle = await screen.findByRole('switch', { name: 'Routine enabled' });
    expect(toggle).toHaveAttribute('aria-checked', 'true');
    hold = true;
    await act(async () => void vi.advanceTimersByTime(5000));
    await waitFor(() => expect(server.sent('GET', '/v1/automations/a1')).toHaveLength(2));
    fireEvent.click(toggle);
    await waitFor(() => expect(toggle).toHaveAttribute('aria-checked', 'false'));
    await act(async () => release({}));
    expect(screen.getByRole('switch', { name: 'Routine enabled' })).toHaveAttribute(
      'aria-checked',
      'false',
    );
  });

  it.each([
    ['0 9 * * *', 'Weekends', { cron: '0 9 * * 0,6' }],
    ['*/15 * * * *', null, {}],
  ])('editing a routine scheduled %j saves %j', async (cron, repeat, extra) => {
    const task = { ...brief, schedule_raw: { cron } };
    server.answer = (_request, path) =>
      path === '/v1/automations/a1' ? { body: { task, runs: [] } } : { body: { tasks: [task] } };
    page({ initialOpenId: 'a1' });
    await userEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    const select = screen.getByLabelText('Repeat') as HTMLSelectElement;
    const time = document.querySelector<HTMLInputElement>('input[type=time]')!;
    if (repeat) await userEvent.selectOptions(select, repeat);
    else {
      expect(select.value).toBe('custom');
      expect(
        within(select).getByRole('option', { name: 'Keep existing schedule' }),
      ).toBeInTheDocument();
      expect(time).toBeDisabled();
    }
    const name = screen.getByLabelText('Routine name');
    await userEvent.clear(name);
    await userEvent.type(name, ' Evening brief ');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(server.sent('PATCH', '/v1/automations/a1')).toHaveLength(1));
    expect(server.sent('PATCH', '/v1/automations/a1')[0].body).toEqual({
      title: 'Evening brief',
      instructions: 'Summarise my inbox.',
      ...extra,
    });
  });

  it('returns to the list when the routine is gone', async () => {
    server.answer = (_request, path) =>
      path === '/v1/automations/a1' ? { body: {} } : { body: { tasks: [] } };
    page({ initialOpenId: 'a1' });
    expect(await screen.findByText('+ New routine', { selector: 'strong' })).toBeInTheDocument();
  });
});

describe('polls of the routines', () => {
  it('an answer equal to the last draws no routine card nor run again', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    try {
      server.answer = (request, path) => {
        if (path === '/v1/automations') return { body: { tasks: [brief] } };
        if (path === '/v1/automations/a1' && request.method === 'GET')
          return { body: { ok: true, task: brief, runs } };
        return { body: { ok: true } };
      };
      page();
      await screen.findByText('Morning brief');
      const reads = () => server.http.requests.filter((r) => r.method === 'GET').length;
      const poll = async () => {
        drawn.length = 0;
        const asked = reads();
        await act(async () => void vi.advanceTimersByTime(5000));
        await waitFor(() => expect(reads()).toBeGreaterThan(asked));
        await act(async () => {});
      };
      await poll();
      expect(drawn).toEqual([]);
      fireEvent.click(screen.getByRole('button', { name: 'Morning brief' }));
      await screen.findByText('Two files.');
      await poll();
      expect(drawn).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});
