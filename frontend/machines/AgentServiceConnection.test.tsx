// The OpenCode and DS Harness tabs of the phone connections page against a
// fetch double of the local server; the folder picker is a double too.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n, setLanguage } from '../shell/i18n';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';
import { pickFolder } from '../shell/bridge';
import {
  AgentServiceConnection,
  agentStateText,
  qrImageSource,
  readAgentServiceStatus,
} from './AgentServiceConnection';
import { PhoneConnections } from './PhoneConnections';

vi.mock('../shell/bridge', async (original) => ({
  ...(await original<typeof import('../shell/bridge')>()),
  pickFolder: vi.fn(),
}));

const networks = [
  { address: '192.168.0.2', label: 'Wi-Fi · 192.168.0.2' },
  { address: '100.101.1.2', label: 'Tailscale · 100.101.1.2' },
];
const idle = {
  mode: 'opencode',
  running: false,
  healthy: false,
  installing: false,
  node: true,
  installed: { opencode: true, dsh: true },
  networks,
  default_directory: '/home/ada/projects',
  home: '/home/ada',
};
const svg = '<svg xmlns="http://www.w3.org/2000/svg"><rect width="1" height="1"/></svg>';

let answers: Answers;
let server: ReturnType<typeof installServer>;
const status = (body: object) => ({ body: { ...idle, ...body } });

beforeAll(async () => {
  await initI18n();
});

