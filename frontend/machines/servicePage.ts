import { useCallback, useRef, useState, type MutableRefObject } from 'react';
import { shownError, type ApiAnswer } from '../shell/api';
import { useMountedRef } from '../shell/useMountedRef';
import { usePoll } from '../shell/usePoll';

// Helpers shared by the phone connection pages: each follows a status of the
// local server with a timer chain and runs the user's actions one at a time.

// The shown text of a failure, or '' for the page to put its own.
export function failureMessage(error: unknown): string {
  return shownError(error, '');
}

// Requests the status on mount and then again `intervalMs` after each answer
// or failure arrived, so at most one request is in flight. A new `restartKey`
// starts a new chain at once; the answers of an ended chain are dropped. The
// returned flag tells whether the page is still mounted.
export function useStatusPoll<T>(
  load: () => Promise<T>,
  intervalMs: number,
  onAnswer: (answer: T) => void,
  onFailure: (error: unknown) => void,
  restartKey?: unknown,
): MutableRefObject<boolean> {
  const mounted = useMountedRef();
  const handlers = useRef({ load, onAnswer, onFailure });
  handlers.current = { load, onAnswer, onFailure };

  usePoll(
    async (current) => {
      try {
        const answer = await handlers.current.load();
        if (current()) handlers.current.onAnswer(answer);
      } catch (error) {
        if (current()) handlers.current.onFailure(error);
      }
    },
    intervalMs,
    true,
    { restartKey },
  );

  return mounted;
}

// Reads a status at once and then every `intervalMs`, skipping a turn while
// the last read still waits. The returned flag tells whether the page is
// still mounted, for `read` to drop answers that come after it left.
export function useIntervalPoll(
  read: () => Promise<void>,
  intervalMs: number,
): MutableRefObject<boolean> {
  const mounted = useMountedRef();
  usePoll(read, intervalMs);
  return mounted;
}

// The busy flag and action error of a page whose actions are serialised:
// `act` sets busy and clears the error, runs the action and, when it fails,
// shows its message or `fallback`.
export function useActions(mounted: MutableRefObject<boolean>, fallback: string) {
  const [busy, setBusy] = useState(false);
  const [actionError, setActionError] = useState('');
  const act = useCallback(
    async (run: () => Promise<void>) => {
      setBusy(true);
      setActionError('');
      try {
        await run();
      } catch (error) {
        if (mounted.current) setActionError(failureMessage(error) || fallback);
      } finally {
        if (mounted.current) setBusy(false);
      }
    },
    [mounted, fallback],
  );
  return { busy, actionError, setActionError, act };
}

// A service status page of the local server: `request` without arguments
// reads the status, with a path and a body it POSTs an action. Every answer,
// of the poll or of an action, goes to `takeStatus`; a failed poll shows its
// message (or `unavailable`) as the load error and keeps the last status.
export function useServiceStatus(
  request: (suffix?: string, body?: unknown) => Promise<ApiAnswer>,
  intervalMs: number,
  takeStatus: (answer: ApiAnswer) => void,
  unavailable: string,
  restartKey?: unknown,
) {
  const [loadError, setLoadError] = useState('');
  const mounted = useStatusPoll(
    () => request(),
    intervalMs,
    (answer) => {
      takeStatus(answer);
      setLoadError('');
    },
    (error) => setLoadError(failureMessage(error) || unavailable),
    restartKey,
  );
  const actions = useActions(mounted, unavailable);
  const post = (suffix: string, body: object) =>
    actions.act(async () => {
      const answer = await request(suffix, body);
      if (mounted.current) takeStatus(answer);
    });
  return { mounted, loadError, post, ...actions };
}

