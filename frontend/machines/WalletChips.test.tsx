// The deploy chips of a stored key against a fetch double for the local
// server and its machines.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { initI18n } from '../shell/i18n';
import { WalletChips } from './WalletChips';

type Answer = { status?: number; body?: unknown };
let answers: Record<string, Answer>;
let http: ReturnType<typeof installFetchDouble>;
const key = (request: RecordedRequest) => `${request.method} ${new URL(request.url).pathname}`;
const profiles = ['slack:account:T1', 'slack:default'];

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  answers = {
    'GET /v1/machines': {
      body: {
        machines: [
          { id: 'a', name: 'alpha', connected: true },
          { id: 'b', name: 'beta', connected: true },
          { id: 'c', name: 'gamma', connected: false },
          { id: 'd', name: 'delta', connected: true },
          { id: 'e', name: 'epsilon', connected: true },
        ],
      },
    },
    'GET /v1/machines/a/secrets': { body: { secrets: [{ profile: profiles[0], stale: false }] } },
    'GET /v1/machines/b/secrets': { body: { secrets: [{ profile: profiles[0], stale: true }] } },
    'GET /v1/machines/c/secrets': { body: { secrets: [] } },
    'GET /v1/machines/d/secrets': { status: 500, body: 'broken' },
    'GET /v1/machines/e/secrets': { body: { secrets: [] } },
  };
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble(async (request) => answers[key(request)] ?? { body: {} });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('WalletChips', () => {
  it('marks each machine and titles its chip by what a click does', async () => {
    render(<WalletChips profiles={profiles} />);
    expect(await screen.findByTestId('wallet-chip-alpha')).toHaveTextContent('⌂ alpha ✓');
    expect(screen.getByTestId('wallet-chips')).toHaveTextContent('This computer ✓');
    const cases: Array<[string, string, boolean]> = [
      ['alpha', 'deployed — click to remove from this machine', true],
      ['beta', 'key changed since deploy — click to redeploy', true],
      ['gamma', 'machine offline', false],
      // A list that could not be read says so: the key may be there or not.
      ['delta', "Couldn't read the keys on delta; what is listed here may be out of date.", false],
      ['epsilon', 'click to deploy to this machine', true],
    ];
    for (const [name, title, enabled] of cases) {
      const chip = screen.getByTestId(`wallet-chip-${name}`);
      expect(chip).toHaveAttribute('title', title);
      expect(chip.hasAttribute('disabled')).toBe(!enabled);
    }
    expect(screen.getByTestId('wallet-chip-beta')).toHaveTextContent('↻');
    expect(screen.getByTestId('wallet-chip-delta')).toHaveTextContent('⌂ delta ?');
    fireEvent.click(screen.getByTestId('wallet-chip-delta'));
    await act(async () => {});
    expect(http.requests.filter((r) => r.method !== 'GET')).toHaveLength(0);
  });

  it.each([
    ['alpha', 'DELETE'],
    ['beta', 'POST'],
    ['epsilon', 'POST'],
  ])('a click on %s sends %s with all the profiles and reloads', async (name, method) => {
    render(<WalletChips profiles={profiles} />);
    fireEvent.click(await screen.findByTestId(`wallet-chip-${name}`));
    const id = { alpha: 'a', beta: 'b', epsilon: 'e' }[name];
    await waitFor(() =>
      expect(http.requests.filter((r) => r.method === method).map(key)).toEqual([
        `${method} /v1/machines/${id}/secrets`,
      ]),
    );
    expect(http.requests.find((r) => r.method === method)!.body).toEqual({ profiles });
    await waitFor(() =>
      expect(http.requests.filter((r) => key(r) === 'GET /v1/machines')).toHaveLength(2),
    );
  });

  it('shows an answer error and renders nothing without machines', async () => {
    answers['POST /v1/machines/e/secrets'] = { body: { error: 'wallet locked' } };
    const { unmount } = render(<WalletChips profiles={profiles} caption="Own caption" />);
    expect(await screen.findByText('Own caption')).toBeInTheDocument();
    fireEvent.click(screen.getByTestId('wallet-chip-epsilon'));
    expect(await screen.findByText('wallet locked')).toBeInTheDocument();
    unmount();
    answers['GET /v1/machines'] = { body: { machines: [] } };
    render(<WalletChips profiles={profiles} />);
    await act(async () => {});
    await act(async () => {});
    expect(screen.queryByTestId('wallet-chips')).toBeNull();
  });
});
