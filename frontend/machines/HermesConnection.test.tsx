// The Hermes Agent tab of the phone connections page against a fetch double
// of the local server; the opener is a double too.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';
import { openExternal } from '../shell/bridge';
import { canStartHere, HermesConnection, readHermesStatus } from './HermesConnection';
import { PhoneConnections } from './PhoneConnections';
import { hermesInstallUrl } from './serviceSites';

vi.mock('../shell/bridge', async (original) => ({
  ...(await original<typeof import('../shell/bridge')>()),
  openExternal: vi.fn(async () => true),
}));

const stopped = {
  ready: false,
  running: false,
  installed: true,
  attached: false,
  installation_status: 'available',
  networks: ['192.168.0.2', '100.101.1.2'],
  url: '',
};
const dashboard = 'http://192.168.0.2:9119/';
const started = { ...stopped, ready: true, running: true, url: dashboard };

let answers: Answers;
let server: ReturnType<typeof installServer>;
const status = (body: object) => ({ body: { ...stopped, ...body } });

beforeAll(async () => {
  await initI18n();
});

beforeEach(async () => {
  await i18next.changeLanguage('en');
  answers = { 'GET /v1/tavrel/hermes': status({}) };
  server = installServer(answers);
  vi.mocked(openExternal).mockClear();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const stateLine = (name: string) =>
  screen.findByText(name, { selector: '.dazaze-connection-status' });
const installBlock = () => screen.queryByText('Host Hermes on this computer instead');

describe('canStartHere', () => {
  it.each([
    [{ can_start: false, installed: true }, false],
    [{ installed: true }, true],
    [{ installed: false }, false],
    [{ can_start: true, installed: false }, true],
  ])('%j → %s', (body, expected) => {
    expect(canStartHere(readHermesStatus({ ...stopped, ...body }))).toBe(expected);
  });
});

describe('HermesConnection', () => {
  it('starts here, shows the address as a QR code and the sign-in details', async () => {
    answers['POST /v1/tavrel/hermes/start'] = status(started);
    answers['POST /v1/tavrel/hermes/credentials'] = { body: { password: 'pw-1' } };
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    const { container } = render(<PhoneConnections initialService="hermes" />);
    await screen.findByRole('heading', { name: 'Take Hermes Agent with you' });
    await stateLine('Not connected');
    fireEvent.change(screen.getByRole('combobox', { name: 'Network' }), {
      target: { value: '100.101.1.2' },
    });
    fireEvent.click(button('Show connection code'));
    await stateLine('Ready to scan');
    expect(server.sent('POST /v1/tavrel/hermes/start')[0].body).toEqual({
      address: '100.101.1.2',
    });
    expect(container.querySelector('.ocean-phone-code svg')).toBeTruthy();
    const address = screen.getByRole('textbox', { name: 'Hermes address' }) as HTMLInputElement;
    expect(address.value).toBe(dashboard);
    fireEvent.click(button('Copy address'));
    await screen.findByRole('button', { name: 'Copied' });
    expect(writeText).toHaveBeenCalledWith(dashboard);

    fireEvent.click(button('Show phone sign-in details'));
    const login = await waitFor(() => {
      const block = container.querySelector('.dazaze-hermes-login');
      expect(block).toBeTruthy();
      return block as HTMLElement;
    });
    expect(login.querySelector('strong')?.textContent).toBe('tavrel');
    const password = screen.getByLabelText('Connection password') as HTMLInputElement;
    expect([password.value, password.readOnly]).toEqual(['pw-1', true]);
    fireEvent.click(button('Open Hermes dashboard'));
    expect(openExternal).toHaveBeenCalledWith(dashboard);
    expect(button('Stop connection')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Find running Hermes/ })).toBeNull();
  });

  it.each([
    ['the address changes', { ...started, url: 'http://100.101.1.2:9119/' }],
    ['the service stops being ready', { ...started, ready: false }],
  ])('drops the sign-in details when %s', async (_, next) => {
    answers['GET /v1/tavrel/hermes'] = status(started);
    answers['POST /v1/tavrel/hermes/credentials'] = { body: { password: 'pw-1' } };
    render(<HermesConnection />);
    await stateLine('Ready to scan');
    fireEvent.click(button('Show phone sign-in details'));
    await screen.findByLabelText('Connection password');
    answers['GET /v1/tavrel/hermes'] = status(next);
    await waitFor(() => expect(screen.queryByLabelText('Connection password')).toBeNull(), {
      timeout: 4000,
    });
  });

  it('attaches to an existing service by its address and detaches from it', async () => {
    answers['GET /v1/tavrel/hermes'] = status({ installed: false });
    answers['POST /v1/tavrel/hermes/attach'] = status({
      ...started,
      installed: false,
      attached: true,
      url: 'http://192.168.0.9:9119/',
      credentials_available: false,
    });
    answers['POST /v1/tavrel/hermes/stop'] = status({ installed: false });
    render(<HermesConnection />);
    const form = (await screen.findByText('Connect an existing Hermes service'))
      .parentElement as HTMLDetailsElement;
    expect(form.open).toBe(true);
    expect(button('Connect and show QR code').disabled).toBe(true);
    expect(screen.queryByRole('combobox')).toBeNull();
    fireEvent.change(screen.getByLabelText('Existing Hermes dashboard address'), {
      target: { value: 'http://192.168.0.9:9119' },
    });
    fireEvent.click(button('Connect and show QR code'));
    await screen.findByText(/^Scan the code on your phone and use the sign-in details/);
    expect(server.sent('POST /v1/tavrel/hermes/attach')[0].body).toEqual({
      url: 'http://192.168.0.9:9119',
    });
    expect(screen.queryByRole('button', { name: 'Show phone sign-in details' })).toBeNull();
    fireEvent.click(button('Disconnect from Hermes'));
    await stateLine('Not connected');
    expect(server.sent('POST /v1/tavrel/hermes/stop')).toHaveLength(1);
  });

  it('finds a running Hermes and leaves the existing-service block closed when installed', async () => {
    answers['POST /v1/tavrel/hermes/discover'] = {
      status: 404,
      body: { detail: 'No running Hermes service was found on this computer.' },
    };
    render(<HermesConnection />);
    const form = (await screen.findByText('Connect an existing Hermes service'))
      .parentElement as HTMLDetailsElement;
    expect(form.open).toBe(false);
    expect(installBlock()).toBeNull();
    fireEvent.click(button('Find running Hermes and show connection code'));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'No running Hermes service was found on this computer.',
    );
    expect(server.sent('POST /v1/tavrel/hermes/discover')[0].body).toEqual({});
  });

  it('offers the installation guide when Hermes is missing', async () => {
    answers['GET /v1/tavrel/hermes'] = status({ installed: false });
    render(<HermesConnection />);
    await stateLine('Not connected');
    expect(installBlock()).toBeTruthy();
    fireEvent.click(button('Install Hermes Agent'));
    expect(openExternal).toHaveBeenCalledWith(hermesInstallUrl);
    expect(hermesInstallUrl.endsWith('/docs/getting-started/installation')).toBe(true);
  });

  it('explains a restricted installation and never offers to install', async () => {
    answers['GET /v1/tavrel/hermes'] = status({
      installed: false,
      installation_status: 'restricted',
    });
    render(<HermesConnection />);
    await screen.findByText(/^The Mac App Store app can connect to a running Hermes service/);
    expect(installBlock()).toBeNull();
  });

  it('does not offer Start when the server says it cannot start here', async () => {
    answers['GET /v1/tavrel/hermes'] = status({ can_start: false });
    render(<HermesConnection />);
    await stateLine('Not connected');
    expect(screen.queryByRole('button', { name: 'Show connection code' })).toBeNull();
    expect(screen.queryByRole('combobox')).toBeNull();
  });

  it.each([
    [
      'a failure',
      { status: 409, body: { detail: 'No sign-in details for this connection.' } },
      'No sign-in details for this connection.',
    ],
    ['an answer without a password', { body: {} }, 'Connection unavailable'],
  ])('shows no sign-in details after %s', async (_, answer, message) => {
    answers['GET /v1/tavrel/hermes'] = status(started);
    answers['POST /v1/tavrel/hermes/credentials'] = answer;
    render(<HermesConnection />);
    await stateLine('Ready to scan');
    fireEvent.click(button('Show phone sign-in details'));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe(message);
    expect(screen.queryByLabelText('Connection password')).toBeNull();
  });

  it('asks to copy by hand when the clipboard refuses', async () => {
    answers['GET /v1/tavrel/hermes'] = status(started);
    vi.stubGlobal('navigator', {
      ...navigator,
      clipboard: { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) },
    });
    render(<HermesConnection />);
    await stateLine('Ready to scan');
    fireEvent.click(button('Copy address'));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Select and copy the address above.',
    );
  });

  it('shows loading, then the load error and the status error', async () => {
    answers['GET /v1/tavrel/hermes'] = { status: 500, body: {} };
    render(<HermesConnection />);
    expect(screen.getByText('Loading connections…')).toBeTruthy();
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Connection unavailable. Try again.',
    );
    answers['GET /v1/tavrel/hermes'] = status({ error: 'Hermes stopped unexpectedly.' });
    await screen.findByText('Hermes stopped unexpectedly.', undefined, { timeout: 4000 });
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });
});
