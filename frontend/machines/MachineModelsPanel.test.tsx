// The Models & Keys panel of a machine against a fetch double for the local
// server and the machine's proxied settings.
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
import { setWalletEnabled } from '../shell/api';
import { initI18n } from '../shell/i18n';
import { MachineModelsPanel } from './MachineModelsPanel';
import { toBase64 } from './sealing';
import { createHash } from 'node:crypto';

// The fingerprint as the page must compute it: SHA-256 of the raw key bytes.
const fingerprintOf = (key: string) =>
  createHash('sha256')
    .update(Buffer.from(key, 'base64'))
    .digest('hex')
    .replace(/(.{4})(?=.)/g, '$1 ');

type Answer = { status?: number; body?: unknown; text?: string };
let answers: Record<string, Answer>;
let http: ReturnType<typeof installFetchDouble>;
const key = (request: RecordedRequest) => `${request.method} ${new URL(request.url).pathname}`;
const sealPubkey = toBase64(Uint8Array.from({ length: 32 }, (_, i) => i + 9));
const box = { id: 'm1', name: 'Box one', connected: true, seal_pubkey: sealPubkey };

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  setWalletEnabled(true);
  answers = {
    'GET /v1/machines/m1/p/v1/settings': {
      body: {
        models: ['ollama:qwen3:8b', 'ollama:llama3', 'tavrel:openai/gpt-6.2-sol'],
        model: 'tavrel:openai/gpt-6.2-sol',
        model_ready: false,
        audit_export: {
          enabled: true,
          sink: 'http',
          url: 'https://audit.test/in',
          exported: 4,
          pending: 2,
        },
      },
    },
    'GET /v1/machines/m1/secrets': {
      body: { secrets: [{ profile: 'provider:openai', deployed_at: 1_766_000_000, stale: true }] },
    },
    'GET /v1/wallet': {
      body: { profiles: [{ profile: 'provider:anthropic' }, { profile: 'slack:default' }] },
    },
  };
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble(async (request) => answers[key(request)] ?? { body: {} });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('MachineModelsPanel', () => {
  it('shows the working models, the audit export and the deployed keys', async () => {
    render(<MachineModelsPanel machine={{ ...box, seal_fingerprint: 'ab:cd' }} />);
    expect(screen.getByTestId('machine-models-panel')).toHaveTextContent(
      `On ⌂ Box one · sealing key ${fingerprintOf(sealPubkey)}`,
    );
    expect(await screen.findByTestId('active-ollama')).toHaveTextContent(
      'ollama qwen3:8b · llama3',
    );
    expect(screen.queryByTestId('active-tavrel')).toBeNull();
    expect(screen.getByTestId('audit-export-notice')).toHaveTextContent(
      'Audit events are exported to your organisation to https://audit.test/in · 4 sent · 2 pending',
    );
    expect(await screen.findByTestId('ledger-provider:openai')).toHaveTextContent(
      /provider:openai.*deployed .+wallet value changed — redeploy\?/,
    );
    expect(await screen.findByRole('option', { name: 'provider:anthropic' })).toBeInTheDocument();
    expect(screen.queryByRole('option', { name: 'slack:default' })).toBeNull();
  });

  it('sends a wallet key, then a typed one sealed in the page', async () => {
    answers['POST /v1/machines/m1/secrets'] = { body: { deployed: ['provider:anthropic'] } };
    render(<MachineModelsPanel machine={box} />);
    const send = await screen.findByTestId('wallet-send');
    expect(send).toBeDisabled();
    fireEvent.change(screen.getByTestId('wallet-pick'), {
      target: { value: 'provider:anthropic' },
    });
    fireEvent.click(send);
    expect(await screen.findByTestId('keys-panel-note')).toHaveTextContent(
      'Sent provider:anthropic to Box one.',
    );
    const posts = () => http.requests.filter((r) => key(r) === 'POST /v1/machines/m1/secrets');
    expect(posts()[0].body).toEqual({ profiles: ['provider:anthropic'] });

    const input = screen.getByTestId('paste-key');
    fireEvent.change(input, { target: { value: 'sk-typed' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() =>
      expect(screen.getByTestId('keys-panel-note')).toHaveTextContent(
        'Deployed provider:anthropic — Box one owns its copy now.',
      ),
    );
    expect(input).toHaveValue('');
    const sealed = posts()[1].body as Record<string, unknown>;
    expect(Object.keys(sealed)).toEqual(['sealed_b64', 'profiles', 'hashes']);
    expect(JSON.stringify(sealed)).not.toContain('sk-typed');
  });

  it.each([
    [
      { status: 503, body: { detail: 'The machine is not answering.' } },
      'The machine is not answering.',
    ],
    [{ status: 502, text: '<html>' }, "Couldn't load this. Try again."],
  ])(
    'says a connected machine could not be read (%j), never that it has no models',
    async (answer, text) => {
      answers['GET /v1/machines/m1/p/v1/settings'] = answer;
      render(<MachineModelsPanel machine={box} />);
      expect(await screen.findByTestId('machine-models-failure')).toHaveTextContent(text);
      expect(screen.queryByText(/No working models yet/)).toBeNull();
    },
  );

  it.each([
    ['500 {detail}', { status: 500, body: { detail: 'Disk full.' } }],
    ['non-JSON 500', { status: 500, text: '<html>Internal Server Error</html>' }],
    ['network failure', 'network'],
  ] as const)(
    'a read after a deploy that fails (%s) keeps the models last read and says they may be out of date, until a read succeeds',
    async (_form, failure) => {
      answers['POST /v1/machines/m1/secrets'] = { body: { deployed: ['provider:anthropic'] } };
      const good = answers['GET /v1/machines/m1/p/v1/settings'];
      let failing = false;
      installFetchDouble(async (request) => {
        if (failing && key(request) === 'GET /v1/machines/m1/p/v1/settings') {
          if (failure === 'network') throw new TypeError('Failed to fetch');
          return failure;
        }
        return answers[key(request)] ?? { body: {} };
      });
      render(<MachineModelsPanel machine={box} />);
      await screen.findByTestId('active-ollama');
      failing = true;
      fireEvent.change(await screen.findByTestId('wallet-pick'), {
        target: { value: 'provider:anthropic' },
      });
      fireEvent.click(screen.getByTestId('wallet-send'));
      expect(await screen.findByTestId('machine-models-stale')).toHaveTextContent(
        "Couldn't load a fresh view; this may be out of date.",
      );
      expect(screen.getByTestId('active-ollama')).toHaveTextContent('ollama qwen3:8b · llama3');
      failing = false;
      answers['GET /v1/machines/m1/p/v1/settings'] = good;
      fireEvent.click(screen.getByTestId('wallet-send'));
      await waitFor(() => expect(screen.queryByTestId('machine-models-stale')).toBeNull());
      expect(screen.getByTestId('active-ollama')).toBeInTheDocument();
    },
  );

  it.each([
    ['an offline machine that cannot be read', { connected: false }, 'Machine is offline'],
    [
      'a machine without a sealing key',
      { seal_pubkey: undefined },
      'has no sealing key pinned yet',
    ],
  ])('shows %s', async (_label, fields, text) => {
    answers['GET /v1/machines/m1/p/v1/settings'] = { status: 502, body: { error: 'down' } };
    render(<MachineModelsPanel machine={{ ...box, ...fields }} />);
    await act(async () => {});
    expect(screen.getByTestId('machine-models-panel')).toHaveTextContent(text);
  });
});