beforeEach(async () => {
  await i18next.changeLanguage('en');
  answers = { 'GET /v1/tavrel/connections': status({}) };
  server = installServer(answers);
  vi.mocked(pickFolder).mockReset();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const stateLine = async (name: string) =>
  (await screen.findByText(name, { selector: '.dazaze-connection-status' })) as HTMLElement;

describe('agentStateText', () => {
  const read = (body: object) => readAgentServiceStatus({ ...idle, ...body });
  it.each([
    ['installing wins', { installing: true, running: true }, 'opencode', 'connections.installing'],
    ['another mode runs', { running: true, mode: 'opencode' }, 'dsh', 'connections.other_running'],
    ['usable', { running: true, healthy: true }, 'opencode', 'connections.ready'],
    ['connecting', { running: true, status: 'Connecting' }, 'opencode', 'connections.starting'],
    [
      'running, not usable',
      { running: true, status: 'Lost' },
      'opencode',
      'connections.unavailable',
    ],
    ['healthy elsewhere', { healthy: true, mode: 'dsh' }, 'opencode', 'connections.disconnected'],
    ['stopped', {}, 'dsh', 'connections.disconnected'],
  ] as const)('%s', (_, body, mode, key) => {
    expect(agentStateText(read(body), mode)[0]).toBe(key);
  });

  it('names the other service by its label', () => {
    expect(agentStateText(read({ running: true, mode: 'dsh' }), 'opencode')[1]).toEqual({
      name: 'DS Harness',
    });
  });
});

describe('AgentServiceConnection', () => {
  it('starts on the chosen network and folder and shows the server’s QR code', async () => {
    answers['POST /v1/tavrel/connections/start'] = status({
      running: true,
      healthy: true,
      qr: svg,
    });
    const { container } = render(<PhoneConnections initialService="opencode" />);
    await screen.findByRole('heading', { name: 'Take OpenCode with you' });
    await stateLine('Not connected');
    expect(container.querySelector('.dazaze-connection-folder')?.textContent).toBe(
      '/home/ada/projects',
    );
    fireEvent.change(screen.getByRole('combobox', { name: 'Network' }), {
      target: { value: '100.101.1.2' },
    });
    fireEvent.click(button('Show connection code'));
    const image = (await screen.findByRole('img', {
      name: 'Connection QR code',
    })) as HTMLImageElement;
    expect(image.getAttribute('src')).toBe(qrImageSource(svg));
    expect(qrImageSource(svg).startsWith('data:image/svg+xml;charset=utf-8,%3Csvg')).toBe(true);
    expect(screen.getByText('Scan with OpenCode in Tavrel on your phone.')).toBeTruthy();
    expect(server.sent('POST /v1/tavrel/connections/start')[0].body).toEqual({
      mode: 'opencode',
      address: '100.101.1.2',
      directory: '/home/ada/projects',
    });
    expect((await stateLine('Ready to scan')).className).toContain('ready');
    expect(button('Stop connection')).toBeTruthy();
    expect(screen.getByRole('combobox', { name: 'Network' }).hasAttribute('disabled')).toBe(true);
  });

  it('from the DS Harness tab reads OpenCode as running and stops it, without its code', async () => {
    answers['GET /v1/tavrel/connections'] = status({
      running: true,
      healthy: true,
      mode: 'opencode',
      detail: 'Waiting for the phone',
      qr: svg,
    });
    answers['POST /v1/tavrel/connections/stop'] = status({});
    render(<AgentServiceConnection mode="dsh" />);
    await stateLine('OpenCode is running');
    expect(screen.queryByRole('img')).toBeNull();
    expect(screen.queryByText('Waiting for the phone')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Show connection code' })).toBeNull();
    fireEvent.click(button('Stop connection'));
    await stateLine('Not connected');
    expect(server.sent('POST /v1/tavrel/connections/stop')[0].body).toEqual({});
  });

  it('shows the detail of its own connection that runs but is not usable', async () => {
    answers['GET /v1/tavrel/connections'] = status({
      running: true,
      mode: 'dsh',
      status: 'Connecting',
      detail: 'Waiting for the phone',
    });
    render(<AgentServiceConnection mode="dsh" />);
    await stateLine('Starting…');
    expect(screen.getByText('Waiting for the phone')).toBeTruthy();
  });

  it('keeps Start disabled until a network and a folder are chosen', async () => {
    answers['GET /v1/tavrel/connections'] = status({
      networks: [],
      default_directory: '',
      home: '',
    });
    const { container } = render(<AgentServiceConnection mode="opencode" />);
    await screen.findByText('Connect to Wi-Fi or Tailscale first.');
    expect(container.querySelector('.dazaze-connection-folder')?.textContent).toBe('');
    expect(button('Show connection code').disabled).toBe(true);

    vi.mocked(pickFolder).mockResolvedValueOnce(null);
    fireEvent.click(button('Choose folder'));
    await waitFor(() => expect(pickFolder).toHaveBeenCalledTimes(1));
    expect(container.querySelector('.dazaze-connection-folder')?.textContent).toBe('');

    vi.mocked(pickFolder).mockResolvedValueOnce('/srv/app');
    fireEvent.click(button('Choose folder'));
    await screen.findByText('/srv/app');
    expect(button('Show connection code').disabled).toBe(true);

    answers['GET /v1/tavrel/connections'] = status({ home: '/home/ada' });
    await waitFor(() => expect(button('Show connection code').disabled).toBe(false), {
      timeout: 4000,
    });
    // A folder the user chose is never replaced by a poll.
    expect(container.querySelector('.dazaze-connection-folder')?.textContent).toBe('/srv/app');
  });

  it('tells a folder picker failure', async () => {
    vi.mocked(pickFolder).mockRejectedValueOnce(new Error('no portal'));
    render(<AgentServiceConnection mode="opencode" />);
    await stateLine('Not connected');
    fireEvent.click(button('Choose folder'));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Could not open the folder picker. Try again.',
    );
  });

  it('offers only the requirement without Node.js', async () => {
    answers['GET /v1/tavrel/connections'] = status({ node: false, installed: { opencode: false } });
    const { container } = render(<AgentServiceConnection mode="opencode" />);
    await screen.findByText('Install Node.js 24 LTS on this computer, then reopen Tavrel.');
    const pair = container.querySelector('.ocean-phone-pair') as HTMLElement;
    expect(within(pair).queryAllByRole('button')).toEqual([]);
    expect(within(pair).queryByRole('combobox')).toBeNull();
  });

  it('prepares the tools of a mode that lacks them', async () => {
    answers['GET /v1/tavrel/connections'] = status({ installed: { opencode: true, dsh: false } });
    answers['POST /v1/tavrel/connections/install'] = status({});
    render(<AgentServiceConnection mode="dsh" />);
    await screen.findByText('Prepare the official connection tools once on this computer.');
    fireEvent.click(button('Prepare connection'));
    await screen.findByRole('button', { name: 'Show connection code' });
    expect(server.sent('POST /v1/tavrel/connections/install')[0].body).toEqual({});
  });

  it('locks the page while the server prepares the tools', async () => {
    answers['GET /v1/tavrel/connections'] = status({
      installing: true,
      installed: { dsh: false },
    });
    render(<AgentServiceConnection mode="dsh" />);
    await stateLine('Preparing tools…');
    expect(button('Preparing tools…').disabled).toBe(true);
  });

  it('shows the action error, the status error and the load error', async () => {
    answers['GET /v1/tavrel/connections'] = status({ error: 'The last connection ended.' });
    answers['POST /v1/tavrel/connections/start'] = { status: 500, body: { detail: { x: 1 } } };
    render(<AgentServiceConnection mode="opencode" />);
    await screen.findByText('The last connection ended.');
    fireEvent.click(button('Show connection code'));
    await screen.findByText('Connection unavailable. Try again.');
    answers['GET /v1/tavrel/connections'] = { status: 503, body: { detail: 'Server is busy.' } };
    await screen.findByText('Server is busy.', undefined, { timeout: 4000 });
    // The last status stays, and so do its actions.
    expect(button('Show connection code').disabled).toBe(false);
    expect(screen.getAllByRole('alert').map((line) => line.textContent)).toEqual([
      'Connection unavailable. Try again.',
      'The last connection ended.',
      'Server is busy.',
    ]);
  });

  it('speaks the interface language', async () => {
    await setLanguage('de');
    render(<AgentServiceConnection mode="dsh" />);
    await screen.findByRole('heading', { name: 'Nimm DS Harness mit' });
    await stateLine('Nicht verbunden');
  });
});
