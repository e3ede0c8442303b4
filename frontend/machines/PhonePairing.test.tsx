// The phone connections page and its pairing tab against a fetch double for
// the local server.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n, setLanguage } from '../shell/i18n';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { chooseKind, networkKind } from './phoneNetwork';
import { PhoneConnections } from './PhoneConnections';

type Answer = { status?: number; body?: unknown };
let answers: Record<string, Answer>;
let http: ReturnType<typeof installFetchDouble>;

const lan = 'http://192.168.0.2:8765';
const tail = 'http://100.101.1.2:8765';
const key = (request: RecordedRequest) => `${request.method} ${new URL(request.url).pathname}`;
const posts = () => http.requests.filter((r) => r.method === 'POST').map(key);
const soon = () => Math.round(Date.now() / 1000) + 120;

beforeAll(async () => {
  await initI18n();
});

beforeEach(async () => {
  await i18next.changeLanguage('en');
  answers = {
    'GET /v1/tavrel/phone': { body: { addresses: [lan, tail], devices: [] } },
    'POST /v1/tavrel/phone/pairing': { body: { code: 'pair-secret-1', expires: soon() } },
  };
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble(async (request) => answers[key(request)] ?? { body: {} });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('networkKind', () => {
  it.each([
    [lan, 'wifi'],
    [tail, 'tailscale'],
    ['http://100.128.0.1:1', 'wifi'],
    ['http://100.63.0.1:1', 'wifi'],
    ['http://100.64.0.1:1', 'tailscale'],
    ['http://Box.Tail1234.TS.NET:8765', 'tailscale'],
    ['not a url', 'wifi'],
  ])('%s is %s', (address, kind) => {
    expect(networkKind(address)).toBe(kind);
  });

  it('prefers Wi-Fi, then Tailscale, then keeps a remembered choice', () => {
    expect(chooseKind([lan, tail], null)).toBe('wifi');
    expect(chooseKind([tail], null)).toBe('tailscale');
    expect(chooseKind([], null)).toBe('wifi');
    expect(chooseKind([lan, tail], 'tailscale')).toBe('tailscale');
  });
});

const showCode = async () => {
  fireEvent.click(await screen.findByRole('button', { name: 'Show connection code' }));
  await screen.findByText(/^Expires in \d+s$/);
};

describe('PhoneConnections', () => {
  it('shows four tabs with the pairing tab first', async () => {
    render(<PhoneConnections />);
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((tab) => tab.textContent)).toEqual([
      'Tavrel Dazaze',
      'OpenCode',
      'DS Harness',
      'Hermes Agent',
    ]);
    expect(tabs[0].getAttribute('aria-selected')).toBe('true');
    expect(screen.getByRole('tablist', { name: 'Phone connections' })).toBeTruthy();
    expect(screen.getByRole('tabpanel').getAttribute('aria-labelledby')).toBe('tab-worker');
    fireEvent.click(tabs[3]);
    expect(screen.getByRole('tabpanel').id).toBe('connection-hermes');
    expect(screen.queryByText('Take your work with you')).toBeNull();
  });

  it('chooses Wi-Fi, shows a code as a QR code and drops it on a network switch', async () => {
    const { container } = render(<PhoneConnections />);
    await showCode();
    expect(http.requests.find((r) => r.method === 'POST')?.body).toEqual({ url: lan });
    expect(container.querySelector('.ocean-phone-code svg')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Create a new code' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Same Wi-Fi' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Tailscale' }));
    expect(container.querySelector('.ocean-phone-code')).toBeNull();
    expect(
      screen.getByText('Connect anywhere with Tailscale enabled on both devices.'),
    ).toBeTruthy();
  });

  it('chooses Tailscale alone and keeps it when a Wi-Fi address turns up', async () => {
    answers['GET /v1/tavrel/phone'] = { body: { addresses: [tail], devices: [] } };
    const { rerender } = render(<PhoneConnections />);
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Tailscale' }).getAttribute('aria-pressed')).toBe(
        'true',
      ),
    );
    answers['GET /v1/tavrel/phone'] = { body: { addresses: [lan, tail], devices: [] } };
    await waitFor(
      () => expect(http.requests.filter((r) => r.method === 'GET').length).toBeGreaterThan(1),
      { timeout: 4000 },
    );
    rerender(<PhoneConnections />);
    expect(screen.getByRole('button', { name: 'Tailscale' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
  });

  it('tells an expired code and falls back to a selectable code when copying fails', async () => {
    answers['POST /v1/tavrel/phone/pairing'] = { body: { code: 'old', expires: 1000 } };
    render(<PhoneConnections />);
    fireEvent.click(await screen.findByRole('button', { name: 'Show connection code' }));
    await screen.findByText('Code expired. Create a new one.');
    expect(screen.getByRole('button', { name: 'Create a new code' })).toBeTruthy();

    answers['POST /v1/tavrel/phone/pairing'] = { body: { code: 'pair-secret-2', expires: soon() } };
    vi.stubGlobal('navigator', {
      ...navigator,
      clipboard: { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Create a new code' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Copy code' }));
    const area = (await screen.findByRole('textbox', {
      name: 'Connection code',
    })) as HTMLTextAreaElement;
    expect(area.value).toBe('pair-secret-2');
  });

  it('allows, declines and removes phones; removing asks first', async () => {
    answers['GET /v1/tavrel/phone'] = {
      body: {
        addresses: [lan],
        devices: [
          { id: 'p 1', name: 'Pixel', state: 'pending', verification: '4821' },
          { id: 'i2', name: 'iPhone', state: 'paired', verification: '' },
        ],
      },
    };
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const { container } = render(<PhoneConnections />);
    await showCode();
    expect(screen.getByText('4821')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Allow phone' }));
    await waitFor(() => expect(container.querySelector('.ocean-phone-code')).toBeNull());
    expect(posts()).toContain('POST /v1/tavrel/phone/devices/p%201/approve');
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Remove' }).hasAttribute('disabled')).toBe(false),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(confirm).toHaveBeenCalledWith('Remove access for iPhone?');
    expect(posts().some((p) => p.includes('i2'))).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Decline' }));
    await waitFor(() => expect(posts()).toContain('POST /v1/tavrel/phone/devices/p%201/revoke'));
    expect(confirm).toHaveBeenCalledTimes(1);
  });

  it('shows a load error and keeps the code button disabled', async () => {
    answers['GET /v1/tavrel/phone'] = { status: 503, body: { detail: 'Phone service is off.' } };
    render(<PhoneConnections />);
    expect((await screen.findByRole('alert')).textContent).toBe('Phone service is off.');
    expect(
      screen.getByRole('button', { name: 'Show connection code' }).hasAttribute('disabled'),
    ).toBe(true);
  });

  it('speaks Chinese when the interface does', async () => {
    await setLanguage('zh');
    render(<PhoneConnections />);
    await screen.findByRole('button', { name: '显示连接二维码' });
    expect(screen.getByText('离开电脑，也能继续工作')).toBeTruthy();
    expect(screen.getByRole('button', { name: '同一 Wi-Fi' })).toBeTruthy();
  });
});
