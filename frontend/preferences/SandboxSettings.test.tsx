// The sandbox page against a small in-memory server behind the fetch double:
// every save answers the whole configuration, as the local server does.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import {
  installFetchDouble,
  testBase,
  useTestServerGlobals,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { initI18n, setLanguage } from '../shell/i18n';
import { SandboxSettings } from './SandboxSettings';
import type { SandboxConfig } from './sandboxModel';

beforeAll(async () => {
  await initI18n();
});

let config: SandboxConfig;
let refuse: string | null;
let saves: Record<string, unknown>[];
let http: ReturnType<typeof installFetchDouble>;
let extra: (request: RecordedRequest) => { status?: number; body?: unknown } | null;

function baseConfig(changes: Partial<SandboxConfig> = {}): SandboxConfig {
  return {
    platform: 'linux',
    provider: '',
    effective_provider: 'direct',
    providers: [
      { name: 'direct', usable: true },
      { name: 'openshell', usable: true },
      { name: 'windows', usable: true },
    ],
    network_profiles: [{ name: 'allowlist' }, { name: 'open' }],
    network_profile: 'allowlist',
    network_hosts: [],
    network_sites: [{ group: 'code-hosts', hosts: ['github.com:443', 'gitlab.com:443'] }],
    credentials: [],
    credential_presets: [],
    config_path: '/home/u/.config/quillmarsh/sandbox.toml',
    ...changes,
  };
}

