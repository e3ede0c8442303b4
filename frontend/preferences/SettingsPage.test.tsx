// The settings page as a whole: which tabs it lists, which view each tab
// mounts and for which machine, and what it writes into the address. The
// tab views of other modules are replaced by probes that show the
// properties they were given and count their mounts.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useEffect } from 'react';
import { initI18n, setLanguage } from '../shell/i18n';
import { setDeploymentMode } from '../shell/api';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
} from '../shell/api/fetchDouble.testing';
import { installNativeDouble, removeNativeDouble } from '../shell/bridge/nativeDouble.testing';
import { SettingsPage } from './SettingsPage';

// Each probe shows the machine it was given, counts its mounts and offers
// buttons for the callbacks it received.
const probes = vi.hoisted(() => {
  const mounts: string[] = [];
  function Probe({ name, props }: { name: string; props: Record<string, unknown> }) {
    const machine = (props.machine as { id?: string } | null | undefined)?.id ?? '';
    useEffect(() => {
      mounts.push(`${name}@${machine}`);
    }, [name, machine]);
    const call = (key: string, value: string) => () =>
      (props[key] as (value: string) => void)(value);
    return (
      <div data-testid={`view-${name}`} data-machine={machine}>
        {'initialDetail' in props && (
          <span data-testid="detail">{String(props.initialDetail)}</span>
        )}
        {typeof props.onManage === 'function' && (
          <button type="button" onClick={call('onManage', String(props.connector))}>
            manage
          </button>
        )}
        {typeof props.onConfigure === 'function' && (
          <button type="button" onClick={call('onConfigure', 'github')}>
            configure
          </button>
        )}
        {typeof props.onOpenPersona === 'function' && (
          <button type="button" onClick={call('onOpenPersona', 'p1')}>
            open persona
          </button>
        )}
        {typeof props.onSelected === 'function' && (
          <button type="button" onClick={call('onSelected', 'm1')}>
            select model
          </button>
        )}
        {typeof props.onCreateSkill === 'function' && (
          <button type="button" onClick={call('onCreateSkill', 'tidy')}>
            build skill
          </button>
        )}
      </div>
    );
  }
  const view = (name: string) =>
    function View(props: Record<string, unknown>) {
      return <Probe name={name} props={props} />;
    };
  return { mounts, Probe, view };
});

vi.mock('./tabViews', () => ({
  TabView: probes.Probe,
}));
vi.mock('./AccountTab', () => ({ AccountTab: probes.view('AccountTab') }));
vi.mock('./MemoryPanel', () => ({ MemoryPanel: probes.view('MemoryPanel') }));
vi.mock('./SkillsSettings', () => ({ SkillsSettings: probes.view('SkillsSettings') }));
vi.mock('./SandboxSettings', () => ({ SandboxSettings: probes.view('SandboxSettings') }));
vi.mock('./WebAndToolsSettings', () => ({
  WebAndToolsSettings: probes.view('WebAndToolsSettings'),
}));
vi.mock('./PersonasSettings', () => ({ PersonasSection: probes.view('PersonasSection') }));
vi.mock('../machines/ModelLibrary', () => ({ ModelLibrary: probes.view('ModelLibrary') }));

type Answer = { status?: number; body?: unknown; text?: string };

type Server = {
  machines?: unknown[];
  cloudMachines?: unknown[];
  cloudConnections?: unknown[];
  connectors?: unknown[];
  failMachines?: boolean;
  // Answers both machine lists instead of their usual answer.
  machinesAnswer?: (path: string) => Answer | undefined;
};

let server: Server = {};
let http: ReturnType<typeof installFetchDouble>;

