import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { answeringServerForEachTest, type StandinAnswer } from '../tests/standinFixture';
import { SessionSetupRow } from './SessionSetupRow';
import { MachineFolderDialog } from './MachineFolderDialog';
import { SendFolderDialog } from './SendFolderDialog';
import { SandboxChip } from './SandboxChip';

const server = answeringServerForEachTest();

const recents = (n: number, gone: number[] = []) =>
  Array.from({ length: n }, (_, i) => ({ path: `/w/p${i}`, exists: !gone.includes(i) }));

const noop = () => {};
const row = (props: Partial<Parameters<typeof SessionSetupRow>[0]> = {}) =>
  render(
    <SessionSetupRow
      personas={[]}
      agent="code"
      showFolder
      folderName={null}
      onPickFernwick={noop}
      onPickFolder={noop}
      onManage={noop}
      onImport={noop}
      {...props}
    />,
  );

describe('session setup row', () => {
  it('groups the personas with headings in their order', async () => {
    row({
      personas: [
        { id: 'sec', name: 'Auditor', enabled: true, group: 'security' },
        { id: 'w', name: 'Writer', enabled: true, group: 'writing' },
        { id: 'code', name: 'Coder', enabled: true, group: 'engineering' },
        { id: 'trelvin', name: 'Work', enabled: true, group: 'general' },
        { id: 'off', name: 'Hidden', enabled: false },
      ],
    });
    await userEvent.click(screen.getByRole('button', { name: /Coder/ }));
    const menu = screen.getByRole('menu');
    expect(
      within(menu)
        .getAllByRole('group')
        .map((g) => g.getAttribute('aria-label')),
    ).toEqual([null, 'Engineering', 'Security', 'writing']);
    expect(within(menu).queryByText(/Hidden/)).toBeNull();
    expect(within(menu).getByRole('menuitem', { name: /Coder/ })).toHaveAttribute(
      'aria-current',
      'true',
    );
  });

  it('lists at most five existing recent folders and opens the chosen one', async () => {
    const picked = vi.fn();
    server.answer = (_request, path) =>
      path === '/v1/workspaces/recent'
        ? { body: { workspaces: recents(8, [1]) } }
        : path === '/v1/workspaces/open'
          ? { body: { ok: true, path: '/w/p0', git_branch: 'main' } }
          : undefined;
    row({ onPickFolder: picked });
    await userEvent.click(screen.getByRole('button', { name: /Choose folder/ }));
    const menu = screen.getByRole('menu');
    await waitFor(() => expect(within(menu).getAllByRole('menuitem')).toHaveLength(6));
    expect(within(menu).queryByText('/w/p1')).toBeNull();
    await userEvent.click(within(menu).getByText('/w/p0'));
    expect(picked).toHaveBeenCalledWith('/w/p0', 'main');
    expect(server.http.last().body).toEqual({ path: '/w/p0', create: false });
  });

  it('offers this computer and every machine, dimming the offline ones', async () => {
    const pick = vi.fn();
    row({
      machines: [
        { id: 'm1', name: 'Studio', connected: true },
        { id: 'm2', name: 'Attic', connected: false },
      ],
      onPickMachine: pick,
    });
    await userEvent.click(screen.getByRole('button', { name: 'This computer' }));
    const menu = screen.getByRole('menu');
    await userEvent.click(within(menu).getByRole('menuitem', { name: /Attic/ }));
    expect(pick).not.toHaveBeenCalled();
    expect(within(menu).getByRole('menuitem', { name: /Attic/ })).toHaveAttribute(
      'title',
      'offline',
    );
    await userEvent.click(within(menu).getByRole('menuitem', { name: '⌂ Studio' }));
    expect(pick).toHaveBeenCalledWith('m1');
  });

  it('in cloud mode has no entry for this computer and one cloud heading', async () => {
    row({
      cloud: true,
      showFolder: false,
      machines: [
        { id: 'cloud:a', name: 'A', connected: true, origin: 'cloud' },
        { id: 'cloud:b', name: 'B', connected: true, origin: 'cloud' },
      ],
      onPickMachine: noop,
    });
    expect(screen.queryByRole('button', { name: /Choose folder/ })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Choose machine' }));
    const menu = screen.getByRole('menu');
    expect(within(menu).queryByText('This computer')).toBeNull();
    expect(within(menu).getAllByText('Tavrel Dazaze Cloud')).toHaveLength(1);
  });

  it('with a machine chosen, the folder chip checks a folder on that machine', async () => {
    const picked = vi.fn();
    server.answer = (_request, path) =>
      path === '/v1/machines/m1/p/v1/workspaces/open'
        ? { body: { ok: true, path: '/srv/app', git_branch: 'dev' } }
        : undefined;
    row({
      machines: [{ id: 'm1', name: 'Studio', connected: true }],
      machine: 'm1',
      onPickMachine: noop,
      onPickFolder: picked,
    });
    await userEvent.click(screen.getByRole('button', { name: /Choose folder/ }));
    const dialog = screen.getByTestId('machine-folder-dialog');
    await userEvent.type(within(dialog).getByRole('textbox'), '/srv/app{Enter}');
    expect(
      await within(dialog).findByText('✓ Folder found on Studio · git branch dev'),
    ).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Use this folder' }));
    expect(picked).toHaveBeenCalledWith('/srv/app', 'dev');
  });
});

describe('machine folder dialog', () => {
  const machine = { id: 'm1', name: 'Studio' };

  it('lists four existing recent folders; a missing folder says where it looked', async () => {
    server.answer = (_request, path) =>
      path === '/v1/machines/m1/p/v1/workspaces/recent'
        ? { body: { workspaces: recents(6, [0]) } }
        : path === '/v1/machines/m1/p/v1/workspaces/open'
          ? { body: { ok: false } }
          : undefined;
    render(
      <MachineFolderDialog fernwickName="Coder" machine={machine} onPick={noop} onCancel={noop} />,
    );
    expect(screen.getByText('Where should Coder work on ⌂ Studio?')).toBeInTheDocument();
    await waitFor(() => expect(screen.getAllByText(/^\/w\/p/)).toHaveLength(4));
    expect(screen.queryByText('/w/p0')).toBeNull();
    await userEvent.type(screen.getByRole('textbox'), '  /nope  {Enter}');
    expect(await screen.findByText('No folder at /nope on Studio.')).toBeInTheDocument();
    expect(screen.getByRole('textbox')).toHaveClass('work-check-bad');
    expect(screen.getByRole('button', { name: 'Use this folder' })).toBeDisabled();
    await userEvent.type(screen.getByRole('textbox'), 'x');
    expect(screen.queryByText('No folder at /nope on Studio.')).toBeNull();
  });

  it('a recent folder that checks out is used at once; Escape cancels', async () => {
    const pick = vi.fn();
    const cancel = vi.fn();
    server.answer = (_request, path) =>
      path === '/v1/machines/m1/p/v1/workspaces/recent'
        ? { body: { workspaces: recents(1) } }
        : path === '/v1/machines/m1/p/v1/workspaces/open'
          ? { body: { ok: true, path: '/w/p0' } }
          : undefined;
    render(
      <MachineFolderDialog
        fernwickName="Coder"
        machine={machine}
        onPick={pick}
        onCancel={cancel}
      />,
    );
    await userEvent.click(await screen.findByText('/w/p0'));
    await waitFor(() => expect(pick).toHaveBeenCalledWith('/w/p0', null));
    await userEvent.keyboard('{Escape}');
    expect(cancel).toHaveBeenCalled();
  });
});

describe('folder dialog of a waiting message', () => {
  it('on another machine takes a typed path and names the machine', async () => {
    const pick = vi.fn();
    const temp = vi.fn();
    server.answer = (_request, path) =>
      path === '/v1/machines/m1/p/v1/workspaces/open'
        ? { body: { ok: true, path: '/srv/x', git_branch: 'main' } }
        : undefined;
    render(
      <SendFolderDialog
        fernwickName="Coder"
        machine={{ id: 'm1', name: 'Studio' }}
        onPick={pick}
        onTemp={temp}
        onCancel={noop}
      />,
    );
    expect(screen.queryByRole('button', { name: 'Choose a folder…' })).toBeNull();
    expect(screen.getByText(/start somewhere temporary/)).toHaveTextContent('⌂ Studio');
    await userEvent.type(screen.getByRole('textbox'), '/srv/x');
    await userEvent.click(screen.getByRole('button', { name: 'Open' }));
    await waitFor(() => expect(pick).toHaveBeenCalledWith('/srv/x', 'main'));
    await userEvent.click(screen.getByRole('button', { name: 'Use temporary folder on Studio' }));
    expect(temp).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Open' })).toBeDisabled();
  });
});

// Opening a folder that the server refuses without words it could read, or
// that gets no answer: each folder view says the folder was not opened,
// keeps what was typed and picks nothing.
describe('a folder open that fails', () => {
  const failures: [string, StandinAnswer | 'network'][] = [
    ['non-JSON 500', { status: 500, text: '<html>Internal Server Error</html>' }],
    ['network failure', 'network'],
  ];
  const views: [string, string, (pick: () => void) => Promise<void>][] = [
    [
      'folder dialog of a waiting message',
      '/v1/machines/m1/p/v1/workspaces/open',
      async (pick) => {
        render(
          <SendFolderDialog
            fernwickName="Coder"
            machine={{ id: 'm1', name: 'Studio' }}
            onPick={pick}
            onTemp={noop}
            onCancel={noop}
          />,
        );
        await userEvent.type(screen.getByRole('textbox'), '/srv/x');
        await userEvent.click(screen.getByRole('button', { name: 'Open' }));
      },
    ],
    [
      'machine folder dialog',
      '/v1/machines/m1/p/v1/workspaces/open',
      async (pick) => {
        render(
          <MachineFolderDialog
            fernwickName="Coder"
            machine={{ id: 'm1', name: 'Studio' }}
            onPick={pick}
            onCancel={noop}
          />,
        );
        await userEvent.type(screen.getByRole('textbox'), '/srv/x{Enter}');
      },
    ],
    [
      'session setup row',
      '/v1/workspaces/open',
      async (pick) => {
        row({ onPickFolder: pick });
        await userEvent.click(screen.getByRole('button', { name: /Choose folder/ }));
        await userEvent.click(await within(screen.getByRole('menu')).findByText('/w/p0'));
      },
    ],
  ];
  const cases = views.flatMap(([view, open, act]) =>
    failures.map(([form, failure]) => [view, form, open, act, failure] as const),
  );
  it.each(cases)('%s — %s', async (_view, _form, open, act, failure) => {
    server.answer = (_request, path) => {
      if (path === '/v1/workspaces/recent') return { body: { workspaces: recents(1) } };
      if (path !== open) return undefined;
      if (failure === 'network') throw new TypeError('Failed to fetch');
      return failure;
    };
    const pick = vi.fn();
    await act(pick);
    expect(await screen.findByText('Could not open that folder.')).toBeInTheDocument();
    expect(pick).not.toHaveBeenCalled();
    const typed = screen.queryByRole('textbox');
    if (typed) expect(typed).toHaveValue('/srv/x');
  });
});

describe('sandbox chip', () => {
  it.each([
    [null, null],
    [{ state: 'off' }, null],
    [
      {
        state: 'sandboxed',
        provider: 'openshell',
        network: 'allowlist',
        sites: ['a.com:443', 'b.com:8443'],
        session_sites: ['c.com'],
      },
      'OpenShell · 3 sites',
    ],
    [{ state: 'sandboxed', provider: 'firejail', network: 'open' }, 'firejail · any site'],
    [{ state: 'unsandboxed' }, 'Not sandboxed'],
  ])('%j shows %j', (info, chip) => {
    const { container } = render(<SandboxChip info={info} />);
    if (chip === null) expect(container).toBeEmptyDOMElement();
    else expect(screen.getByRole('button')).toHaveTextContent(chip);
  });

  it('lists what the sandbox reaches and opens its settings', async () => {
    const open = vi.fn();
    render(
      <SandboxChip
        info={{
          state: 'sandboxed',
          provider: 'seatbelt',
          network: 'allowlist',
          sites: ['a.com:443', 'b.com:8443'],
          session_sites: ['c.com:443'],
          folders: [
            { path: '/w', writable: true },
            { path: '/docs', writable: false },
          ],
          logins: ['github'],
        }}
        onOpenSettings={open}
      />,
    );
    await userEvent.click(screen.getByRole('button'));
    const panel = screen.getByRole('dialog');
    expect(panel).toHaveTextContent('macOS sandbox. Commands and file tools run inside it.');
    expect(screen.getByTestId('sandbox-sites')).toHaveTextContent('a.com, b.com:8443');
    expect(panel).toHaveTextContent('/w read and write');
    expect(panel).toHaveTextContent('/docs read only');
    expect(panel).toHaveTextContent('Sites allowed for this session onlyc.com');
    expect(panel).toHaveTextContent('Shared loginsgithub');
    await userEvent.click(within(panel).getByRole('button', { name: 'Open Settings ▸ Sandbox' }));
    expect(open).toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
