import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { personasChangedEvent } from '../shell/api';
import { answeringServerForEachTest } from '../tests/standinFixture';
import { PersonaConsent, PersonasSection, PersonasSettings } from './PersonasSettings';
import {
  connectorRows,
  groupPersonas,
  riskSummary,
  type InstallConsent,
  type Persona,
} from './personaModel';
import { clearScopedCache } from './scopedData';

// Waits are hang guards, long enough for a busy machine running every suite.
configure({ asyncUtilTimeout: 5000 });

beforeEach(() => clearScopedCache());
const server = answeringServerForEachTest();

const t = (key: string) => i18next.t(key);

const list = [
  { id: 'trelvin', name: 'Dazaze', tagline: 'Does the work', enabled: true, default: true },
  { id: 'writer', name: 'Writer', tagline: 'Writes', enabled: true, group: 'general' },
  { id: 'ops', name: 'Ops', enabled: false, group: 'operations' },
  { id: 'coder', name: 'Coder', enabled: true, group: 'engineering' },
  { id: 'audit', name: 'Auditor', enabled: false, group: 'security' },
  { id: 'beta', name: 'Beta', enabled: false, ships: false, group: 'engineering' },
];

function serve(personas: unknown[], sessions: unknown[] = [], internal = false) {
  server.answer = (request, path) => {
    if (path === '/v1/personas' && request.method === 'GET')
      return { body: { personas, internal } };
    if (path === '/v1/sessions') return { body: { sessions } };
    return undefined;
  };
}

describe('the plain rules', () => {
  it('groups by the three headings, anything else as general, unshipped apart', () => {
    const groups = groupPersonas(list);
    expect(groups.general.map((p) => p.id)).toEqual(['trelvin', 'writer', 'ops']);
    expect(groups.engineering.map((p) => p.id)).toEqual(['coder']);
    expect(groups.security.map((p) => p.id)).toEqual(['audit']);
    expect(groups.unshipped.map((p) => p.id)).toEqual(['beta']);
  });

  it.each([
    [[], 'read files'],
    [['read', 'exec'], 'read files and run shell commands'],
    [['read', 'exec', 'network'], 'read files, run shell commands and access the network'],
    [['write_remote', 'teleport'], 'act on connected services and teleport'],
  ])('risk %j reads "%s"', (risk, expected) => {
    expect(riskSummary(risk, t)).toBe(expected);
  });

  it('lists default connections nobody recommends after the recommendations, as optional', () => {
    const rows = connectorRows({
      id: 'x',
      recommends: [
        { kind: 'connector', ref: 'gmail', tier: 'core', reason: 'Mail', connected: true },
        { kind: 'mcp', ref: 'files', tier: 'optional', reason: 'Files' },
      ],
      default_connections: [
        { connector: 'gmail', enabled: true, connected: true },
        { connector: 'slack', enabled: false, connected: false },
      ],
    });
    expect(rows.map((r) => [r.key, r.tier, r.reason, r.defaultEntry?.connector ?? null])).toEqual([
      ['connector:gmail', 'core', 'Mail', 'gmail'],
      ['mcp:files', 'optional', 'Files', null],
      ['connector:slack', 'optional', '', 'slack'],
    ]);
  });
});

describe('PersonasSection', () => {
  it('titles the tab for this computer and for another machine', async () => {
    serve([]);
    const view = render(<PersonasSection machine={null} />);
    expect(screen.getByText('Specialists')).toBeTruthy();
    expect(screen.getByText('Manage your fernwicks and add new ones.')).toBeTruthy();
    view.unmount();
    render(<PersonasSection machine={{ id: 'm1', name: 'studio' }} />);
    expect(
      screen.getByText('On ⌂ studio — manage the fernwicks installed on this machine.'),
    ).toBeTruthy();
    expect(screen.getByText('Loading fernwicks on ⌂ studio…')).toBeTruthy();
    await waitFor(() =>
      expect(server.sent('GET', '/v1/machines/m1/p/v1/personas')).toHaveLength(1),
    );
  });
});

