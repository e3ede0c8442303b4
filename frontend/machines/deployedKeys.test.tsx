// The keys deployed to a remote computer, in the three views that list or
// send them (the Keys card, the Models & Keys panel and a stored key's
// deploy chips): a list that cannot be read says so instead of reading as no
// keys, and a deploy the machine answers without the key among those it
// stored is not told as done.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { setWalletEnabled } from '../shell/api';
import type { RecordedRequest } from '../shell/api/fetchDouble.testing';
import { answeringServerForEachTest, type StandinAnswer } from '../tests/standinFixture';
import { MachineKeysCard } from './MachineKeysCard';
import { MachineModelsPanel } from './MachineModelsPanel';
import { WalletChips } from './WalletChips';
import { testMachineKey } from './sealing.testing';

const server = answeringServerForEachTest({ restoreMocks: true });
const box = {
  id: 'm1',
  name: 'Box one',
  connected: true,
  seal_pubkey: testMachineKey().sealPubkey,
};
const unread = "Couldn't read the keys on Box one; what is listed here may be out of date.";
const reads: Record<string, StandinAnswer> = {
  'GET /v1/machines': { body: { machines: [box] } },
  'GET /v1/machines/m1/p/v1/settings': { body: { models: ['ollama:llama3'] } },
  'GET /v1/wallet': { body: { profiles: [{ profile: 'provider:anthropic' }] } },
};

function answer(overrides: Record<string, StandinAnswer | 'network'>) {
  server.answer = (request: RecordedRequest, at: string) => {
    const key = `${request.method} ${at}`;
    const given = overrides[key];
    if (given === 'network') throw new TypeError('Failed to fetch');
    return given ?? reads[key];
  };
}

describe('a list of deployed keys that cannot be read', () => {
  const views: [string, () => void, () => Promise<unknown>][] = [
    [
      'Keys card',
      () => render(<MachineKeysCard machine={box} onClose={() => {}} />),
      async () => expect(await screen.findByTestId('keys-list-failed')).toHaveTextContent(unread),
    ],
    [
      'Models & Keys panel',
      () => render(<MachineModelsPanel machine={box} />),
      async () => expect(await screen.findByTestId('keys-list-failed')).toHaveTextContent(unread),
    ],
    [
      'deploy chips',
      () => render(<WalletChips profiles={['provider:anthropic']} />),
      async () => {
        // Neither deployed nor offered to deploy: whether it is there is unknown.
        const chip = await screen.findByTestId('wallet-chip-Box one');
        expect(chip).toHaveAttribute('title', unread);
        expect(chip).toBeDisabled();
        expect(chip).not.toHaveTextContent('✓');
      },
    ],
  ];
  const failures: [string, StandinAnswer | 'network'][] = [
    ['503 {detail}', { status: 503, body: { detail: 'The machine is offline.' } }],
    ['non-JSON 502', { status: 502, text: '<html>Bad gateway</html>' }],
    ['network failure', 'network'],
  ];
  const cases = views.flatMap(([view, show, told]) =>
    failures.map(([form, failure]) => [view, form, show, told, failure] as const),
  );
  it.each(cases)('%s — %s', async (_view, _form, show, told, failure) => {
    setWalletEnabled(true);
    answer({ 'GET /v1/machines/m1/secrets': failure });
    show();
    await told();
  });

  it('keeps the keys last read when a later read fails', async () => {
    answer({
      'GET /v1/machines/m1/secrets': {
        body: { secrets: [{ profile: 'provider:openai', deployed_at: 1_766_000_000 }] },
      },
    });
    render(<MachineKeysCard machine={box} onClose={() => {}} />);
    expect(await screen.findByTestId('deployed-provider:openai')).toBeInTheDocument();
    answer({
      'GET /v1/machines/m1/secrets': { status: 500, body: { detail: 'Disk full.' } },
      'DELETE /v1/machines/m1/secrets': { status: 500, body: { detail: 'Disk full.' } },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Revoke' }));
    expect(await screen.findByTestId('keys-list-failed')).toHaveTextContent(unread);
    expect(screen.getByTestId('deployed-provider:openai')).toBeInTheDocument();
    expect(screen.getByTestId('keys-note')).toHaveTextContent('Disk full.');
  });
});

// The machine answers `ok` with the keys it stored, and the one sent is not
// among them.
describe('a deploy whose key the machine did not store', () => {
  const notTaken = (profile: string) => `Box one did not store ${profile}. Try again.`;
  const paths: [string, () => void, () => Promise<unknown>, () => void, string][] = [
    [
      'Keys card: a typed key',
      () => render(<MachineKeysCard machine={box} onClose={() => {}} />),
      async () => {
        fireEvent.change(await screen.findByTestId('keys-value'), {
          target: { value: 'sk-typed' },
        });
        fireEvent.click(screen.getByTestId('keys-deploy'));
      },
      () => expect(screen.getByTestId('keys-value')).toHaveValue('sk-typed'),
      'provider:anthropic',
    ],
    [
      'Models & Keys panel: a typed key',
      () => render(<MachineModelsPanel machine={box} />),
      async () => {
        fireEvent.change(await screen.findByTestId('paste-key'), {
          target: { value: 'sk-typed' },
        });
        fireEvent.click(screen.getByTestId('paste-deploy'));
      },
      () => expect(screen.getByTestId('paste-key')).toHaveValue('sk-typed'),
      'provider:anthropic',
    ],
    [
      'Models & Keys panel: from the wallet',
      () => render(<MachineModelsPanel machine={box} />),
      async () => {
        await screen.findByRole('option', { name: 'provider:anthropic' });
        fireEvent.change(screen.getByTestId('wallet-pick'), {
          target: { value: 'provider:anthropic' },
        });
        fireEvent.click(screen.getByTestId('wallet-send'));
      },
      () => expect(screen.getByTestId('wallet-pick')).toHaveValue('provider:anthropic'),
      'provider:anthropic',
    ],
    [
      'deploy chips',
      () => render(<WalletChips profiles={['slack:default']} />),
      async () => fireEvent.click(await screen.findByTestId('wallet-chip-Box one')),
      () => expect(screen.getByTestId('wallet-chip-Box one')).not.toHaveTextContent('✓'),
      'slack:default',
    ],
  ];
  it.each(paths)('%s', async (_name, show, send, kept, profile) => {
    setWalletEnabled(true);
    answer({
      'GET /v1/machines/m1/secrets': { body: { secrets: [] } },
      'POST /v1/machines/m1/secrets': { body: { ok: true, deployed: [] } },
    });
    show();
    await send();
    expect(await screen.findByText(notTaken(profile))).toBeInTheDocument();
    await act(async () => {});
    kept();
    expect(screen.queryByText(/owns its copy|^Sent /)).toBeNull();
    await waitFor(() => expect(server.sent('POST', '/v1/machines/m1/secrets')).toHaveLength(1));
  });
});
