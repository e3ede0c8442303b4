import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { initI18n } from '../i18n';
import { installNativeDouble, removeNativeDouble } from '../bridge/nativeDouble.testing';
import { updateAvailableEvent } from '../bridge';
import { Sidebar, type SidebarProps } from './Sidebar';
import { VersionButton } from './VersionButton';
import { byUpdatedDesc, sessionStatus, sidebarSessions, type ListedSession } from './sessionList';

beforeAll(async () => {
  await initI18n();
});

afterEach(() => {
  cleanup();
  removeNativeDouble();
});

describe('session list order', () => {
  const sessions: ListedSession[] = [
    {
      session_id: 'old-pinned',
      title: 'Old pinned',
      pinned: true,
      updated_at: '2024-01-01T00:00:00Z',
    },
    { session_id: 'fresh', title: 'Fresh', updated_at: '2026-12-19T10:00:00Z' },
    { session_id: 'older', title: 'Older', updated_at: '2026-12-18T10:00:00Z' },
    { session_id: '__run__abc', title: 'A routine run', updated_at: '2026-12-20T00:00:00Z' },
    { session_id: '__internal', title: 'Internal', pinned: true },
    { session_id: 'gone', title: 'Archived', archived: true, updated_at: '2026-12-01T00:00:00Z' },
    { session_id: 'gone-pinned', title: 'Archived pinned', archived: true, pinned: true },
  ];

  it('lists pinned first, then newest first, without internal sessions', () => {
    expect(sidebarSessions(sessions, false).map((s) => s.session_id)).toEqual([
      'old-pinned',
      'fresh',
      'older',
    ]);
    expect(sidebarSessions(sessions, true).map((s) => s.session_id)).toEqual([
      'gone-pinned',
      'gone',
    ]);
  });

  it.each([
    ['2026-01-02', '2026-01-01', -1],
    ['2026-01-01', '2026-01-02', 1],
    ['2026-01-01', '2026-01-01', 0],
    [1000, 999, -1],
    [undefined, '2026-01-01', 1],
  ])('orders %j against %j as %d', (a, b, expected) => {
    expect(
      Math.sign(
        byUpdatedDesc({ session_id: 'a', updated_at: a }, { session_id: 'b', updated_at: b }),
      ),
    ).toBe(expected);
  });

  it.each([
    [{ machine_offline: true, attention: true, liveness: 'working' }, 'offline'],
    [{ attention: true, liveness: 'working' }, 'attention'],
    [{ liveness: 'working' }, 'working'],
    [{ liveness: 'sleeping' }, null],
    [{}, null],
  ])('shows the status %j as %s', (fields, expected) => {
    expect(sessionStatus({ session_id: 'x', ...fields })).toBe(expected);
  });
});

function renderSidebar(overrides: Partial<SidebarProps> = {}) {
  const handlers = {
    onNewSession: vi.fn(),
    onSelectSession: vi.fn(),
    onRename: vi.fn(),
    onPin: vi.fn(),
    onArchive: vi.fn(),
    onOpenRoutines: vi.fn(),
    onOpenInbox: vi.fn(),
    onOpenTools: vi.fn(),
    onOpenDevices: vi.fn(),
    onOpenApps: vi.fn(),
    onOpenPreferences: vi.fn(),
    onCollapse: vi.fn(),
  };
  const sessions: ListedSession[] = [
    {
      session_id: 'a1',
      title: 'Quarterly report',
      workspace: '/w/reports',
      agent: 'trelvin',
      updated_at: '2026-12-18',
    },
    { session_id: 'b2', title: '', agent: 'chat', updated_at: '2026-12-19', liveness: 'working' },
    {
      session_id: 'c3',
      title: 'Kept',
      pinned: true,
      agent: 'code',
      updated_at: '2020-01-01',
      attention: true,
    },
    {
      session_id: 'd4',
      title: 'Old work',
      archived: true,
      agent: 'trelvin',
      machine_offline: true,
    },
    { session_id: '__hidden', title: 'Hidden', agent: 'trelvin' },
  ];
  render(
    <Sidebar
      sessions={sessions}
      activeSessionId="a1"
      settingsOpen={false}
      agent="code"
      {...handlers}
      {...overrides}
    />,
  );
  return { handlers, user: userEvent.setup() };
}