beforeEach(async () => {
  await setLanguage('en');
  useTestServerGlobals();
  config = baseConfig();
  refuse = null;
  saves = [];
  extra = () => null;
  http = installFetchDouble((request) => {
    const own = extra(request);
    if (own) return own;
    const path = request.url.slice(testBase.length);
    if (request.method === 'GET' && path.endsWith('/v1/settings/sandbox')) return { body: config };
    if (request.method === 'POST' && path.endsWith('/v1/settings/sandbox')) {
      const body = request.body as Record<string, unknown>;
      saves.push(body);
      if (refuse) return { body: { ok: false, error: refuse } };
      config = { ...config, ...(body as SandboxConfig) };
      return { body: { ok: true, ...config, rebuilt_sessions: ['s1'] } };
    }
    if (path.endsWith('/v1/settings/sandbox/setup')) return { body: { status: 'idle', rows: [] } };
    return { status: 404, body: { detail: 'not here' } };
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

async function mount(changes: Partial<SandboxConfig> = {}, props = {}) {
  config = baseConfig(changes);
  render(<SandboxSettings machine={null} {...props} />);
  return screen.findByTestId('sandbox-settings');
}

const sandboxSwitch = () => screen.getByRole('switch', { name: 'Run agents in a sandbox' });

describe('a configuration that cannot be read', () => {
  it.each([
    ['a refusal with a detail', { status: 503, body: { detail: 'Machine offline.' } }],
    ['a body that is not JSON', { status: 500, text: '<html>' }],
  ])(
    'after %s says so instead of a blank page, and reads again on Try again',
    async (_l, failure) => {
      let failing = true;
      extra = (request) =>
        failing && request.method === 'GET' && request.url.endsWith('/v1/settings/sandbox')
          ? failure
          : null;
      render(<SandboxSettings machine={null} />);
      expect(await screen.findByRole('alert')).toHaveTextContent('could not be read');
      expect(screen.queryByTestId('sandbox-settings')).toBeNull();
      failing = false;
      fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
      expect(await screen.findByTestId('sandbox-settings')).toBeInTheDocument();
    },
  );
});

describe('the switch and the types', () => {
  it('turning the switch on only shows the types; with only "direct" the list is empty', async () => {
    await mount({ providers: [{ name: 'direct', usable: true }] });
    fireEvent.click(sandboxSwitch());
    expect(screen.getByText('Sandbox type')).toBeInTheDocument();
    expect(screen.queryAllByRole('radio')).toHaveLength(0);
    expect(saves).toEqual([]);
  });

  it('turning it off without a type in effect saves nothing; with one it saves "direct"', async () => {
    const changed = vi.fn();
    await mount({}, { onProviderChanged: changed });
    fireEvent.click(sandboxSwitch());
    fireEvent.click(sandboxSwitch());
    expect(saves).toEqual([]);
    fireEvent.click(sandboxSwitch());
    fireEvent.click(screen.getByRole('radio', { name: /OpenShell/ }));
    await waitFor(() => expect(saves).toEqual([{ provider: 'openshell' }]));
    expect(changed).toHaveBeenCalledWith(['s1']);
    await screen.findByText('Network');
    fireEvent.click(sandboxSwitch());
    await waitFor(() => expect(saves[1]).toEqual({ provider: 'direct' }));
    await waitFor(() => expect(screen.queryByText('Network')).not.toBeInTheDocument());
  });

  it('on Linux the Windows type never shows; a refused save keeps the settings and shows why', async () => {
    await mount({ provider: 'openshell' });
    expect(screen.queryByText('Windows sandbox')).not.toBeInTheDocument();
    refuse = 'the server said no';
    fireEvent.click(screen.getByRole('radio', { name: /Allow everything/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent('the server said no');
    expect(screen.getByRole('radio', { name: /Only the sites you allow/ })).toBeChecked();
  });

  it('a Windows type that cannot be set up here shows the administrator command', async () => {
    await mount({
      platform: 'win32',
      windows_setup: { state: 'absent', can_elevate: false, command: 'vx-sandbox setup' },
    });
    fireEvent.click(sandboxSwitch());
    const row = screen.getByText('Windows sandbox').closest('[data-type]') as HTMLElement;
    expect(within(row).getByRole('radio')).toBeDisabled();
    expect(row).toHaveTextContent(
      'Needs an administrator to set up. Ask one to run this once on this PC: vx-sandbox setup',
    );
    expect(within(row).queryByRole('button', { name: 'Set up' })).not.toBeInTheDocument();
    // On Windows, OpenShell is never offered for setup.
    const openshell = screen.getByText('OpenShell (NVIDIA)').closest('[data-type]') as HTMLElement;
    expect(within(openshell).queryByRole('button', { name: 'Set up' })).not.toBeInTheDocument();
  });

  it('with a machine, every request goes through its proxy path', async () => {
    config = baseConfig();
    render(<SandboxSettings machine={{ id: 'm1', name: 'Studio' }} />);
    expect(
      await screen.findByText('Manage environment restrictions for agents on ⌂ Studio.'),
    ).toBeInTheDocument();
    expect(http.requests[0].url).toBe(`${testBase}/v1/machines/m1/p/v1/settings/sandbox`);
  });
});

describe('network and sites', () => {
  it('summarises the allowed sites without the default port', async () => {
    await mount({
      provider: 'openshell',
      network_hosts: ['a.example.com:443', 'b.example.com:8443'],
    });
    expect(screen.getByText('a.example.com and b.example.com:8443.')).toBeInTheDocument();
    expect(
      screen.getByText('Saved in /home/u/.config/quillmarsh/sandbox.toml'),
    ).toBeInTheDocument();
  });

  it('a profile the server does not offer has no row, even when chosen', async () => {
    await mount({
      provider: 'openshell',
      network_profiles: [{ name: 'allowlist' }],
      network_profile: 'open',
    });
    expect(screen.queryByText('Allow everything')).not.toBeInTheDocument();
  });

  it('the sites dialog: own hosts, catalogue hosts, bad input and saving', async () => {
    await mount({
      provider: 'openshell',
      network_hosts: ['github.com:443', 'old.example.org:443'],
    });
    fireEvent.click(screen.getByRole('button', { name: 'Choose sites…' }));
    const dialog = screen.getByRole('dialog', { name: 'Allowed sites' });
    const added = dialog.querySelector('[data-group="added"]') as HTMLElement;
    expect(within(added).getByRole('checkbox', { name: 'old.example.org' })).toBeChecked();
    expect(within(dialog).getByRole('checkbox', { name: 'Code hosting' })).toHaveAttribute(
      'aria-checked',
      'mixed',
    );

    const input = within(dialog).getByRole('textbox');
    expect(within(dialog).getByRole('button', { name: 'Add' })).toBeDisabled();
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(input).toHaveAttribute('aria-invalid', 'true');
    expect(dialog).toHaveTextContent('That is not a site name.');
    fireEvent.change(input, { target: { value: 'https://GitLab.com/group' } });
    expect(input).toHaveAttribute('aria-invalid', 'false');
    fireEvent.keyDown(input, { key: 'Enter' });
    // A catalogue host is only ticked; it does not join the own hosts.
    expect(within(added).queryByText('gitlab.com')).not.toBeInTheDocument();
    expect(within(dialog).getByRole('checkbox', { name: 'Code hosting' })).toBeChecked();
    fireEvent.change(input, { target: { value: 'api.acme.dev:8443' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    expect(dialog).toHaveTextContent('4 allowed');

    refuse = 'too many sites';
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(dialog).toHaveTextContent('too many sites'));
    expect(saves.at(-1)).toEqual({
      network_hosts: [
        'github.com:443',
        'gitlab.com:443',
        'old.example.org:443',
        'api.acme.dev:8443',
      ],
    });

    refuse = null;
    fireEvent.click(within(dialog).getByRole('checkbox', { name: 'Code hosting' }));
    for (const host of ['old.example.org', 'api.acme.dev:8443'])
      fireEvent.click(within(dialog).getByRole('checkbox', { name: host }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(saves.at(-1)).toEqual({ network_hosts: [] });
    expect(screen.getByText('None yet.')).toBeInTheDocument();
  });
});

describe('files and tools', () => {
  const ssh = {
    name: 'ssh',
    path: '~/.ssh',
    kind: 'folder' as const,
    label: 'credential' as const,
    hosts: ['github.com:22'],
    enabled: true,
    shipped: true,
  };

  it('lists entries, switches one off without the server-set fields, and hides "Also allows" under "open"', async () => {
    await mount({
      provider: 'openshell',
      credentials: [
        ssh,
        {
          name: 'notes',
          title: 'Notes',
          path: '~/notes.txt',
          label: 'configuration',
          enabled: false,
        },
      ],
    });
    expect(
      screen.getByText('SSH keys. Copies are deleted when the session ends.'),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Explicit config and keys/ }));
    const row = document.querySelector('[data-entry="ssh"]') as HTMLElement;
    expect(row).toHaveTextContent(
      'Push and pull over SSH, and log in to servers, as you. Also allows github.com:22.',
    );
    expect(document.querySelector('[data-entry="notes"]')).toHaveTextContent('not on this machine');
    fireEvent.click(within(row).getByRole('switch', { name: 'SSH keys' }));
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]).toEqual({
      credentials: [
        {
          name: 'ssh',
          path: '~/.ssh',
          label: 'credential',
          hosts: ['github.com:22'],
          enabled: false,
        },
        {
          name: 'notes',
          title: 'Notes',
          path: '~/notes.txt',
          label: 'configuration',
          enabled: false,
        },
      ],
    });
    fireEvent.click(screen.getByRole('radio', { name: /Allow everything/ }));
    await waitFor(() =>
      expect(document.querySelector('[data-entry="ssh"]')).not.toHaveTextContent('Also allows'),
    );
  });

  it('the editor: a new entry needs a name and a path; an unchanged built-in entry keeps its texts unset', async () => {
    await mount({ provider: 'openshell', credentials: [ssh] });
    fireEvent.click(screen.getByRole('button', { name: /Explicit config and keys/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Add…' }));
    fireEvent.click(screen.getByRole('menuitem', { name: /A file or folder/ }));
    let dialog = screen.getByRole('dialog', { name: 'Add a file or folder' });
    const add = within(dialog).getByRole('button', { name: 'Add' });
    fireEvent.change(within(dialog).getByLabelText(/Path/), { target: { value: 'C:\\a' } });
    expect(add).toBeDisabled();
    fireEvent.change(within(dialog).getByLabelText('Name'), {
      target: { value: 'Acme CLI token' },
    });
    expect(add).toBeEnabled();
    fireEvent.change(within(dialog).getByLabelText(/Path/), { target: { value: '~' } });
    expect(add).toBeDisabled();
    fireEvent.change(within(dialog).getByLabelText(/Path/), { target: { value: '~/.acme/token' } });
    fireEvent.change(within(dialog).getByLabelText('Hosts it needs'), {
      target: { value: 'API.acme.dev, bad_host' },
    });
    fireEvent.click(add);
    await waitFor(() => expect(saves).toHaveLength(1));
    expect((saves[0].credentials as unknown[])[1]).toEqual({
      name: 'acme-cli-token',
      title: 'Acme CLI token',
      path: '~/.acme/token',
      label: 'credential',
      hosts: ['api.acme.dev:443', 'bad_host'],
      enabled: true,
    });

    const row = await waitFor(() => document.querySelector('[data-entry="ssh"]') as HTMLElement);
    fireEvent.click(within(row).getByRole('button', { name: 'Edit' }));
    dialog = screen.getByRole('dialog', { name: 'Edit this entry' });
    expect(within(dialog).getByLabelText('Name')).toHaveValue('SSH keys');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(saves).toHaveLength(2));
    const saved = (saves[1].credentials as Record<string, unknown>[])[0];
    expect(saved).not.toHaveProperty('title');
    expect(saved).not.toHaveProperty('does');
  });

  it('the login picker adds a found preset by name and marks the others', async () => {
    await mount({
      platform: 'darwin',
      provider: 'seatbelt',
      providers: [{ name: 'seatbelt', usable: true }],
      credential_presets: [
        { name: 'npm', path: '~/.npmrc', label: 'credential' },
        { name: 'gh', path: '~/.config/gh', kind: 'folder', label: 'credential' },
      ],
    });
    fireEvent.click(screen.getByRole('button', { name: /Explicit config and keys/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Add…' }));
    fireEvent.click(screen.getByRole('menuitem', { name: /A CLI's login/ }));
    const dialog = screen.getByRole('dialog', { name: "Add a CLI's login" });
    const rows = dialog.querySelectorAll('[data-preset]');
    expect([...rows].map((r) => r.getAttribute('data-preset'))).toEqual(['gh', 'npm']);
    expect(rows[0]).toHaveTextContent('~/.config/gh · Pull requests, issues and releases as you');
    expect(rows[1]).toHaveTextContent('not on this Mac');
    fireEvent.click(within(rows[0] as HTMLElement).getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(saves).toEqual([{ credentials: [{ name: 'gh', enabled: true }] }]));
    expect(screen.getByRole('dialog', { name: "Add a CLI's login" })).toBeInTheDocument();
  });

  it.each([
    ['linux', 'openshell', false],
    ['darwin', 'openshell', false],
    ['darwin', 'seatbelt', true],
  ])('tools card on %s with %s: %s', async (platform, provider, shown) => {
    await mount({
      platform,
      provider,
      providers: [{ name: provider, usable: true }],
      toolchains: [
        { name: 'rustup', path: '~/.rustup', enabled: true, shipped: true, exists: false },
      ],
    });
    expect(Boolean(screen.queryByTestId('sandbox-tools'))).toBe(shown);
  });

  it('adds a tool folder with a name made from the folder', async () => {
    await mount({
      platform: 'darwin',
      provider: 'seatbelt',
      providers: [{ name: 'seatbelt', usable: true }],
      toolchains: [
        { name: 'rustup', path: '~/.rustup', enabled: true, shipped: true, exists: false },
      ],
    });
    fireEvent.click(screen.getByRole('button', { name: /Tools shown to Agent/ }));
    expect(document.querySelector('[data-toolchain="rustup"]')).toHaveTextContent(
      'rustup · not on this machine',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Add a folder…' }));
    fireEvent.change(screen.getByLabelText('Folder (under your home folder)'), {
      target: { value: '~/.local/Zig' },
    });
    fireEvent.click(
      within(document.querySelector('.sbx-tool-form') as HTMLElement).getByRole('button', {
        name: 'Add',
      }),
    );
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]).toEqual({
      toolchains: [
        { name: 'rustup', path: '~/.rustup', enabled: true },
        { name: 'local-zig', path: '~/.local/Zig', enabled: true },
      ],
    });
  });
});

describe('Windows setup and removal', () => {
  const windows = {
    platform: 'win32',
    providers: [{ name: 'windows', usable: true }],
    windows_setup: { state: 'absent', can_elevate: true },
  };

  it('walks from the question to a failure and back, then to the finished setup', async () => {
    let answer: unknown = { ok: false, error: 'Access is denied.\r\nCode 5' };
    extra = (request) => (request.url.endsWith('/windows/setup') ? { body: answer } : null);
    await mount(windows);
    fireEvent.click(sandboxSwitch());
    fireEvent.click(screen.getByRole('button', { name: 'Set up' }));
    fireEvent.click(screen.getByRole('button', { name: 'Set up now' }));
    expect(await screen.findByText('Setup did not finish')).toBeInTheDocument();
    expect(screen.getByText(/Access is denied/)).toHaveTextContent('Code 5');
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    answer = {
      ok: true,
      checked: 'profile unreadable',
      ...baseConfig(windows),
      provider: 'windows',
      windows_setup: { state: 'ready', set_up_at: '2026-03-04T10:00:00Z' },
    };
    fireEvent.click(screen.getByRole('button', { name: 'Set up now' }));
    expect(await screen.findByText('The Windows sandbox is ready')).toBeInTheDocument();
    expect(
      screen.getByText(/checked from inside a throwaway sandbox: profile unreadable/),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(screen.getByText('Set up on Mar 4, 2026', { exact: false })).toBeInTheDocument();
  });

  it('a failed removal shows its error at the top of the page', async () => {
    extra = (request) => (request.url.endsWith('/windows/remove') ? { body: { ok: false } } : null);
    await mount({
      ...windows,
      provider: 'windows',
      windows_setup: { state: 'ready', set_up_at: 'never' },
    });
    expect(screen.getByText(/^Set up ·/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Remove setup…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('could not remove the setup');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});

describe('OpenShell setup', () => {
  it('starts the job, follows it until done, announces it once and reloads the page', async () => {
    const shown: Array<{ title: string; body?: string }> = [];
    class FakeNotification {
      static permission = 'granted';
      static requestPermission = vi.fn(async () => 'granted');
      constructor(title: string, options?: { body?: string }) {
        shown.push({ title, body: options?.body });
      }
    }
    vi.stubGlobal('Notification', FakeNotification);
    const steps = [
      { key: 'docker', state: 'ok' },
      { key: 'openshell', state: 'ok' },
      { key: 'image', state: 'todo' },
    ];
    let polls = 0;
    extra = (request) => {
      if (request.url.endsWith('/sandbox/readiness'))
        return { body: { platform: 'linux', supported: true, steps, all_ok: false } };
      if (request.url.endsWith('/sandbox/setup') && request.method === 'POST')
        return {
          body: {
            status: 'running',
            rows: steps,
            progress: { layers_done: 1, layers_total: 4, elapsed_s: 65 },
          },
        };
      if (request.url.endsWith('/sandbox/setup')) {
        polls += 1;
        return {
          body: polls === 1 ? { status: 'idle', rows: [] } : { status: 'done', rows: steps },
        };
      }
      return null;
    };
    await mount({ providers: [{ name: 'openshell', usable: false, state: 'needs_download' }] });
    fireEvent.click(sandboxSwitch());
    fireEvent.click(screen.getByRole('button', { name: 'Set up' }));
    const dialog = await screen.findByRole('dialog', { name: 'Set up OpenShell' });
    await waitFor(() =>
      expect(dialog.querySelector('[data-step="setup"]')).toHaveAttribute('data-state', 'todo'),
    );
    fireEvent.click(within(dialog).getByRole('button', { name: 'Set up' }));
    await screen.findByText('Downloading the base image: 1 of 4 layers, 1 min 5 s elapsed');
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '25');
    fireEvent.click(screen.getByRole('button', { name: 'Hide' }));
    expect(screen.getByRole('button', { name: 'Setting up…' })).toBeInTheDocument();
    await waitFor(() => expect(shown).toHaveLength(1), { timeout: 4000 });
    expect(shown[0]).toEqual({
      title: 'Sandbox ready',
      body: 'You can start a new session now; its commands will run in the sandbox.',
    });
    const loads = http.requests.filter(
      (r) => r.method === 'GET' && r.url.endsWith('/v1/settings/sandbox'),
    );
    await waitFor(() => expect(loads.length).toBeGreaterThanOrEqual(1));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 50));
    });
    expect(
      http.requests.filter((r) => r.method === 'GET' && r.url.endsWith('/v1/settings/sandbox')),
    ).toHaveLength(2);
  });

  it('a refused read of a running job keeps it shown running, and the next read follows it', async () => {
    const rows = [
      { key: 'docker', state: 'ok' },
      { key: 'openshell', state: 'ok' },
      { key: 'image', state: 'running' },
    ];
    let reads = 0;
    extra = (request) => {
      if (request.url.endsWith('/sandbox/readiness'))
        return { body: { platform: 'linux', supported: true, steps: rows, all_ok: false } };
      if (request.url.endsWith('/sandbox/setup')) {
        reads += 1;
        if (reads === 2) return { status: 503, body: { detail: 'Busy.' } };
        return { body: { status: 'running', rows, progress: { layers_done: 1, layers_total: 4 } } };
      }
      return null;
    };
    await mount({ providers: [{ name: 'openshell', usable: false, state: 'needs_download' }] });
    fireEvent.click(sandboxSwitch());
    expect(await screen.findByRole('button', { name: 'Setting up…' })).toBeInTheDocument();
    await waitFor(() => expect(reads).toBeGreaterThanOrEqual(3), { timeout: 4000 });
    expect(screen.getByRole('button', { name: 'Setting up…' })).toBeInTheDocument();
  });

  it('a job found on opening is shown running; cancelling shows what the server answers', async () => {
    const rows = [
      { key: 'docker', state: 'ok' },
      { key: 'openshell', state: 'ok' },
      { key: 'image', state: 'running' },
    ];
    let status = 'running';
    extra = (request) => {
      if (request.url.endsWith('/sandbox/readiness'))
        return { body: { platform: 'linux', supported: true, steps: rows, all_ok: false } };
      if (request.url.endsWith('/sandbox/setup/cancel')) {
        status = 'cancelled';
        return { body: { status, rows } };
      }
      if (request.url.endsWith('/sandbox/setup'))
        return { body: { status, rows, progress: { layers_done: 0, layers_total: 0 } } };
      return null;
    };
    await mount({ provider: '', providers: [{ name: 'openshell', usable: false }] });
    fireEvent.click(sandboxSwitch());
    fireEvent.click(await screen.findByRole('button', { name: 'Setting up…' }));
    const dialog = await screen.findByRole('dialog', { name: 'Setting up OpenShell' });
    // Without a layer count there is no download line.
    expect(dialog).not.toHaveTextContent('Downloading the base image');
    expect(dialog.querySelector('[data-step="setup"] [data-mark="run"]')).not.toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel setup' }));
    await screen.findByRole('dialog', { name: 'Set up OpenShell' });
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeInTheDocument();
  });

  it('a blocking step shows its command with a copy button; a failed readiness keeps the checks last read, says so, and clears once read again', async () => {
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    let failReadiness = false;
    extra = (request) => {
      if (request.url.endsWith('/sandbox/readiness'))
        return failReadiness
          ? { status: 500, text: 'not json' }
          : {
              body: {
                platform: 'linux',
                supported: true,
                steps: [
                  { key: 'docker', state: 'ok' },
                  { key: 'openshell', state: 'ok' },
                  {
                    key: 'gateway',
                    state: 'needs_you',
                    what: 'Start the gateway',
                    command: 'openshell gateway start',
                  },
                ],
                all_ok: false,
              },
            };
      return null;
    };
    await mount({ providers: [{ name: 'openshell', usable: false }] });
    fireEvent.click(sandboxSwitch());
    fireEvent.click(screen.getByRole('button', { name: 'Set up' }));
    const dialog = await screen.findByRole('dialog');
    await within(dialog).findByText('Start the gateway');
    expect(within(dialog).queryByRole('button', { name: 'Set up' })).not.toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Copy' }));
    await within(dialog).findByRole('button', { name: 'Copied' });
    expect(writeText).toHaveBeenCalledWith('openshell gateway start');
    failReadiness = true;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Check again' }));
    expect(await within(dialog).findByTestId('sandbox-readiness-failed')).toHaveTextContent(
      "Couldn't load a fresh view; this may be out of date.",
    );
    expect(dialog.querySelector('[data-step="docker"]')).toHaveAttribute('data-state', 'ok');
    expect(within(dialog).getByText('Start the gateway')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Check again' })).toBeEnabled();
    failReadiness = false;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Check again' }));
    await waitFor(() =>
      expect(within(dialog).queryByTestId('sandbox-readiness-failed')).toBeNull(),
    );
    expect(await within(dialog).findByText('Start the gateway')).toBeInTheDocument();
  });
});