describe('PersonasSettings list', () => {
  it('draws the groups, the default without switch or configure button, and opens a persona', async () => {
    serve(list);
    const open = vi.fn();
    render(<PersonasSettings machine={null} onOpenPersona={open} />);
    await screen.findByText('Writer');
    const headings = screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent);
    expect(headings).toEqual(['General', 'Engineering', 'Security']);
    const general = screen.getByText('General').parentElement!;
    expect(within(general).getByText('Ops')).toBeTruthy();
    expect(screen.queryByText('Beta')).toBeNull();

    const defaultRow = document.querySelector('[data-persona="trelvin"]') as HTMLElement;
    expect(within(defaultRow).getByText('Default').getAttribute('title')).toBe(
      'Default for new sessions',
    );
    expect(within(defaultRow).queryByRole('switch')).toBeNull();
    expect(within(defaultRow).queryByRole('button')).toBeNull();

    const opsRow = document.querySelector('[data-persona="ops"]') as HTMLElement;
    expect(within(opsRow).getByRole('switch').getAttribute('title')).toBe('Enable this fernwick');
    await userEvent.click(within(opsRow).getByRole('button', { name: 'Configure Ops' }));
    expect(open).toHaveBeenCalledWith('ops');
  });

  it('shows unshipped fernwicks only under their disclosure', async () => {
    serve(list, [], true);
    render(<PersonasSettings machine={null} />);
    const toggle = await screen.findByRole('button', { name: /Not in this release · 1 fernwick/ });
    expect(toggle.textContent).toContain('internal build');
    await userEvent.click(toggle);
    expect(screen.getByText('Beta')).toBeTruthy();
  });

  it.each([
    ['one open session', [{ agent: 'writer' }], 'Disabling archives 1 open conversation.'],
    [
      'two open sessions',
      [{ agent: 'writer' }, { agent: 'writer' }, { agent: 'writer', archived: true }],
      'Disabling archives 2 open conversations.',
    ],
  ])('warns before disabling a fernwick with %s', async (_name, sessions, text) => {
    serve(list, sessions);
    render(<PersonasSettings machine={null} />);
    await waitFor(() => expect(server.sent('GET', '/v1/sessions')).toHaveLength(1));
    const row = (await screen.findByText('Writer')).closest('[role="listitem"]') as HTMLElement;
    await userEvent.click(within(row).getByRole('switch', { name: 'Disable this fernwick' }));
    expect(within(row).getByRole('alert').textContent).toContain(text);
    expect(server.sent('POST', '/v1/personas/writer')).toHaveLength(0);

    await userEvent.click(within(row).getByRole('button', { name: 'Keep enabled' }));
    expect(within(row).queryByRole('alert')).toBeNull();
    await userEvent.click(within(row).getByRole('switch'));
    await userEvent.click(within(row).getByRole('button', { name: 'Disable' }));
    await waitFor(() => expect(server.sent('POST', '/v1/personas/writer')).toHaveLength(1));
    expect(server.sent('POST', '/v1/personas/writer')[0].body).toEqual({ enabled: false });
    // Disabling reloads the sessions.
    await waitFor(() => expect(server.sent('GET', '/v1/sessions')).toHaveLength(2));
  });

  it('disables at once with archived sessions only, and takes the answer’s list', async () => {
    serve(list, [{ agent: 'writer', archived: true }]);
    const base = server.answer;
    server.answer = (request, path) =>
      path === '/v1/personas/writer'
        ? {
            body: {
              ok: true,
              personas: list.map((p) => (p.id === 'writer' ? { ...p, enabled: false } : p)),
            },
          }
        : base(request, path);
    const changed = vi.fn();
    window.addEventListener(personasChangedEvent, changed);
    render(<PersonasSettings machine={null} />);
    await waitFor(() => expect(server.sent('GET', '/v1/sessions')).toHaveLength(1));
    const row = (await screen.findByText('Writer')).closest('[role="listitem"]') as HTMLElement;
    await userEvent.click(within(row).getByRole('switch'));
    await waitFor(() =>
      expect(within(row).getByRole('switch').getAttribute('aria-checked')).toBe('false'),
    );
    expect(changed).toHaveBeenCalled();
    window.removeEventListener(personasChangedEvent, changed);
  });

  it('reloads the list when the server refuses a change without a list', async () => {
    serve(list);
    const base = server.answer;
    server.answer = (request, path) =>
      path === '/v1/personas/ops' ? { body: { ok: false, error: 'no' } } : base(request, path);
    render(<PersonasSettings machine={null} />);
    const row = (await screen.findByText('Ops')).closest('[role="listitem"]') as HTMLElement;
    await userEvent.click(within(row).getByRole('switch'));
    await waitFor(() => expect(server.sent('GET', '/v1/personas')).toHaveLength(2));
  });

  it('shows the unreachable note for a machine that does not answer', async () => {
    server.answer = (_r, path) =>
      path.endsWith('/v1/personas') ? { status: 502, text: 'x' } : undefined;
    render(<PersonasSettings machine={{ id: 'm1', name: 'studio' }} />);
    expect((await screen.findByRole('alert')).textContent).toContain("⌂ studio didn't answer");
  });
});