function answer(url: string): Answer {
  const path = new URL(url).pathname;
  if ((path === '/v1/machines' || path === '/v1/cloud/machines') && server.machinesAnswer) {
    const given = server.machinesAnswer(path);
    if (given !== undefined) return given;
  }
  if (path === '/v1/machines')
    return server.failMachines
      ? { status: 500, text: 'down' }
      : { body: { machines: server.machines ?? [] } };
  if (path === '/v1/cloud/machines')
    return { body: { session: 'ok', machines: server.cloudMachines ?? [] } };
  if (path === '/v1/cloud/connections')
    return { body: { connections: server.cloudConnections ?? [] } };
  if (path === '/v1/connectors') return { body: { connectors: server.connectors ?? [] } };
  return { body: {} };
}

const studio = { id: 'm-studio', name: 'Studio' };
const attic = { id: 'm-attic', name: 'Attic' };

beforeAll(async () => {
  await initI18n();
});

beforeEach(async () => {
  await setLanguage('en');
  server = {};
  probes.mounts.length = 0;
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble((request) => answer(request.url));
  window.history.replaceState(null, '', '#/settings/general');
  window.localStorage.clear();
  setDeploymentMode('desktop');
});

afterEach(() => {
  cleanup();
  removeNativeDouble();
  setDeploymentMode('desktop');
  vi.unstubAllGlobals();
});

async function openPage(
  initialTab: string,
  props: Partial<Parameters<typeof SettingsPage>[0]> = {},
) {
  const view = render(<SettingsPage initialTab={initialTab} {...props} />);
  // The machine and connector loads settle before the test looks.
  await waitFor(() =>
    expect(http.requests.some((r) => r.url.endsWith('/v1/connectors'))).toBe(true),
  );
  await act(async () => {});
  return view;
}

const nav = () => screen.getByRole('navigation', { name: 'Preferences' });
const heading = () => screen.getByRole('heading', { level: 1 });

