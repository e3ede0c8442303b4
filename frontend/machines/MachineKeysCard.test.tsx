// The Keys card of a machine against a fetch double for the local server;
// the sealed envelope it sends is opened here with the machine's private key.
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
import { setWalletEnabled } from '../shell/api';
import { MachineKeysCard } from './MachineKeysCard';
import { MachinesPage } from './MachinesPage';
import { keyRecordHash, toBase64 } from './sealing';
import { testMachineKey } from './sealing.testing';
import { createHash } from 'node:crypto';

// The fingerprint as the page must compute it: SHA-256 of the raw key bytes.
const fingerprintOf = (key: string) =>
  createHash('sha256')
    .update(Buffer.from(key, 'base64'))
    .digest('hex')
    .replace(/(.{4})(?=.)/g, '$1 ');

type Answer = { status?: number; body?: unknown };
let answers: Record<string, Answer>;
let http: ReturnType<typeof installFetchDouble>;
const key = (request: RecordedRequest) => `${request.method} ${new URL(request.url).pathname}`;

const machine = testMachineKey();
const sealPubkey = machine.sealPubkey;
const box = { id: 'm1', name: 'Box one', connected: true, seal_pubkey: sealPubkey };
const openEnvelope = machine.openText;

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  answers = {
    'GET /v1/machines/m1/secrets': {
      body: { secrets: [{ profile: 'provider:google', deployed_at: 1_766_000_000, stale: false }] },
    },
  };
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble(async (request) => answers[key(request)] ?? { body: {} });
});

afterEach(() => {
  cleanup();
  setWalletEnabled(true);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('MachineKeysCard', () => {
  it('seals a typed key to the machine, clears it and reloads the deployed list', async () => {
    const onClose = vi.fn();
    answers['POST /v1/machines/m1/secrets'] = { body: { ok: true } };
    render(
      <MachineKeysCard machine={{ ...box, seal_fingerprint: 'ab:cd:ef' }} onClose={onClose} />,
    );
    expect(screen.getByText('Keys on Box one')).toBeInTheDocument();
    // The server's text is not what the user checks: the key's own digest is.
    expect(screen.getByTestId('seal-fingerprint')).toHaveTextContent(fingerprintOf(sealPubkey));
    expect(screen.getByTestId('seal-fingerprint')).not.toHaveTextContent('ab:cd:ef');
    expect(await screen.findByTestId('deployed-provider:google')).toHaveTextContent(
      /provider:google.*deployed .+Revoke/,
    );
    const input = screen.getByTestId('keys-value');
    expect(input).toHaveAttribute('type', 'password');
    fireEvent.change(screen.getByTestId('keys-provider'), { target: { value: 'openai' } });
    fireEvent.change(input, { target: { value: '  sk-secret  ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(await screen.findByTestId('keys-note')).toHaveTextContent(
      'Deployed provider:openai — the machine owns its copy now.',
    );
    expect(input).toHaveValue('');
    const post = http.requests.find((r) => key(r) === 'POST /v1/machines/m1/secrets')!;
    const body = post.body as { sealed_b64: string; profiles: string[]; hashes: object };
    expect(JSON.stringify(post.body)).not.toContain('sk-secret');
    const opened = JSON.parse(openEnvelope(body.sealed_b64));
    const record = opened.profiles['provider:openai'];
    expect(record).toEqual({
      api_key: 'sk-secret',
      key_set_at: expect.stringMatching(/^\d{4}-\d\d-\d\d$/),
    });
    expect(body.profiles).toEqual(['provider:openai']);
    expect(body.hashes).toEqual({ 'provider:openai': keyRecordHash(record) });
    await waitFor(() =>
      expect(http.requests.filter((r) => key(r) === 'GET /v1/machines/m1/secrets')).toHaveLength(2),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('keeps deploy disabled for a blank custom profile or a blank key', async () => {
    render(<MachineKeysCard machine={box} onClose={() => {}} />);
    const deploy = screen.getByTestId('keys-deploy');
    fireEvent.change(screen.getByTestId('keys-value'), { target: { value: 'k' } });
    expect(deploy).toBeEnabled();
    fireEvent.change(screen.getByTestId('keys-provider'), { target: { value: 'custom' } });
    const profile = screen.getByPlaceholderText('profile name');
    fireEvent.change(profile, { target: { value: '   ' } });
    expect(deploy).toBeDisabled();
    fireEvent.change(profile, { target: { value: 'mine' } });
    fireEvent.change(screen.getByTestId('keys-value'), { target: { value: '   ' } });
    expect(deploy).toBeDisabled();
    await act(async () => {});
  });

  it.each([
    [
      'an answer error, kept unchanged',
      sealPubkey,
      { body: { error: 'machine refused' } },
      'machine refused',
    ],
    [
      'a wrong-length sealing key, with nothing sent',
      toBase64(new Uint8Array(31)),
      undefined,
      'bad sealing key',
    ],
  ])('shows %s as the failure note', async (_label, pub, answer, text) => {
    if (answer) answers['POST /v1/machines/m1/secrets'] = answer;
    render(<MachineKeysCard machine={{ ...box, seal_pubkey: pub }} onClose={() => {}} />);
    fireEvent.change(screen.getByTestId('keys-value'), { target: { value: 'sk-x' } });
    fireEvent.click(screen.getByTestId('keys-deploy'));
    expect(await screen.findByTestId('keys-note')).toHaveTextContent(text);
    expect(screen.getByTestId('keys-value')).toHaveValue('sk-x');
    expect(http.requests.some((r) => key(r) === 'POST /v1/machines/m1/secrets')).toBe(!!answer);
  });

  it('revokes a deployed key and reloads', async () => {
    answers['DELETE /v1/machines/m1/secrets'] = { body: { ok: true } };
    render(<MachineKeysCard machine={box} onClose={() => {}} />);
    await screen.findByTestId('deployed-provider:google');
    answers['GET /v1/machines/m1/secrets'] = { body: { secrets: [] } };
    fireEvent.click(screen.getByRole('button', { name: 'Revoke' }));
    expect(await screen.findByTestId('keys-note')).toHaveTextContent('Revoked provider:google.');
    const del = http.requests.find((r) => key(r) === 'DELETE /v1/machines/m1/secrets')!;
    expect(del.body).toEqual({ profiles: ['provider:google'] });
    await waitFor(() => expect(screen.queryByTestId('deployed-provider:google')).toBeNull());
  });

  it('offers no sealing controls to a machine without a sealing key', async () => {
    render(<MachineKeysCard machine={{ id: 'm1', name: 'Old box' }} onClose={() => {}} />);
    expect(screen.getByTestId('machine-keys-card')).toHaveTextContent(
      /This machine has no sealing key pinned yet/,
    );
    expect(screen.queryByTestId('keys-value')).toBeNull();
    await act(async () => {});
  });

  it('opens from the Keys action of the machines page when keys are pushed from the page', async () => {
    setWalletEnabled(false);
    answers['GET /v1/machines'] = { body: { machines: [box] } };
    answers['GET /v1/wallet'] = { body: { profiles: [] } };
    render(<MachinesPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Keys' }));
    expect(await screen.findByTestId('machine-keys-card')).toHaveTextContent('Keys on Box one');
    expect(await screen.findByTestId('deployed-provider:google')).toBeInTheDocument();
  });
});
