// The page's one write hook, driven as a list's rows drive it: each row's
// action is its own, a second click on a row whose write is on its way sends
// nothing, another row's click still goes through, and every failure form
// is told where the user acted.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useTranslation } from 'react-i18next';
import { disallowConnectorUser } from './api';
import type { RecordedRequest } from './api/fetchDouble.testing';
import { useWrite } from './useWrite';
import { WriteError } from './WriteError';
import { answeringServerForEachTest, type StandinAnswer } from '../tests/standinFixture';

const server = answeringServerForEachTest();

function People({ ids, after }: { ids: string[]; after: () => void }) {
  const { t } = useTranslation();
  const write = useWrite();
  return (
    <div>
      {ids.map((id) => (
        <button
          key={id}
          type="button"
          disabled={write.isBusy(id)}
          aria-busy={write.isBusy(id)}
          onClick={() =>
            void write.run(() => disallowConnectorUser('slack', id), t('outcome.write_failed'), {
              key: id,
              after,
            })
          }
        >
          Remove {id}
        </button>
      ))}
      <WriteError write={write} />
    </div>
  );
}

// Holds each disallow until the test releases it, by the person's id.
function heldAnswers() {
  const held = new Map<string, (answer: StandinAnswer) => void>();
  server.answer = (request: RecordedRequest, path: string) => {
    if (path !== '/v1/connectors/slack/disallow') return undefined;
    const id = String((request.body as { user_id?: unknown }).user_id);
    return new Promise<StandinAnswer>((resolve) => {
      held.set(id, resolve);
    }) as unknown as StandinAnswer;
  };
  return held;
}

const sentFor = () =>
  server
    .sent('POST', '/v1/connectors/slack/disallow')
    .map((r) => (r.body as { user_id: string }).user_id);

describe('a write hook that serves many rows', () => {
  it('sends a row once when it is clicked twice on a slow server, and reads busy meanwhile', async () => {
    const held = heldAnswers();
    const after = vi.fn();
    render(<People ids={['u1']} after={after} />);
    const button = screen.getByRole('button', { name: 'Remove u1' });
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(sentFor()).toEqual(['u1']));
    expect(button).toBeDisabled();
    expect(button).toHaveAttribute('aria-busy', 'true');
    fireEvent.click(button);
    await act(async () => held.get('u1')?.({ body: { ok: true } }));
    expect(button).toBeEnabled();
    expect(button).toHaveAttribute('aria-busy', 'false');
    expect(sentFor()).toEqual(['u1']);
    expect(after).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('sends another row while the first is on its way', async () => {
    const held = heldAnswers();
    render(<People ids={['u1', 'u2']} after={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Remove u1' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove u2' }));
    await waitFor(() => expect(sentFor()).toEqual(['u1', 'u2']));
    expect(screen.getByRole('button', { name: 'Remove u1' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Remove u2' })).toBeDisabled();
    await act(async () => held.get('u2')?.({ body: { ok: true } }));
    expect(screen.getByRole('button', { name: 'Remove u2' })).toBeEnabled();
    expect(screen.getByRole('button', { name: 'Remove u1' })).toBeDisabled();
    await act(async () => held.get('u1')?.({ body: { ok: true } }));
    expect(screen.getByRole('button', { name: 'Remove u1' })).toBeEnabled();
  });

  const failures: [string, StandinAnswer | 'network', string][] = [
    [
      '403 {detail}',
      { status: 403, body: { detail: 'Not your workspace.' } },
      'Not your workspace.',
    ],
    [
      '500 {detail: {message}}',
      { status: 500, body: { detail: { message: 'Disk full.' } } },
      'Disk full.',
    ],
    [
      '200 {ok: false, error}',
      { body: { ok: false, error: 'Unknown person.' } },
      'Unknown person.',
    ],
    [
      'non-JSON 500',
      { status: 500, text: '<html>Internal Server Error</html>' },
      "That didn't go through. Try again.",
    ],
    ['dropped connection', 'network', "That didn't go through. Try again."],
  ];
  it.each(failures)(
    'tells a %s where the user acted, and refreshes',
    async (_form, failure, text) => {
      server.answer = (_request, path) => {
        if (path !== '/v1/connectors/slack/disallow') return undefined;
        if (failure === 'network') throw new TypeError('Failed to fetch');
        return failure;
      };
      const after = vi.fn();
      render(<People ids={['u1']} after={after} />);
      fireEvent.click(screen.getByRole('button', { name: 'Remove u1' }));
      expect(await screen.findByRole('alert')).toHaveTextContent(text);
      expect(after).toHaveBeenCalledTimes(1);
      // The row can be tried again, and a success clears the failure.
      server.answer = () => ({ body: { ok: true } });
      fireEvent.click(screen.getByRole('button', { name: 'Remove u1' }));
      await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
      expect(sentFor()).toEqual(['u1', 'u1']);
    },
  );
});