describe('the settings page', () => {
  it('lists the groups and tabs in order and starts on "Look & feel" without a tab', async () => {
    await openPage('');
    const groups = within(nav())
      .getAllByRole('heading', { level: 2 })
      .map((h) => h.textContent);
    expect(groups).toEqual(['Your workspace', 'Your assistant', 'Your devices']);
    const tabs = within(nav())
      .getAllByRole('button')
      .map((b) => b.textContent);
    expect(tabs).toEqual([
      'Look & feel',
      'Your account',
      'About Tavrel',
      'AI models',
      'Personal instructions',
      'Connected apps',
      'Privacy & permissions',
      'Phone & computers',
      'Advanced +',
    ]);
    expect(heading()).toHaveTextContent('Look & feel');
    expect(screen.getByRole('button', { name: 'Look & feel' })).toHaveAttribute(
      'aria-current',
      'page',
    );
    expect(screen.getByTestId('general-settings')).toBeInTheDocument();
  });

  it.each([
    ['1', 'personas', 'Specialists', true],
    ['0', 'appearance', 'Look & feel', false],
  ])(
    'with the specialists flag at "%s" the route word "fernwicks" opens %s',
    async (flag, tab, title, listed) => {
      window.localStorage.setItem('zel.flag.personas', flag);
      await openPage('personas');
      expect(screen.getByTestId('settings-page')).toHaveAttribute('data-tab', tab);
      expect(heading()).toHaveTextContent(title);
      if (listed) expect(screen.getByTestId('view-PersonasSection')).toBeInTheDocument();
      else expect(within(nav()).queryByRole('button', { name: 'Specialists' })).toBeNull();
    },
  );

  it('opens the voice view by its route word with no navigation entry marked', async () => {
    window.history.replaceState(null, '', '#/settings/voice');
    await openPage('voice');
    expect(heading()).toHaveTextContent('Speak & type');
    expect(within(nav()).queryByRole('button', { current: 'page' })).toBeNull();
    expect(window.location.hash).toBe('#/settings/voice');
  });

  it('shows the advanced group expanded when it opens on one of its tabs, and the toggle folds it', async () => {
    await openPage('context');
    const toggle = screen.getByRole('button', { name: 'Advanced −' });
    expect(toggle).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByRole('button', { name: 'Performance' })).toHaveAttribute(
      'aria-current',
      'page',
    );
    expect(screen.getByRole('heading', { level: 2, name: 'Performance' })).toBeInTheDocument();
    fireEvent.click(toggle);
    expect(screen.getByRole('button', { name: 'Advanced +' })).toHaveAttribute(
      'aria-expanded',
      'false',
    );
    expect(screen.queryByRole('button', { name: 'Performance' })).toBeNull();
    expect(screen.getByTestId('settings-page')).toHaveAttribute('data-tab', 'context');
  });

  it('leaves the device picker out when no machine is known, also when the load fails', async () => {
    server.failMachines = true;
    await openPage('memory');
    expect(screen.queryByTestId('machine-scope-picker')).toBeNull();
    expect(screen.getByTestId('view-MemoryPanel')).toHaveAttribute('data-machine', '');
  });

  it('writes the route word of each tab, with the machine only on machine-scoped tabs', async () => {
    server.machines = [studio];
    await openPage('appearance');
    const picker = await screen.findByRole('combobox', { name: 'Machine scope' });
    expect(
      within(picker)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['⌂ This computer', 'Studio']);
    fireEvent.change(picker, { target: { value: 'm-studio' } });
    expect(window.location.hash).toBe('#/settings/general');
    const steps: [string, string][] = [
      // A machine-scoped tab without a route word of its own.
      ['Privacy & permissions', '#/settings/general?m=m-studio'],
      ['About Tavrel', '#/settings/general'],
      ['Personal instructions', '#/settings/memory?m=m-studio'],
      ['Phone & computers', '#/settings/machines'],
      ['Advanced +', '#/settings/machines'],
      ['Skills', '#/settings/skills?m=m-studio'],
      ['Specialists', '#/settings/fernwicks?m=m-studio'],
      ['Look & feel', '#/settings/general'],
    ];
    for (const [label, hash] of steps) {
      fireEvent.click(screen.getByRole('button', { name: label }));
      expect(window.location.hash, label).toBe(hash);
    }
  });

  it('remounts the machine views when the picker changes, and passes the machine to the callbacks', async () => {
    server.machines = [studio];
    server.cloudMachines = [{ id: 'box', name: 'Box' }];
    const onCreateSkill = vi.fn();
    const onOpenPersona = vi.fn();
    await openPage('memory', { onCreateSkill, onOpenPersona });
    const picker = await screen.findByRole('combobox', { name: 'Machine scope' });
    expect(
      within(picker)
        .getAllByRole('option')
        .map((o) => o.getAttribute('value')),
    ).toEqual(['', 'm-studio', 'cloud:box']);
    fireEvent.change(picker, { target: { value: 'm-studio' } });
    expect(screen.getByTestId('view-MemoryPanel')).toHaveAttribute('data-machine', 'm-studio');
    expect(probes.mounts).toEqual(['MemoryPanel@', 'MemoryPanel@m-studio']);

    fireEvent.click(screen.getByRole('button', { name: 'Advanced +' }));
    fireEvent.click(screen.getByRole('button', { name: 'Skills' }));
    fireEvent.click(screen.getByRole('button', { name: 'build skill' }));
    expect(onCreateSkill).toHaveBeenCalledWith('tidy', 'm-studio');
    fireEvent.click(screen.getByRole('button', { name: 'Specialists' }));
    fireEvent.change(picker, { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'open persona' }));
    expect(onOpenPersona).toHaveBeenCalledWith('p1', null);
  });

  it.each([
    ['desktop, listed', 'desktop', [studio, attic], 'm-attic', 'm-attic'],
    ['desktop, not listed', 'desktop', [studio], 'm-attic', ''],
    ['hosted, not listed', 'cloud', [studio, attic], 'm-gone', 'm-studio'],
  ])(
    'takes the machine of the start route only when it is listed (%s)',
    async (_, mode, machines, fromRoute, chosen) => {
      setDeploymentMode(mode);
      server.machines = machines;
      window.history.replaceState(null, '', `#/settings/memory?m=${fromRoute}`);
      await openPage('memory');
      const picker = (await screen.findByRole('combobox', {
        name: 'Machine scope',
      })) as HTMLSelectElement;
      await waitFor(() =>
        expect(screen.getByTestId('view-MemoryPanel')).toHaveAttribute('data-machine', chosen),
      );
      expect(picker.value).toBe(chosen);
      if (mode === 'cloud') {
        expect(within(picker).queryByRole('option', { name: '⌂ This computer' })).toBeNull();
        expect(http.requests.some((r) => r.url.endsWith('/v1/cloud/machines'))).toBe(false);
      }
    },
  );

  const dropped = () => {
    throw new TypeError('Failed to fetch');
  };
  it.each<[string, (path: string) => Answer | undefined, string[]]>([
    [
      'the machine list refused with {detail}',
      (path) => (path === '/v1/machines' ? { status: 403, body: { detail: 'No.' } } : undefined),
      ['⌂ This computer', 'Studio', 'Attic'],
    ],
    [
      'the cloud list answered with a body that is not JSON',
      (path) => (path === '/v1/cloud/machines' ? { status: 500, text: 'Bad gateway' } : undefined),
      ['⌂ This computer', 'Studio', 'Attic'],
    ],
    ['both lists dropped', dropped, ['⌂ This computer', 'Studio', 'Attic']],
    [
      'a real signed-out answer of the cloud',
      (path) =>
        path === '/v1/cloud/machines'
          ? { body: { session: 'signed_out', machines: [] } }
          : undefined,
      ['⌂ This computer', 'Studio'],
    ],
  ])('a later read with %s keeps the machines it could not read', async (_, failure, names) => {
    server.machines = [studio];
    server.cloudMachines = [attic];
    await openPage('memory');
    await screen.findByTestId('machine-scope-picker');
    server.machinesAnswer = failure;
    const before = http.requests.length;
    act(() => void window.dispatchEvent(new Event('quillmarsh:machines-changed')));
    await waitFor(() => expect(http.requests.length).toBeGreaterThanOrEqual(before + 2));
    await act(async () => {});
    await waitFor(() =>
      expect(
        within(screen.getByTestId('machine-scope-picker'))
          .getAllByRole('option')
          .map((o) => o.textContent),
      ).toEqual(names),
    );
  });

  it('loads the machines again when they change, until the page closes', async () => {
    const view = await openPage('memory');
    expect(screen.queryByTestId('machine-scope-picker')).toBeNull();
    server.machines = [studio];
    act(() => void window.dispatchEvent(new Event('quillmarsh:machines-changed')));
    expect(await screen.findByTestId('machine-scope-picker')).toBeInTheDocument();
    view.unmount();
    const before = http.requests.length;
    window.dispatchEvent(new Event('quillmarsh:machines-changed'));
    expect(http.requests.length).toBe(before);
  });

  it.each([
    [
      'a cloud connection that is not disconnected',
      { cloudConnections: [{ connector: 'slack', status: 'active' }] },
      ['Slack'],
    ],
    [
      'a connected local connector',
      {
        connectors: [
          { name: 'github', connected: true },
          { name: 'gmail', connected: true },
        ],
      },
      ['GitHub'],
    ],
    [
      'nothing connected',
      {
        cloudConnections: [{ connector: 'slack', status: 'disconnected' }],
        connectors: [{ name: 'github', connected: false }],
      },
      [],
    ],
  ])('lists the Slack and GitHub tabs for %s', async (_, reply, shown) => {
    Object.assign(server, reply);
    await openPage('appearance');
    const labels = within(nav())
      .getAllByRole('button')
      .map((b) => b.textContent);
    expect(labels.filter((l) => l === 'Slack' || l === 'GitHub')).toEqual(shown);
  });

  it('manage in the Slack overview lands on the connectors tab with Slack open on this computer', async () => {
    server.machines = [studio];
    server.cloudConnections = [{ connector: 'slack', status: 'active' }];
    await openPage('slack');
    const picker = await screen.findByRole('combobox', { name: 'Machine scope' });
    fireEvent.change(picker, { target: { value: 'm-studio' } });
    fireEvent.click(screen.getByRole('button', { name: 'manage' }));
    expect(screen.getByTestId('settings-page')).toHaveAttribute('data-tab', 'connectors');
    expect((picker as HTMLSelectElement).value).toBe('');
    expect(screen.getByTestId('view-ConnectorSettings')).toBeInTheDocument();
    expect(screen.getByTestId('detail')).toHaveTextContent('slack');
    expect(screen.getByText('The apps and services your worker can reach.')).toBeInTheDocument();
    // Configure from the list clears the detail and moves to that connector's tab.
    fireEvent.click(screen.getByRole('button', { name: 'configure' }));
    expect(screen.getByTestId('settings-page')).toHaveAttribute('data-tab', 'github');
    fireEvent.click(screen.getByRole('button', { name: 'Connected apps' }));
    expect(screen.getByTestId('detail')).toHaveTextContent('null');
    fireEvent.change(picker, { target: { value: 'm-studio' } });
    expect(screen.getByTestId('view-MachineConnectors')).toHaveAttribute(
      'data-machine',
      'm-studio',
    );
    expect(screen.getByText('On ⌂ Studio — the apps its worker can reach.')).toBeInTheDocument();
  });

  it('mounts the model library here and the machine models panel for a chosen machine', async () => {
    server.machines = [studio];
    const onModelSelected = vi.fn();
    await openPage('models', { onModelSelected });
    fireEvent.click(screen.getByRole('button', { name: 'select model' }));
    expect(onModelSelected).toHaveBeenCalledWith('m1');
    fireEvent.change(await screen.findByRole('combobox', { name: 'Machine scope' }), {
      target: { value: 'm-studio' },
    });
    expect(screen.getByTestId('view-MachineModelsPanel')).toHaveAttribute(
      'data-machine',
      'm-studio',
    );
    expect(screen.queryByTestId('view-ModelLibrary')).toBeNull();
    expect(window.location.hash).toBe('#/settings/models?m=m-studio');
  });

  it('shows the this-computer cards of "Privacy & permissions" only without a machine', async () => {
    server.machines = [studio];
    await openPage('sandbox');
    expect(screen.getByTestId('view-SandboxSettings')).toBeInTheDocument();
    expect(await screen.findByTestId('trusted-workspaces-card')).toBeInTheDocument();
    fireEvent.change(await screen.findByRole('combobox', { name: 'Machine scope' }), {
      target: { value: 'm-studio' },
    });
    expect(screen.getByTestId('view-SandboxSettings')).toHaveAttribute('data-machine', 'm-studio');
    expect(screen.queryByTestId('trusted-workspaces-card')).toBeNull();
  });

  it('holds the phone connections and, folded away, the other computers on the devices tab', async () => {
    await openPage('machines');
    expect(screen.getByTestId('view-PhoneConnections')).toBeInTheDocument();
    const details = screen.getByText('Other computers').closest('details');
    expect(details).not.toHaveAttribute('open');
    expect(within(details as HTMLElement).getByTestId('view-MachinesPage')).toBeInTheDocument();
  });

  it.each([
    ['1.4.2', '1.4.2'],
    ['1.4.2-dev', null],
  ])('the About section shows the version "%s" only when it is plain', async (version, shown) => {
    installNativeDouble({ app_version: () => version });
    await openPage('about');
    expect(screen.getByRole('heading', { name: 'Tavrel Dazaze' })).toBeInTheDocument();
    expect(
      screen.getByText('A personal workspace for ideas, documents, and everyday work.'),
    ).toBeInTheDocument();
    if (shown) expect(await screen.findByTestId('about-version')).toHaveTextContent(shown);
    else {
      await act(async () => {});
      expect(screen.queryByTestId('about-version')).toBeNull();
    }
  });

  it('calls back when the back button is pressed', async () => {
    const onBack = vi.fn();
    await openPage('appearance', { onBack });
    fireEvent.click(screen.getByRole('button', { name: 'Back to work' }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });
});