describe('PersonasSettings install', () => {
  const consent: InstallConsent[] = [
    { id: 'writer', name: 'Writer', risk: [], tools: ['read_file'] },
    { id: 'fresh', name: 'Fresh', version: '1.2', risk: ['read', 'exec'] },
  ];

  it('installs from a repository address and reviews what it added', async () => {
    serve(list);
    const base = server.answer;
    let personas: Persona[] = list;
    server.answer = (request, path) => {
      if (path === '/v1/personas/install')
        return {
          body: {
            ok: true,
            consent,
            personas: (personas = [...list, { id: 'fresh', name: 'Fresh', enabled: false }]),
          },
        };
      if (path === '/v1/personas/fresh')
        return {
          body: {
            ok: true,
            personas: personas.map((p) => (p.id === 'fresh' ? { ...p, enabled: true } : p)),
          },
        };
      return base(request, path);
    };
    render(<PersonasSettings machine={null} />);
    await userEvent.click(await screen.findByRole('button', { name: /Install a fernwick/ }));
    expect(screen.getByRole('button', { name: /Install a fernwick/ }).textContent).toContain(
      'GitHub · folder · .zip',
    );
    const install = screen.getByRole('button', { name: 'Install' });
    expect((install as HTMLButtonElement).disabled).toBe(true);
    const input = screen.getByRole('textbox', { name: 'GitHub URL' });
    await userEvent.type(input, '  https://github.com/team/pack  {Enter}');
    await screen.findByText('Installed 2 fernwicks — review and enable below.');
    expect(server.sent('POST', '/v1/personas/install')[0].body).toEqual({
      git_url: 'https://github.com/team/pack',
    });
    expect((input as HTMLInputElement).value).toBe('');

    const writer = document.querySelector('[data-consent="writer"]') as HTMLElement;
    expect(writer.textContent).toContain("✓ Enabled — it's in your fernwick picker.");
    expect(writer.textContent).toContain('Can read files');
    const fresh = document.querySelector('[data-consent="fresh"]') as HTMLElement;
    expect(fresh.textContent).toContain('Fresh v1.2');
    await userEvent.click(within(fresh).getByRole('button', { name: 'Enable this fernwick' }));
    await waitFor(() => expect(fresh.textContent).toContain('✓ Enabled'));
    expect(server.sent('POST', '/v1/personas/fresh')[0].body).toEqual({
      enabled: true,
      surfaced: true,
    });
  });

  it.each([
    [
      'the server’s error',
      { ok: false, error: 'Not a fernwick bundle.' },
      'Not a fernwick bundle.',
    ],
    ['a generic text', { ok: false }, 'Install failed'],
    [
      'the count 0 without review',
      { ok: true, consent: [] },
      'Installed 0 fernwicks — review and enable below.',
    ],
  ])('an install answer shows %s', async (_name, body, text) => {
    serve(list);
    const base = server.answer;
    server.answer = (request, path) =>
      path === '/v1/personas/install' ? { body } : base(request, path);
    render(<PersonasSettings machine={null} />);
    await userEvent.click(await screen.findByRole('button', { name: /Install a fernwick/ }));
    await userEvent.type(screen.getByRole('textbox'), 'https://github.com/a/b');
    await userEvent.click(screen.getByRole('button', { name: 'Install' }));
    expect((await screen.findByRole('status')).textContent).toBe(text);
    expect(document.querySelector('.persona-consent')).toBeNull();
  });

  it('installs a zip bundle as Base64 and lets the same file be chosen again', async () => {
    serve(list);
    render(<PersonasSettings machine={{ id: 'm1', name: 'studio' }} />);
    await userEvent.click(await screen.findByRole('button', { name: /Install a fernwick/ }));
    expect(screen.getByRole('button', { name: /Install a fernwick/ }).textContent).toContain(
      'GitHub · .zip',
    );
    // No folder choice for another machine.
    expect(screen.queryByRole('radio', { name: 'Local folder' })).toBeNull();
    await userEvent.click(screen.getByRole('radio', { name: 'Bundle zip' }));
    const chooser = screen.getByTestId('persona-zip-input') as HTMLInputElement;
    expect(chooser.accept).toBe('.zip');
    const file = new File([new Uint8Array([80, 75, 3, 4, 255])], 'pack.zip');
    await act(async () => {
      fireEvent.change(chooser, { target: { files: [file] } });
    });
    await waitFor(() =>
      expect(server.sent('POST', '/v1/machines/m1/p/v1/personas/install')).toHaveLength(1),
    );
    expect(server.sent('POST', '/v1/machines/m1/p/v1/personas/install')[0].body).toEqual({
      zip_b64: 'UEsDBP8=',
      filename: 'pack.zip',
    });
    expect(chooser.value).toBe('');
  });

  it('installs a picked folder of this computer, and nothing when none is picked', async () => {
    serve(list);
    const base = server.answer;
    let picked: string | null = null;
    server.answer = (request, path) =>
      path === '/v1/workspaces/pick'
        ? { body: picked ? { ok: true, path: picked } : { ok: false } }
        : base(request, path);
    render(<PersonasSettings machine={null} />);
    await userEvent.click(await screen.findByRole('button', { name: /Install a fernwick/ }));
    await userEvent.click(screen.getByRole('radio', { name: 'Local folder' }));
    expect(screen.getByText('Opens the system folder picker; installs on selection.')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Choose folder…' }));
    await waitFor(() => expect(server.sent('POST', '/v1/workspaces/pick')).toHaveLength(1));
    expect(server.sent('POST', '/v1/personas/install')).toHaveLength(0);
    picked = '/home/me/pack';
    await userEvent.click(screen.getByRole('button', { name: 'Choose folder…' }));
    await waitFor(() => expect(server.sent('POST', '/v1/personas/install')).toHaveLength(1));
    expect(server.sent('POST', '/v1/personas/install')[0].body).toEqual({ dir: '/home/me/pack' });
  });

  it('opens the install panel when the application asks to focus the import', async () => {
    serve(list);
    render(<PersonasSettings machine={null} />);
    await screen.findByText('Writer');
    expect(screen.queryByTestId('persona-install')).toBeNull();
    act(() => {
      window.dispatchEvent(new Event('zel-focus-import'));
    });
    expect(screen.getByTestId('persona-install')).toBeTruthy();
  });
});

describe('PersonaConsent', () => {
  it('reads a replacing update with every capability and its tools', async () => {
    const onEnable = vi.fn(async () => {});
    render(
      <PersonaConsent
        c={{
          id: 'p',
          name: 'Pilot',
          version: '2.0',
          description: 'Flies things.',
          replaces: { version: '1.0', installed_at: '2026-01-02', capabilities_grew: true },
          risk: ['read', 'exec', 'network'],
          connectors: 'all',
          messaging: true,
          mcp: ['files', 'maps'],
          tools: ['read_file', 'shell'],
          recommends: [
            { kind: 'connector', ref: 'gmail', tier: 'core', reason: 'Mail' },
            { kind: 'mcp', ref: 'maps', tier: 'optional', reason: 'Routes' },
          ],
          recommended_mode: 'ask',
        }}
        enabled={false}
        onEnable={onEnable}
      />,
    );
    const card = document.querySelector('.persona-consent') as HTMLElement;
    expect(card.querySelector('.persona-consent-replaces')!.textContent).toBe(
      'Replaces Pilot v1.0 (installed 2026-01-02). This update asks for MORE capabilities than the copy it replaces — review below before re-enabling.',
    );
    expect(card.querySelector('.persona-consent-can')!.textContent).toBe(
      'Can read files, run shell commands and access the network · use ALL your connected services · send messages · use MCP: files, maps Exact tools (2)',
    );
    expect(screen.getByText('gmail (recommended) — Mail')).toBeTruthy();
    expect(screen.getByText('maps (optional) — Routes')).toBeTruthy();
    expect(screen.getByText('Recommended mode: ask.')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Exact tools (2)' }));
    expect(screen.getByText('read_file · shell')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Hide tools' })).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Enable this fernwick' }));
    expect(onEnable).toHaveBeenCalledTimes(1);
  });

  it('reads a same-capability replacement and a connector list, without tools', async () => {
    render(
      <PersonaConsent
        c={{ id: 'p', name: 'Pilot', replaces: {}, connectors: ['gmail', 'slack'], tools: [] }}
        enabled={true}
        onEnable={async () => {}}
      />,
    );
    expect(
      screen.getByText('Replaces Pilot. Same capabilities as before — it stays enabled.'),
    ).toBeTruthy();
    expect(document.querySelector('.persona-consent-can')!.textContent).toContain(
      'Can read files · use connectors: gmail, slack',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Exact tools (0)' }));
    expect(screen.getByText('—')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Enable this fernwick' })).toBeNull();
  });
});