function rowTitles() {
  return screen
    .getAllByRole('listitem')
    .map((row) => row.querySelector('.ocean-row-title')?.textContent);
}

describe('Sidebar', () => {
  it('draws the brand, navigation and the recent list', async () => {
    const { handlers, user } = renderSidebar();
    expect(screen.getByText('Tavrel')).toBeInTheDocument();
    expect(screen.getByText('DAZAZE')).toBeInTheDocument();
    expect(rowTitles()).toEqual(['Kept', 'Untitled task', 'Quarterly report']);
    expect(screen.queryByText('Hidden')).toBeNull();

    const nav = screen.getByRole('navigation', { name: 'Dazaze navigation' });
    const labels = within(nav)
      .getAllByRole('button')
      .map((button) => button.textContent);
    expect(labels).toEqual([
      'Routines',
      'Needs your input',
      'Tools menu',
      'Phone & computers',
      'Connected apps',
    ]);

    await user.click(screen.getByRole('button', { name: 'New task' }));
    expect(handlers.onNewSession).toHaveBeenCalledWith('code');
    await user.click(screen.getByRole('button', { name: 'Collapse navigation' }));
    expect(handlers.onCollapse).toHaveBeenCalled();
    await user.click(within(nav).getByRole('button', { name: 'Needs your input' }));
    expect(handlers.onOpenInbox).toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: 'Preferences' }));
    expect(handlers.onOpenPreferences).toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: /Quarterly report/ }));
    expect(handlers.onSelectSession).toHaveBeenCalledWith('a1', '/w/reports', 'trelvin', null);
  });

  it('marks the active row and the current navigation entry', () => {
    renderSidebar({ active: { routines: true } });
    expect(screen.getByRole('button', { name: 'Routines' })).toHaveAttribute(
      'aria-current',
      'page',
    );
    expect(screen.getByRole('button', { name: 'Needs your input' })).not.toHaveAttribute(
      'aria-current',
    );
    const active = screen.getAllByRole('listitem').find((row) => row.classList.contains('active'));
    expect(active?.textContent).toContain('Quarterly report');
  });

  it('marks no row active while the settings are open', () => {
    renderSidebar({ settingsOpen: true });
    expect(screen.getAllByRole('listitem').some((row) => row.classList.contains('active'))).toBe(
      false,
    );
  });

  it('shows status dots with their tooltips', () => {
    renderSidebar();
    expect(screen.getByRole('img', { name: 'Working' })).toHaveAttribute('title', 'Working');
    expect(screen.getByRole('img', { name: 'Waiting for you' })).toBeInTheDocument();
  });

  it('switches to the archive and back', async () => {
    const { user } = renderSidebar();
    await user.click(screen.getByRole('button', { name: 'Show archive' }));
    expect(screen.getByText('Archive')).toBeInTheDocument();
    expect(rowTitles()).toEqual(['Old work']);
    expect(screen.getByRole('img', { name: 'Computer offline' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Show recent work' }));
    expect(screen.getByText('Your work')).toBeInTheDocument();
  });

  it('says so when a list is empty', () => {
    renderSidebar({ sessions: [{ session_id: '__only_internal' }] });
    expect(screen.getByText('Your work will appear here.')).toBeInTheDocument();
  });

  it.each([
    ['no other rows', [{ session_id: '__only_internal' }], []],
    [
      "a connected box's rows",
      [{ session_id: 'b1', title: 'On the box', machine: 'm1', machine_name: 'Lab box' }],
      ['On the box'],
    ],
  ])("tells that this computer's sessions are unread above %s", (_, sessions, titles) => {
    renderSidebar({ sessions, sessionsUnread: true });
    expect(screen.getByRole('status')).toHaveTextContent(
      'Your work could not be read just now. It is asked for again in a moment.',
    );
    expect(screen.queryByText('Your work will appear here.')).toBeNull();
    expect(screen.queryAllByRole('listitem').length === 0 ? [] : rowTitles()).toEqual(titles);
  });

  it('keeps one row menu open at a time and closes it on a second press', async () => {
    const { user } = renderSidebar();
    const [first, second] = screen.getAllByRole('button', { name: 'Task options' });
    await user.click(first);
    expect(first).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getAllByRole('menu')).toHaveLength(1);
    await user.click(second);
    expect(first).toHaveAttribute('aria-expanded', 'false');
    expect(second).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getAllByRole('menu')).toHaveLength(1);
    await user.click(second);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('closes the open menu when the archive is toggled', async () => {
    const { user } = renderSidebar();
    await user.click(screen.getAllByRole('button', { name: 'Task options' })[0]);
    await user.click(screen.getByRole('button', { name: 'Show archive' }));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('pins, unpins, archives and restores with the negated state', async () => {
    const { handlers, user } = renderSidebar();
    const rows = screen.getAllByRole('listitem');
    // Row 0 is the pinned "Kept"; row 2 is "Quarterly report".
    await user.click(within(rows[0]).getByRole('button', { name: 'Task options' }));
    await user.click(screen.getByRole('menuitem', { name: 'Unpin' }));
    expect(handlers.onPin).toHaveBeenLastCalledWith(
      expect.objectContaining({ session_id: 'c3' }),
      false,
    );
    expect(screen.queryByRole('menu')).toBeNull();

    await user.click(within(rows[2]).getByRole('button', { name: 'Task options' }));
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual([
      'Rename',
      'Keep at top',
      'Archive',
    ]);
    await user.click(screen.getByRole('menuitem', { name: 'Keep at top' }));
    expect(handlers.onPin).toHaveBeenLastCalledWith(
      expect.objectContaining({ session_id: 'a1' }),
      true,
    );

    await user.click(within(rows[2]).getByRole('button', { name: 'Task options' }));
    await user.click(screen.getByRole('menuitem', { name: 'Archive' }));
    expect(handlers.onArchive).toHaveBeenLastCalledWith(
      expect.objectContaining({ session_id: 'a1' }),
      true,
    );

    await user.click(screen.getByRole('button', { name: 'Show archive' }));
    await user.click(screen.getByRole('button', { name: 'Task options' }));
    await user.click(screen.getByRole('menuitem', { name: 'Restore' }));
    expect(handlers.onArchive).toHaveBeenLastCalledWith(
      expect.objectContaining({ session_id: 'd4' }),
      false,
    );
  });

  it.each([
    ['  New name  ', 'New name'],
    ['   ', null],
  ])('renames with %j', async (typed, saved) => {
    const { handlers, user } = renderSidebar();
    const row = screen.getAllByRole('listitem')[2];
    await user.click(within(row).getByRole('button', { name: 'Task options' }));
    await user.click(screen.getByRole('menuitem', { name: 'Rename' }));
    const input = screen.getByRole('textbox', { name: 'Task name' });
    expect(input).toHaveFocus();
    expect(input).toHaveValue('Quarterly report');
    await user.clear(input);
    await user.type(input, typed);
    await user.click(screen.getByRole('button', { name: 'Save' }));
    if (saved === null) expect(handlers.onRename).not.toHaveBeenCalled();
    else
      expect(handlers.onRename).toHaveBeenCalledWith(
        expect.objectContaining({ session_id: 'a1' }),
        saved,
      );
    expect(screen.queryByRole('textbox', { name: 'Task name' })).toBeNull();
    // The focus goes back to the options button of the renamed row.
    expect(
      within(screen.getAllByRole('listitem')[2]).getByRole('button', { name: 'Task options' }),
    ).toHaveFocus();
  });

  it('leaves the rename form on Escape without saving', async () => {
    const { handlers, user } = renderSidebar();
    await user.click(screen.getAllByRole('button', { name: 'Task options' })[1]);
    await user.click(screen.getByRole('menuitem', { name: 'Rename' }));
    const input = screen.getByRole('textbox', { name: 'Task name' });
    expect(input).toHaveValue('');
    await user.type(input, 'Something{Escape}');
    expect(handlers.onRename).not.toHaveBeenCalled();
    expect(screen.queryByRole('textbox', { name: 'Task name' })).toBeNull();
    expect(screen.getAllByRole('button', { name: 'Task options' })[1]).toHaveFocus();
  });

  it('opens the search from the list head and opens the chosen session', async () => {
    const { handlers, user } = renderSidebar();
    await user.click(screen.getByRole('button', { name: 'Find your work' }));
    const dialog = screen.getByRole('dialog');
    await user.keyboard('quarterly{Enter}');
    expect(handlers.onSelectSession).toHaveBeenCalledWith('a1', '/w/reports', 'trelvin', null);
    expect(dialog).not.toBeInTheDocument();
  });
});

describe('VersionButton', () => {
  it('shows no number until the host tells the version', async () => {
    render(<VersionButton />);
    expect(screen.queryByText(/\d+\.\d+\.\d+/)).toBeNull();
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeInTheDocument();
  });

  it.each([
    ['1.0.6', '1.0.6'],
    ['1.0.6-beta', null],
    [null, null],
  ])('takes the host version %j as %j', async (answer, shown) => {
    const native = installNativeDouble({ app_version: () => answer });
    render(<VersionButton />);
    await vi.waitFor(() => expect(native.calls.map((c) => c.command)).toContain('app_version'));
    if (shown) {
      const label = await screen.findByRole('button', { name: `Check for updates · ${shown}` });
      expect(label).toHaveTextContent(shown);
    } else {
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(screen.queryByText(/\d+\.\d+/)).toBeNull();
    }
  });

  it('announces a found release and shows no status for it', async () => {
    const info = { version: '1.0.7', notes: '', url: 'https://example.test/worker/1.0.7' };
    installNativeDouble({ app_version: () => '1.0.6', check_for_update: () => info });
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener(updateAvailableEvent, listener);
    render(<VersionButton />);
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Check for updates · 1.0.6' }));
    await vi.waitFor(() => expect(heard).toEqual([info]));
    window.removeEventListener(updateAvailableEvent, listener);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each([
    [null, "You're on the latest version."],
    ['UPDATE_NETWORK', 'Could not connect to the update service. Please retry.'],
    ['UPDATE_SERVICE', 'The update service is temporarily unavailable.'],
    ['something else', "Couldn't check right now."],
  ])('reports the check outcome %j', async (failure, message) => {
    let settle: () => void = () => {};
    installNativeDouble({
      check_for_update: () =>
        new Promise((resolve, reject) => {
          settle = () => (failure === null ? resolve(null) : reject(failure));
        }),
    });
    render(<VersionButton />);
    const user = userEvent.setup();
    const refresh = screen.getByRole('button', { name: 'Check for updates' });
    await user.click(refresh);
    expect(screen.getByRole('status')).toHaveTextContent('Checking…');
    expect(refresh).toBeDisabled();
    expect(refresh).toHaveAttribute('aria-busy', 'true');
    settle();
    await vi.waitFor(() => expect(screen.getByRole('status')).toHaveTextContent(message));
    expect(refresh).toBeEnabled();
  });

  it('changes nothing after it is gone', async () => {
    let settle: () => void = () => {};
    installNativeDouble({
      check_for_update: () => new Promise((resolve) => (settle = () => resolve(null))),
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { unmount } = render(<VersionButton />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Check for updates' }));
    unmount();
    settle();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});
